#!/usr/bin/env bash
# End to end: zoom on a desktop (Xvfb with openbox). F9 shows the picture at
# 150 % in a frame grown to wrap it, F10 goes back to 100 %, and a band
# dragged with the real mouse shows as an inverted outline while the button
# is held and then zooms so the band fills the window, its centre at the
# window's centre. Every step is read from screenshots.
# Usage: zoom.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
# The fixture: blocks of their own colours, and what the viewer shows of them.
e2e_block_picture "$work/boat.jpg" "$work/decoded.ppm"

zoomed_view() { python3 "$e2e_here/zoomed_view.py" "$work/screen.ppm" "$work/decoded.ppm" "$@"; }

wait_screen() { e2e_wait_screen "$@"; }

e2e_start_desktop
e2e_start_viewer "$work/boat.jpg"

# At 100 % the picture's top-left is the view's client origin.
found() { e2e_find_picture "$work/screen.ppm" "$work/decoded.ppm" "$@" >"$work/found.txt"; }
wait_screen 30 found || e2e_fail "the picture did not appear at 100 % (screen.ppm is the last screenshot)"
read -r _ _ x y _ _ <"$work/found.txt"
echo "picture at $x $y"
cp "$work/screen.ppm" "$work/at100.ppm"

main=$(xdotool search --onlyvisible --name Miravel | head -1)
[[ -n $main ]] || e2e_fail "no main window"
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.5

# F9: 150 %, 312 x 216, which fits, so the frame grows and shows it whole.
xdotool key F9
wait_screen 10 zoomed_view "$x" "$y" 312 216 150 0 0 || e2e_fail "F9 did not show the picture at 150 %"
echo "F9: 150 %"

# F10: back to 100 % where it was.
xdotool key F10
wait_screen 10 found --region "$((x - 2))" "$((y - 2))" 212 148 || e2e_fail "F10 did not show the picture at 100 % again"
echo "F10: 100 %"
cp "$work/screen.ppm" "$work/at100.ppm"

# A band of 26 x 18 with its centre at picture point (66, 48) in the
# 208 x 144 window: zoom 100 x min(208 / 26, 144 / 18) = 800, far too big
# for any frame, so the view scrolls to (800 x 66 / 100 - 104, 800 x 48 / 100
# - 72) = (424, 312) and keeps its size.
xdotool mousemove --sync "$((x + 53))" "$((y + 39))"
xdotool mousedown 1
for step in 1 2 3 4 5; do
  xdotool mousemove --sync "$((x + 53 + 26 * step / 5))" "$((y + 39 + 18 * step / 5))"
  sleep 0.05
done
sleep 0.5
e2e_screenshot "$work/band.ppm" || e2e_fail "no screenshot during the drag"
# The outline's top edge is the picture inverted; inside it the picture is untouched.
python3 - "$e2e_here" "$work/at100.ppm" "$work/band.ppm" "$((x + 66))" "$((y + 39))" "$((y + 48))" <<'PY' || {
import sys
sys.path.insert(0, sys.argv[1])
from find_picture import read_ppm
w, _, before = read_ppm(sys.argv[2])
_, _, during = read_ppm(sys.argv[3])
x, edge, inside = (int(v) for v in sys.argv[4:7])
pixel = lambda data, y: data[3 * (y * w + x):3 * (y * w + x) + 3]
inverted = all(abs((255 - a) - b) <= 2 for a, b in zip(pixel(before, edge), pixel(during, edge)))
untouched = pixel(before, inside) == pixel(during, inside)
print("edge", list(pixel(before, edge)), "->", list(pixel(during, edge)), "inside untouched", untouched)
sys.exit(0 if inverted and untouched else 1)
PY
  xdotool mouseup 1
  e2e_fail "no inverted outline on the screen during the drag"
}
xdotool mouseup 1
wait_screen 10 zoomed_view "$x" "$y" 150 100 800 424 312 || e2e_fail "the band did not zoom to 800 % around its centre"
echo "band: 800 % around its centre"
exit 0
