#!/usr/bin/env bash
# A peer reads our JSON export: kelvcook export --format json writes one file per menu of a menu
# file holding a menu in the recipe layout and one typed freehand; each is put in a small HTML
# page as JSON-LD, and Debian's recipe-scrapers (its schema.org reader, as it reads recipe sites)
# must find the same title, ingredients, instructions, yield and times we wrote.
# Usage: bash tests/e2e/export_schema_reader.sh /path/to/kelvcook
set -u

BIN=${1:?usage: export_schema_reader.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
# recipe-scrapers is Debian's package, for Debian's Python.
PYTHON=/usr/bin/python3
if ! "$PYTHON" -c 'import recipe_scrapers' 2>/dev/null; then
  echo "SKIP: python3-recipe-scrapers is not installed"
  exit 0
fi
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d /tmp/kelvcook-peer-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

# The menu file: each line in quotes, CR LF, code page 437 ("Cr\x88pes" is Crêpes).
menu_lines() {
  for line in "$@"; do printf '"%b"\r\n' "$line"; done
  printf '"**"\r\n'
}
{
  menu_lines "Cr\x88pes" \
    "Categories: Breakfast, French" \
    "Yield: 8 crepes" \
    "Prep: 10 minutes" \
    "Cook: 1 hour 15 minutes" \
    "" \
    "-- Batter --" \
    "      2 c     flour" \
    "  1 1/2 cups  milk" \
    "              eggs, beaten" \
    "-- To fry --" \
    "      1 tb    butter" \
    "" \
    "Whisk the flour, the milk and the eggs until smooth, then let the batter" \
    "  rest for an hour." \
    "" \
    "== Frying ==" \
    "Fry thin in the butter." \
    "" \
    "Notes:" \
    "Serve warm."
  menu_lines "Toast" "2 sl bread" "Toast the bread" "1 t butter" "Spread the butter"
} >KELVCOOK.TXT

mkdir out
"$BIN" export --format json -o out </dev/null || fail "export --format json -o out"
for f in out/001-crepes.json out/002-toast.json; do
  [ -f "$f" ] || fail "no $f"
  { printf '<!DOCTYPE html>\n<html><head><title>Recipe</title>\n'
    printf '<script type="application/ld+json">\n'
    cat "$f"
    printf '</script>\n</head><body><p>A recipe.</p></body></html>\n'; } >"${f%.json}.html"
done

"$PYTHON" - out <<'PY' || fail "recipe-scrapers reads other texts than we wrote"
import sys
from recipe_scrapers import scrape_html

def read(name):
    with open(f"{sys.argv[1]}/{name}.html", encoding="utf-8") as f:
        # A site recipe-scrapers has no scraper of its own for: read by its schema.org reader.
        return scrape_html(f.read(), org_url="https://recipes.invalid/" + name)

crepes = read("001-crepes")
assert crepes.title() == "Crêpes", crepes.title()
assert crepes.ingredients() == ["2 c flour", "1 1/2 cups milk", "eggs, beaten", "1 tb butter"], \
    crepes.ingredients()
assert crepes.instructions_list() == [
    "Whisk the flour, the milk and the eggs until smooth, then let the batter rest for an hour.",
    "Frying", "Fry thin in the butter."], crepes.instructions_list()
assert crepes.yields() == "8 servings", crepes.yields()
assert crepes.prep_time() == 10, crepes.prep_time()
assert crepes.cook_time() == 75, crepes.cook_time()
assert crepes.category() == "Breakfast,French", crepes.category()
assert crepes.description() == "Serve warm.", crepes.description()

toast = read("002-toast")
assert toast.title() == "Toast", toast.title()
assert toast.ingredients() == ["2 sl bread", "1 t butter"], toast.ingredients()
assert toast.instructions_list() == ["Toast the bread", "Spread the butter"], toast.instructions_list()
PY

finish_checks export_schema_reader
