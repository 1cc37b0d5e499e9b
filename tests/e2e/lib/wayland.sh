# Sourced after desktop.sh by the end-to-end scripts that run the program in
# a Wayland session, as GNOME and Plasma start by default: weston's headless
# compositor, its screen read through the screenshooter that its --debug
# flag offers, and Qt on its native Wayland platform.
#
#   e2e_start_wayland [WIDTHxHEIGHT]  weston (1280x1024); exports WAYLAND_DISPLAY, QT_QPA_PLATFORM=wayland
#   e2e_wayland_screenshot FILE.ppm   the whole output
#   e2e_wayland_wait_picture PICTURE.ppm WHAT   waits up to 30 s for PICTURE on the output
# A Wayland client cannot place its own window, and the compositor takes no
# input from outside: what needs either stays with the X sessions.

e2e_weston_pid=""

e2e_wayland_cleanup() {
  e2e_stop_viewer
  [[ -n $e2e_weston_pid ]] && kill "$e2e_weston_pid" 2>/dev/null && wait "$e2e_weston_pid" 2>/dev/null
  e2e_cleanup
}

e2e_start_wayland() {
  local size=${1:-1280x1024}
  for tool in weston weston-screenshooter convert; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (scripts/install-deps installs it)"
  done
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    e2e_skip "Qt's Wayland platform is not installed (scripts/install-deps installs qt6-wayland)"
  trap e2e_wayland_cleanup EXIT
  local socket="miravel-e2e-$$"
  # The pixman renderer: without a renderer the headless output is never
  # drawn and a screenshot never completes.
  weston --backend=headless-backend.so --use-pixman --width="${size%x*}" --height="${size#*x}" \
    --socket="$socket" --idle-time=0 --debug >"$work/weston.log" 2>&1 &
  e2e_weston_pid=$!
  for _ in $(seq 100); do
    [[ -S $XDG_RUNTIME_DIR/$socket ]] && break
    kill -0 "$e2e_weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -S $XDG_RUNTIME_DIR/$socket ]] || { cat "$work/weston.log"; e2e_skip "weston did not start"; }
  unset DISPLAY
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
}

# weston-screenshooter writes a PNG named by the time into its current folder.
e2e_wayland_screenshot() {
  local shots="$work/shots"
  rm -rf "$shots" && mkdir -p "$shots"
  (cd "$shots" && timeout 10 weston-screenshooter) >>"$work/screenshooter.log" 2>&1 || return 1
  local png
  png=$(ls "$shots"/*.png 2>/dev/null | head -n 1)
  [[ -n $png ]] && convert "$png" -depth 8 "$1"
}

e2e_wayland_wait_picture() {
  for _ in $(seq 1 30); do
    sleep 1
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
    e2e_wayland_screenshot "$work/screen.ppm" || continue
    e2e_find_picture "$work/screen.ppm" "$1" && return 0
  done
  e2e_fail "$2 did not appear on the Wayland output within 30 seconds (screen.ppm is the last screenshot)"
}
