#!/usr/bin/env bash
# kelvcook import of web pages from a server on 127.0.0.1 that the test starts
# (tests/lib/web_server.py): a recipe page, a page in another charset, redirects (at most 5), a
# redirect to a file:// address, a cookie that must not come back, an error status, an answer
# that never ends, bodies beyond the limit, a page without a recipe and its rejects.
# Usage: bash tests/e2e/import_web.sh /path/to/kelvcook
set -u

BIN=${1:?usage: import_web.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
WORK=$(mktemp -d /tmp/kelvcook-web-XXXXXX)
SERVER=
trap '[ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

python3 "$HERE/../lib/web_server.py" "$WORK/port" "$WORK/requests.log" &
SERVER=$!
for _ in $(seq 1 100); do
  [ -s "$WORK/port" ] && break
  sleep 0.1
done
[ -s "$WORK/port" ] || { echo "FAIL: the web server did not start"; exit 1; }
URL="http://127.0.0.1:$(cat "$WORK/port")"

# import ARGS...: runs the import on menus.txt; its status in RC, its output in OUT and ERR.
import() {
  OUT=$(timeout 60 "$BIN" import --file "$WORK/menus.txt" "$@" </dev/null 2>"$WORK/stderr")
  RC=$?
  ERR=$(cat "$WORK/stderr")
}
titles() { "$BIN" list --file "$WORK/menus.txt" </dev/null 2>/dev/null; }

# A recipe page, and one in ISO-8859-1 as its Content-Type says; the User-Agent names the program.
import "$URL/recipe.html" "$URL/latin1.html"
[ "$RC" -eq 0 ] || fail "importing two recipe pages exited $RC: $ERR"
[ "$OUT" = "appended 2 menus as numbers 1 to 2" ] || fail "two recipe pages: $OUT"
[ "$(titles)" = $'1  Brown Bread\n2  Crème Brûlée' ] || fail "the pages gave: $(titles)"
"$BIN" show 1 --file "$WORK/menus.txt" | grep -q "flour" || fail "no ingredients from the page"
grep -q "^/recipe.html agent=kelvcook/[0-9.]* (Kelvorath Cooking) " "$WORK/requests.log" ||
  fail "no User-Agent naming the program: $(cat "$WORK/requests.log")"

# The same page again is a duplicate: skipped, nothing changed, exit 0.
before=$(cat "$WORK/menus.txt")
import "$URL/recipe.html"
[ "$RC" -eq 0 ] || fail "a page already imported exited $RC: $ERR"
grep -q "skipped: already in the file as number 1" <<<"$ERR" || fail "no duplicate note: $ERR"
[ "$(cat "$WORK/menus.txt")" = "$before" ] || fail "a duplicate changed the menu file"

# Five redirects are followed, a sixth is not; a redirect to another scheme is refused.
import "$URL/hops/5"
[ "$RC" -eq 0 ] || fail "five redirects exited $RC: $ERR"
titles | grep -q "Far Bread" || fail "five redirects did not reach the page: $(titles)"
rm -f "$WORK/menus.txt"
for case in "hops/6|more than 5 redirects" "to-file|only http:// and https://" \
  "missing|the server answered with HTTP status 404"; do
  path=${case%%|*}
  why=${case#*|}
  import "$URL/$path"
  [ "$RC" -eq 1 ] || fail "$path exited $RC, not 1: $ERR"
  grep -qF "$URL/$path: $why" <<<"$ERR" || fail "$path does not say '$why': $ERR"
  grep -q "nothing imported" <<<"$ERR" || fail "$path does not say nothing was imported: $ERR"
  [ ! -e "$WORK/menus.txt" ] || fail "$path made a menu file"
done

# A cookie set on the way is not sent back.
import "$URL/cookie"
[ "$RC" -eq 0 ] || fail "the cookie page exited $RC: $ERR"
grep -q "^/recipe-after-cookie .* cookie=$" "$WORK/requests.log" ||
  fail "a cookie was sent back: $(grep after-cookie "$WORK/requests.log")"

# Too large, whether the server says so first or not: refused, nothing cut and imported.
for path in big-declared big-streamed; do
  import "$URL/$path" "$URL/recipe.html" --allow-duplicates
  [ "$RC" -eq 1 ] || fail "$path exited $RC, not 1: $ERR"
  grep -qF "$URL/$path: the page is larger than 8 MiB; refused" <<<"$ERR" || fail "$path: $ERR"
  [ "$OUT" = "appended 1 menu as number $(($(titles | wc -l)))" ] ||
    fail "$path: the other page was not imported: $OUT"
done

# A page without recipe data is rejected and kept, as it came, in the rejects file; the
# others go in.
import "$URL/about.html" "$URL/hops/1" --rejects "$WORK/rejects.html"
[ "$RC" -eq 1 ] || fail "a page without a recipe exited $RC, not 1: $ERR"
grep -qF "$URL/about.html: no recipe data in the page (no schema.org Recipe); not imported" <<<"$ERR" || fail "no reject said: $ERR"
[ "$(cat "$WORK/rejects.html")" = "<!DOCTYPE html><html><head><title>About us</title></head><body>Hello</body></html>" ] ||
  fail "the rejects file holds: $(cat "$WORK/rejects.html")"

# Other schemes are refused before anything is fetched.
import "ftp://127.0.0.1/recipe.txt"
[ "$RC" -eq 1 ] || fail "an ftp address exited $RC, not 1"
grep -q "only http:// and https:// addresses can be fetched" <<<"$ERR" || fail "ftp: $ERR"

# An answer that never ends gives up after 15 seconds (and well before the test's own limit).
start=$(date +%s)
import "$URL/slow"
took=$(($(date +%s) - start))
[ "$RC" -eq 1 ] || fail "the slow page exited $RC, not 1: $ERR"
grep -qF "$URL/slow: no whole answer within 15 seconds" <<<"$ERR" || fail "the slow page: $ERR"
[ "$took" -ge 14 ] && [ "$took" -le 30 ] || fail "the slow page took $took seconds, not 15"

finish_checks "import_web"
