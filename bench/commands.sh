#!/usr/bin/env bash
# How long the commands take on a large menu file: 10,000 menus of five lines (1.9 MB), each
# command run five times, the best wall time and the peak memory of the best run.
#
# usage: bash bench/commands.sh build/kelvcook
set -euo pipefail
BIN=$(realpath "${1:?usage: $0 /path/to/kelvcook}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - <<'PY'
with open("KelvCook.Txt", "wb") as out:
    for i in range(1, 10001):
        out.write(b'"Menu %d Cr\x8ame"\r\n' % i)
        for line in range(5):
            out.write(b'"Line %d of menu %d, stir well"\r\n' % (line, i))
        out.write(b'"**"\r\n')
PY
"$BIN" export --format mealmaster >all.mmf

run() {  # label, then the command's arguments
  local label=$1 best="" mem="" t m
  shift
  for _ in 1 2 3 4 5; do
    cp KelvCook.Txt target.txt
    read -r t m < <(/usr/bin/time -f '%e %M' "$BIN" "$@" 2>&1 >/dev/null | tail -n1)
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t mem=$m; fi
  done
  printf '%-34s %6.2f s %8d KB\n' "$label" "$best" "$mem"
}
run "list" list
run "show 9999" show 9999
run "search creme 9999" search creme 9999
run "export --format json" export --format json
run "export --format markdown" export --format markdown
run "export --format mealmaster" export --format mealmaster
run "check" check
run "import 10,000 Meal-Master recipes" import all.mmf --file target.txt
