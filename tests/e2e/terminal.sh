#!/usr/bin/env bash
# The real program in a real terminal: kelvcook --terminal in a detached tmux session of 80x25.
# Walks the main screen, the menu entry and save, the title list and menu view, the quit, a
# menu file whose control bytes must show as glyphs and never reach the terminal raw, a window
# too small and one larger, the numeric keypad and pasted text.
# Usage: bash tests/e2e/terminal.sh /path/to/kelvcook
set -u

BIN=${1:?usage: terminal.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }

export LC_ALL=C.UTF-8 LANG=C.UTF-8
# One tmux server (socket) per run of the program, all killed on the way out.
SOCKET=
SOCKETS=()
WORK=$(mktemp -d /tmp/kelvcook-e2e-XXXXXX)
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
row() { screen | sed -n "${1}p"; }
# The text of row $1 from column $2 (1-based), $3 characters long.
cells() {
  local line
  line=$(row "$1")
  printf '%s' "${line:$(($2 - 1)):$3}"
}
expect_cells() {  # row column text what
  local got
  got=$(cells "$1" "$2" "${#3}")
  [ "$got" = "$3" ] || fail "$4: row $1 column $2 shows '$got', not '$3'"
}
expect_exit() {  # the status line the session's shell writes after the program ends
  local i
  for i in $(seq 1 100); do
    [ -s "$1/exit.txt" ] && break
    sleep 0.1
  done
  local got
  got=$(cat "$1/exit.txt" 2>/dev/null)
  [ "$got" = "EXIT=$2" ] || fail "exit status: '$got', not EXIT=$2"
  cmp -s "$1/stty.before" "$1/stty.after" || fail "the terminal modes were not given back"
  [ "$(T display -p -t kc '#{alternate_on}' 2>/dev/null)" = 0 ] || fail "the terminal is still in the alternate screen"
}

