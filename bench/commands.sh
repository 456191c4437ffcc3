#!/usr/bin/env bash
# The commands on large menu files, each beside a reference program doing the like work on the
# same bytes in the same run: files of 10,000, 100,000 and 1,000,000 menus of 12 lines (about
# 360 bytes a menu), each pair run A B A B A B and the best wall time of each kept, with the peak
# memory of that run (/usr/bin/time -f '%e %M'). Every output goes to a file, as a user's would.
#
#   list                 awk printing the titles
#   show N (1, middle, last)   awk printing that menu and stopping there
#   search WORD          grep -c -i WORD
#   export json          jq -c . on export's own output
#   export markdown      sed over the file
#   export -o json, -o markdown   the same references, the document written to a file
#   site (html -o DIR)   split writing a file per menu
#   check                iconv -f cp437 -t utf-8 of the file
#   import               cat of the file imported (a Meal-Master, a text and a JSON export)
#   merge                cat of the file merged
#   import into a full file   cat of the file and of as many new Meal-Master recipes imported
#                        into a copy of it
#   delete 2, dedupe, edit 1, check --repair --in-place, check --repair (the copy beside)
#                        cat FILE > copy (each rewrites the whole file or writes its mended copy;
#                        a fresh copy of the file, with a duplicate or a fault added for dedupe and
#                        the repairs, is made before each run and not timed)
#
# Each line: the figure, the reference's, their ratio, and the goal for the ratio.
#
# usage: bash bench/commands.sh build/release/kelvcook [SIZES...]   (default 10000 100000 1000000)
# With KC_BENCH_TINY=1 (CTest): 100 menus, each pair run once.
set -euo pipefail
BIN=$(realpath "${1:?usage: $0 /path/to/kelvcook [menus...]}")
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000 1000000)
runs=3
if [[ -n ${KC_BENCH_TINY:-} && ${KC_BENCH_TINY} != 0 ]]; then
  sizes=(100) runs=1
fi
for tool in awk grep sed iconv cat; do
  command -v "$tool" >/dev/null || { echo "commands.sh: $tool is needed" >&2; exit 1; }
done
have_jq=1
command -v jq >/dev/null || have_jq=0
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

# One timed run: the command's output to out.txt; sets t and m.
timed() {
  local log start
  start=$EPOCHREALTIME
  if ! /usr/bin/time -o time.txt -f '%e %M' "$@" >out.txt 2>err.txt; then
    # check says "something is wrong" with its status; grep -c with no match says 1.
    if [[ $1 != "$BIN" || $2 != check ]] && [[ $1 != grep ]]; then
      log=$(cat err.txt)
      echo "commands.sh: $* failed: $log" >&2
      exit 1
    fi
  fi
  # The wall time from the shell's clock, to the microsecond (time's own is in hundredths).
  t=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }')
  # The figures are time's last line (a status other than 0 is said on a line before them).
  read -r _ m < <(tail -n 1 time.txt)
}

# label, goal ratio, the command's words, "--", the reference's words. A B A B, best of each.
pair() {
  local label=$1 goal=$2
  shift 2
  local -a ours=() ref=()
  while [[ $1 != -- ]]; do ours+=("$1"); shift; done
  shift
  ref=("$@")
  local best_a="" mem_a="" best_b="" mem_b="" t m
  for _ in $(seq "$runs"); do
    # What a run changes is put back first, untimed (PAIR_SETUP, for the commands that rewrite).
    if [[ -n ${PAIR_SETUP:-} ]]; then eval "$PAIR_SETUP"; fi
    timed "${ours[@]}"
    if [[ -z $best_a ]] || awk "BEGIN{exit !($t < $best_a)}"; then best_a=$t mem_a=$m; fi
    timed "${ref[@]}"
    if [[ -z $best_b ]] || awk "BEGIN{exit !($t < $best_b)}"; then best_b=$t mem_b=$m; fi
  done
  awk -v l="$label" -v a="$best_a" -v ma="$mem_a" -v b="$best_b" -v mb="$mem_b" -v g="$goal" \
      -v r="${ref[0]##*/}" 'BEGIN {
    ratio = b > 0 ? a / b : 1
    printf "  %-22s %8.3f s %7.1f MiB | %-5s %8.3f s %8.1f MiB | %5.2fx (goal %s, < 64 MiB)%s\n",
      l, a, ma / 1024, r, b, mb / 1024, ratio, g,
      (ma > 65536 ? "  MEMORY OVER" : (g != "-" && ratio > g ? "  SLOWER THAN THE GOAL" : ""))
  }'
}

for menus in "${sizes[@]}"; do
  python3 - "$menus" <<'PY'
import sys
n = int(sys.argv[1])
with open("KelvCook.Txt", "wb") as out:
    for i in range(1, n + 1):
        block = [b'"Menu %d Cr\x8ame br\x96l\x82e"' % i]
        for line in range(11):
            block.append(b'"%d: stir the pot well, %s"'
                         % (line, b"add cream" if i % 50 == 0 else b"let rest"))
        block.append(b'"**"')
        out.write(b"\r\n".join(block) + b"\r\n")
