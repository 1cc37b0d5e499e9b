# Sourced by the end-to-end scripts: a virtual X server with a window manager
# (openbox), so framing, placement and maximizing behave as on a desktop, and
# the helpers to drive the real program there.
#
#   source "$(dirname "$0")/lib/desktop.sh"
#   e2e_begin BUILD_DIR       work folder, private XDG folders, cleanup on exit
#   e2e_start_desktop         Xvfb (1280x1024x24) and openbox; exports DISPLAY
#   e2e_start_viewer ARGS...  the program in the background; pid in $viewer_pid
#   e2e_wait_title TEXT       waits up to 10 s for a window whose title has TEXT
#   e2e_wait_title_gone TEXT WHY   waits up to 5 s for no such window; fails with WHY
#   e2e_window TEXT           the X id of the first window whose title has TEXT
#   e2e_wait_focus TEXT       waits up to 10 s for the focus to be in a window whose title has TEXT
#   e2e_frame_rect WINDOW     "LEFT TOP WIDTH HEIGHT" of the frame around a window
#   e2e_close_viewer          closes the main window as a user does, waits for the end
#   e2e_screenshot FILE.ppm   the whole screen
#   e2e_find_picture SCREEN.ppm PICTURE.ppm   prints where, fails if absent
#   e2e_wait_picture PICTURE.ppm WHAT [SCREENSHOT]   waits up to 30 s for PICTURE on the screen
#   e2e_enter_slide_show FIRST SECOND WAIT...   File > Slideshow... with two pictures, by keys
#   e2e_skip WHY / e2e_fail WHY
# Exit 77 means skipped (a tool is missing).

e2e_skip() { echo "SKIPPED: $*"; exit 77; }
e2e_fail() {
  echo "FAIL: $*"
  [[ -f $work/viewer.log ]] && { echo "--- program output"; cat "$work/viewer.log"; }
  e2e_keep=1
  echo "kept for a look: $work"
  exit 1
}

e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

e2e_begin() {
  build=${1:?usage: $0 BUILD_DIR}
  build=$(cd "$build" 2>/dev/null && pwd) || e2e_skip "no build folder $1"
  program="$build/miravel"
  [[ -x $program ]] || e2e_skip "the program $program is not built"
  for tool in Xvfb openbox xdotool import python3 xwininfo; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (scripts/install-deps installs it)"
  done
  work=$(mktemp -d)
  e2e_keep=""
  viewer_pid=""
  e2e_xvfb_pid=""
  e2e_wm_pid=""
  trap e2e_cleanup EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_cleanup() {
  e2e_stop_viewer
  [[ -n $e2e_wm_pid ]] && kill "$e2e_wm_pid" 2>/dev/null && wait "$e2e_wm_pid" 2>/dev/null
  [[ -n $e2e_xvfb_pid ]] && kill "$e2e_xvfb_pid" 2>/dev/null && wait "$e2e_xvfb_pid" 2>/dev/null
  [[ -n $e2e_keep ]] || rm -rf "$work"
  return 0
}

# The virtual X server alone (no window manager); exports DISPLAY.
e2e_start_xvfb() {
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  e2e_xvfb_pid=$!
  local display=""
  read -r -t 20 display <"$work/displayfd" || true
  [[ -n $display ]] || { cat "$work/xvfb.log"; e2e_skip "Xvfb did not start"; }
  export DISPLAY=":$display"
}

e2e_start_desktop() {
  e2e_start_xvfb "${1:-1280x1024x24}"
  export QT_QPA_PLATFORM=xcb
  # The window manager has taken over once it owns the screen's WM selection.
  # On a loaded machine its first connection can fail: it is started again.
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    e2e_wm_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$e2e_wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$e2e_wm_pid" 2>/dev/null && break
    wait "$e2e_wm_pid" 2>/dev/null
    e2e_wm_pid=""
    sleep 0.5
  done
  cat "$work/openbox.log"
  e2e_fail "openbox did not start"
}

e2e_start_viewer() {
  "$program" "$@" >>"$work/viewer.log" 2>&1 &
  viewer_pid=$!
}

e2e_stop_viewer() {
  if [[ -n $viewer_pid ]]; then
    # SIGTERM ends the viewer as File > Exit does; one held up (by a box)
    # is killed after a while.
    kill "$viewer_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$viewer_pid" 2>/dev/null
    wait "$viewer_pid" 2>/dev/null
    viewer_pid=""
  fi
  return 0
}

e2e_titles() { xwininfo -root -tree 2>/dev/null | sed -n 's/^ *0x[0-9a-f]* "\(.*\)".*/\1/p'; }

e2e_wait_title() {
  for _ in $(seq 100); do
    e2e_titles | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "windows:"; e2e_titles | sed 's/^/  /'
  e2e_fail "no window titled with '$1' after 10 s"
}

e2e_wait_title_gone() {
  for _ in $(seq 50); do
    e2e_titles | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  e2e_fail "$2"
}

e2e_screenshot() { import -window root -depth 8 "$1" 2>>"$work/import.log"; }

e2e_find_picture() { python3 "$e2e_here/find_picture.py" "$@"; }

# e2e_wait_screen SECONDS COMMAND...: polls screenshots ($work/screen.ppm)
# for up to SECONDS until COMMAND succeeds on one; false (with its last
# output shown) otherwise.
e2e_wait_screen() {
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 4))); do
    sleep 0.25
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
    e2e_screenshot "$work/screen.ppm" || continue
    "$@" >"$work/check.log" 2>&1 && return 0
  done
  cat "$work/check.log"
  return 1
}

