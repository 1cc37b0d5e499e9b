# Sourced after desktop.sh by the end-to-end scripts that run the program in
# a Wayland session, as GNOME and Plasma start by default: weston as the
# compositor and Qt on its native Wayland platform.
#
#   e2e_start_wayland [WIDTHxHEIGHT]  weston's headless compositor (1280x1024), its output read
#                                     through the screenshooter that its --debug flag offers
#   e2e_wayland_screenshot FILE.ppm   the headless compositor's whole output
#   e2e_start_wayland_remote [WIDTHxHEIGHT]     weston's RDP compositor (1024x768), with FreeRDP's
#                                     client on a virtual X server as its screen and keyboard:
#                                     xdotool's keys reach the program, e2e_screenshot reads the output
# Each exports WAYLAND_DISPLAY, QT_QPA_PLATFORM=wayland and XDG_SESSION_TYPE=wayland.
# A Wayland client cannot place its own window: what needs that stays with
# the X sessions.

e2e_weston_pid=""
e2e_rdp_pid=""

e2e_wayland_cleanup() {
  e2e_stop_viewer
  [[ -n $e2e_rdp_pid ]] && kill "$e2e_rdp_pid" 2>/dev/null && wait "$e2e_rdp_pid" 2>/dev/null
  [[ -n $e2e_weston_pid ]] && kill "$e2e_weston_pid" 2>/dev/null && wait "$e2e_weston_pid" 2>/dev/null
  e2e_cleanup
}

e2e_wayland_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (scripts/install-deps installs it)"
  done
  ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
    e2e_skip "Qt's Wayland platform is not installed (scripts/install-deps installs qt6-wayland)"
  trap e2e_wayland_cleanup EXIT
}

# e2e_run_weston SOCKET ARGS...: weston on SOCKET, up once the socket is there.
e2e_run_weston() {
  local socket=$1
  shift
  weston --socket="$socket" --idle-time=0 --debug "$@" >>"$work/weston.log" 2>&1 &
  e2e_weston_pid=$!
  for _ in $(seq 100); do
    [[ -S $XDG_RUNTIME_DIR/$socket ]] && break
    kill -0 "$e2e_weston_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -S $XDG_RUNTIME_DIR/$socket ]]; then
    kill "$e2e_weston_pid" 2>/dev/null && wait "$e2e_weston_pid" 2>/dev/null
    e2e_weston_pid=""
    return 1
  fi
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
}

e2e_start_wayland() {
  local size=${1:-1280x1024}
  e2e_wayland_needs weston weston-screenshooter convert
  # The pixman renderer: without a renderer the headless output is never
  # drawn and a screenshot never completes.
  e2e_run_weston "miravel-e2e-$$" --backend=headless-backend.so --use-pixman \
    --width="${size%x*}" --height="${size#*x}" || { cat "$work/weston.log"; e2e_skip "weston did not start"; }
  unset DISPLAY
}

# weston-screenshooter writes a PNG named by the time into its current folder.
e2e_wayland_screenshot() {
  local shots="$work/shots"
  rm -rf "$shots" && mkdir -p "$shots"
  (cd "$shots" && timeout 10 weston-screenshooter) >>"$work/screenshooter.log" 2>&1 || return 1
  local png
  png=$(find "$shots" -name '*.png' | head -n 1)
  [[ -n $png ]] && convert "$png" -depth 8 "$1"
}

# The headless compositor takes no input from outside; the RDP one takes a
# client's. weston-screenshooter cannot read an RDP output (it misses the
# output's size), so the client's window on the X server is the screen.
e2e_start_wayland_remote() {
  local size=${1:-1024x768} port="" attempt
  e2e_wayland_needs weston xfreerdp openssl
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost \
    -keyout "$work/rdp-key.pem" -out "$work/rdp-cert.pem" >/dev/null 2>&1 || e2e_fail "openssl made no certificate"
  # A port of its own: another run may hold one.
  for attempt in 1 2 3; do
    port=$((20000 + RANDOM % 20000))
    e2e_run_weston "miravel-e2e-$$" --backend=rdp-backend.so --address=127.0.0.1 --port="$port" \
      --rdp-tls-cert="$work/rdp-cert.pem" --rdp-tls-key="$work/rdp-key.pem" \
      --width="${size%x*}" --height="${size#*x}" --no-clients-resize && break
    port=""
  done
  [[ -n $port ]] || { cat "$work/weston.log"; e2e_skip "weston's RDP compositor did not start"; }
  e2e_start_xvfb "${size}x24"
  xfreerdp /v:127.0.0.1:"$port" /cert:ignore /sec:tls /w:"${size%x*}" /h:"${size#*x}" /u:e2e /p:e2e \
    >"$work/rdp.log" 2>&1 &
  e2e_rdp_pid=$!
  for _ in $(seq 100); do
    grep -q 'xf_peer_activate' "$work/weston.log" && return 0
    sleep 0.1
  done
  cat "$work/rdp.log"
  e2e_fail "the RDP client did not connect to weston"
}
