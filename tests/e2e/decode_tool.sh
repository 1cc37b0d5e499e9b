#!/usr/bin/env bash
# miravel-decode's contract: the PPM equals libjpeg's own output (djpeg) for
# each display and option, one size line on standard output, a warning line
# for a recoverable fault, the box texts and exit 1 for failures (and no
# output file), exit 2 for usage errors. Usage: decode_tool.sh BUILD_DIR.
# Exit 77 = skipped.
set -euo pipefail

build=${1:?usage: decode_tool.sh BUILD_DIR}
build=$(cd "$build" && pwd)
tool="$build/tools/miravel-decode"
if [ ! -x "$tool" ]; then echo "SKIP: $tool is not built"; exit 77; fi
source "$(dirname "$0")/lib/tool_script.sh"
tool_needs "scripts/install-deps installs libjpeg-turbo-progs" cjpeg djpeg python3 cmp
tool_begin

# A 173x91 photograph-like picture (gradients, a disc, grain), as PPM.
python3 - <<'PY'
import random
w, h = 173, 91
random.seed(7)
px = bytearray()
for y in range(h):
    for x in range(w):
        g = random.randint(-8, 8)
        disc = (x - 60) ** 2 + (y - 45) ** 2 < 30 ** 2
        r, gr, b = 40 + 180 * x // (w - 1), 60 + 150 * y // (h - 1), 220 if disc else 90 + ((x // 16 + y // 16) % 2) * 40
        px += bytes(max(0, min(255, v + g)) for v in (r, gr, b))
open("photo.ppm", "wb").write(b"P6\n%d %d\n255\n" % (w, h) + px)
PY
cjpeg -quality 85 photo.ppm > Photo.JPG
cjpeg -quality 85 -grayscale photo.ppm > grey.jpg

# expect_same NAME "TOOL OPTIONS" "DJPEG OPTIONS" [PICTURE] [STDOUT PATTERN]
expect_same() {
  local name=$1 opts=$2 dopts=$3 pic=${4:-Photo.JPG} pattern=${5:-^173x91$}
  local out status=0
  # shellcheck disable=SC2086
  out=$("$tool" $opts "$pic" "$name.ppm" 2>"$name.err") || status=$?
  if [ "$status" -ne 0 ]; then fail "$name: exit status $status: $(cat "$name.err")"; return; fi
  [[ $out =~ $pattern ]] || fail "$name: standard output '$out' does not match '$pattern'"
  [ -s "$name.err" ] && fail "$name: unexpected standard error: $(cat "$name.err")"
  # shellcheck disable=SC2086
  djpeg $dopts -pnm "$pic" > "$name.ref.ppm"
  cmp -s "$name.ppm" "$name.ref.ppm" || fail "$name: the picture differs from djpeg $dopts"
}

expect_same default "" "-dct fast"
expect_same display24 "--display=24" "-dct fast"
expect_same accurate "--dct=0 --upsampling=0" "-dct int -nosmooth"
expect_same float "--display=32 --dct=2" "-dct float"
expect_same grey "" "-dct fast -rgb" grey.jpg
# The JPEG names besides ".jpg" go to the same reader.
for ext in jpeg JPE jfif; do
  cp Photo.JPG "photo.$ext"
  expect_same "name-$ext" "" "-dct fast" "photo.$ext"
done
expect_same palette "--display=8" "-dct fast -colors 256 -dither none" Photo.JPG '^173x91 colors=[0-9]+$'
expect_same palette-dither "--display=8 --dither=1" "-dct fast -colors 256 -dither fs" Photo.JPG '^173x91 colors=[0-9]+$'
expect_same palette-onepass "--display=8 --two-pass=0 --screen=800x600" "-dct fast -colors 256 -onepass -dither none" \
  Photo.JPG '^173x91 colors=[0-9]+$'

