#!/usr/bin/env bash
# The real binary as a command: kelvcook list, show, search, the options and the usage errors,
# on a fixture menu file, comparing output and exit status. No front end may start: DISPLAY is
# unset and standard input is not a terminal.
# Usage: bash tests/e2e/commands.sh /path/to/kelvcook
set -u

BIN=${1:?usage: commands.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
WORK=$(mktemp -d /tmp/kelvcook-cmd-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
# expect STATUS EXPECTED-STDOUT -- ARGS...: runs the binary and compares status and output.
expect() {
  local status=$1 want=$2
  shift 3
  local got rc
  got=$("$BIN" "$@" </dev/null 2>"$WORK/stderr")
  rc=$?
  [ "$rc" -eq "$status" ] || fail "kelvcook $* exited $rc, not $status: $(cat "$WORK/stderr")"
  [ "$got" == "$want" ] || fail "kelvcook $* printed:
$got
--- instead of:
$want"
}

# The menu file found regardless of letter case, as the program finds it: code page 437 bytes.
printf '"Cr\x8ame Br\x96l\x82e"\r\n"Mix cream, sugar"\r\n"Bake"\r\n"**"\r\n"Rice"\r\n"Boil"\r\n"**"\r\n' \
  >KELVCOOK.TXT

expect 0 $'1  Crème Brûlée\n2  Rice' -- list
expect 0 $'Rice\nBoil\n\nCrème Brûlée\nMix cream, sugar\nBake' -- show 2 1
expect 0 '1  Crème Brûlée' -- search CREME
expect 1 '' -- show 3
expect 1 '' -- list --file "$WORK/missing.txt"
expect 0 'kelvcook 1.0.0' -- --version
for bad in "--bogus" "show x" "list extra" "--window --terminal" "--printer"; do
  # shellcheck disable=SC2086
  expect 2 '' -- $bad
  grep -q '^usage: kelvcook' "$WORK/stderr" || fail "no usage after kelvcook $bad"
  [ "$(head -n1 "$WORK/stderr" | grep -c '^kelvcook: ')" -eq 1 ] || fail "no one-line message: $bad"
done

help=$("$BIN" --help)
for word in list show search --window --terminal --printer --version; do
  grep -q -- "$word" <<<"$help" || fail "--help does not mention $word"
done

# Without a command and with no terminal and no display the program says so and ends with 255.
"$BIN" </dev/null >/dev/null 2>&1
[ $? -eq 255 ] || fail "kelvcook without a front end did not exit 255"

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES failure(s)"
  exit 1
fi
echo "commands: all passed"
