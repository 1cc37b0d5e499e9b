#!/usr/bin/env bash
# End to end on a desktop (Xvfb with openbox): the folder at hand. Space and
# BackSpace walk a folder of pictures in file-manager order in the window,
# passing over a file that does not decode; in full screen Right, Left,
# Home, End and the wheel walk it with full screen staying. A start with
# several paths and a folder opens every picture; Ctrl+Q ends the program;
# a second start that opened nothing ends with status 1. Read from titles
# and screenshots.
# Usage: folder_walk.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v convert >/dev/null || e2e_skip "ImageMagick's convert is not installed"

mkdir -p "$work/pics"
# Natural order: img1 img2 img3 img4 img10.
convert -size 240x160 xc:'rgb(220,30,30)' "$work/pics/img1.jpg"
convert -size 240x160 xc:'rgb(30,200,30)' "$work/pics/img2.jpg"
convert -size 240x160 xc:'rgb(30,30,220)' "$work/pics/img3.jpg"
printf 'not a picture at all' >"$work/pics/img4.jpg"
convert -size 240x160 xc:'rgb(230,220,30)' "$work/pics/img10.jpg"
printf 'notes' >"$work/pics/notes.txt"

# The colour at the middle of the screen's non-black part (full screen: the
# picture alone; otherwise the main window's grey, "other").
screen_report() {
  python3 - "$e2e_here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from find_picture import read_ppm
w, h, px = read_ppm(sys.argv[2])
xs, ys = [], []
for y in range(0, h, 4):
    for x in range(0, w, 4):
        if max(px[3 * (w * y + x):3 * (w * y + x) + 3]) > 40:
            xs.append(x); ys.append(y)
if not xs:
    print("black")
    sys.exit(0)
cx, cy = (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
r, g, b = px[3 * (w * cy + cx):3 * (w * cy + cx) + 3]
names = {"red": (220, 30, 30), "green": (30, 200, 30), "blue": (30, 30, 220), "yellow": (230, 220, 30)}
print(next((n for n, c in names.items() if all(abs(a - e) < 40 for a, e in zip((r, g, b), c))), "other"))
PY
}

wait_report() { e2e_wait_report "$@"; }

# Waits for a window titled with picture $1 and none with the one before.
wait_only_title() {
  for _ in $(seq 100); do
    if e2e_titles | grep -qF -- "/$1" && ! e2e_titles | grep -qF -- "/$2"; then return 0; fi
    sleep 0.1
  done
  echo "windows:"; e2e_titles | sed 's/^/  /'
  e2e_fail "expected $1 in place of $2"
}

e2e_start_desktop
e2e_start_viewer "$work/pics/img1.jpg"
e2e_wait_title "img1.jpg"
main=$(e2e_window Miravel)
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
sleep 0.5

# ---- In the window --------------------------------------------------------------
xdotool key space
wait_only_title img2.jpg img1.jpg
xdotool key space
wait_only_title img3.jpg img2.jpg
# img4.jpg does not decode: passed over, no box.
xdotool key space
wait_only_title img10.jpg img3.jpg
e2e_titles | grep -qF "img4.jpg" && e2e_fail "the picture that does not decode stayed"
xdotool key space
wait_only_title img1.jpg img10.jpg
xdotool key BackSpace
wait_only_title img10.jpg img1.jpg
xdotool key BackSpace
wait_only_title img3.jpg img10.jpg
echo "Space and BackSpace walk the folder"

# ---- In full screen -------------------------------------------------------------
sleep 0.5
e2e_screenshot "$work/normal.ppm"
read -r x y < <(python3 "$e2e_here/blue_centre.py" "$work/normal.ppm")
[[ -n ${x:-} ]] || e2e_fail "the blue picture is not on the screen (normal.ppm)"
xdotool mousemove "$x" "$y" click 3
wait_report blue
xdotool key Right
wait_report yellow
xdotool key Home
wait_report red
xdotool key End
wait_report yellow
xdotool key Left
wait_report blue
xdotool key Page_Down
wait_report yellow
xdotool click 5
wait_report red
xdotool click 4
wait_report yellow
echo "full screen walks the folder and stays"
xdotool key x
for _ in $(seq 40); do
  e2e_screenshot "$work/screen.ppm" && report=$(screen_report "$work/screen.ppm")
  [[ $report != yellow && $report != black ]] && break
  sleep 0.25
done
[[ $report != yellow && $report != black ]] || e2e_fail "a key did not end full screen (screen.ppm)"
e2e_wait_title "img10.jpg"

# ---- Ctrl+Q ends the program as Exit does ----------------------------------------
xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key ctrl+q
for _ in $(seq 50); do
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$viewer_pid" 2>/dev/null && e2e_fail "Ctrl+Q did not end the program"
wait "$viewer_pid" 2>/dev/null
viewer_pid=""
echo "Ctrl+Q exits"

# ---- Several paths and a folder on the command line --------------------------------
# (what each opens is checked without windows; here: every one comes up, the
# last opened active, and what does not decode is reported on standard error)
e2e_start_viewer "$work/pics/img2.jpg" "$work/pics"
e2e_wait_title "/img10.jpg"
for _ in $(seq 50); do
  grep -qF "img4.jpg: Not a JPEG file" "$work/viewer.log" && break
  sleep 0.1
done
grep -qF "img4.jpg: Not a JPEG file" "$work/viewer.log" || e2e_fail "the failure did not go to standard error"
echo "several paths and a folder open every picture"
e2e_stop_viewer

# ---- A second start that the running viewer cannot serve ends with status 1 --------------
e2e_start_viewer "$work/pics/img1.jpg"
e2e_wait_title "img1.jpg"
"$program" "$work/missing.jpg" >"$work/second.out" 2>"$work/second.err" &
second=$!
# The running viewer's box keeps its text; answered, the second start hears.
sleep 2
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$second" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$second" 2>/dev/null && e2e_fail "the second start did not end"
wait "$second"
status=$?
[[ $status == 1 ]] || e2e_fail "the second start ended with $status, not 1"
grep -qF "$work/missing.jpg: No such file or directory" "$work/second.err" ||
  e2e_fail "the second start did not say what failed: $(cat "$work/second.err")"
echo "a second start that opened nothing ends with status 1"
e2e_stop_viewer
exit 0
