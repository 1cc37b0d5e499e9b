#!/usr/bin/env bash
# The real program on a desktop: SIGTERM (what a session sends at logout) and
# SIGHUP end it as File > Exit does: the options are saved and the single
# instance's socket is removed.
# Usage: end_signal.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cp "$here/../../res/sample.jpg" "$work/boat.jpg"
e2e_start_desktop
store="$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"
socket="$XDG_RUNTIME_DIR/miravel/open-request"

for signal in TERM HUP; do
  rm -f "$store"
  e2e_start_viewer "$work/boat.jpg"
  e2e_wait_title "boat.jpg"
  for _ in $(seq 1 50); do [[ -S $socket ]] && break; sleep 0.1; done
  [[ -S $socket ]] || e2e_fail "no socket at $socket"
  kill -"$signal" "$viewer_pid"
  status=0
  for _ in $(seq 1 100); do kill -0 "$viewer_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$viewer_pid" 2>/dev/null && e2e_fail "SIG$signal did not end the viewer within 10 seconds"
  wait "$viewer_pid" || status=$?
  viewer_pid=""
  [[ $status -eq 0 ]] || e2e_fail "SIG$signal ended the viewer with status $status"
  grep -q '^PL=' "$store" 2>/dev/null || e2e_fail "SIG$signal left no window place in the options"
  grep -q '^File1=.*boat.jpg' "$store" || e2e_fail "SIG$signal left no recent file in the options"
  [[ -e $socket ]] && e2e_fail "SIG$signal left the socket behind"
done
exit 0
