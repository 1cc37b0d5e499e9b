# Sourced by the scripts that check a command-line tool without a desktop.
#
#   source "$(dirname "$0")/lib/tool_script.sh"
#   tool_needs WHAT-INSTALLS TOOL...  exits 77 (skipped) when a tool is missing
#   tool_begin                        a work folder with private XDG folders,
#                                     removed on exit, made current; fail TEXT
#                                     counts a failed check in $failures

tool_needs() {
  local hint=$1 t
  shift
  for t in "$@"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "SKIP: $t is not installed ($hint)"
      exit 77
    fi
  done
}

tool_begin() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
  cd "$work"
  failures=0
}

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