# Starts the program in a fresh tmux server in directory $1; the pane's output is logged to
# $1/pane.log.
start() {
  local dir=$1
  [ -n "$SOCKET" ] && T kill-server >/dev/null 2>&1
  SOCKET=kc-e2e-$$-${#SOCKETS[@]}
  SOCKETS+=("$SOCKET")
  start_session "$SOCKET" \
    "cd '$dir' && tmux -L '$SOCKET' wait-for go; stty -g > stty.before; env TERM=tmux-256color LANG=C.UTF-8 sh -c 'echo \$\$ > pid; exec \"\$0\" --terminal' '$BIN'; status=\$?; stty -g > stty.after; echo EXIT=\$status > '$dir/exit.txt'; sleep 60"
  T resize-window -t kc -x 80 -y 25 >/dev/null 2>&1
  T pipe-pane -t kc -o "cat >> '$dir/pane.log'"
  T wait-for -S go
}

# --- A session from the main screen through saving, listing, viewing and the quit -----------------
RUN1=$WORK/run1
mkdir -p "$RUN1"
start "$RUN1"
wait_for "Kelvorath Cooking"
wait_for "F8 > Quit"
expect_cells 2 31 "Kelvorath Cooking" "heading"
expect_cells 8 55 "F1 > Cooking Menu" "legend F1"
expect_cells 10 55 "F3 > Create Menu" "legend F3"
expect_cells 12 55 "F8 > Quit" "legend F8"
clock=$(cells 8 38 11)
[[ $clock =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\ [AP]M$ ]] || fail "main screen clock: '$clock'"
# The oven: body corners, sides and the keypad's boxes as box-drawing characters.
expect_cells 6 7 "┌" "oven body top left"
expect_cells 21 7 "└" "oven body bottom left"
expect_cells 21 52 "┘" "oven body bottom right"
expect_cells 15 7 "│" "oven body side"
screen | grep -qF "└───┘" || fail "no keypad box on the main screen"
# The clock ticks.
sleep 1.2
[ "$(cells 8 38 11)" != "$clock" ] || fail "the clock did not move on from $clock"

T send-keys -t kc F3
wait_for "Type Menu Title:"
T send-keys -t kc -l "E2E Soup"
T send-keys -t kc Enter
wait_for "Type Proceedure Below!"
T send-keys -t kc -l "Boil water"
T send-keys -t kc Enter
T send-keys -t kc -l "Add stones"
T send-keys -t kc Enter
T send-keys -t kc -l "**"
T send-keys -t kc Enter
wait_for "1 > Save Menu"
expect_cells 22 5 " 1 > Save Menu           2 > Another Entry               3 > Exit" "save prompt"
pause_before_choice
T send-keys -t kc 1
wait_for "Menu Saved In File"
wait_for "1 > Save Menu"
pause_before_choice
T send-keys -t kc 3
wait_for "F8 > Quit"
grep -q "E2E Soup" "$RUN1/KelvCook.Txt" 2>/dev/null || fail "the menu was not saved"

T send-keys -t kc F1
wait_for "    1 > E2E Soup"
expect_cells 5 1 "    1 > E2E Soup" "title list entry"
wait_for "Enter A Left Reference #:"
T send-keys -t kc 1 Enter
wait_for "Menu Title: E2E Soup"
wait_for "F9 > Exit"
expect_cells 22 5 "F3 > Print               F6 > Eject Paper                F9 > Exit" "view key bar"
screen | grep -qF "Boil water" || fail "menu view lacks its first line"
screen | grep -qF "Add stones" || fail "menu view lacks its second line"
view_clock=$(cells 3 57 11)
[[ $view_clock =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\ [AP]M$ ]] || fail "menu view clock: '$view_clock'"

T send-keys -t kc F9
wait_for "F8 > Quit"
T send-keys -t kc q
expect_exit "$RUN1" 0

# --- Control bytes from the menu file: shown as glyphs, never sent raw -----------------------------
RUN2=$WORK/run2
mkdir -p "$RUN2"
printf '"Glyph \001 \033 \360 end"\r\n"line \033[2J"\r\n"**"\r\n' > "$RUN2/KelvCook.Txt"
start "$RUN2"
wait_for "F8 > Quit"
T send-keys -t kc F1
wait_for "    1 > Glyph ☺ ← ≡ end"
wait_for "Enter A Left Reference #:"
T send-keys -t kc 1 Enter
wait_for "Menu Title: Glyph ☺ ← ≡ end"
wait_for "line ←[2J"
T send-keys -t kc F8
expect_exit "$RUN2" 0
sleep 0.3
LOG=$RUN2/pane.log
[ -s "$LOG" ] || fail "no pane log"
LC_ALL=C grep -qaF "☺" "$LOG" || fail "the pane log lacks the glyphs drawn"
if LC_ALL=C grep -qaP '\x01' "$LOG"; then fail "a raw byte 1 reached the terminal"; fi
if LC_ALL=C grep -qaP '\x1b \xf0' "$LOG"; then fail "the file's raw ESC reached the terminal"; fi
if LC_ALL=C grep -qaP 'line \x1b\[2J' "$LOG"; then
  fail "the file's clear-screen sequence reached the terminal"
fi
if LC_ALL=C grep -qaP '\xf0' "$LOG"; then fail "a raw byte 240 reached the terminal"; fi

# --- A window too small, then large enough again, then larger; SIGTERM ends the program like F8 ---
RUN3=$WORK/run3
mkdir -p "$RUN3"
start "$RUN3"
wait_for "F8 > Quit"
T resize-window -t kc -x 60 -y 20
wait_for "needs 80 x 25, now 60 x 20"
# Keys typed while the screen cannot be seen are dropped: F3 opens no menu entry.
T send-keys -t kc F3
sleep 0.5
T resize-window -t kc -x 80 -y 24
wait_for "Kelvorath Cooking needs 80 x 25, now 80 x 24. Please make this window larger."
T resize-window -t kc -x 80 -y 25
wait_for "F8 > Quit"
expect_cells 2 31 "Kelvorath Cooking" "heading after the resize"
expect_cells 6 7 "┌" "oven after the resize"
screen | grep -qF "Type Menu Title" && fail "a key typed while the window was too small acted"
# A larger terminal shows the screen in its middle: 100x31 puts it 10 columns and 3 rows in.
T resize-window -t kc -x 100 -y 31
sleep 0.5
expect_cells 5 41 "Kelvorath Cooking" "heading in the middle of a larger terminal"
expect_cells 9 17 "┌" "oven in the middle of a larger terminal"
kill -TERM "$(cat "$RUN3/pid")"
expect_exit "$RUN3" 0

# --- The numeric keypad and pasted text ------------------------------------------------------------
RUN4=$WORK/run4
mkdir -p "$RUN4"
start "$RUN4"
wait_for "F8 > Quit"
# A paste on the main screen is no key: its "q" does not quit.
T set-buffer -b kcpaste "q"
T paste-buffer -p -b kcpaste -t kc
sleep 0.5
screen | grep -qF "F8 > Quit" || fail "a paste on the main screen acted as keys"
T send-keys -t kc F3
wait_for "Type Menu Title:"
T send-keys -t kc -l "a"
T send-keys -t kc KP1 KP5 KP9
T send-keys -t kc -l "b"
T send-keys -t kc KPEnter
wait_for "Type Proceedure Below!"
expect_cells 7 1 "  Type Menu Title: a159b" "title typed with keypad digits"
T send-keys -t kc KP0 KP1 KP2 KP3 KP4 KP5 KP6 KP7 KP8 KP9 KP. KP+ KP- KP* KP/ KPEnter
wait_for " >  0123456789.+-*/"
# Pasted lines fill one line input after the other; a line end in the paste is Enter.
T set-buffer -b kcpaste "Pasted one
Pasted two
**
3"
T paste-buffer -p -b kcpaste -t kc
wait_for "1 > Save Menu"
expect_cells 10 1 " >  Pasted one" "first pasted line"
expect_cells 11 1 " >  Pasted two" "second pasted line"
sleep 0.3
screen | grep -qF "1 > Save Menu" || fail "the paste ran on past the last line input"
pause_before_choice
T send-keys -t kc KP1
wait_for "Menu Saved In File"
wait_for "1 > Save Menu"
pause_before_choice
T send-keys -t kc 3
wait_for "F8 > Quit"
expected=$(printf '"a159b"\r\n"0123456789.+-*/"\r\n"Pasted one"\r\n"Pasted two"\r\n"**"\r\n')
[ "$(cat "$RUN4/KelvCook.Txt" 2>/dev/null)" = "$expected" ] || fail "saved menu: $(od -c "$RUN4/KelvCook.Txt" | head)"
T send-keys -t kc F8
expect_exit "$RUN4" 0

finish_checks "terminal"
