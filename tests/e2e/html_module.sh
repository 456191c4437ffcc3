#!/usr/bin/env bash
# The HTML parser is a module of its own (kelvcook-html.so): an import opens it for a web page
# and for a recipe's JSON, and nothing else loads it or libgumbo; without the module such an
# import fails with a message that names it and appends nothing, while a Meal-Master import
# still works.
# Usage: bash tests/e2e/html_module.sh /path/to/kelvcook
set -u

BIN=${1:?usage: html_module.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")

WORK=$(mktemp -d /tmp/kelvcook-html-module-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

cat >"$WORK/page.html" <<'HTML'
<!DOCTYPE html>
<html><head><title>Soup</title>
<script type="application/ld+json">
{"@context": "https://schema.org", "@type": "Recipe", "name": "Barley &amp; Leek Soup",
 "recipeIngredient": ["2 leeks", "100 g <b>pearl</b> barley"],
 "recipeInstructions": "<p>Sweat the leeks.</p><p>Add the barley.</p>"}
</script></head><body><h1>Barley soup</h1></body></html>
HTML
sed -n '/^{/,/^ "recipeInstructions/p' "$WORK/page.html" >"$WORK/recipe.json"
# An array of recipes, which the import reads element by element.
{ echo '['; cat "$WORK/recipe.json"; echo ','; sed 's/Leek Soup/Kale Soup/' "$WORK/recipe.json"
  echo ']'; } >"$WORK/recipes.json"
cat >"$WORK/recipe.mmf" <<'MMF'
MMMMM----- Recipe via Meal-Master (tm) v8.05

      Title: Plain Toast
 Categories: Breakfast
      Yield: 1 serving

      1    slice bread

  Toast the bread.

MMMMM
MMF

# Loaded files, one per line, as the loader says them.
loaded() { grep -oE 'file=[^ ]+ .*(dynamically loaded|needed by)' "$1" | awk '{print $1}'; }

# With the modules beside the program: the page and the JSON load the html module, the
# Meal-Master text and --version do not, and libgumbo comes only with the module.
for input in page.html recipe.json recipes.json recipe.mmf; do
  rm -f "$WORK/menus.txt"
  LD_DEBUG=files "$BIN" import "$WORK/$input" --file "$WORK/menus.txt" \
    >"$WORK/out.txt" 2>"$WORK/debug.txt"
  status=$?
  [ $status -eq 0 ] || fail "$input: exit status $status: $(grep -v '^ *[0-9]*:' "$WORK/debug.txt")"
  files=$(loaded "$WORK/debug.txt")
  case $input in
    recipe.mmf)
      grep -q "kelvcook-html.so" <<<"$files" && fail "$input: the html module was loaded"
      grep -q "libgumbo" <<<"$files" && fail "$input: libgumbo was loaded" ;;
    *)
      grep -q "kelvcook-html.so" <<<"$files" || fail "$input: the html module was not loaded"
      grep -q "Barley & Leek Soup" "$WORK/menus.txt" ||
        fail "$input: no menu of the recipe: $(cat "$WORK/menus.txt" "$WORK/out.txt")" ;;
  esac
done
LD_DEBUG=files "$BIN" --version >/dev/null 2>"$WORK/debug.txt"
grep -qE "libgumbo|kelvcook-html" <<<"$(loaded "$WORK/debug.txt")" &&
  fail "--version loads the HTML parser"

# The program alone: the page and the JSON are refused for the missing module, the Meal-Master
# text is imported.
mkdir -p "$WORK/bin"
cp "$BIN" "$WORK/bin/kelvcook"
for input in page.html recipe.json recipes.json; do
  rm -f "$WORK/menus.txt"
  "$WORK/bin/kelvcook" import "$WORK/$input" --file "$WORK/menus.txt" >"$WORK/out.txt" 2>"$WORK/err.txt"
  status=$?
  [ $status -eq 1 ] || fail "$input without the module: exit status $status, expected 1"
  grep -q "the html module kelvcook-html.so is not installed" "$WORK/err.txt" ||
    fail "$input without the module: standard error does not name it: $(cat "$WORK/err.txt")"
  [ -s "$WORK/menus.txt" ] && fail "$input without the module: a menu was appended"
done
rm -f "$WORK/menus.txt"
"$WORK/bin/kelvcook" import "$WORK/recipe.mmf" --file "$WORK/menus.txt" >"$WORK/out.txt" 2>"$WORK/err.txt" ||
  fail "recipe.mmf without the module: $(cat "$WORK/err.txt")"
grep -q "Plain Toast" "$WORK/menus.txt" || fail "recipe.mmf without the module: no menu appended"

finish_checks html_module.sh
