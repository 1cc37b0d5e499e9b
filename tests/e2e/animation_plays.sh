#!/usr/bin/env bash
# End to end: an animated GIF plays in its window (a red frame, then a blue
# one, then red again as it loops), and with "Play animated pictures" off in
# the options it stays on its first frame.
# Usage: animation_plays.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v convert >/dev/null || e2e_skip "ImageMagick's convert is not installed"
# Two frames of 1.2 s each, looping for ever; and each frame as the screen shows it.
convert -delay 120 -size 96x64 xc:'#E01010' xc:'#1030E0' -loop 0 "$work/two.gif" ||
  e2e_fail "convert could not write the fixture"
convert -size 96x64 xc:'#E01010' -depth 8 "$work/red.ppm"
convert -size 96x64 xc:'#1030E0' -depth 8 "$work/blue.ppm"

e2e_start_desktop
e2e_start_viewer "$work/two.gif"
e2e_wait_picture "$work/red.ppm" "the first frame"
e2e_wait_picture "$work/blue.ppm" "the second frame"
e2e_wait_picture "$work/red.ppm" "the first frame again"
e2e_close_viewer

mkdir -p "$XDG_CONFIG_HOME/Tarnwick"
printf '[Defaults]\nPA=0\n' >"$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"
e2e_start_viewer "$work/two.gif"
e2e_wait_picture "$work/red.ppm" "the first frame with playing off"
for _ in 1 2 3; do
  sleep 1
  e2e_screenshot "$work/screen.ppm"
  e2e_find_picture "$work/screen.ppm" "$work/blue.ppm" >/dev/null && e2e_fail "the picture played with the option off"
done
e2e_close_viewer
exit 0
