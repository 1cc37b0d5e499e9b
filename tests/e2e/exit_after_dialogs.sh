#!/usr/bin/env bash
# On a desktop with a session bus and the desktop's (GTK's) platform theme,
# as users run the installed program: after File Open has opened a picture
# and the properties sheet has been shown, no thread of the desktop's
# toolkit (its main loop, bus and settings workers) is left in the program:
# those held its exit back by 1.5 to 2 s after the window had gone.
# Usage: exit_after_dialogs.sh BUILD_DIR   (exit 77 = skipped)
set -u
if [[ -z ${E2E_IN_SESSION:-} ]] && command -v dbus-run-session >/dev/null; then
  E2E_IN_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
[[ -n ${E2E_IN_SESSION:-} ]] || e2e_skip "dbus-run-session is not installed (scripts/install-deps installs dbus-daemon)"
ls /usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so >/dev/null 2>&1 ||
  e2e_skip "Qt's GTK platform theme is not installed (scripts/install-deps installs qt6-gtk-platformtheme)"
export QT_QPA_PLATFORMTHEME=gtk3
mkdir -p "$work/pics"
cp "$e2e_here/../../../res/sample.jpg" "$work/pics/first.jpg"
cp "$e2e_here/../../../res/sample.jpg" "$work/pics/chosen.jpg"
cd "$work/pics"
e2e_start_desktop
e2e_start_viewer "$work/pics/first.jpg"
e2e_wait_title "first.jpg"
e2e_wait_focus "first.jpg"

keys() { xdotool key --delay 150 "$@"; sleep 0.5; }
# File > Open... (Ctrl+O): the path typed into the name field, then Enter.
keys ctrl+o
e2e_wait_title "Open"
xdotool type --delay 20 "$work/pics/chosen.jpg"
keys Return
e2e_wait_title "chosen.jpg"
# Options > Properties..., the Options menu's last item; Escape closes it.
keys alt+f
keys Right Right
keys Up Return
e2e_wait_title "Miravel Properties"
keys Escape
e2e_wait_title_gone "Miravel Properties" "Escape did not close the properties sheet"

threads=$(cat /proc/"$viewer_pid"/task/*/comm 2>/dev/null)
left=$(grep -E '^(gmain|gdbus|dconf worker|pool-)' <<<"$threads")
[[ -z $left ]] || e2e_fail "the dialogs left the desktop toolkit's threads: $(tr '\n' ',' <<<"$left")"

e2e_close_viewer
exit 0
