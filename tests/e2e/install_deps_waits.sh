#!/usr/bin/env bash
# scripts/install-deps while another package manager holds apt's or dpkg's
# lock: it says that it waits, runs apt-get only once the lock is free (and
# again when the lock was taken in between), hands apt-get a lock timeout,
# and gives up with a clear message when the lock stays held. apt-get, dpkg,
# lslocks and sleep are stand-ins on PATH that record what they are asked.
# Usage: install_deps_waits.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script="$here/../../scripts/install-deps"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake="$work/bin"
mkdir -p "$fake"

# One package is missing; the caller is root.
cat >"$fake/dpkg-query" <<'EOF'
#!/usr/bin/env bash
[[ ${!#} == xdotool ]] && exit 1
echo 'install ok installed'
EOF
printf '#!/bin/sh\necho 0\n' >"$fake/id"
# Each call takes the next answer from $work/locks: "busy" (a holder) or "free".
cat >"$fake/lslocks" <<EOF
#!/usr/bin/env bash
answer=\$(head -n 1 "$work/locks"); sed -i 1d "$work/locks"
echo "lslocks \$answer" >>"$work/calls"
[[ \$answer == busy ]] && echo '4242 unattended-upgr /var/lib/dpkg/lock-frontend'
echo '17 cupsd /run/cups/cups.pid'
EOF
# Each call exits with the next status from $work/apt-status (0 once it is empty).
cat >"$fake/apt-get" <<EOF
#!/usr/bin/env bash
echo "apt-get \$*" >>"$work/calls"
status=\$(head -n 1 "$work/apt-status"); sed -i 1d "$work/apt-status"
exit \${status:-0}
EOF
printf '#!/bin/sh\necho "sleep $*" >>"%s/calls"\n' "$work" >"$fake/sleep"
chmod +x "$fake"/*

failures=0
fail() {
  echo "FAIL: $*"
  echo "--- output"; cat "$work/out"; echo "--- calls"; cat "$work/calls"
  failures=$((failures + 1))
}

# apt-get waits for dpkg's lock itself until the same deadline.
update='apt-get -o DPkg::Lock::Timeout=[1-9]* update -q'
install='apt-get -o DPkg::Lock::Timeout=[1-9]* install -y -q --no-install-recommends xdotool'
waits="waiting for the package manager's lock, held by process 4242 unattended-upgr"
# NAME | lslocks answers | apt-get statuses | lock wait | exit | calls, in order | a line of the output
cases=(
  "free at once|free free||300|0|lslocks free;$update;lslocks free;$install|install-deps: done."
  "busy, then free|busy busy free free||300|0|lslocks busy;sleep 5;lslocks busy;sleep 5;lslocks free;$update;lslocks free;$install|$waits"
  "taken between the check and update|free busy busy free free|100|300|0|lslocks free;$update;lslocks busy;lslocks busy;sleep 5;lslocks free;$update;lslocks free;$install|$waits"
  "update failing for another reason|free free|100|300|1|lslocks free;$update;lslocks free|apt-get update failed"
  "held past the wait|busy busy||0|1|lslocks busy|still held by process 4242 unattended-upgr; try again once it has finished"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name answers statuses wait expected_exit expected_calls expected_text <<<"$case"
  tr ' ' '\n' <<<"$answers" >"$work/locks"
  tr ' ' '\n' <<<"$statuses" | sed '/^$/d' >"$work/apt-status"
  : >"$work/calls"
  status=0
  PATH="$fake:$PATH" INSTALL_DEPS_LOCK_WAIT=$wait bash "$script" >"$work/out" 2>&1 || status=$?
  [[ $status -eq $expected_exit ]] || fail "$name: exit $status, expected $expected_exit"
  IFS=';' read -r -a want <<<"$expected_calls"
  mapfile -t got <"$work/calls"
  [[ ${#got[@]} -eq ${#want[@]} ]] || fail "$name: ${#got[@]} calls, expected ${#want[@]}"
  for i in "${!want[@]}"; do
    # shellcheck disable=SC2053 # the expected call is a pattern
    [[ ${got[i]:-} == ${want[i]} ]] || fail "$name: call $((i + 1)) is '${got[i]:-}', expected '${want[i]}'"
  done
  grep -qF "$expected_text" "$work/out" || fail "$name: the output lacks '$expected_text'"
done
exit $((failures > 0))
