#!/usr/bin/env bash
# End to end under a window manager: the main window's title names the
# active picture, "Miravel - PATH"; once the picture's window is maximized
# (a double click on its caption) its caption is gone and the title is
# "Miravel - [PATH]", the path once.
# Usage: maximized_title.sh BUILD_DIR (77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
e2e_block_picture "$work/boat.jpg" "$work/boat.ppm"
e2e_start_desktop

# A window titled exactly $1, within 10 s.
wait_exact_title() {
  local pattern
  pattern="^$(sed 's/[][\.*^$]/\\&/g' <<<"$1")\$"
  for _ in $(seq 100); do
    [[ -n $(xdotool search --name "$pattern" 2>/dev/null) ]] && return 0
    sleep 0.1
  done
  echo "windows:"; e2e_titles | sed 's/^/  /'
  e2e_fail "no window titled exactly '$1' after 10 s"
}

e2e_start_viewer "$work/boat.jpg"
wait_exact_title "Miravel - $work/boat.jpg"
sleep 1
e2e_screenshot "$work/normal.ppm"
found=$(e2e_find_picture "$work/normal.ppm" "$work/boat.ppm") || e2e_fail "the picture is not on the screen (normal.ppm)"
read -r _ _ x y _ <<<"$found"
# The caption is just above the picture.
xdotool mousemove "$((x + 60))" "$((y - 8))" click --repeat 2 --delay 80 1
wait_exact_title "Miravel - [$work/boat.jpg]"
e2e_stop_viewer
exit 0
