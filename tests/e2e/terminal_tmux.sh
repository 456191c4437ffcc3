#!/usr/bin/env bash
# The real kelvcook --terminal inside tmux: the graphics questions never leave a trace in the
# pane (its title, its screen) with tmux's passthrough off, and go in tmux's passthrough form,
# with the pictures, when it is on (checked on what the program writes, through a pane pipe); a
# failed print says why in the pane's title for five seconds and puts the user's title back.
# Usage: bash tests/e2e/terminal_tmux.sh /path/to/kelvcook
set -u

BIN=${1:?usage: terminal_tmux.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8 LANG=C.UTF-8
SOCKET=
SOCKETS=()
WORK=$(mktemp -d /tmp/kelvcook-e2e-tmux-XXXXXX)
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

USER_TITLE="user-title-$$"
title() { T display -p -t kc '#{pane_title}'; }

# start DIR PASSTHROUGH ARGS...: the program in a fresh server with allow-passthrough on or off,
# in directory DIR, under the user's own title; what it writes is logged to DIR/pane.log.
start() {
  local dir=$1 passthrough=$2
  shift 2
  [ -n "$SOCKET" ] && T kill-server >/dev/null 2>&1
  SOCKET=kc-e2e-tmux-$$-${#SOCKETS[@]}
  SOCKETS+=("$SOCKET")
  mkdir -p "$dir"
  start_session "$SOCKET" \
    "cd '$dir' && printf '\\033]2;$USER_TITLE\\033\\\\' && tmux -L '$SOCKET' wait-for go; env TERM=tmux-256color '$BIN' --terminal $* 2>stderr.txt; echo EXIT=\$? > exit.txt; sleep 60"
  T set-option -g allow-passthrough "$passthrough" >/dev/null
  T pipe-pane -t kc -o "cat >> '$dir/pane.log'"
  T wait-for -S go
}
quit() {  # dir
  T send-keys -t kc q
  local _
  for _ in $(seq 1 50); do
    [ -s "$1/exit.txt" ] && break
    sleep 0.1
  done
  [ "$(cat "$1/exit.txt" 2>/dev/null)" = "EXIT=0" ] || fail "exit: '$(cat "$1/exit.txt" 2>/dev/null)' $(cat "$1/stderr.txt" 2>/dev/null)"
}
# Whether the log holds the bytes (a printf format), with grep's Perl patterns.
logged() { LC_ALL=C grep -qaP "$2" "$1/pane.log"; }
KITTY_QUERY='\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA'

# --- Passthrough off (tmux's default): no kitty query, and nothing of one in the pane ------------
for choice in auto kitty sixel; do
  RUN=$WORK/off-$choice
  start "$RUN" off --graphics "$choice"
  wait_for "F8 > Quit"
  sleep 1.5  # the probe's time
  [ "$(title)" = "$USER_TITLE" ] || fail "$choice, passthrough off: the pane's title became '$(title)'"
  screen | grep -qF "└───┘" || fail "$choice, passthrough off: no box drawing"
  screen | grep -qE 'Gi=|AAAA|OK' && fail "$choice, passthrough off: an answer shows on the screen"
  # Not one application string (tmux takes it for a title), no passthrough form either.
  logged "$RUN" '\x1b_' && fail "$choice, passthrough off: an application string was sent"
  logged "$RUN" '\x1bPtmux;' && fail "$choice, passthrough off: the passthrough form was sent"
  quit "$RUN"
  [ "$(title)" = "$USER_TITLE" ] || fail "$choice, passthrough off: title after the end: '$(title)'"
done

# --- Passthrough on: the query and the pictures in the passthrough form, nothing bare -----------
RUN=$WORK/on-auto
start "$RUN" on
wait_for "F8 > Quit"
sleep 1.5
logged "$RUN" "\\x1bPtmux;\\x1b$KITTY_QUERY\\x1b\\x1b\\\\\\x1b\\\\" ||
  fail "passthrough on: the kitty query did not go in the passthrough form"
logged "$RUN" '(?<!\x1b)\x1b_' && fail "passthrough on: an application string went bare"
[ "$(title)" = "$USER_TITLE" ] || fail "passthrough on: the pane's title became '$(title)'"
quit "$RUN"

# tmux gives a detached pane cells of 16x32 pixels: the oven at its place, six rows and seven
# columns in, in the passthrough form (every ESC inside doubled).
for choice in sixel kitty; do
  RUN=$WORK/on-$choice
  start "$RUN" on --graphics "$choice"
  wait_for "F8 > Quit"
  sleep 1
  case $choice in
    sixel) picture='\x1bPtmux;\x1b\x1b7\x1b\x1b\[6;7H\x1b\x1bP0;1;0q"1;1;736;512#' ;;
    kitty) picture='\x1bPtmux;\x1b\x1b7\x1b\x1b\[6;7H\x1b\x1b_Ga=T,f=32,s=736,v=512,' ;;
  esac
  logged "$RUN" "$picture" || fail "$choice, passthrough on: the picture did not go in the passthrough form"
  logged "$RUN" '(?<!\x1b)\x1b_' && fail "$choice, passthrough on: an application string went bare"
  logged "$RUN" '(?<!\x1b)\x1bP0;1;0q' && fail "$choice, passthrough on: a sixel picture went bare"
  # F3 takes the picture away: a kitty picture is deleted the same way.
  T send-keys -t kc F3
  wait_for "Type Menu Title:"
  if [ "$choice" = kitty ]; then
    logged "$RUN" '\x1bPtmux;\x1b\x1b_Ga=d,d=I,i=4807,q=2\x1b\x1b\\\x1b\\' ||
      fail "kitty, passthrough on: the picture was not deleted in the passthrough form"
  fi
  T send-keys -t kc Enter
  wait_for "F8 > Quit"
  quit "$RUN"
done

# --- A failed print says why in the title for five seconds -----------------------------------
RUN=$WORK/print
mkdir -p "$RUN"
printf '"Tea"\r\n"Boil water"\r\n"**"\r\n' >"$RUN/KelvCook.Txt"
start "$RUN" off --printer "$RUN/no-such-directory/lp"
wait_for "F8 > Quit"
T send-keys -t kc F1
wait_for "Enter A Left Reference #:"
T send-keys -t kc 1 Enter
wait_for "F3 > Print"
T send-keys -t kc F3
wait_for "F1 > Cooking Menu"
shown=
for _ in $(seq 1 20); do
  [ "$(title)" = "Kelvorath Cooking: not printed: Device unavailable" ] && { shown=yes; break; }
  sleep 0.1
done
[ -n "$shown" ] || fail "the pane's title after a failed print: '$(title)'"
sleep 3.5
[ "$(title)" = "Kelvorath Cooking: not printed: Device unavailable" ] ||
  fail "the title went before five seconds: '$(title)'"
back=
for _ in $(seq 1 40); do
  [ "$(title)" = "$USER_TITLE" ] && { back=yes; break; }
  sleep 0.1
done
[ -n "$back" ] || fail "the user's title did not come back: '$(title)'"
# Printing again and quitting while the title stands: the user's title comes back at the end.
T send-keys -t kc F1
wait_for "Enter A Left Reference #:"
T send-keys -t kc 1 Enter
wait_for "F3 > Print"
T send-keys -t kc F3
wait_for "F1 > Cooking Menu"
sleep 0.3
[ "$(title)" = "$USER_TITLE" ] && fail "the second failed print left the title as it was"
quit "$RUN"
[ "$(title)" = "$USER_TITLE" ] || fail "the user's title after the end: '$(title)'"

finish_checks "terminal_tmux"
