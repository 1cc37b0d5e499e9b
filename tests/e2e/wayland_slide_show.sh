#!/usr/bin/env bash
# A slide show in a Wayland session (weston, Qt on its Wayland platform):
# File > Slideshow... with the keyboard, two picture paths typed into the
# name box, each confirmed with Return; the show opens and its first picture
# appears on the black full-screen surface.
# Usage: wayland_slide_show.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/wayland.sh"
e2e_begin "$@"
mkdir -p "$work/pictures"
e2e_block_picture "$work/pictures/first.jpg" "$work/first.ppm"
# The second slide has other colours, so the screen tells which one is up.
convert "$work/first.ppm" -channel RB -negate +channel "$work/second.ppm" || e2e_fail "convert"
cjpeg -quality 95 -outfile "$work/pictures/second slide.jpg" "$work/second.ppm" || e2e_fail "cjpeg"

e2e_start_wayland_remote
e2e_start_viewer
sleep 3
kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"

# No window titles to wait for here: the dialog has a moment to come up.
e2e_enter_slide_show "$work/pictures/first.jpg" "$work/pictures/second slide.jpg" sleep 1.5
e2e_wait_picture "$work/first.ppm" "the slide show's first picture"
# The compositor places the surface: below its panel, not over it.
python3 - "$e2e_here" "$work/screen.ppm" <<'PY' || e2e_fail "the slide show is not on the black full-screen surface (screen.ppm)"
import sys
sys.path.insert(0, sys.argv[1])
from find_picture import read_ppm
w, h, px = read_ppm(sys.argv[2])
for x, y in ((0, h - 1), (w - 1, h - 1), (0, h // 2), (w - 1, h // 2)):
    if max(px[3 * (y * w + x):3 * (y * w + x) + 3]) > 16:
        sys.exit(1)
PY
exit 0
