#!/usr/bin/env bash
# Two devices with a copy each of one collection, as a synced folder or a USB stick keeps them:
# one file copied to two directories, menus imported on each (one recipe on both), then merged
# with kelvcook merge each way. Both copies then hold the same menus, none lost and none doubled,
# and merging again changes nothing. The real binary, started in each device's directory.
# Usage: bash tests/e2e/merge_devices.sh /path/to/kelvcook
set -u

BIN=${1:?usage: merge_devices.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY KELVCOOK_FILE
WORK=$(mktemp -d /tmp/kelvcook-merge-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

# run DIR STATUS ARGS...: the binary in DIR, its output in $out and its messages in $err.
run() {
  local dir=$1 status=$2 rc
  shift 2
  out=$(cd "$dir" && "$BIN" "$@" </dev/null 2>"$WORK/stderr")
  rc=$?
  err=$(cat "$WORK/stderr")
  [ "$rc" -eq "$status" ] || fail "kelvcook $* in $dir exited $rc, not $status: $err"
}

# The menus of a menu file, one a line (its bytes in hex), sorted: the same output for two files
# that hold the same menus in any order, each as often.
menus_of() {
  python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
menus = [m.hex() for m in data.split(b'"**"\r\n') if m]
print("\n".join(sorted(menus)))
EOF
}

LAPTOP=$WORK/laptop
KITCHEN=$WORK/kitchen
mkdir -p "$LAPTOP" "$KITCHEN"

# The collection as it was when it was copied to both devices.
printf '"Cr\x8ame Br\x96l\x82e"\r\n"Mix cream, sugar"\r\n"Bake"\r\n"**"\r\n"Rice"\r\n"Boil"\r\n"**"\r\n' \
  >"$WORK/KelvCook.Txt"
cp "$WORK/KelvCook.Txt" "$LAPTOP/KelvCook.Txt"
cp "$WORK/KelvCook.Txt" "$KITCHEN/KELVCOOK.TXT" # found regardless of letter case

# Since then each device added menus of its own, and both the same soup.
printf 'Lentil Soup\n1 c lentils\nSimmer 30 minutes.\n' >"$WORK/soup.txt"
printf 'Apple Pie\n6 apples\nBake 45 minutes.\n\nFlatbread\n2 c flour\nBake on a stone.\n' \
  >"$WORK/laptop.txt"
printf 'Stew\n1 lb beef\nBraise 2 hours.\n' >"$WORK/kitchen.txt"
run "$LAPTOP" 0 import "$WORK/laptop.txt" "$WORK/soup.txt"
run "$KITCHEN" 0 import "$WORK/soup.txt" "$WORK/kitchen.txt"
[ "$(cd "$LAPTOP" && "$BIN" list | wc -l)" -eq 5 ] || fail "the laptop does not hold 5 menus"
[ "$(cd "$KITCHEN" && "$BIN" list | wc -l)" -eq 4 ] || fail "the kitchen does not hold 4 menus"

# A dry run lists what would be taken and changes nothing.
cp "$LAPTOP/KelvCook.Txt" "$WORK/laptop-before"
run "$LAPTOP" 0 merge --dry-run ../kitchen/KELVCOOK.TXT
[ "$out" == "6  Stew" ] || fail "merge --dry-run listed: $out"
grep -q "would take 1 menu of ../kitchen/KELVCOOK.TXT as number 6; skipped 3 already here" \
  <<<"$err" || fail "merge --dry-run said: $err"
cmp -s "$LAPTOP/KelvCook.Txt" "$WORK/laptop-before" || fail "merge --dry-run changed the file"

# The kitchen's menus into the laptop's file, then the laptop's into the kitchen's (named with
# --file, from another directory).
run "$LAPTOP" 0 merge ../kitchen/KELVCOOK.TXT
[ "$out" == "took 1 menu of ../kitchen/KELVCOOK.TXT as number 6; skipped 3 already here" ] ||
  fail "merge on the laptop said: $out"
run "$WORK" 0 merge --file kitchen/KELVCOOK.TXT laptop/KelvCook.Txt
[ "$out" == "took 2 menus of laptop/KelvCook.Txt as numbers 5 to 6; skipped 4 already here" ] ||
  fail "merge on the kitchen computer said: $out"

# The same menus on both, six of them, each once; both files read whole.
[ "$(menus_of "$LAPTOP/KelvCook.Txt")" == "$(menus_of "$KITCHEN/KELVCOOK.TXT")" ] ||
  fail "the two copies hold different menus after merging"
[ "$(menus_of "$LAPTOP/KelvCook.Txt" | wc -l)" -eq 6 ] || fail "not 6 menus after merging"
[ "$(menus_of "$LAPTOP/KelvCook.Txt" | sort -u | wc -l)" -eq 6 ] || fail "a menu was doubled"
for dir in "$LAPTOP" "$KITCHEN"; do
  run "$dir" 0 check
  titles=$(cd "$dir" && "$BIN" list | sed 's/^ *[0-9]*  //' | sort | tr '\n' ',')
  [ "$titles" == "Apple Pie,Crème Brûlée,Flatbread,Lentil Soup,Rice,Stew," ] ||
    fail "the titles in $dir: $titles"
done

# Merging again, either way, changes nothing.
cp "$LAPTOP/KelvCook.Txt" "$WORK/laptop-merged"
cp "$KITCHEN/KELVCOOK.TXT" "$WORK/kitchen-merged"
run "$LAPTOP" 0 merge ../kitchen/KELVCOOK.TXT
grep -q "^took no menus of .*; skipped 6 already here; nothing was changed$" <<<"$out" ||
  fail "the second merge on the laptop said: $out"
run "$KITCHEN" 0 merge ../laptop/KelvCook.Txt
grep -q "^took no menus of .*; skipped 6 already here; nothing was changed$" <<<"$out" ||
  fail "the second merge on the kitchen computer said: $out"
cmp -s "$LAPTOP/KelvCook.Txt" "$WORK/laptop-merged" || fail "merging again changed the laptop's file"
cmp -s "$KITCHEN/KELVCOOK.TXT" "$WORK/kitchen-merged" || fail "merging again changed the kitchen's"

# The menu file itself, by its own name or a link, is refused.
ln -s KelvCook.Txt "$LAPTOP/link.txt"
for self in KelvCook.Txt ./link.txt "$LAPTOP/KelvCook.Txt"; do
  run "$LAPTOP" 1 merge "$self"
  grep -q "that is the menu file itself" <<<"$err" || fail "merge $self said: $err"
done
cmp -s "$LAPTOP/KelvCook.Txt" "$WORK/laptop-merged" || fail "a refused merge changed the file"

finish_checks merge_devices
