#!/usr/bin/env bash
# End to end: File > Slideshow... opened with the keyboard on a desktop (Xvfb
# with openbox); two picture paths typed into the name box, each confirmed
# with Return (the first moves into the slide list, the second accepts the
# dialog); the slide show opens and its first picture appears full screen.
# Usage: slide_show.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v cjpeg >/dev/null && command -v djpeg >/dev/null || e2e_skip "cjpeg/djpeg are not installed (apt-get install libjpeg-turbo-progs)"

# Two fixtures of 16 x 16 blocks, each block of its own colour; the second
# has other colours, so the screen shows which of them is up.
python3 - "$work/first.ppm" "$work/second.ppm" <<'PY'
import sys
w, h = 208, 144
for path, seed in ((sys.argv[1], 0), (sys.argv[2], 101)):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            bx, by = x // 16, y // 16
            rows += bytes(((37 * bx + 90 + seed) % 256, (53 * by + 30) % 256, (29 * (bx + by) + 160 + seed) % 256))
    open(path, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
mkdir -p "$work/pictures"
cjpeg -quality 95 -outfile "$work/pictures/second slide.jpg" "$work/second.ppm" || e2e_fail "cjpeg"
cjpeg -quality 95 -outfile "$work/pictures/first.jpg" "$work/first.ppm" || e2e_fail "cjpeg"
djpeg -pnm -outfile "$work/decoded.ppm" "$work/pictures/first.jpg" || e2e_fail "djpeg"

e2e_start_desktop
e2e_start_viewer
e2e_wait_title "Miravel"
e2e_wait_focus "Miravel"
sleep 1

slide_show_dialog_up() {
  e2e_wait_title "Open"
  sleep 1
}
e2e_enter_slide_show "$work/pictures/first.jpg" "$work/pictures/second slide.jpg" slide_show_dialog_up

# The show's first picture is the file that went into the slide list first.
# It shows in a window until slide shows play full screen, and full screen
# once they do: found anywhere on the screen either way.
e2e_wait_picture "$work/decoded.ppm" "the slide show's first picture"
e2e_titles | grep -qxF "Open" && e2e_fail "the slide-show dialog is still open"
e2e_corners_black "$work/screen.ppm" || e2e_fail "the slide show is not full screen (screen.ppm)"
exit 0
