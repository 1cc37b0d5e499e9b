#!/usr/bin/env bash
# End to end: the real program, started on a JPEG under a virtual X server,
# shows the picture's decoded pixels in its picture window.
# Usage: view_picture_shown.sh BUILD_DIR   (exit 77 = skipped)
set -u

build=${1:?usage: $0 BUILD_DIR}
program="$build/miravel"

skip() { echo "SKIPPED: $*"; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (apt-get install xvfb)"
command -v import >/dev/null || skip "ImageMagick's import is not installed (apt-get install imagemagick)"
command -v cjpeg >/dev/null && command -v djpeg >/dev/null || skip "cjpeg/djpeg are not installed (apt-get install libjpeg-turbo-progs)"
command -v python3 >/dev/null || skip "python3 is not installed"
[[ -x $program ]] || skip "the program $program is not built"

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
keep_work=""
cleanup() {
  [[ -n $program_pid ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [[ -n $keep_work ]] || rm -rf "$work"
}
trap cleanup EXIT

# The fixture: 208 x 144 pixels of 16 x 16 blocks, each of its own colour, so
# that every position of the picture on the screen is unambiguous.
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
cjpeg -quality 95 -outfile "$work/boat.jpg" "$work/pattern.ppm" || { echo "FAIL: cjpeg"; exit 1; }
djpeg -pnm -outfile "$work/decoded.ppm" "$work/boat.jpg" || { echo "FAIL: djpeg"; exit 1; }

# A display of our own; Xvfb picks a free number and tells it on fd 3.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 20 display <"$work/displayfd" || true
[[ -n $display ]] || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
export DISPLAY=":$display"

mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
  QT_QPA_PLATFORM=xcb "$program" "$work/boat.jpg" >"$work/program.log" 2>&1 &
program_pid=$!

# Look for the decoded picture in screenshots for up to 30 seconds.
for _ in $(seq 1 30); do
  sleep 1
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "FAIL: the program exited early"; cat "$work/program.log"; exit 1
  fi
  import -window root -depth 8 "$work/screen.ppm" 2>>"$work/import.log" || continue
  if python3 - "$work/screen.ppm" "$work/decoded.ppm" <<'PY'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit P6 file"
    return int(fields[1]), int(fields[2]), data[pos + 1:]

sw, sh, screen = read_ppm(sys.argv[1])
pw, ph, pic = read_ppm(sys.argv[2])

def close(a, b, tolerance):
    return abs(a[0] - b[0]) <= tolerance and abs(a[1] - b[1]) <= tolerance and abs(a[2] - b[2]) <= tolerance

def spix(x, y):
    i = 3 * (y * sw + x)
    return screen[i:i + 3]

def ppix(x, y):
    i = 3 * (y * pw + x)
    return pic[i:i + 3]

# Candidates: where the centre of the first block and the centre of the last
# one both appear; then every pixel of the picture must match.
a, b = ppix(8, 8), ppix(pw - 8, ph - 8)
for y in range(sh - ph + 1):
    row = 3 * y * sw
    for x in range(sw - pw + 1):
        i = row + 3 * (x + 8 * sw + 8)
        if not close(screen[i:i + 3], a, 6) or not close(spix(x + pw - 8, y + ph - 8), b, 6):
            continue
        total, bad = 0, 0
        for py in range(ph):
            for px in range(pw):
                s, p = spix(x + px, y + py), ppix(px, py)
                d = max(abs(s[0] - p[0]), abs(s[1] - p[1]), abs(s[2] - p[2]))
                total += d
                bad += d > 24
        mean = total / (pw * ph)
        if mean <= 4 and bad <= pw * ph // 100:
            print("found the picture at (%d, %d), mean difference %.2f" % (x, y, mean))
            sys.exit(0)
sys.exit(1)
PY
  then
    exit 0
  fi
done
echo "FAIL: the decoded picture did not appear on the screen within 30 seconds"
keep_work=1
echo "kept for a look: $work (screen.ppm is the last screenshot, decoded.ppm the picture)"
cat "$work/program.log"
exit 1
