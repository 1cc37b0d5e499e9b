#!/usr/bin/env bash
# End to end: the real program, started on a JPEG on a desktop (Xvfb with
# openbox), shows the picture's decoded pixels in its picture window.
# Usage: view_picture_shown.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
# The fixture: blocks of their own colours, and what the viewer shows of them.
e2e_block_picture "$work/boat.jpg" "$work/decoded.ppm"

e2e_start_desktop
e2e_start_viewer "$work/boat.jpg"

e2e_wait_picture "$work/decoded.ppm" "the decoded picture"
exit 0
