#!/usr/bin/env bash
# End to end: the real program, started on a JPEG on a desktop (Xvfb with
# openbox), shows the picture's decoded pixels in its picture window.
# Usage: view_picture_shown.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v cjpeg >/dev/null && command -v djpeg >/dev/null || e2e_skip "cjpeg/djpeg are not installed (apt-get install libjpeg-turbo-progs)"

# The fixture: 208 x 144 pixels of 16 x 16 blocks, each of its own colour, so
# that every position of the picture on the screen is unambiguous.
python3 - "$work/pattern.ppm" <<'PY'
import sys
w, h = 208, 144
rows = bytearray()
for y in range(h):
    for x in range(w):
        bx, by = x // 16, y // 16
        rows += bytes(((37 * bx + 90) % 256, (53 * by + 30) % 256, (29 * (bx + by) + 160) % 256))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
cjpeg -quality 95 -outfile "$work/boat.jpg" "$work/pattern.ppm" || e2e_fail "cjpeg"
djpeg -pnm -outfile "$work/decoded.ppm" "$work/boat.jpg" || e2e_fail "djpeg"

e2e_start_desktop
e2e_start_viewer "$work/boat.jpg"

# Look for the decoded picture in screenshots for up to 30 seconds.
for _ in $(seq 1 30); do
  sleep 1
  kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
  e2e_screenshot "$work/screen.ppm" || continue
  if e2e_find_picture "$work/screen.ppm" "$work/decoded.ppm"; then
    exit 0
  fi
done
e2e_fail "the decoded picture did not appear on the screen within 30 seconds (screen.ppm is the last screenshot)"
