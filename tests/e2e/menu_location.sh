#!/usr/bin/env bash
# One rule for which menu file is used, the real binary in a directory of its own: the screens of
# the terminal front end in tmux with --file save into exactly that file (a relative path taken
# from the directory the program was started in); without --file the screens and the commands
# fall back to the data home's file when none is here, as `kelvcook where` says; `--data-home` before and after
# the command; run.sh says the command line that reaches its file.
# Usage: bash tests/e2e/menu_location.sh /path/to/kelvcook
set -u

BIN=${1:?usage: menu_location.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset KELVCOOK_FILE

WORK=$(mktemp -d /tmp/kelvcook-location-XXXXXX)
SOCKET=kc-location-$$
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

mkdir -p "$WORK/shell/books" "$WORK/xdg/kelvcook"
printf '"Lemon Tart"\r\n"Bake at 180 C."\r\n"**"\r\n' > "$WORK/xdg/kelvcook/KelvCook.Txt"
cd "$WORK/shell" || exit 1
export XDG_DATA_HOME="$WORK/xdg"

# Nothing here: the commands fall back to the data home's file and say so once.
out=$("$BIN" list 2>"$WORK/err")
[ "$out" = "1  Lemon Tart" ] || fail "list without a file here: $out $(cat "$WORK/err")"
[ "$(cat "$WORK/err")" = "kelvcook: using the menu file in the data home: $WORK/xdg/kelvcook/KelvCook.Txt" ] ||
  fail "the fall back is not said once: $(cat "$WORK/err")"
out=$("$BIN" where 2>&1)
[ "$out" = "$WORK/xdg/kelvcook/KelvCook.Txt (the data home)" ] || fail "where says: $out"
for args in "--data-home list" "list --data-home"; do
  # shellcheck disable=SC2086
  out=$("$BIN" $args 2>&1)
  [ "$out" = "1  Lemon Tart" ] || fail "kelvcook $args: $out"
done
out=$(KELVCOOK_FILE=books/menus.txt "$BIN" where 2>&1)
[ "$out" = "$WORK/shell/books/menus.txt (KELVCOOK_FILE; not there yet: created on the first save)" ] ||
  fail "where with KELVCOOK_FILE says: $out"
grep -q "kelvcook where" <<<"$("$BIN" --help)" || fail "--help does not give the rule"

# The screens with --file: a menu typed and saved lands in that file, the path taken from here.
start_session "$SOCKET" \
  "env TERM=tmux-256color XDG_DATA_HOME='$WORK/xdg' '$BIN' --terminal --file books/menus.txt; echo EXIT=\$? > '$WORK/exit.txt'; sleep 60"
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
for _ in $(seq 1 100); do
  [ -s "$WORK/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$WORK/exit.txt" 2>/dev/null)" = EXIT=0 ] || fail "the program did not end with status 0"
expected=$(printf '"Pea Soup"\r\n"Simmer 20 minutes."\r\n"**"\r\n' | od -c)
got=$(od -c < "$WORK/shell/books/menus.txt" 2>/dev/null)
[ "$got" = "$expected" ] || fail "the --file menu file holds: $got"
[ -e "$WORK/shell/KelvCook.Txt" ] && fail "a menu file was left in the current directory"
expected=$(printf '"Lemon Tart"\r\n"Bake at 180 C."\r\n"**"\r\n' | od -c)
[ "$(od -c < "$WORK/xdg/kelvcook/KelvCook.Txt")" = "$expected" ] || fail "the data home's file changed"
out=$("$BIN" list --file books/menus.txt 2>&1)
[ "$out" = "1  Pea Soup" ] || fail "list --file of the saved file: $out"

# Without --file, started where there is no menu file, the screens list the data home's menus.
kill_servers "$SOCKET"
rm -f "$WORK/exit.txt"
start_session "$SOCKET" \
  "env TERM=tmux-256color XDG_DATA_HOME='$WORK/xdg' '$BIN' --terminal; echo EXIT=\$? > '$WORK/exit.txt'; sleep 60"
wait_for "F1 > Cooking Menu"
T send-keys -t kc F1
wait_for "Lemon Tart"
screen | grep -q "using the menu file" && fail "the screens said where the menu file is"
T send-keys -t kc F8
T send-keys -t kc F8
for _ in $(seq 1 100); do
  [ -s "$WORK/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$WORK/exit.txt" 2>/dev/null)" = EXIT=0 ] || fail "the program did not end with status 0: $(screen)"
[ -e "$WORK/shell/KelvCook.Txt" ] && fail "the screens made a menu file here"

# run.sh says where its menus are and the command line that reaches them: its lines that say it
# (without the build) run with two environments, and the path they name is the one the program
# picks with that command line.
said=$(sed -n '/^data_home=/,/^echo "menus:/p' "$SOURCE/run.sh")
[ -n "$said" ] || fail "run.sh does not say where its menus are"
for xdg in "" "$WORK/xdg"; do
  line=$(env HOME="$WORK/home" XDG_DATA_HOME="$xdg" bash -c "set -euo pipefail; $said")
  path=$(env HOME="$WORK/home" XDG_DATA_HOME="$xdg" "$BIN" --data-home where 2>&1)
  path=${path% (*}
  shown=${path/#$WORK\/home\//\~/}
  [ "$line" = "menus: $shown; from a shell: kelvcook --data-home list" ] ||
    fail "run.sh says '$line' where the program uses $path"
done

finish_checks "menu location"