# e2e_wait_report EXPECTED: waits up to 10 s for the script's own
# screen_report to read EXPECTED; the last reading is in $report.
e2e_wait_report() {
  for _ in $(seq 40); do
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
    e2e_screenshot "$work/screen.ppm" && report=$(screen_report "$work/screen.ppm")
    [[ $report == "$1" ]] && return 0
    sleep 0.25
  done
  e2e_fail "expected the screen to show '$1', it shows '$report' (screen.ppm)"
}

# Screenshots by SCREENSHOT (e2e_screenshot) into $work/screen.ppm, the last
# one kept for a look when PICTURE does not show; fails naming WHAT.
e2e_wait_picture() {
  local shot=${3:-e2e_screenshot}
  for _ in $(seq 1 30); do
    sleep 1
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
    "$shot" "$work/screen.ppm" || continue
    e2e_find_picture "$work/screen.ppm" "$1" && return 0
  done
  e2e_fail "$2 did not appear on the screen within 30 seconds (screen.ppm is the last screenshot)"
}

# File is the first menu, Slideshow... its second item. Once the command
# WAIT... has waited for the dialog, FIRST and SECOND are typed into its name
# box, each confirmed with Return: the first moves into the slide list, the
# second accepts the dialog.
e2e_enter_slide_show() {
  local first=$1 second=$2
  shift 2
  xdotool key --delay 150 alt+f Down Return
  "$@"
  xdotool type --delay 20 "$first"
  xdotool key Return
  sleep 0.5
  xdotool type --delay 20 "$second"
  xdotool key Return
}

# e2e_block_picture JPEG DECODED.ppm: a 208 x 144 JPEG of 16 x 16 blocks, each
# of its own colour, so that every part of the picture, at any place or zoom
# on the screen, is unambiguous; and libjpeg's own decode of it, which is what
# the viewer shows.
e2e_block_picture() {
  command -v cjpeg >/dev/null && command -v djpeg >/dev/null ||
    e2e_skip "cjpeg/djpeg are not installed (apt-get install libjpeg-turbo-progs)"
  python3 - "$work/pattern.ppm" <<'PY'
import sys
w, h = 208, 144
rows = bytearray()
for y in range(h):
    for x in range(w):
        bx, by = x // 16, y // 16
        rows += bytes(((37 * bx + 90) % 256, (53 * by + 30) % 256, (29 * (bx + by) + 160) % 256))
open(sys.argv[1], "wb").write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
  cjpeg -quality 95 -outfile "$1" "$work/pattern.ppm" || e2e_fail "cjpeg"
  djpeg -pnm -outfile "$2" "$1" || e2e_fail "djpeg"
}

# True when the four corner pixels of a screenshot are black (full screen
# covers the whole screen; a desktop or a window frame is never black).
e2e_corners_black() {
  python3 - "$e2e_here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from find_picture import read_ppm
w, h, px = read_ppm(sys.argv[2])
for x, y in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)):
    if max(px[3 * (y * w + x):3 * (y * w + x) + 3]) > 16:
        sys.exit(1)
PY
}

# The first window whose title has TEXT (its X id), empty when none.
e2e_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# Keys go to the window with the focus, which the window manager hands to
# a new window in its own time: keys typed before it has are lost.
e2e_wait_focus() {
  for _ in $(seq 100); do
    xdotool getactivewindow getwindowname 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  e2e_fail "the focus is not in a window titled with '$1' after 10 s"
}

# The screen rectangle "LEFT TOP WIDTH HEIGHT" of the window manager's frame
# around the client window WINDOW (the client's own when it has none).
e2e_frame_rect() {
  local frame=$1 parent
  # Up to the window whose parent is the root: the outermost frame.
  while parent=$(xwininfo -tree -id "$frame" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
    [[ -n $parent ]] && ! xwininfo -tree -id "$frame" | grep -q 'Parent window id: .*(the root window)'; do
    frame=$parent
  done
  xwininfo -id "$frame" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# Closes the viewer as the user does (the window manager's close) and waits
# up to 10 s for it to end.
# A loaded machine's window manager can drop the first key while it hands the
# focus on (seen about once in ten loaded runs): after 5 s the close is asked
# for once more, and the output says so.
e2e_close_viewer() {
  local window try
  for try in 1 2; do
    window=$(e2e_window "Miravel")
    [[ -n $window ]] && xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$viewer_pid" 2>/dev/null || { wait "$viewer_pid" 2>/dev/null; viewer_pid=""; return 0; }
      sleep 0.1
    done
    [[ $try == 1 ]] && echo "note: the viewer was still running 5 s after its window was closed; closing it again"
  done
  e2e_fail "the viewer did not end within 10 s of its window being closed twice"
}