# A camera's quarter turn clockwise (EXIF orientation 6): turned by default,
# as stored with --orient=0.
python3 - <<'PY'
import struct
jpeg = open("Photo.JPG", "rb").read()
body = b"Exif\0\0MM\0*" + struct.pack(">IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
open("turned.jpg", "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:])
PY
expect_same orient-off "--orient=0" "-dct fast" turned.jpg
out=$("$tool" turned.jpg turned.ppm) || fail "orient: exit status $?"
[ "$out" = "91x173" ] || fail "orient: standard output '$out', not 91x173"

python3 - <<'PY' || fail "orient: the picture is not djpeg's turned a quarter clockwise"
def read(name):
    data = open(name, "rb").read()
    head = data.split(b"\n", 3)
    w, h = map(int, head[1].split())
    return w, h, data[len(b"\n".join(head[:3])) + 1:]
w, h, upright = read("orient-off.ref.ppm")
tw, th, turned = read("turned.ppm")
assert (tw, th) == (h, w)
for y in range(th):
    for x in range(tw):
        # shown (x, y) is stored (y, h - 1 - x)
        s = 3 * ((h - 1 - x) * w + y)
        assert turned[3 * (y * tw + x):3 * (y * tw + x) + 3] == upright[s:s + 3], (x, y)
PY

# A 16-bit display holds 5-6-5 bits, expanded back by repeating the top bits.
"$tool" --display=16 Photo.JPG rgb16.ppm >/dev/null || fail "rgb16: exit status $?"
djpeg -dct fast -pnm Photo.JPG > rgb16.full.ppm
python3 - <<'PY' || fail "rgb16: the picture is not djpeg's reduced to 5-6-5"
def body(name):
    data = open(name, "rb").read()
    return data[data.index(b"255\n") + 4:]
full, got = body("rgb16.full.ppm"), body("rgb16.ppm")
def expand(v, bits):
    v >>= 8 - bits
    return (v << (8 - bits)) | (v >> (2 * bits - 8))
want = bytes(expand(v, 6 if i % 3 == 1 else 5) for i, v in enumerate(full))
raise SystemExit(0 if want == got else 1)
PY

# The vector loops switched off, as the environment can, give the same
# pixels on every display, from a JPEG and from a 24-bit BMP.
djpeg -bmp Photo.JPG > photo.bmp
for pic in Photo.JPG photo.bmp; do
  for d in 8 16 24 32; do
    "$tool" --display=$d "$pic" vector.ppm >/dev/null || fail "vector $pic $d: exit status $?"
    MIRAVEL_VECTOR_LOOPS=0 "$tool" --display=$d "$pic" plain.ppm >/dev/null || fail "plain $pic $d: exit status $?"
    cmp -s vector.ppm plain.ppm || fail "$pic on $d bits: the plain loops give other pixels"
  done
done

# A recoverable fault: two stray bytes before the end marker.
python3 -c '
d = open("Photo.JPG", "rb").read()
open("stray.jpg", "wb").write(d[:-2] + b"\x00\x01" + d[-2:])'
if out=$("$tool" stray.jpg stray.ppm 2>stray.err); then
  [ "$out" = "173x91" ] || fail "stray: standard output '$out'"
  grep -Eqx 'warning: Corrupt JPEG data: [0-9]+ extraneous bytes before marker 0xd9' stray.err ||
    fail "stray: standard error '$(cat stray.err)'"
else
  fail "stray: exit status $?"
fi

# expect_failure NAME PICTURE EXPECTED-STDERR
expect_failure() {
  local name=$1 pic=$2 want=$3 status=0
  "$tool" "$pic" "$name.ppm" >"$name.out" 2>"$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
  [ -e "$name.ppm" ] && fail "$name: the output file was created"
  [ "$(cat "$name.err")" = "$want" ] || fail "$name: standard error '$(cat "$name.err")', not '$want'"
}

head -c 500 Photo.JPG > cut.jpg
: > empty.jpg
printf 'GIF89a\001\000\001\000\000\000\000' > moving.jpg
cp Photo.JPG photo.xyz
expect_failure truncated cut.jpg "cut.jpg: Empty input file"
expect_failure empty empty.jpg "empty.jpg: Empty input file"
expect_failure gif moving.jpg "moving.jpg: Not a JPEG file: starts with 0x47 0x49"
expect_failure unsupported photo.xyz $'Unsupported file type.\nphoto.xyz: '
expect_failure missing none.jpg "Failed to open document."
cp Photo.JPG "photo.jpg a list"  # the slide-show name: the tool has no slide list
expect_failure slideshow "photo.jpg a list" "Failed to open document."

for args in "" "Photo.JPG" "--display=7 Photo.JPG x.ppm" "--bogus=1 Photo.JPG x.ppm" "--dct=3 Photo.JPG x.ppm" \
  "--screen=10 Photo.JPG x.ppm" "--orient=2 Photo.JPG x.ppm" "a b c"; do
  status=0
  # shellcheck disable=SC2086
  "$tool" $args >/dev/null 2>usage.err || status=$?
  [ "$status" -eq 2 ] || fail "usage '$args': exit status $status, not 2"
  grep -q '^usage: miravel-decode' usage.err || fail "usage '$args': no usage text"
done

# The tool starts without the window layer's libraries (Qt's GUI, widgets and
# network, and all they load): starting those costs more than decoding a
# picture, and the speed comparisons run the tool whole.
if command -v readelf >/dev/null 2>&1; then
  needed=$(readelf -d "$tool" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
  for lib in libQt6Gui libQt6Widgets libQt6Network; do
    grep -q "^$lib\." <<<"$needed" && fail "the tool loads $lib at start"
  done
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "miravel-decode: every check passed"
