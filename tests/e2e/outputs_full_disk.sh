#!/usr/bin/env bash
# The commands' output files on a full file system (a small tmpfs, mounted in a mount namespace
# of this test's own): export -o over an old file that the new one does not fit beside, and
# check --repair of a menu file whose mended copy does not fit. Each fails and says so, the old
# file stays byte for byte, no temporary file is left, and once there is room the same command
# works. The real binary. Without a way to mount a tmpfs (no user namespaces, not root) the test
# says so and passes.
# Usage: bash tests/e2e/outputs_full_disk.sh /path/to/kelvcook
set -u

BIN=${1:?usage: outputs_full_disk.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY KELVCOOK_FILE KELVCOOK_PRINTER

if [ "${2:-}" != "--inside" ]; then
  for wrap in "unshare -rm" "unshare -m"; do
    if $wrap true 2>/dev/null; then
      exec $wrap bash "${BASH_SOURCE[0]}" "$BIN" --inside
    fi
  done
  echo "outputs_full_disk: skipped: no mount namespace to mount a tmpfs in"
  exit 0
fi

WORK=$(mktemp -d /tmp/kelvcook-full-XXXXXX)
trap 'umount "$WORK/full" 2>/dev/null; rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$WORK/full" "$HOME"
if ! mount -t tmpfs -o size=64k tmpfs "$WORK/full" 2>/dev/null; then
  echo "outputs_full_disk: skipped: a tmpfs cannot be mounted here"
  exit 0
fi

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

# menus FILE COUNT: COUNT menus of one long line each, in the program's own bytes.
menus() {
  python3 - "$1" "$2" "${3:-crlf}" <<'EOF'
import sys
path, count, ends = sys.argv[1], int(sys.argv[2]), sys.argv[3]
end = "\r\n" if ends == "crlf" else "\n"
with open(path, "w", newline="") as f:
    for i in range(count):
        f.write(f'"Menu {i}"{end}"' + "simmer and stir " * 12 + f'"{end}"**"{end}')
EOF
}

# export -o: the new document (about 44 KB) does not fit beside the old file (30 KB).
menus "$WORK/KelvCook.Txt" 220
head -c 30000 /dev/urandom >"$WORK/full/menus.txt"
cp "$WORK/full/menus.txt" "$WORK/old.txt"
run "$WORK" 1 export -o full/menus.txt
grep -q "full/menus.txt: No space left on device; nothing exported" <<<"$err" ||
  fail "export on a full disk said: $err"
cmp -s "$WORK/full/menus.txt" "$WORK/old.txt" || fail "the old export was changed"
[ "$(ls -A "$WORK/full")" = "menus.txt" ] || fail "left beside the export: $(ls -A "$WORK/full")"
# With room again, the same export writes the whole file.
rm "$WORK/full/menus.txt"
run "$WORK" 0 export -o full/menus.txt
[ "$(wc -l <"$WORK/full/menus.txt")" -eq 659 ] || fail "the export is not whole"
rm -f "$WORK/full/menus.txt"

# check --repair: a menu file of about 38 KB with LF line ends; its mended copy does not fit.
menus "$WORK/full/KelvCook.Txt" 180 lf
cp "$WORK/full/KelvCook.Txt" "$WORK/before.txt"
run "$WORK/full" 1 check --repair
grep -q "KelvCook.Txt.repaired: No space left on device; no mended copy written" <<<"$err" ||
  fail "check --repair on a full disk said: $err"
cmp -s "$WORK/full/KelvCook.Txt" "$WORK/before.txt" || fail "the menu file was changed"
[ "$(ls -A "$WORK/full")" = "KelvCook.Txt" ] || fail "left by the repair: $(ls -A "$WORK/full")"
# A failed repair does not stand in the way of the next one, once there is room.
umount "$WORK/full"
mount -t tmpfs -o size=256k tmpfs "$WORK/full"
cp "$WORK/before.txt" "$WORK/full/KelvCook.Txt"
run "$WORK/full" 1 check --repair
grep -q "wrote ./KelvCook.Txt.repaired (180 menus)" <<<"$out" || fail "the repair said: $out $err"
run "$WORK/full" 0 check --file KelvCook.Txt.repaired

finish_checks outputs_full_disk
