#!/usr/bin/env bash
# End to end on a desktop (Xvfb with openbox): the further zoom keys, the
# wheel and the middle button. + and - (and Ctrl++ and Ctrl+-) zoom in and
# back as F9 and F10 do; Ctrl+wheel zooms around the pointer, the picture
# point under it staying there, and one Zoom Out undoes a whole gesture; the
# middle button drags the picture. Every step is read from screenshots.
# Usage: mouse_keys.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
e2e_block_picture "$work/boat.jpg" "$work/decoded.ppm"

zoomed_view() { python3 "$e2e_here/zoomed_view.py" "$work/screen.ppm" "$work/decoded.ppm" "$@"; }
found() { e2e_find_picture "$work/screen.ppm" "$work/decoded.ppm" "$@" >"$work/found.txt"; }

wait_screen() { e2e_wait_screen "$@"; }

e2e_start_desktop
e2e_start_viewer "$work/boat.jpg"
wait_screen 30 found || e2e_fail "the picture did not appear at 100 % (screen.ppm is the last screenshot)"
read -r _ _ x y _ _ <"$work/found.txt"
main=$(xdotool search --onlyvisible --name Miravel | head -1)
[[ -n $main ]] || e2e_fail "no main window"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.5

# ---- The further keys of Zoom In and Zoom Out ---------------------------------------
at100() { found --region "$((x - 2))" "$((y - 2))" 212 148; }
for keys in "plus minus" "ctrl+plus ctrl+minus" "KP_Add KP_Subtract"; do
  read -r in out <<<"$keys"
  xdotool key "$in"
  wait_screen 10 zoomed_view "$x" "$y" 312 216 150 0 0 || e2e_fail "$in did not zoom to 150 %"
  xdotool key "$out"
  wait_screen 10 at100 || e2e_fail "$out did not zoom back to 100 %"
  echo "$in and $out zoom"
done

# ---- Ctrl+wheel around the pointer ---------------------------------------------------
# First a band to 800 %, far larger than any frame (as the zoom check does):
# the view scrolls to (424, 312) in a window of 208 x 144.
xdotool mousemove --sync "$((x + 53))" "$((y + 39))" mousedown 1
for step in 1 2 3 4 5; do
  xdotool mousemove --sync "$((x + 53 + 26 * step / 5))" "$((y + 39 + 18 * step / 5))"
  sleep 0.05
done
xdotool mouseup 1
wait_screen 10 zoomed_view "$x" "$y" 150 100 800 424 312 || e2e_fail "the band did not zoom to 800 %"

# Two notches up in one gesture with the pointer at client point (52, 36):
# picture point ((424 + 52) x 100 / 800, (312 + 36) x 100 / 800) = (59, 43)
# stays under it: at 1200 the scroll is (1200 x 59 / 100 - 52, 1200 x 43 /
# 100 - 36) = (656, 480), which keeps that point; at 1800 (1010, 738).
xdotool mousemove --sync "$((x + 52))" "$((y + 36))"
xdotool keydown ctrl click 4 click 4 keyup ctrl
wait_screen 10 zoomed_view "$x" "$y" 150 100 1800 1010 738 || e2e_fail "Ctrl+wheel did not zoom to 1800 % around the pointer"
echo "Ctrl+wheel: 1800 % around the pointer"
# One Zoom Out undoes the whole gesture.
xdotool key F10
wait_screen 10 zoomed_view "$x" "$y" 150 100 800 424 312 || e2e_fail "Zoom Out did not undo the gesture at once"
echo "one history entry per gesture"

# ---- The middle button drags the picture ---------------------------------------------
# Pressed at (100, 70) and let go at (60, 40): the picture follows the
# pointer, so the view scrolls by (40, 30) to (464, 342).
xdotool mousemove --sync "$((x + 100))" "$((y + 70))" mousedown 2
for step in 1 2 3 4; do
  xdotool mousemove --sync "$((x + 100 - 10 * step))" "$((y + 70 - 15 * step / 2))"
  sleep 0.05
done
xdotool mouseup 2
wait_screen 10 zoomed_view "$x" "$y" 150 100 800 464 342 || e2e_fail "the middle button did not drag the picture"
echo "middle button: the picture follows the pointer"
exit 0
