#!/usr/bin/env bash
# End to end: the real program, started on a PNG with a transparent ground, a
# black shape and a half-clear one, shows it over the light and dark
# checkerboard on a desktop (Xvfb with openbox), on a true-colour display and
# on the palette one (MIRAVEL_DISPLAY=8), as the decode tool gives it.
# Usage: transparent_png_shown.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v convert >/dev/null || e2e_skip "ImageMagick's convert is not installed"
decode="$build/tools/miravel-decode"
[[ -x $decode ]] || e2e_skip "the decode tool $decode is not built"

# The fixture: 160 x 120, clear ground, a black disc, a half-clear red band,
# and what it must look like over 8-pixel squares of 0xCC and 0x99.
python3 - "$work/logo.pam" "$work/expected.ppm" <<'PY'
import sys
w, h = 160, 120
rgba, rgb = bytearray(), bytearray()
for y in range(h):
    for x in range(w):
        if (x - 80) ** 2 + (y - 60) ** 2 < 40 ** 2:
            p = (0, 0, 0, 255)
        elif 10 <= y < 30:
            p = (220, 30, 40, 128)
        else:
            p = (255, 255, 255, 0)
        ground = 0xCC if (x // 8 + y // 8) % 2 == 0 else 0x99
        rgba += bytes(p)
        rgb += bytes((c * p[3] + ground * (255 - p[3]) + 127) // 255 for c in p[:3])
open(sys.argv[1], "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h) + rgba)
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rgb)
PY
convert "$work/logo.pam" "PNG32:$work/logo.png" || e2e_fail "convert"
"$decode" "$work/logo.png" "$work/decoded.ppm" >/dev/null || e2e_fail "the decode tool failed on the PNG"
cmp -s "$work/decoded.ppm" "$work/expected.ppm" || e2e_fail "the decode tool's picture is not the PNG over the checkerboard"
"$decode" --display=8 "$work/logo.png" "$work/decoded8.ppm" >/dev/null || e2e_fail "the decode tool failed on 8 bits"

e2e_start_desktop
for bits in 24 8; do
  expected=$work/expected.ppm
  [[ $bits == 8 ]] && expected=$work/decoded8.ppm
  MIRAVEL_DISPLAY=$bits e2e_start_viewer "$work/logo.png"
  found=""
  for _ in $(seq 1 30); do
    sleep 1
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early ($bits bits)"
    e2e_screenshot "$work/screen.ppm" || continue
    if e2e_find_picture "$work/screen.ppm" "$expected"; then
      found=1
      break
    fi
  done
  [[ -n $found ]] || e2e_fail "the PNG over the checkerboard did not appear on the $bits-bit display (screen.ppm)"
  e2e_stop_viewer
  sleep 1
done
exit 0
