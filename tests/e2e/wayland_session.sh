#!/usr/bin/env bash
# The real program in a Wayland session (weston's headless compositor, Qt on
# its Wayland platform): started on a JPEG it shows the picture's decoded
# pixels, and a second start hands its picture over and ends, the running
# viewer then showing that picture too.
# Usage: wayland_session.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
source "$(dirname "$0")/lib/wayland.sh"
e2e_begin "$@"
e2e_block_picture "$work/first.jpg" "$work/first.ppm"
# A second picture of other colours, so that the screen tells which one shows.
convert "$work/first.ppm" -channel RB -negate +channel "$work/second-source.ppm" || e2e_fail "convert"
cjpeg -quality 95 -outfile "$work/second.jpg" "$work/second-source.ppm" || e2e_fail "cjpeg"
djpeg -pnm -outfile "$work/second.ppm" "$work/second.jpg" || e2e_fail "djpeg"

e2e_start_wayland
e2e_start_viewer "$work/first.jpg"
e2e_wait_picture "$work/first.ppm" "the command line's picture" e2e_wayland_screenshot

status=0
timeout 10 "$program" "$work/second.jpg" >"$work/second.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/second.log"; e2e_fail "the second start ended with status $status"; }
kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the first instance ended"
e2e_wait_picture "$work/second.ppm" "the second start's picture" e2e_wayland_screenshot
exit 0
