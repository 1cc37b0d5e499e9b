#!/usr/bin/env bash
# The real program on a virtual X server: a command line split by the shell
# opens the one picture it names, the main window carries the program's
# title, and a second start hands its picture to the running instance and
# ends. Usage: shell_start.sh BUILD_DIR. Exit 77 = skipped.
set -euo pipefail

build=${1:?usage: shell_start.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe="$build/miravel"

if [ ! -x "$exe" ]; then
  echo "SKIP: $exe is not built"
  exit 77
fi
for tool in Xvfb xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs xvfb and x11-utils)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb=
first=
cleanup() {
  if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; wait "$first" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/pics"
cp "$here/../../res/sample.jpg" "$work/pics/my photo.jpg"
cp "$here/../../res/sample.jpg" "$work/pics/other.jpg"

# A display of our own; Xvfb picks a free number and tells it on fd 3.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb=$!
display=""
read -r -t 20 display <"$work/displayfd" || true
if [ -z "$display" ]; then
  cat "$work/xvfb.log"
  echo "SKIP: Xvfb did not start"
  exit 77
fi
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb

# Titles of every window on the screen, one a line.
titles() { xwininfo -root -tree 2>/dev/null | sed -n 's/^ *0x[0-9a-f]* "\(.*\)".*/\1/p'; }
wait_for_title() {
  for _ in $(seq 100); do
    if titles | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: no window titled with '$1' after 10 s; windows:"
  titles | sed 's/^/  /'
  return 1
}

cd "$work/pics"
"$exe" my photo.jpg >"$work/first.log" 2>&1 &
first=$!
wait_for_title "Miravel"
wait_for_title "my photo.jpg"

# A second start hands its picture over and ends at once.
status=0
timeout 10 "$exe" "$work/pics/other.jpg" >"$work/second.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: the second start ended with status $status"
  cat "$work/second.log"
  exit 1
fi
wait_for_title "other.jpg"
if ! kill -0 "$first" 2>/dev/null; then
  echo "FAIL: the first instance ended"
  cat "$work/first.log"
  exit 1
fi

# The shell registration of the start.
entry="$XDG_DATA_HOME/applications/miravel.desktop"
if ! grep -q '^MimeType=.*image/jpeg' "$entry" 2>/dev/null; then
  echo "FAIL: $entry was not written with the picture types"
  exit 1
fi
echo "PASS"
