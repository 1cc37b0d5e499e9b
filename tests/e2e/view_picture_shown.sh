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
