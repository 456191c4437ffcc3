#!/usr/bin/env bash
# The real binary killed with SIGKILL (nothing can tidy up) part way through the commands that
# write files: export -o, the static site, delete and dedupe. Each kill leaves the file as it was
# or whole, and never a temporary file beside it. The kills fall at fractions of the time a whole
# run takes, well before the file is put in place; a run left to its end is whole.
# Usage: bash tests/e2e/killed_writes.sh /path/to/kelvcook
set -u

BIN=${1:?usage: killed_writes.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY VISUAL KELVCOOK_FILE KELVCOOK_PRINTER
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d /tmp/kelvcook-killed-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/data
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

# A menu file of some megabytes, every menu twice (for dedupe), so that a run takes a while.
awk 'BEGIN {
  for (i = 1; i <= 60000; i++) {
    for (copy = 0; copy < 2; copy++) {
      printf "\"Dish %d\"\r\n\"boil the water for dish %d\"\r\n\"salt and pepper\"\r\n\"**\"\r\n", i, i
    }
  }
}' >big.txt
# The site writes and syncs a file per menu: a few hundred menus take a while already.
head -n 800 big.txt >small.txt

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Runs the command in directory run/ (the menu file a fresh copy of orig.txt) to its end and keeps what it
# made as whole/; says how many milliseconds that took.
whole_run() {
  rm -rf run whole && mkdir run && cp orig.txt run/KelvCook.Txt
  local start
  start=$(now_ms)
  (cd run && "$BIN" "$@" </dev/null >/dev/null 2>&1)
  echo $(($(now_ms) - start))
  mv run whole
}

# The names under a directory, one a line, sorted.
names() { (cd "$1" && find . -mindepth 1 | sort); }

# Runs the command in a fresh run/, kills it after ms milliseconds, and checks what is left: every
# name one the whole run made or the menu file's, every file the original or the whole run's.
killed_run() {
  local ms=$1
  shift
  rm -rf run && mkdir run && cp orig.txt run/KelvCook.Txt
  (cd run && exec "$BIN" "$@" </dev/null >/dev/null 2>&1) &
  local pid=$!
  sleep "$(printf '0.%03d' "$ms")"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local name
  while IFS= read -r name; do
    if [ -d "run/$name" ]; then
      [ -d "whole/$name" ] || fail "$* killed after ${ms} ms: directory $name left"
    elif [ "$name" == "./KelvCook.Txt" ]; then
      cmp -s "run/$name" orig.txt || cmp -s "run/$name" "whole/$name" ||
        fail "$* killed after ${ms} ms: the menu file is neither the old one nor the new one"
    elif [ -e "whole/$name" ]; then
      # A page of the site or the backup: as the whole run wrote it, or the old menu file.
      cmp -s "run/$name" "whole/$name" || cmp -s "run/$name" orig.txt ||
        fail "$* killed after ${ms} ms: $name is not whole"
    else
      fail "$* killed after ${ms} ms: $name left behind"
    fi
  done < <(names run)
}

for cmd in "export --format json -o out.json" "export --format html -o site" "delete 1" "dedupe"; do
  if [ "$cmd" == "export --format html -o site" ]; then cp small.txt orig.txt; else cp big.txt orig.txt; fi
  # shellcheck disable=SC2086
  took=$(whole_run $cmd)
  echo "$cmd: a whole run takes ${took} ms"
  [ -n "$(names whole)" ] || fail "$cmd made nothing"
  [ "$took" -ge 20 ] || { fail "$cmd took only ${took} ms, too short to be killed part way"; continue; }
  [ "$took" -lt 1000 ] || took=999
  for fraction in 1 2 3 4 5 6; do
    # shellcheck disable=SC2086
    killed_run $((took * fraction / 10)) $cmd
  done
done

finish_checks "killed_writes"
