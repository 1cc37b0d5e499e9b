#!/usr/bin/env bash
# End to end under a window manager: with the main window stored maximized,
# a start with a picture fits and centres the picture's window in the
# maximized main window, not in the restored one it had before the window
# manager maximized it. Usage: maximized_start_centred.sh BUILD_DIR (77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
e2e_block_picture "$work/boat.jpg" "$work/boat.ppm"
e2e_start_desktop

store="$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"
mkdir -p "$(dirname "$store")"
printf '[Defaults]\nSS=2\nPL=40\nPT=30\nPR=640\nPB=480\n' >"$store"

e2e_start_viewer "$work/boat.jpg"
e2e_wait_title "boat.jpg"
for _ in $(seq 1 20); do
  sleep 1
  e2e_screenshot "$work/screen.ppm" || continue
  found=$(e2e_find_picture "$work/screen.ppm" "$work/boat.ppm") && break
done
[[ -n ${found:-} ]] || e2e_fail "the picture did not appear on the screen (screen.ppm is the last screenshot)"
read -r _ _ x y _ <<<"$found"
read -r left top width height < <(xwininfo -id "$(e2e_window Miravel)" | awk '/Absolute upper-left X/ {x=$NF}
  /Absolute upper-left Y/ {y=$NF} /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}')
(( width > 1000 )) || e2e_fail "the main window is $width pixels wide: not maximized on a 1280-pixel screen"
# The bars, the menu and the picture window's own title shift the centres
# apart by a few dozen pixels at most; a fit for the restored window is
# hundreds away.
dx=$(( x + 104 - (left + width / 2) )); dy=$(( y + 72 - (top + height / 2) ))
echo "picture at $x,$y; its centre is $dx,$dy from the main window's"
(( ${dx#-} <= 40 && ${dy#-} <= 40 )) || e2e_fail "the picture is not centred in the maximized window ($dx,$dy off)"
exit 0
