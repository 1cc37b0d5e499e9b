#!/usr/bin/env bash
# End to end: in half-tone rendering, Options > Brighter+ (through the real
# menus, with the keyboard) brightens the picture on the screen, Options >
# Properties... shows the properties sheet, and closing the picture window
# keeps the brightness in the picture's settings file (CS0, stored plus 100).
# Usage: options.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
e2e_block_picture "$work/boat.jpg" "$work/decoded.ppm"

# Half Tone (SM=3) from the options file: the adjustments apply only there.
mkdir -p "$XDG_CONFIG_HOME/Tarnwick"
printf '[Defaults]\nSM=3\n' >"$XDG_CONFIG_HOME/Tarnwick/Miravel.ini"

e2e_start_desktop
e2e_start_viewer "$work/boat.jpg"
e2e_wait_title "Miravel"

# Where the picture is, unadjusted.
place=""
for _ in $(seq 1 30); do
  sleep 1
  kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
  e2e_screenshot "$work/before.ppm" || continue
  if place=$(e2e_find_picture "$work/before.ppm" "$work/decoded.ppm"); then break; fi
  place=""
done
[[ -n $place ]] || e2e_fail "the picture did not appear within 30 seconds (before.ppm is the last screenshot)"
read -r x y < <(echo "$place" | sed -n 's/^found at \([0-9]*\) \([0-9]*\).*/\1 \2/p')

# The mean level of the picture's area in a screenshot.
mean_at() {
  python3 - "$1" "$x" "$y" 208 144 "$e2e_here" <<'PY'
import sys
sys.path.insert(0, sys.argv[6])
from find_picture import read_ppm
w, h, data = read_ppm(sys.argv[1])
x0, y0, pw, ph = (int(v) for v in sys.argv[2:6])
total = 0
for y in range(y0, y0 + ph):
    row = data[3 * (y * w + x0):3 * (y * w + x0 + pw)]
    total += sum(row)
print("%.2f" % (total / (3 * pw * ph)))
PY
}
before=$(mean_at "$work/before.ppm")

# The picture window's Options menu: File (Alt+F), then two to the right
# past View. Brighter+ is its first item.
keys() { xdotool key --delay 150 "$@"; sleep 0.5; }
open_options_menu() {
  keys alt+f
  keys Right Right
}
open_options_menu
keys Return
brighter=""
for _ in $(seq 1 10); do
  sleep 0.5
  e2e_screenshot "$work/after.ppm" || continue
  after=$(mean_at "$work/after.ppm")
  if python3 -c "import sys; sys.exit(0 if float('$after') > float('$before') + 3 else 1)"; then
    brighter=yes
    echo "Brighter+: the picture's mean level went from $before to $after"
    break
  fi
done
[[ -n $brighter ]] || e2e_fail "Options > Brighter+ did not brighten the picture (mean $before, then ${after:-none}; before.ppm, after.ppm)"

# Options > Properties..., the menu's last item, shows the sheet; Escape
# closes it without a change.
open_options_menu
keys Up Return
e2e_wait_title "Miravel Properties"
e2e_screenshot "$work/sheet.ppm"
keys Escape
e2e_wait_title_gone "Miravel Properties" "Escape did not close the properties sheet"

# File > Close: the document writes its settings file beside the picture.
keys alt+f
keys c
for _ in $(seq 50); do
  [[ -f $work/boat.mcf ]] && break
  sleep 0.1
done
[[ -f $work/boat.mcf ]] || e2e_fail "no settings file after the picture window closed"
grep -qx 'CS0=110' <(tr -d '\r' <"$work/boat.mcf") || e2e_fail "the settings file holds no CS0=110: $(cat "$work/boat.mcf")"
grep -qx 'SM=3' <(tr -d '\r' <"$work/boat.mcf") || e2e_fail "the settings file holds no SM=3: $(cat "$work/boat.mcf")"
exit 0
