#!/usr/bin/env bash
# The real program on a desktop (Xvfb with openbox): a command line split by
# the shell opens the one picture it names, the main window carries the
# program's title, a second start hands its picture to the running instance
# and ends (also for a path with a tab in it), two starts at once end as one
# instance, and the start registers the desktop entry.
# Usage: shell_start.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$work/pics"
for name in "my photo.jpg" other.jpg "tab	in name.jpg" first.jpg second.jpg; do
  cp "$here/../../res/sample.jpg" "$work/pics/$name"
done
e2e_start_desktop

# A second start with PATH: it must end at once, handing PATH over.
hand_over() {
  local status=0
  timeout 10 "$program" "$1" >"$work/second.log" 2>&1 || status=$?
  [[ $status -eq 0 ]] || { cat "$work/second.log"; e2e_fail "the start with '$1' ended with status $status"; }
}

cd "$work/pics"
e2e_start_viewer my photo.jpg
e2e_wait_title "Miravel"
e2e_wait_title "my photo.jpg"

hand_over "$work/pics/other.jpg"
e2e_wait_title "other.jpg"
hand_over "$work/pics/tab	in name.jpg"
e2e_wait_title "in name.jpg"
kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the first instance ended"

entry="$XDG_DATA_HOME/applications/org.tarnwick.Miravel.desktop"
grep -q '^MimeType=.*image/jpeg' "$entry" 2>/dev/null || e2e_fail "$entry was not written with the picture types"
grep -qF "Exec=\"$(readlink -f "$program")\" %F" "$entry" || e2e_fail "the entry's Exec does not name the program: $(grep Exec "$entry")"
e2e_close_viewer

# Two starts at once: one serves, the other hands its picture over. Only
# the active picture shows in the title; the recent-file list written at
# the exit names both.
"$program" "$work/pics/first.jpg" >>"$work/viewer.log" 2>&1 &
one=$!
"$program" "$work/pics/second.jpg" >>"$work/viewer.log" 2>&1 &
two=$!
for _ in $(seq 100); do
  e2e_titles | grep -qE 'first.jpg|second.jpg' && break
  sleep 0.1
done
sleep 2
running=0
for pid in $one $two; do kill -0 "$pid" 2>/dev/null && running=$((running + 1)) && viewer_pid=$pid; done
[[ $running -eq 1 ]] || { kill $one $two 2>/dev/null; e2e_fail "$running instances run after two starts at once"; }
e2e_close_viewer
store="$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"
for name in first.jpg second.jpg; do
  grep -q "^File[0-9]=.*/$name" "$store" || e2e_fail "$name was not opened by the one instance: $(grep '^File' "$store")"
done
exit 0
