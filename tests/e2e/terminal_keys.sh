#!/usr/bin/env bash
# The editing keys in a terminal that TERM does not describe: kelvcook --terminal inside tmux with
# TERM=xterm-256color, a very common setting. tmux sends ESC [1~ and ESC [4~ for Home and End,
# which that description lacks; they must still move the cursor, and never erase the line as an
# Esc followed by typed text would.
# Usage: bash tests/e2e/terminal_keys.sh /path/to/kelvcook
set -u

BIN=${1:?usage: terminal_keys.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8 LANG=C.UTF-8
SOCKET=kc-e2e-keys-$$
WORK=$(mktemp -d /tmp/kelvcook-e2e-keys-XXXXXX)
# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/tmux.sh"
cleanup() {
  kill_servers "$SOCKET"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

row() { screen | sed -n "${1}p"; }
expect_row() {  # row text what: the row, trailing blanks left off
  local got
  got=$(row "$1" | sed 's/ *$//')
  [ "$got" = "$2" ] || fail "$3: row $1 shows '$got', not '$2'"
}

start_session "$SOCKET" \
  "cd '$WORK' && tmux -L '$SOCKET' wait-for go; env TERM=xterm-256color LANG=C.UTF-8 '$BIN' --terminal; echo EXIT=\$? > '$WORK/exit.txt'; sleep 60"
T resize-window -t kc -x 80 -y 25 >/dev/null 2>&1
T wait-for -S go
wait_for "F8 > Quit"
T send-keys -t kc F3
wait_for "Type Menu Title:"

# Home, then a letter over the first one; End, then one behind the last.
T send-keys -t kc -l "abcdef"
T send-keys -t kc Home
T send-keys -t kc -l "X"
T send-keys -t kc End
T send-keys -t kc -l "Y"
wait_for "Type Menu Title: XbcdefY" 5
# Delete at the start, Insert to put a letter in front; Page Up only rings.
T send-keys -t kc Home
T send-keys -t kc DC
T send-keys -t kc IC
T send-keys -t kc -l "Z"
T send-keys -t kc PPage
T send-keys -t kc Enter
wait_for "Type Proceedure Below!" 5
expect_row 7 "  Type Menu Title: ZbcdefY" "the title edited with Home, End, Delete and Insert"
screen | grep -qF "[1~" && fail "the bytes of Home were typed"
screen | grep -qF "[4~" && fail "the bytes of End were typed"

# A procedure line: Ctrl+Left and Insert, and F2, a function key nothing is armed for, which does
# nothing.
T send-keys -t kc -l "one three"
T send-keys -t kc C-Left IC
T send-keys -t kc -l "two "
T send-keys -t kc F2
T send-keys -t kc Enter
wait_for " >  one two three" 5

# F8 quits once the line input it was pressed in has ended.
T send-keys -t kc F8 Enter
for _ in $(seq 1 50); do
  [ -s "$WORK/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$WORK/exit.txt" 2>/dev/null)" = "EXIT=0" ] || fail "exit: '$(cat "$WORK/exit.txt" 2>/dev/null)'"

finish_checks "terminal_keys"
