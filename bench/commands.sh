#!/usr/bin/env bash
# How long the commands take on a large menu file: 10,000 menus of five lines (1.9 MB), each
# command run five times, the best wall time and the peak memory of the best run.
#
# usage: bash bench/commands.sh build/release/kelvcook
# With KC_BENCH_TINY=1 (CTest): 100 menus, each command run once.
set -euo pipefail
BIN=$(realpath "${1:?usage: $0 /path/to/kelvcook}")
menus=10000 count="10,000" runs=5
if [[ -n ${KC_BENCH_TINY:-} && ${KC_BENCH_TINY} != 0 ]]; then
  menus=100 count=100 runs=1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - "$menus" <<'PY'
import sys
with open("KelvCook.Txt", "wb") as out:
    for i in range(1, int(sys.argv[1]) + 1):
        out.write(b'"Menu %d Cr\x8ame"\r\n' % i)
        for line in range(5):
            out.write(b'"Line %d of menu %d, stir well"\r\n' % (line, i))
        out.write(b'"**"\r\n')
PY
"$BIN" export --format mealmaster >all.mmf

run() {  # label, then the command's arguments
  local label=$1 best="" mem="" t m out
  shift
  for _ in $(seq "$runs"); do
    cp KelvCook.Txt target.txt
    if ! out=$(/usr/bin/time -f '%e %M' "$BIN" "$@" 2>&1 >/dev/null); then
      echo "commands.sh: kelvcook $* failed: $out" >&2
      exit 1
    fi
    read -r t m <<<"$(tail -n1 <<<"$out")"
    if [[ -z $best ]] || awk "BEGIN{exit !($t < $best)}"; then best=$t mem=$m; fi
  done
  printf '%-34s %6.2f s %8d KB\n' "$label" "$best" "$mem"
}
run "list" list
last=$((menus - 1))
run "show $last" show "$last"
run "search creme $last" search creme "$last"
run "export --format json" export --format json
run "export --format markdown" export --format markdown
run "export --format mealmaster" export --format mealmaster
run "check" check
run "import $count Meal-Master recipes" import all.mmf --file target.txt
