#!/usr/bin/env bash
# End to end, on a desktop (Xvfb with openbox): with two pictures open, a
# right click shows the active one full screen, on black over the whole main
# window; right and left clicks step through the open pictures; a key ends
# it, and so does losing activation (Alt+Tab, another program's window). Then three pictures dropped as a slide show, on a one-second timer
# that cycles once, show one after the other full screen, and the show's
# window closes at the end.
# Usage: full_screen.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v cjpeg >/dev/null || e2e_skip "cjpeg is not installed (apt-get install libjpeg-turbo-progs)"
command -v xmessage >/dev/null || e2e_skip "xmessage is not installed (apt-get install x11-utils)"
/usr/bin/python3 -c "import Xlib" 2>/dev/null || e2e_skip "python3-xlib is not installed (scripts/install-deps installs it)"

# Fixtures: solid pictures of 240 x 160, one clear colour each.
picture() {  # NAME R G B
  python3 - "$work/$1.ppm" "$2" "$3" "$4" <<'PY'
import sys
w, h = 240, 160
pixel = bytes(int(v) for v in sys.argv[2:5])
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + pixel * (w * h))
PY
  cjpeg -quality 95 -outfile "$work/$1.jpg" "$work/$1.ppm" || e2e_fail "cjpeg $1"
}
picture red 220 30 30
picture green 30 200 30
picture blue 30 30 220

# What a screenshot shows: "NAME X Y W H" for the part that is not black
# (NAME the colour at its centre: red, green, blue or other), "none" when
# the screen is black. The menu, bars and frames are never black.
screen_report() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
w, h = int(fields[1]), int(fields[2])
px = data[pos + 1:]
# Each byte above 40 made 1, the rest 0, so that the scan runs in bytes'
# own searches: a report must be quick enough to see a picture that is up
# for a second or two.
lit = px.translate(bytes(0 if v <= 40 else 1 for v in range(256)))
x0, y0, x1, y1 = w, h, -1, -1
for y in range(0, h):
    row = lit[3 * w * y:3 * w * (y + 1)]
    first = row.find(1)
    if first < 0:
        continue
    x0, x1 = min(x0, first // 3), max(x1, row.rfind(1) // 3)
    y0, y1 = min(y0, y), max(y1, y)
if x1 < 0:
    print("none")
    sys.exit(0)
cx, cy = (x0 + x1) // 2, (y0 + y1) // 2
r, g, b = px[3 * (w * cy + cx):3 * (w * cy + cx) + 3]
names = {"red": (220, 30, 30), "green": (30, 200, 30), "blue": (30, 30, 220)}
name = next((n for n, c in names.items() if all(abs(a - e) < 40 for a, e in zip((r, g, b), c))), "other")
print(name, x0, y0, x1 - x0 + 1, y1 - y0 + 1)
PY
}

# Waits up to 10 s for the main window to be back after full screen over the
# blue picture ended by $1.
wait_full_screen_ended() {
  for _ in $(seq 40); do
    e2e_screenshot "$work/screen.ppm" && report=$(screen_report "$work/screen.ppm")
    [[ $report != "blue $centred" && $report != none ]] && return 0
    sleep 0.25
  done
  e2e_fail "$1 did not end full screen (screen.ppm)"
}

# The screen is 1280 x 1024 and the picture 240 x 160: full screen shows it
# centred, with nothing else on the screen.
readonly centred="520 432 240 160"

wait_report() { e2e_wait_report "$@"; }

# The window manager hands the focus on in its own time. Keys go where it
# is, and a focus given late takes activation from the window that had it
# meanwhile: so each step waits (up to 10 s) until the window meant to have
# the focus has it.
wait_main_active() {
  local main
  for _ in $(seq 100); do
    main=$(e2e_window "Miravel")
    [[ -n $main && $(xdotool getactivewindow 2>/dev/null) == "$main" ]] && return 0
    sleep 0.1
  done
  e2e_fail "the main window did not get the focus $1"
}
# Full screen's own window covers the whole screen.
wait_full_screen_active() {
  local geometry
  for _ in $(seq 100); do
    geometry=$(xdotool getactivewindow getwindowgeometry --shell 2>/dev/null)
    grep -qx 'WIDTH=1280' <<<"$geometry" && grep -qx 'HEIGHT=1024' <<<"$geometry" && return 0
    sleep 0.1
  done
  e2e_fail "full screen did not get the focus $1"
}

