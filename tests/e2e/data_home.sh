#!/usr/bin/env bash
# --data-home, as the desktop launcher starts the program: the menu file lives in
# ${XDG_DATA_HOME:-$HOME/.local/share}/kelvcook, which is created, and never in the directory the
# program was started in. Checked with the list command and with a menu saved on the screens of
# the terminal front end in tmux.
# Usage: bash tests/e2e/data_home.sh /path/to/kelvcook
set -u

BIN=${1:?usage: data_home.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
export LC_ALL=C.UTF-8 LANG=C.UTF-8

WORK=$(mktemp -d /tmp/kelvcook-datahome-XXXXXX)
SOCKET=kc-datahome-$$
cleanup() {
  kill_servers "$SOCKET"
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/tmux.sh"

mkdir -p "$WORK/started-here" "$WORK/xdg/kelvcook" "$WORK/home"
printf '"Lemon Tart"\r\n"Bake at 180 C."\r\n"**"\r\n' > "$WORK/xdg/kelvcook/KelvCook.Txt"
printf '"Not this one"\r\n"**"\r\n' > "$WORK/started-here/KelvCook.Txt"
cd "$WORK/started-here" || exit 1

# The list command reads the data directory's menu file, not the one here.
out=$(XDG_DATA_HOME="$WORK/xdg" "$BIN" --data-home list 2>&1)
status=$?
[ $status -eq 0 ] || fail "list --data-home: exit status $status: $out"
grep -q "Lemon Tart" <<<"$out" || fail "list --data-home does not show the data directory's menu: $out"
grep -q "Not this one" <<<"$out" && fail "list --data-home read the menu file of the current directory"

# Without XDG_DATA_HOME: ~/.local/share/kelvcook, created for the owner only.
out=$(env -u XDG_DATA_HOME HOME="$WORK/home" "$BIN" --data-home list 2>&1)
[ -d "$WORK/home/.local/share/kelvcook" ] || fail "~/.local/share/kelvcook was not created: $out"
mode=$(stat -c %a "$WORK/home/.local/share/kelvcook" 2>/dev/null)
[ "$mode" = 700 ] || fail "the new data directory has mode $mode, not 700"
[ -e "$WORK/home/.local/share/kelvcook/KelvCook.Txt" ] && fail "list created a menu file"

# A data directory that cannot be made: a plain file stands in its way.
: > "$WORK/blocked"
out=$(XDG_DATA_HOME="$WORK/blocked" "$BIN" --data-home list 2>&1)
status=$?
[ $status -eq 255 ] || fail "a data directory that cannot be made gives status $status, not 255"
grep -q -- "--data-home: cannot create $WORK/blocked/kelvcook" <<<"$out" || fail "no reason given: $out"

# The screens: a menu typed and saved lands in the data directory.
rm -f "$WORK/started-here/KelvCook.Txt"
start_session "$SOCKET" \
  "env TERM=tmux-256color XDG_DATA_HOME='$WORK/xdg' '$BIN' --terminal --data-home; echo EXIT=\$? > '$WORK/exit.txt'; sleep 60"
wait_for "F1 > Cooking Menu"
T send-keys -t kc F3
wait_for "Type Menu Title:"
T send-keys -t kc -l "Pea Soup"
T send-keys -t kc Enter
wait_for "Type Proceedure Below!"
T send-keys -t kc -l "Simmer 20 minutes."
T send-keys -t kc Enter
T send-keys -t kc -l "**"
T send-keys -t kc Enter
wait_for "1 > Save Menu"
pause_before_choice
T send-keys -t kc 1
wait_for "<< Menu Saved In File { KelvCook.Txt }   >>"
T send-keys -t kc F8
for i in $(seq 1 100); do
  [ -s "$WORK/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$WORK/exit.txt" 2>/dev/null)" = EXIT=0 ] || fail "the program did not end with status 0"
expected=$(printf '"Lemon Tart"\r\n"Bake at 180 C."\r\n"**"\r\n"Pea Soup"\r\n"Simmer 20 minutes."\r\n"**"\r\n' | od -c)
got=$(od -c < "$WORK/xdg/kelvcook/KelvCook.Txt")
[ "$got" = "$expected" ] || fail "the data directory's menu file holds: $got"
[ -e "$WORK/started-here/KelvCook.Txt" ] && fail "a menu file was left in the directory the program started in"

finish_checks "data home"
