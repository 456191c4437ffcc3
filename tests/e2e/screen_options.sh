#!/usr/bin/env bash
# The program's own options without a command (--window, --terminal, --graphics, --printer,
# --file, --data-home), which the program reads without building the commands' syntax: what it
# does and says with them, and that a line it cannot read is answered with the whole usage, every
# command included, as any other usage error is. Also --version and --help alone, said without
# the parser, and their failed writes. No front end can start: DISPLAY is unset and standard
# input is not a terminal.
# Usage: bash tests/e2e/screen_options.sh /path/to/kelvcook
set -u

BIN=${1:?usage: screen_options.sh /path/to/kelvcook}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY KELVCOOK_FILE
WORK=$(mktemp -d /tmp/kelvcook-screen-options-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
export HOME=$WORK XDG_DATA_HOME=$WORK/data

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

# The usage the program gives after any usage error: the screens' lines and one per command.
"$BIN" --bogus </dev/null >/dev/null 2>"$WORK/bogus"
tail -n +2 "$WORK/bogus" >"$WORK/usage"
grep -q '^       kelvcook list ' "$WORK/usage" || fail "no usage of the commands after --bogus"

noScreen='kelvcook: no display and no terminal to run in (set DISPLAY for a window, or start it in a terminal)'
noTerminal='kelvcook: standard input and output are not a terminal'
# status | first line of standard error | arguments (one per line after the first ";")
cases=(
  "255|$noScreen|"
  "255|$noTerminal|--terminal"
  "255|$noTerminal|--terminal;--terminal"
  "255|kelvcook: no desktop to open a window on; set DISPLAY or WAYLAND_DISPLAY|--window"
  "255|$noScreen|--graphics=none"
  "255|$noScreen|--graphics;kitty;--printer;$WORK/printer"
  # A value that is a command's name stays the value: the screens run, not the command.
  "255|$noScreen|--file;list"
  "255|$noScreen|--file=show;--data-home"
  "255|$noScreen|--file;-x"
  "2|kelvcook: --window excludes --terminal|--window;--terminal"
  "2|kelvcook: --graphics: bogus not in {auto,sixel,kitty,none}|--graphics;bogus;--terminal"
  "2|kelvcook: --graphics: 1 required MODE:{auto,sixel,kitty,none} missing|--graphics"
  "2|kelvcook: --printer: 1 required DEST missing|--printer="
  "2|kelvcook: --printer: the printer destination is empty|--printer;"
  "2|kelvcook: --file: At Most 1 required but received 2|--file=a;--file=b"
  "2|kelvcook: The following argument was not expected: extra|--terminal;extra"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r status first argline <<<"$entry"
  IFS=';' read -r -a args <<<"$argline"
  [ -n "$argline" ] && [ "${argline: -1}" == ";" ] && args+=("")
  "$BIN" "${args[@]}" </dev/null >"$WORK/stdout" 2>"$WORK/stderr"
  rc=$?
  [ "$rc" -eq "$status" ] || fail "kelvcook ${args[*]} exited $rc, not $status: $(cat "$WORK/stderr")"
  [ "$(head -n 1 "$WORK/stderr")" == "$first" ] ||
    fail "kelvcook ${args[*]} said: $(head -n 1 "$WORK/stderr") -- instead of: $first"
  [ -s "$WORK/stdout" ] && fail "kelvcook ${args[*]} printed: $(cat "$WORK/stdout")"
  if [ "$status" -eq 2 ]; then
    tail -n +2 "$WORK/stderr" | cmp -s - "$WORK/usage" ||
      fail "kelvcook ${args[*]} gave another usage than --bogus: $(tail -n +2 "$WORK/stderr")"
  else
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "kelvcook ${args[*]} said more: $(cat "$WORK/stderr")"
  fi
done
[ -e "$WORK/printer" ] && fail "the screens' --printer wrote to the printer"
[ -e "$WORK/list" ] || [ -e "$WORK/show" ] && fail "the screens made a menu file"

# --version: the version line, and a failed write said as one.
[ "$("$BIN" --version </dev/null 2>"$WORK/stderr")" == "kelvcook 1.0.0" ] || fail "--version"
[ -s "$WORK/stderr" ] && fail "--version said: $(cat "$WORK/stderr")"
"$BIN" --version </dev/null >/dev/full 2>"$WORK/stderr"
rc=$?
[ "$rc" -eq 1 ] || fail "--version to a full disk exited $rc, not 1"
[ "$(cat "$WORK/stderr")" == "kelvcook: standard output: No space left on device" ] ||
  fail "--version to a full disk said: $(cat "$WORK/stderr")"
# With other arguments it is read as every option is.
[ "$("$BIN" --terminal --version </dev/null 2>/dev/null)" == "kelvcook 1.0.0" ] ||
  fail "--terminal --version"

# --help and -h alone: the help as it is with other options beside them, and a failed write.
"$BIN" --terminal --help </dev/null >"$WORK/help-beside" 2>&1
grep -q '^Subcommands:' "$WORK/help-beside" || fail "no help after --terminal --help"
for flag in --help -h; do
  "$BIN" "$flag" </dev/null >"$WORK/help" 2>&1 || fail "kelvcook $flag failed"
  cmp -s "$WORK/help" "$WORK/help-beside" || fail "kelvcook $flag differs from --terminal --help"
  "$BIN" "$flag" </dev/null >/dev/full 2>"$WORK/stderr"
  rc=$?
  [ "$rc" -eq 1 ] || fail "kelvcook $flag to a full disk exited $rc, not 1"
  [ "$(cat "$WORK/stderr")" == "kelvcook: standard output: No space left on device" ] ||
    fail "kelvcook $flag to a full disk said: $(cat "$WORK/stderr")"
done

finish_checks screen_options
