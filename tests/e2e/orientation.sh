#!/usr/bin/env bash
# End to end, on a desktop (Xvfb with openbox): a photograph whose camera was
# held a quarter turn clockwise (EXIF orientation 6) shows upright in its
# window at start and in full screen, and View > Rotate Right turns it.
# Usage: orientation.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
command -v cjpeg >/dev/null || e2e_skip "cjpeg is not installed (apt-get install libjpeg-turbo-progs)"

# Stored sideways, 240 x 120: red, green and blue thirds from left to right;
# upright it is 120 x 240, red on top. The EXIF segment goes in after the
# file's start.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
thirds = [(220, 30, 30), (30, 200, 30), (30, 30, 220)]
row = b"".join(bytes(thirds[x * 3 // 240]) for x in range(240))
open("%s/stored.ppm" % work, "wb").write(b"P6\n240 120\n255\n" + row * 120)
PY
cjpeg -quality 95 -outfile "$work/plain.jpg" "$work/stored.ppm" || e2e_fail "cjpeg"
python3 - "$work/plain.jpg" "$work/photo.jpg" <<'PY'
import struct, sys
jpeg = open(sys.argv[1], "rb").read()
tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
body = b"Exif\0\0" + tiff
open(sys.argv[2], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:])
PY

# Where the screen shows the red and the green third: "RX RY RW RH GX GY GW GH"
# (their bounding boxes), empty when either is missing.
thirds() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from PIL import Image, ImageMath
r, g, b = Image.open(sys.argv[1]).convert("RGB").split()
boxes = []
for test in ("(r>150)&(g<90)&(b<90)", "(g>140)&(r<90)&(b<90)"):
    box = ImageMath.eval("convert(%s, 'L')" % test, r=r, g=g, b=b).getbbox()
    if box is None:
        sys.exit(0)
    boxes += [box[0], box[1], box[2] - box[0], box[3] - box[1]]
print(*boxes)
PY
}
# Waits up to 20 s for the thirds to stand as the Python test $1 on
# rx ry rw rh gx gy gw gh says; the screenshot is $work/screen.ppm.
wait_thirds() {
  local report=""
  for _ in $(seq 40); do
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "the program exited early"
    sleep 0.5
    e2e_screenshot "$work/screen.ppm" || continue
    report=$(thirds "$work/screen.ppm")
    [[ -n $report ]] || continue
    python3 -c "
import sys
rx, ry, rw, rh, gx, gy, gw, gh = map(int, sys.argv[1:])
near = lambda a, b: abs(a - b) <= 3
sys.exit(0 if ($1) else 1)" $report && return 0
  done
  e2e_fail "$2 (red and green thirds at '$report'; screen.ppm)"
}

e2e_start_desktop
e2e_start_viewer "$work/photo.jpg"
e2e_wait_title "photo.jpg"
# Upright: the red third 120 x 80 above the green one.
upright='near(rw, 120) and near(rh, 80) and near(gw, 120) and near(gh, 80) and near(gx, rx) and near(gy, ry + 80)'
wait_thirds "$upright" "the photograph did not show upright"

# Full screen (a right click on the picture): upright, centred on black
# (the screen is 1280 x 1024, the picture 120 x 240).
read -r rx ry _ < <(thirds "$work/screen.ppm")
xdotool mousemove $((rx + 60)) $((ry + 40)) click 3
wait_thirds "$upright and near(rx, 580) and near(ry, 392)" "full screen did not show the photograph upright and centred"
e2e_corners_black "$work/screen.ppm" || e2e_fail "full screen did not cover the screen (screen.ppm)"
xdotool key x
sleep 1

# View > Rotate Right (File, then the View menu; the item before its last):
# half round from as stored, the red third on the right of the green one.
xdotool key --delay 150 alt+f Right
sleep 0.5
xdotool key --delay 150 Up Up Return
wait_thirds 'near(rw, 80) and near(rh, 120) and near(gw, 80) and near(gx, rx - 80) and near(gy, ry)' \
  "Rotate Right did not turn the photograph"
e2e_stop_viewer
