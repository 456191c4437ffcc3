#!/usr/bin/env bash
# The real binary rewriting the menu file while other programs use it: imports saving in a loop
# and lists reading in a loop, while delete, dedupe and edit change menus. Afterwards every
# imported menu is in the file once, every deleted one is gone, every edit is in, and the file
# passes check; every listing read whole menus without a warning.
# Usage: bash tests/e2e/rewrite.sh /path/to/kelvcook
set -u

BIN=${1:?usage: rewrite.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY VISUAL
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d /tmp/kelvcook-rewrite-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

SAVES=60
ROUNDS=12
menu() {  # a menu in the line layout: the title, then the lines
  local line
  for line in "$@" "**"; do printf '"%s"\r\n' "$line"; done
}
{
  menu "Keep" "stir"
  for i in $(seq 1 "$ROUNDS"); do
    menu "Gone $i" "away"
    menu "Twin" "same"
  done
} >KelvCook.Txt
for i in $(seq 1 "$SAVES"); do printf 'Saved %d\nline of %d\n' "$i" "$i" >"save-$i.txt"; done

# The editor: adds a line to the menu it is given.
cat >"$WORK/editor.sh" <<'SH'
#!/bin/sh
n=$(grep -c '^edited' "$1")
echo "edited $((n + 1))" >>"$1"
SH
chmod +x "$WORK/editor.sh"
export EDITOR="$WORK/editor.sh"

# The saver: one import after the other.
(
  for i in $(seq 1 "$SAVES"); do
    "$BIN" import --format text "save-$i.txt" </dev/null >/dev/null 2>"save-$i.err" ||
      echo "import $i failed: $(cat "save-$i.err")" >>failures
  done
  touch saver.done
) &
saver=$!
# The reader: lists until the saver is done.
(
  n=0
  while [ ! -e saver.done ] && [ "$n" -lt 2000 ]; do
    n=$((n + 1))
    if ! "$BIN" list </dev/null >list.out 2>list.err || [ -s list.err ]; then
      echo "list failed: $(cat list.err)" >>failures
    fi
    grep -vqE '^ *[0-9]+  (Keep|Gone [0-9]+|Twin|Saved [0-9]+)$' list.out &&
      echo "list read something else: $(cat list.out)" >>failures
  done
) &
reader=$!

# The changes, meanwhile, until the saver is done: a delete (while there is one to delete), a
# dedupe and an edit a round.
round=0
while [ "$round" -lt "$ROUNDS" ] || { [ ! -e saver.done ] && [ "$round" -lt 500 ]; }; do
  round=$((round + 1))
  if [ "$round" -le "$ROUNDS" ]; then
    number=$("$BIN" list </dev/null | awk -v t="Gone $round" '$0 ~ "  " t "$" { print $1 }')
    [ -n "$number" ] || fail "round $round: Gone $round is not listed"
    "$BIN" delete "$number" </dev/null >delete.out 2>delete.err ||
      fail "delete $number: $(cat delete.err)"
    grep -q "deleted $number: Gone $round" delete.out || fail "delete said: $(cat delete.out)"
  fi
  "$BIN" dedupe </dev/null >dedupe.out 2>dedupe.err || fail "dedupe: $(cat dedupe.err)"
  "$BIN" edit 1 </dev/null >edit.out 2>edit.err || fail "edit 1: $(cat edit.err)"
done
wait "$saver" "$reader"
[ -e failures ] && fail "$(cat failures)"

# Every edit is in menu 1, once and in order.
want=$(
  echo "Keep"
  echo "stir"
  for i in $(seq 1 "$round"); do echo "edited $i"; done
)
keep=$("$BIN" show 1 </dev/null)
[ "$keep" == "$want" ] || fail "menu 1 is:
$keep"
titles=$("$BIN" list </dev/null | sed 's/^ *[0-9]*  //')
[ "$(grep -c '^Twin$' <<<"$titles")" -eq 1 ] || fail "Twin is not in the file once: $titles"
grep -q '^Gone' <<<"$titles" && fail "a deleted menu is still there: $titles"
saved=$(grep '^Saved' <<<"$titles")
[ "$saved" == "$(for i in $(seq 1 "$SAVES"); do echo "Saved $i"; done)" ] ||
  fail "the imports are not all there once, in order: $saved"
"$BIN" check </dev/null >check.out || fail "check: $(cat check.out)"
[ -s KelvCook.Txt~ ] || fail "no KelvCook.Txt~ kept"

finish_checks "rewrite"