e2e_start_desktop

# ---- Two open pictures: the right click, stepping, a key ------------------------
e2e_start_viewer "$work/red.jpg"
e2e_wait_title "red.jpg"
# A second start hands its picture to the running program.
timeout 10 "$program" "$work/blue.jpg" >>"$work/viewer.log" 2>&1 || e2e_fail "the second start failed"
e2e_wait_title "blue.jpg"

# The blue picture's window is the active one; click into its middle.
at=""
for _ in $(seq 40); do
  e2e_screenshot "$work/normal.ppm" && at=$(python3 "$e2e_here/blue_centre.py" "$work/normal.ppm")
  [[ -n $at ]] && break
  sleep 0.25
done
[[ -n $at ]] || e2e_fail "the blue picture is not on the screen (normal.ppm)"
read -r x y <<<"$at"
wait_main_active "after the second start"
xdotool mousemove "$x" "$y" click 3
wait_report "blue $centred"
cp "$work/screen.ppm" "$work/full_blue.ppm"
xdotool click 3
wait_report "red $centred"
xdotool click 1
wait_report "blue $centred"
wait_full_screen_active "before the key"
xdotool key x
# The main window is back, menu and bars and both pictures' windows.
wait_full_screen_ended "a key"
wait_main_active "after the key"

# Losing activation ends it too: Alt+Tab to another window, or another
# program's window taking the focus, is not left hidden under the surface.
xdotool mousemove "$x" "$y" click 3
wait_report "blue $centred"
wait_full_screen_active "before Alt+Tab"
xdotool key alt+Tab
wait_full_screen_ended "Alt+Tab"
wait_main_active "after Alt+Tab"
xdotool mousemove "$x" "$y" click 3
wait_report "blue $centred"
wait_full_screen_active "before another program's window"
xmessage -geometry 300x80+40+40 "another program" &
other_pid=$!
wait_full_screen_ended "another program taking the focus"
kill "$other_pid" 2>/dev/null
e2e_stop_viewer

# ---- A slide show of three dropped pictures on a two-second timer -----------------
# (two, so that a loaded machine's screenshots still catch every picture)
mkdir -p "$XDG_CONFIG_HOME/Tarnwick"
cat >"$XDG_CONFIG_HOME/Tarnwick/Miravel.ini" <<'INI'
[Defaults]
DM=1
DA=1
BT=2
CC=0
INI
e2e_start_viewer
e2e_wait_title "Miravel"
# The main window is the one that takes drops (once it has said so).
main=""
for _ in $(seq 100); do
  for window in $(xdotool search --name '^Miravel'); do
    xprop -id "$window" XdndAware 2>/dev/null | grep -q ATOM && main=$window
  done
  [[ -n $main ]] && break
  sleep 0.1
done
[[ -n $main ]] || e2e_fail "no main window that takes drops"
/usr/bin/python3 "$e2e_here/xdnd_drop.py" "$main" "$work/red.jpg" "$work/green.jpg" "$work/blue.jpg" ||
  e2e_fail "the drop did not go through"

# Each picture in turn, full screen, then the show ends by itself.
seen=""
for _ in $(seq 120); do
  kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
  e2e_screenshot "$work/screen.ppm" && report=$(screen_report "$work/screen.ppm")
  case $report in
    "red $centred" | "green $centred" | "blue $centred")
      name=${report%% *}
      [[ $seen == *"$name" ]] || seen="$seen $name"
      ;;
    *)
      [[ -n $seen ]] && [[ $report != none ]] && break
      ;;
  esac
  sleep 0.1
done
[[ $seen == " red green blue" ]] || e2e_fail "the slide show showed '$seen' instead of ' red green blue'"
[[ $report != none ]] || e2e_fail "the slide show did not end (screen.ppm)"
for _ in $(seq 50); do
  e2e_titles | grep -qF "red.jpg" || exit 0
  sleep 0.1
done
e2e_fail "the slide show's window did not close"
