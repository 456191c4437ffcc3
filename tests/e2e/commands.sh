#!/usr/bin/env bash
# The real binary as a command: kelvcook list, show, search, export, import and check, the options
# and the usage errors, on a fixture menu file, comparing output and exit status. The exported
# documents are read by independent readers: Python's JSON parser with a check of the schema.org
# fields, cmark for Markdown, and kelvcook's own import for Meal-Master. No front end may start:
# DISPLAY is unset and standard input is not a terminal.
# Usage: bash tests/e2e/commands.sh /path/to/kelvcook
set -u

BIN=${1:?usage: commands.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
WORK=$(mktemp -d /tmp/kelvcook-cmd-XXXXXX)
trap 'chattr -i "$WORK/readonly.txt" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# expect STATUS EXPECTED-STDOUT -- ARGS...: runs the binary and compares status and output.
expect() {
  local status=$1 want=$2
  shift 3
  local got rc
  got=$("$BIN" "$@" </dev/null 2>"$WORK/stderr")
  rc=$?
  [ "$rc" -eq "$status" ] || fail "kelvcook $* exited $rc, not $status: $(cat "$WORK/stderr")"
  [ "$got" == "$want" ] || fail "kelvcook $* printed:
$got
--- instead of:
$want"
}

# The menu file found regardless of letter case, as the program finds it: code page 437 bytes.
printf '"Cr\x8ame Br\x96l\x82e"\r\n"Mix cream, sugar"\r\n"Bake"\r\n"**"\r\n"Rice"\r\n"Boil"\r\n"**"\r\n' \
  >KELVCOOK.TXT

expect 0 $'1  Crème Brûlée\n2  Rice' -- list
expect 0 $'Rice\nBoil\n\nCrème Brûlée\nMix cream, sugar\nBake' -- show 2 1
expect 0 '1  Crème Brûlée' -- search CREME
expect 1 '' -- show 3
expect 1 '' -- list --file "$WORK/missing.txt"
expect 0 'kelvcook 1.0.0' -- --version
for bad in "--bogus" "show x" "list extra" "--window --terminal" "--printer"; do
  # shellcheck disable=SC2086
  expect 2 '' -- $bad
  grep -q '^usage: kelvcook' "$WORK/stderr" || fail "no usage after kelvcook $bad"
  [ "$(head -n1 "$WORK/stderr" | grep -c '^kelvcook: ')" -eq 1 ] || fail "no one-line message: $bad"
done

# The usage names every command the program has, as --help lists them.
listed=$("$BIN" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[ -n "$listed" ] || fail "kelvcook --help lists no commands"
"$BIN" --bogus </dev/null >/dev/null 2>"$WORK/stderr"
for c in $listed; do
  grep -qE "^ +kelvcook $c( |\$)" "$WORK/stderr" || fail "the usage does not name the command $c"
done

# print: the printed menu's bytes to a file standing for the printer, as F3 sends them.
: >"$WORK/printer"
expect 0 '' -- print 2 --printer "$WORK/printer"
printf ' \r\n%24sRice\r\n \r\n    Boil\r\n      %s\r\n' '' "$(printf '%.0s-' $(seq 45))" >"$WORK/printed"
cmp -s "$WORK/printer" "$WORK/printed" || fail "print 2 sent other bytes: $(od -c "$WORK/printer" | head)"
expect 1 '' -- print 1 --printer "$WORK/no/such/printer"

# JSON: an array of schema.org Recipe objects with the menus' texts.
"$BIN" export --format json >"$WORK/menus.json" || fail "export --format json"
python3 - "$WORK/menus.json" <<'PY' || fail "the JSON export is not schema.org Recipe JSON"
import json, sys
menus = json.load(open(sys.argv[1], encoding="utf-8"))
assert isinstance(menus, list) and len(menus) == 2, menus
want = [("Crème Brûlée", ["Mix cream, sugar", "Bake"]), ("Rice", ["Boil"])]
for recipe, (name, steps) in zip(menus, want):
    assert recipe["@context"] in ("https://schema.org", "http://schema.org"), recipe
    assert recipe["@type"] == "Recipe", recipe
    assert recipe["name"] == name, recipe
    assert [s["@type"] for s in recipe["recipeInstructions"]] == ["HowToStep"] * len(steps)
    assert [s["text"] for s in recipe["recipeInstructions"]] == steps, recipe
PY

# Markdown: a level-1 heading per menu and its lines, the steps of a menu typed line by line, as
# an ordered list under "Directions", as cmark parses it.
"$BIN" export --format markdown >"$WORK/menus.md" || fail "export --format markdown"
cmark --to xml "$WORK/menus.md" >"$WORK/menus.xml" || fail "cmark cannot read the Markdown"
python3 - "$WORK/menus.xml" <<'PY' || fail "the Markdown export does not parse as the menus"
import sys
import xml.etree.ElementTree as ET
ns = "{http://commonmark.org/xml/1.0}"
doc = ET.parse(sys.argv[1]).getroot()
def text(node):
    return "".join(t.text or "" for t in node.iter() if t.tag in (ns + "text", ns + "softbreak"))
got = []
for child in doc:
    if child.tag == ns + "heading" and child.get("level") == "1":
        got.append((text(child), []))
    elif child.tag == ns + "heading":
        assert child.get("level") == "2" and text(child) == "Directions", text(child)
    elif child.tag == ns + "list":
        assert child.get("type") == "ordered"
        got[-1][1].extend(text(item) for item in child)
    else:
        raise AssertionError(child.tag)
assert got == [("Crème Brûlée", ["Mix cream, sugar", "Bake"]), ("Rice", ["Boil"])], got
PY

# Meal-Master: imported back into a new file it gives the same menus.
"$BIN" export --format mealmaster -o "$WORK/menus.mmf" || fail "export --format mealmaster"
head -n1 "$WORK/menus.mmf" | grep -q '^MMMMM----- Recipe via Meal-Master' || fail "no Meal-Master header"
expect 0 'appended 2 menus as numbers 1 to 2' -- import "$WORK/menus.mmf" --file "$WORK/back.txt"
expect 0 "$("$BIN" export)" -- export --file "$WORK/back.txt"

# import --dry-run changes nothing; a full disk in the middle of an import leaves the file as it
# was, byte for byte, and says why.
cp KELVCOOK.TXT "$WORK/before"
expect 0 $'Crème Brûlée\nMix cream, sugar\nBake\n\nRice\nBoil' -- import --dry-run --allow-duplicates \
  "$WORK/menus.json" --file KELVCOOK.TXT
# The same menus without --allow-duplicates are in the file already: skipped, each with a note.
expect 0 '' -- import --dry-run "$WORK/menus.json" --file KELVCOOK.TXT
[ "$(grep -c 'skipped: already in the file as number [12]$' "$WORK/stderr")" -eq 2 ] ||
  fail "import of menus already in the file: $(cat "$WORK/stderr")"
big="$WORK/big.txt"
for i in $(seq 1 40); do printf 'Menu %d\nA line of text long enough to fill the disk\n\n' "$i"; done >"$big"
size=$(stat -c %s KELVCOOK.TXT)
(
  trap '' XFSZ
  ulimit -f $(((size + 1023) / 1024 + 1))
  "$BIN" import "$big" >/dev/null 2>"$WORK/full.err"
  echo $? >"$WORK/full.rc"
)
[ "$(cat "$WORK/full.rc")" = 1 ] || fail "import onto a full disk exited $(cat "$WORK/full.rc"), not 1"
grep -q 'Disk full; nothing imported' "$WORK/full.err" || fail "no reason: $(cat "$WORK/full.err")"
cmp -s KELVCOOK.TXT "$WORK/before" || fail "a failed import changed the menu file"

# A read-only menu file: refused with the reason, unchanged. Root writes files whatever their
# mode, so the file is made read-only for root too (immutable) where the file system allows it;
# otherwise by its mode for anyone else.
cp KELVCOOK.TXT "$WORK/readonly.txt"
if chattr +i "$WORK/readonly.txt" 2>/dev/null || { [ "$(id -u)" -ne 0 ] && chmod 0444 "$WORK/readonly.txt"; }; then
  "$BIN" import "$big" --file "$WORK/readonly.txt" >/dev/null 2>"$WORK/ro.err"
  [ $? -eq 1 ] || fail "import into a read-only file did not exit 1"
  grep -q 'nothing imported, the file is as it was' "$WORK/ro.err" || fail "no reason: $(cat "$WORK/ro.err")"
  cmp -s "$WORK/readonly.txt" "$WORK/before" || fail "a refused import changed the read-only file"
  chattr -i "$WORK/readonly.txt" 2>/dev/null
else
  echo "SKIP: no way to make a file read-only for root here"
fi

# check: a clean file, and an editor's save with its mended copy.
expect 0 './KELVCOOK.TXT: 2 menus, nothing wrong' -- check
printf '"Cr\xc3\xa8me"\n"Mix"\n"**"\n' >"$WORK/edited.txt"
"$BIN" check --file "$WORK/edited.txt" >"$WORK/check.out"
[ $? -eq 1 ] || fail "check of an edited file did not exit 1"
grep -q 'byte 8: a line ends in LF without CR' "$WORK/check.out" || fail "$(cat "$WORK/check.out")"
grep -q 'byte 3: UTF-8 text' "$WORK/check.out" || fail "$(cat "$WORK/check.out")"
"$BIN" check --repair --file "$WORK/edited.txt" >/dev/null
expect 0 '1  Crème' -- list --file "$WORK/edited.txt.repaired"
expect 0 "$WORK/edited.txt.repaired: 1 menu, nothing wrong" -- check --file "$WORK/edited.txt.repaired"
# A Latin-1 save with a Ctrl-Z hiding a menu behind it: found, and brought back in the copy.
printf '"Cr\xe8me"\r\n"**"\r\n\x1a"Rice"\r\n"**"\r\n' >"$WORK/latin1.txt"
"$BIN" check --repair --file "$WORK/latin1.txt" >"$WORK/check.out"
grep -q 'byte 3: Latin-1 or Windows-1252 text' "$WORK/check.out" || fail "$(cat "$WORK/check.out")"
grep -q '1 menu brought back' "$WORK/check.out" || fail "$(cat "$WORK/check.out")"
expect 0 "$WORK/latin1.txt.repaired: 2 menus, nothing wrong" -- check --file "$WORK/latin1.txt.repaired"

help=$("$BIN" --help)
for word in list show search print export import check --window --terminal --printer --version; do
  grep -q -- "$word" <<<"$help" || fail "--help does not mention $word"
done

# Without a command and with no terminal and no display the program says so and ends with 255.
"$BIN" </dev/null >/dev/null 2>&1
[ $? -eq 255 ] || fail "kelvcook without a front end did not exit 255"

finish_checks "commands"
