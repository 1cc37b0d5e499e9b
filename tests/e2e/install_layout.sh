#!/usr/bin/env bash
# An installation into a staging folder (DESTDIR) with a /usr prefix: every
# file where the desktop, the icon theme, the software centres and man look
# for it; the desktop entry and the AppStream file valid; both manual pages
# render; the installed decode tool runs. Usage: install_layout.sh BUILD_DIR.
# Exit 77 = skipped.
set -euo pipefail

build=${1:?usage: install_layout.sh BUILD_DIR}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for t in cmake desktop-file-validate appstreamcli man; do
  if ! command -v "$t" >/dev/null 2>&1; then
    echo "SKIP: $t is not installed (scripts/install-deps installs desktop-file-utils, appstream and man-db)"
    exit 77
  fi
done
if [ ! -d "$build/packaging/icons" ]; then
  echo "SKIP: the icons were not drawn (no Python 3 with PIL when the build was configured)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

# Every MIME type of the formats list, each once, in the list's order.
types=$("$source_dir/scripts/formats" mime | tr ' ' '\n' | awk 'NF && !seen[$0]++')

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
root="$stage/usr"

for f in bin/miravel bin/miravel-decode; do
  [ -x "$root/$f" ] || fail "$f is not installed as a program"
done
entry="$root/share/applications/org.tarnwick.Miravel.desktop"
metainfo="$root/share/metainfo/org.tarnwick.Miravel.metainfo.xml"
for f in "$entry" "$metainfo" "$root/share/man/man1/miravel.1.gz" "$root/share/man/man1/miravel-decode.1.gz"; do
  [ -f "$f" ] || fail "${f#"$stage"} is not installed"
done
for size in 16 24 32 48 64 128 256; do
  icon="$root/share/icons/hicolor/${size}x${size}/apps/miravel.png"
  if [ ! -f "$icon" ]; then
    fail "the ${size}-pixel icon is not installed"
  elif ! head -c 24 "$icon" | od -An -tx1 | tr -d ' \n' | grep -q "^89504e470d0a1a0a.\{16\}$(printf '%08x%08x' "$size" "$size")$"; then
    fail "the ${size}-pixel icon is not a ${size}x${size} PNG"
  fi
done
# Nothing but the programs and their data: no build-tree paths, no tests.
unexpected=$(cd "$stage" && find . -type f | grep -v -E '^\./usr/(bin/miravel(-decode)?|share/(applications|metainfo|man/man1|icons/hicolor)/.*)$' || true)
[ -z "$unexpected" ] || fail "files installed that do not belong: $unexpected"

if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
  grep -qx 'Exec=/usr/bin/miravel %F' "$entry" || fail "the entry does not start the installed program: $(grep ^Exec= "$entry")"
  grep -qx 'Icon=miravel' "$entry" || fail "the entry names another icon than the installed one"
  grep -qx "MimeType=$(printf '%s;' $types)" "$entry" || fail "the entry's picture types differ: $(grep ^MimeType= "$entry")"
  grep -qx 'Categories=Graphics;Viewer;' "$entry" || fail "the entry's categories differ"
fi
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the AppStream file"
  [ "$(sed -n 's#^ *<mediatype>\(.*\)</mediatype>$#\1#p' "$metainfo" | tr '\n' ' ')" = "$(printf '%s ' $types)" ] ||
    fail "the AppStream file's media types differ from the formats list's"
  version=$(sed -n 's/^project(Miravel VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream file has no release $version"
fi
for page in miravel miravel-decode; do
  file="$root/share/man/man1/$page.1.gz"
  [ -f "$file" ] || continue
  rendered=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/$page.warnings") || fail "man -l cannot render $page(1)"
  [ ! -s "$work/$page.warnings" ] || fail "$page(1) renders with warnings: $(cat "$work/$page.warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$rendered" || fail "$page(1) has no $section section"
  done
done
grep -q MIRAVEL_DISPLAY <(man -l "$root/share/man/man1/miravel.1.gz" 2>/dev/null) ||
  fail "miravel(1) does not describe MIRAVEL_DISPLAY"

# The installed decode tool works on its own (nothing points back into the build).
if [ -x "$root/bin/miravel-decode" ]; then
  size=$("$root/bin/miravel-decode" "$source_dir/res/sample.jpg" "$work/sample.ppm") ||
    fail "the installed miravel-decode fails on the sample picture"
  [ "${size:-}" = "640x480" ] || fail "the installed miravel-decode reports '${size:-}' for the sample picture"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install layout: every check passed"
