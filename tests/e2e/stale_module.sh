#!/usr/bin/env bash
# A module left over from another build of the program is not used: the program beside it says
# which module is stale and ends as it does when the module is missing, instead of calling into
# it. Checked with the window's module, replaced by the module loader test's stand-ins.
# Usage: bash tests/e2e/stale_module.sh /path/to/kelvcook
set -u

BIN=${1:?usage: stale_module.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
FAKE=$(dirname "$BIN")/fake-modules

WORK=$(mktemp -d /tmp/kelvcook-stale-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

for kind in stale unversioned; do
  [ -f "$FAKE/$kind/kelvcook-fake.so" ] || { fail "no stand-in module $FAKE/$kind"; continue; }
  rm -rf "$WORK/bin"
  mkdir -p "$WORK/bin"
  cp "$BIN" "$WORK/bin/kelvcook"
  cp "$FAKE/$kind/kelvcook-fake.so" "$WORK/bin/kelvcook-window.so"
  (cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY "$WORK/bin/kelvcook" --window \
    >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
  status=$?
  [ $status -eq 255 ] || fail "$kind: exit status $status, expected 255"
  if [ $kind = stale ]; then has="entry points of version 6"; else has="no version of its entry points"; fi
  expected="kelvcook: the window module $WORK/bin/kelvcook-window.so is stale: it has $has, this program needs version [0-9]+; install the module of this program's build"
  grep -qxE "$expected" "$WORK/stderr.txt" ||
    fail "$kind: standard error does not say the module is stale: $(cat "$WORK/stderr.txt")"
  [ "$(wc -l <"$WORK/stderr.txt")" -eq 1 ] ||
    fail "$kind: standard error says more than the stale module: $(cat "$WORK/stderr.txt")"
  [ -s "$WORK/stdout.txt" ] && fail "$kind: standard output is not empty: $(cat "$WORK/stdout.txt")"
  [ -e "$WORK/KelvCook.Txt" ] && fail "$kind: the program ran and made a menu file"
done

finish_checks stale_module.sh
