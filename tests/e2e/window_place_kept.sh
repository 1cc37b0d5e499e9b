#!/usr/bin/env bash
# End to end under a window manager: started and closed four times without
# being touched, the main window comes back to the same place each time,
# and the stored rectangle is the one it was given (no creep of the frame).
# Usage: window_place_kept.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
e2e_start_desktop

store="$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"
mkdir -p "$(dirname "$store")"
printf '[Defaults]\nSS=1\nPL=100\nPT=75\nPR=900\nPB=675\n' >"$store"

stored() { for key in PL PT PR PB; do sed -n "s/^$key=//p" "$store" | tr -d '\r'; done | paste -sd,; }

first=$(stored)
for round in 1 2 3 4; do
  e2e_start_viewer
  e2e_wait_title "Miravel"
  sleep 1
  # What the screen shows: the whole window, decoration included, where it was put.
  read -r left top width height < <(e2e_frame_rect "$(e2e_window Miravel)")
  shown="$left,$top,$((left + width)),$((top + height))"
  echo "start $round: the window with its frame covers $shown"
  [[ $shown == 100,75,900,675 ]] || e2e_fail "start $round: the window covers $shown, not 100,75,900,675"
  e2e_close_viewer
  now=$(stored)
  echo "start $round: stored $now"
  [[ $now == "$first" ]] || e2e_fail "start $round stored $now, the place it was given was $first"
done
exit 0
