#!/usr/bin/env bash
# End to end: the real program, started on a TIFF, an AVIF, a HEIC and a JPEG
# XL picture in turn on a desktop (Xvfb with openbox), shows each one's pixels
# in its picture window: the lossless ones the source's, the HEIC
# heif-convert's decode of it.
# Usage: view_formats_shown.sh BUILD_DIR   (exit 77 = skipped)
set -u
source "$(dirname "$0")/lib/desktop.sh"
e2e_begin "$@"
for t in ppm2tiff avifenc heif-enc heif-convert cjxl convert; do
  command -v $t >/dev/null || e2e_skip "$t is not installed (scripts/install-deps installs it)"
done
# The fixture's blocks of their own colours, as PPM and PNG.
e2e_block_picture "$work/boat.jpg" "$work/blocks.ppm"
convert "$work/blocks.ppm" "$work/blocks.png" || e2e_fail "convert"
ppm2tiff -c zip "$work/blocks.ppm" "$work/boat.tif" || e2e_fail "ppm2tiff"
avifenc -l "$work/blocks.png" "$work/boat.avif" >/dev/null || e2e_fail "avifenc"
cjxl -d 0 "$work/blocks.png" "$work/boat.jxl" >/dev/null 2>&1 || e2e_fail "cjxl"
heif-enc -q 90 -o "$work/boat.heic" "$work/blocks.png" >/dev/null 2>&1 || e2e_fail "heif-enc"
heif-convert "$work/boat.heic" "$work/heic.png" >/dev/null || e2e_fail "heif-convert"
convert "$work/heic.png" -depth 8 "$work/heic.ppm" || e2e_fail "convert"

e2e_start_desktop
for picture in boat.tif boat.avif boat.jxl boat.heic; do
  expected=$work/blocks.ppm
  [ $picture = boat.heic ] && expected=$work/heic.ppm
  e2e_start_viewer "$work/$picture"
  shown=""
  # Look for the decoded picture in screenshots for up to 30 seconds.
  for _ in $(seq 1 30); do
    sleep 1
    kill -0 "$viewer_pid" 2>/dev/null || e2e_fail "$picture: the program exited early"
    e2e_screenshot "$work/screen.ppm" || continue
    if e2e_find_picture "$work/screen.ppm" "$expected" >/dev/null; then
      shown=yes
      break
    fi
  done
  [ -n "$shown" ] || e2e_fail "$picture did not appear on the screen within 30 seconds (screen.ppm is the last screenshot)"
  e2e_stop_viewer
done
exit 0
