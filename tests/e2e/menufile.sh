#!/usr/bin/env bash
# The menu file under pressure, with the real program in tmux: two programs in one directory
# saving at the same moment, a file size limit (ulimit -f) during a save, and the menu file
# named as the printer. Every menu must be in the file once and whole; nothing else may change.
# Usage: bash tests/e2e/menufile.sh /path/to/kelvcook
set -u

BIN=${1:?usage: menufile.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8 LANG=C.UTF-8
SOCKETS=()
WORK=$(mktemp -d /tmp/kelvcook-e2e-menufile-XXXXXX)
cleanup() {
  kill_servers "${SOCKETS[@]}"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/tmux.sh"
# Each program runs in a tmux server of its own, named by the first argument of these helpers.
socket_of() { echo "kc-e2e-mf-$$-$1"; }
T() {
  local socket=$1
  shift
  tmux_on "$(socket_of "$socket")" "$@"
}
screen() { screen_on "$(socket_of "$1")"; }
# Waits up to 10 s for program $1's screen to show the fixed text $2.
wait_for() { wait_on "$(socket_of "$1")" "$2" 10 "program $1"; }
keys() {
  local socket=$1
  shift
  T "$socket" send-keys -t kc "$@"
}
expect_exit() {  # program, the status
  local i got state=$WORK/$1
  for i in $(seq 1 100); do
    [ -s "$state/exit.txt" ] && break
    sleep 0.1
  done
  got=$(cat "$state/exit.txt" 2>/dev/null)
  [ "$got" = "EXIT=$2" ] || fail "program $1: exit status '$got', not EXIT=$2"
  cmp -s "$state/stty.before" "$state/stty.after" ||
    fail "program $1: the terminal modes were not given back"
  [ "$(T "$1" display -p -t kc '#{alternate_on}' 2>/dev/null)" = 0 ] ||
    fail "program $1: the terminal is still in the alternate screen"
}

# Starts program $1 in directory $2, with shell commands $3 run first (a ulimit) and the
# program's arguments after that. The terminal modes and the exit status go to $WORK/$1/.
start() {
  local socket=$1 dir=$2 before=$3
  shift 3
  local state=$WORK/$socket
  mkdir -p "$state"
  SOCKETS+=("$(socket_of "$socket")")
  start_session "$(socket_of "$socket")" \
    "cd '$dir' && tmux -L '$(socket_of "$socket")' wait-for go; stty -g > '$state/stty.before'; $before; env TERM=tmux-256color LANG=C.UTF-8 '$BIN' --terminal $*; status=\$?; stty -g > '$state/stty.after'; echo EXIT=\$status > '$state/exit.txt'; sleep 60"
  T "$socket" wait-for -S go
}

# Types menu $2 on program $1's menu entry screen: the title, its lines, the terminator.
type_menu() {
  local socket=$1 title=$2
  shift 2
  keys "$socket" F3
  wait_for "$socket" "Type Menu Title:" || return 1
  keys "$socket" -l "$title"
  keys "$socket" Enter
  wait_for "$socket" "Type Proceedure Below!" || return 1
  local line
  for line in "$@" "**"; do
    keys "$socket" -l "$line"
    keys "$socket" Enter
  done
  wait_for "$socket" "1 > Save Menu" || return 1
  pause_before_choice
}

# Checks that file $1 is whole menus only, in the line layout, and prints their titles.
menu_titles() {
  LC_ALL=C awk '
    BEGIN { inMenu = 0; bad = 0 }
    {
      if ($0 !~ /^"[^"]*"\r$/) { bad = 1; exit }
      text = substr($0, 2, length($0) - 3)
      if (!inMenu) { print text; inMenu = 1 } else if (text == "**") inMenu = 0
    }
    END { if (inMenu || bad) print "DAMAGED" }' "$1"
}

# --- Two programs in one directory pressing 1 at the same moment ----------------------------------
SHARED=$WORK/shared
mkdir -p "$SHARED"
ROUNDS=30
start a "$SHARED" "true"
start b "$SHARED" "true"
wait_for a "F8 > Quit"
wait_for b "F8 > Quit"
type_menu a "From A" "first line of A, with a comma" "$(printf 'A%.0s' $(seq 1 60))"
type_menu b "From B" "first line of B" "second line of B"
for round in $(seq 1 "$ROUNDS"); do
  # Both at once: the two saves overlap.
  keys a 1 &
  keys b 1 &
  wait
  wait_for a "Menu Saved In File" || break
  wait_for b "Menu Saved In File" || break
  # A key ends the four-second message at once and is used up; the choice line comes back.
  keys a Space
  keys b Space
  wait_for a "1 > Save Menu" || break
  wait_for b "1 > Save Menu" || break
  pause_before_choice
done
keys a 3
keys b 3
wait_for a "F8 > Quit"
wait_for b "F8 > Quit"
titles=$(menu_titles "$SHARED/KelvCook.Txt")
grep -q DAMAGED <<<"$titles" && fail "the file shared by two programs is damaged"
[ "$(grep -cx "From A" <<<"$titles")" = "$ROUNDS" ] || fail "not $ROUNDS menus from program a"
[ "$(grep -cx "From B" <<<"$titles")" = "$ROUNDS" ] || fail "not $ROUNDS menus from program b"
[ "$(wc -l <<<"$titles")" = $((2 * ROUNDS)) ] || fail "other menus in the shared file"
keys a F8
keys b F8
expect_exit a 0
expect_exit b 0

# --- A file size limit: the save fails and says so, the program goes on ---------------------------
LIMIT=$WORK/limit
mkdir -p "$LIMIT"
# 4,030 bytes, just under 4 KiB (ulimit -f 4): the new menu does not fit.
for i in $(seq 1 155); do printf '"Menu %03d"\r\n"line"\r\n"**"\r\n' "$i"; done >"$LIMIT/KelvCook.Txt"
cp "$LIMIT/KelvCook.Txt" "$WORK/limit.before"
start limit "$LIMIT" "ulimit -f 4"
wait_for limit "F8 > Quit"
type_menu limit "Too big" "$(printf 'x%.0s' $(seq 1 120))"
keys limit 1
wait_for limit "<< Menu Not Saved: Disk full >>"
cmp -s "$LIMIT/KelvCook.Txt" "$WORK/limit.before" || fail "the failed save changed the file"
keys limit Space
wait_for limit "1 > Save Menu"
pause_before_choice
keys limit 3
wait_for limit "F8 > Quit"
keys limit F8
expect_exit limit 0

# --- The menu file named as the printer: nothing is printed into it --------------------------------
PRINT=$WORK/print
mkdir -p "$PRINT"
printf '"Soup"\r\n"boil"\r\n"**"\r\n' >"$PRINT/KelvCook.Txt"
ln -s KelvCook.Txt "$PRINT/printer-link"
cp "$PRINT/KelvCook.Txt" "$WORK/print.before"
start print "$PRINT" "true" --printer printer-link
wait_for print "F8 > Quit"
keys print F1
wait_for print "Enter A Left Reference #:"
keys print 1 Enter
wait_for print "F9 > Exit"
keys print F3
# The printer cannot be used: the error trap goes back to the main screen.
wait_for print "F8 > Quit"
cmp -s "$PRINT/KelvCook.Txt" "$WORK/print.before" || fail "the printout went into the menu file"
keys print F8
expect_exit print 0

finish_checks "menu file"