PY
  size=$(stat -c %s KelvCook.Txt)
  echo "$menus menus of 12 lines ($((size / 1000000)) MB; best of $runs, A B A B)"
  mid=$(((menus + 1) / 2))
  titles='NR==1 || p { print } { p = ($0 == "\"**\"\r") }'
  pair "list" 2 "$BIN" list --file KelvCook.Txt -- awk "$titles" KelvCook.Txt
  for n in 1 "$mid" "$menus"; do
    find="BEGIN { m = 1 } m == $n { print } \$0 == \"\\\"**\\\"\\r\" { m++; if (m > $n) exit }"
    pair "show $n" 2 "$BIN" show "$n" --file KelvCook.Txt -- awk "$find" KelvCook.Txt
  done
  pair "search cream" 2 "$BIN" search cream --file KelvCook.Txt -- grep -c -i cream KelvCook.Txt
  "$BIN" export --format json --file KelvCook.Txt >all.json
  # jq holds the whole document, about 5 times its size: it runs only where that fits twice
  # into the memory available.
  json=$(stat -c %s all.json)
  available=$(awk '/^MemAvailable:/ { printf "%.0f", $2 * 1024 }' /proc/meminfo)
  if [[ $have_jq == 0 ]]; then
    echo "  export json            jq is not installed, no reference"
  elif ((json * 10 > available)); then
    pair "export json" - "$BIN" export --format json --file KelvCook.Txt -- cat all.json
    echo "  (jq -c . left out: it would hold about $((json * 5 >> 30)) GiB)"
  else
    pair "export json" 1 "$BIN" export --format json --file KelvCook.Txt -- jq -c . all.json
  fi
  pair "export markdown" 2 "$BIN" export --format markdown --file KelvCook.Txt \
    -- sed 's/"//g' KelvCook.Txt
  # The same documents into a file with -o (a temporary beside it, synced, renamed), beside
  # the same references.
  if [[ $have_jq == 1 ]] && ((json * 10 <= available)); then
    pair "export -o json" 1 "$BIN" export --format json -o out.json --file KelvCook.Txt \
      -- jq -c . all.json
  else
    pair "export -o json" - "$BIN" export --format json -o out.json --file KelvCook.Txt \
      -- cat all.json
  fi
  pair "export -o markdown" 2 "$BIN" export --format markdown -o out.md --file KelvCook.Txt \
    -- sed 's/"//g' KelvCook.Txt
  rm -f out.json out.md
  # The static site, a page per menu (each synced), beside split writing a file per menu (its
  # 13 lines); both start from an empty directory. About 3 KB a page: left out where the disk
  # has not twice that room.
  free=$(df --output=avail -B1 . | tail -1)
  if ((menus * 3000 * 2 > free)); then
    echo "  site (html -o DIR)     not run: $((menus * 3 / 1000)) MB of pages, too little room here"
  else
    pair "site (html -o DIR)" - \
      bash -c 'rm -rf site; exec "$0" export --format html -o site --file KelvCook.Txt' "$BIN" \
      -- bash -c 'rm -rf split; mkdir split; exec split -a 7 -l 13 KelvCook.Txt split/'
    rm -rf site split
  fi
  pair "check" 2 "$BIN" check --file KelvCook.Txt -- iconv -f cp437 -t utf-8 KelvCook.Txt
  # The commands that rewrite the file, on a fresh copy each run; the reference copies the file.
  PAIR_SETUP='cp KelvCook.Txt work.txt' pair "delete 2" - "$BIN" delete 2 --file work.txt \
    -- cat KelvCook.Txt
  PAIR_SETUP='cp KelvCook.Txt work.txt && head -n 13 KelvCook.Txt >>work.txt' \
    pair "dedupe" - "$BIN" dedupe --file work.txt -- cat KelvCook.Txt
  PAIR_SETUP='cp KelvCook.Txt work.txt' pair "edit 1" - \
    env VISUAL= EDITOR='sed -i s/let/set/' "$BIN" edit 1 --file work.txt \
    -- cat KelvCook.Txt
  PAIR_SETUP='cp KelvCook.Txt work.txt && printf "\"Jam\"\n\"**\"\n" >>work.txt' \
    pair "repair --in-place" - "$BIN" check --repair --in-place --file work.txt \
    -- cat KelvCook.Txt
  # The mended copy beside the file (a fresh one each run), beside cat writing the file's copy.
  PAIR_SETUP='cp KelvCook.Txt work.txt && printf "\"Jam\"\n\"**\"\n" >>work.txt && rm -f work.txt.repaired' \
    pair "repair (copy)" - "$BIN" check --repair --file work.txt -- cat KelvCook.Txt
  rm -f work.txt work.txt~ work.txt.repaired copy.txt
  # Each import and the merge into a new file, beside cat of what they read.
  "$BIN" export --format mealmaster --file KelvCook.Txt >all.mmf
  "$BIN" export --format text --file KelvCook.Txt >all.text
  into='rm -f target.txt; exec "$0" "$@" --file target.txt'
  pair "import (mealmaster)" - bash -c "$into" "$BIN" import all.mmf -- cat all.mmf
  pair "import (text export)" - bash -c "$into" "$BIN" import all.text -- cat all.text
  pair "import (json array)" - bash -c "$into" "$BIN" import all.json -- cat all.json
  pair "merge" - bash -c "$into" "$BIN" merge KelvCook.Txt -- cat KelvCook.Txt
  # As many new recipes (the export's, retitled) into a copy of the file, each known against
  # every menu there.
  sed 's/^      Title: Menu /      Title: Dish /' all.mmf >new.mmf
  PAIR_SETUP='cp KelvCook.Txt work.txt' pair "import into a full file" - \
    "$BIN" import new.mmf --file work.txt -- cat KelvCook.Txt new.mmf
  rm -f target.txt work.txt all.json all.mmf all.text new.mmf
done
