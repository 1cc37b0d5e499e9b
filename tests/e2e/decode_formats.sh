#!/usr/bin/env bash
# miravel-decode opens TIFF, AVIF, HEIF and JPEG XL files as the viewer does:
# the PPM equals the format's own decoder's pixels (the source itself for a
# lossless file), under either name of a format, and a palette display gets
# a picture reduced to its colours. Usage: decode_formats.sh BUILD_DIR.
# Exit 77 = skipped.
set -euo pipefail

build=${1:?usage: decode_formats.sh BUILD_DIR}
build=$(cd "$build" && pwd)
tool="$build/tools/miravel-decode"
if [ ! -x "$tool" ]; then echo "SKIP: $tool is not built"; exit 77; fi
source "$(dirname "$0")/lib/tool_script.sh"
tool_needs "scripts/install-deps installs it" convert ppm2tiff avifenc heif-enc heif-convert cjxl cmp
tool_begin

# A 173x91 picture of ramps and a disc, as PPM and PNG.
convert -size 173x91 gradient:red-blue \( -size 173x91 xc:none -fill yellow -draw 'circle 60,45 60,15' \) \
  -composite -depth 8 photo.ppm
convert photo.ppm photo.png

ppm2tiff -c lzw photo.ppm Photo.TIF
cp Photo.TIF photo.tiff
avifenc -l photo.png photo.avif >/dev/null
cjxl -d 0 photo.png photo.jxl >/dev/null 2>&1
heif-enc -q 80 -o photo.heic photo.png >/dev/null 2>&1
cp photo.heic photo.heif
heif-convert photo.heic heic.png >/dev/null
convert heic.png -depth 8 heic.ppm

# expect_pixels PICTURE REFERENCE.ppm
expect_pixels() {
  local pic=$1 ref=$2 out status=0
  out=$("$tool" "$pic" "$pic.ppm" 2>"$pic.err") || status=$?
  if [ "$status" -ne 0 ]; then fail "$pic: exit status $status: $(cat "$pic.err")"; return; fi
  [ "$out" = 173x91 ] || fail "$pic: standard output '$out' is not the size"
  convert "$pic.ppm" -depth 8 "$pic.norm.ppm"
  cmp -s "$pic.norm.ppm" "$ref" || fail "$pic: the picture differs from $ref"
  out=$("$tool" --display=8 "$pic" "$pic.8.ppm" 2>"$pic.8.err") || status=$?
  if [ "$status" -ne 0 ]; then fail "$pic on a palette display: exit status $status: $(cat "$pic.8.err")"; return; fi
  [[ $out =~ ^173x91\ colors=[0-9]+$ ]] || fail "$pic on a palette display: standard output '$out'"
}

for pic in Photo.TIF photo.tiff photo.avif photo.jxl; do expect_pixels "$pic" photo.ppm; done
for pic in photo.heic photo.heif; do expect_pixels "$pic" heic.ppm; done

# A damaged file fails with its library's text and leaves no output.
head -c 300 photo.avif > cut.avif
status=0
"$tool" cut.avif cut.ppm >/dev/null 2>cut.err || status=$?
[ "$status" -eq 1 ] || fail "cut.avif: exit status $status, not 1"
[ -e cut.ppm ] && fail "cut.avif: an output file was written"
[ -s cut.err ] || fail "cut.avif: no text on standard error"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "decode_formats: ok"
