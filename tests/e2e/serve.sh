#!/usr/bin/env bash
# kelvcook serve against a server on 127.0.0.1 at a free port, and export --format html: the
# pages and hostile requests (tests/lib/serve_checks.py), a real browser (Debian's chromium,
# headless) that loads the pages at a phone's width, searches from the box and shows the shopping
# list of two menus, SIGTERM ending the server, and the static site with its directory rules.
# Usage: bash tests/e2e/serve.sh /path/to/kelvcook
set -u

BIN=${1:?usage: serve.sh /path/to/kelvcook}
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
WORK=$(mktemp -d /tmp/kelvcook-serve-XXXXXX)
SERVER=
trap '[ -n "$SERVER" ] && kill "$SERVER" 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1

# shellcheck source=../lib/checks.sh
source "$HERE/../lib/checks.sh"

# Two menus: one in the layout with code page 437 letters (è û é), one with a hostile title.
printf '"Cr\x8Ame Br\x96l\x82e"\r\n"Yield: 4 servings"\r\n""\r\n"      2 c     heavy cream"\r\n"      5 lg    egg yolks"\r\n""\r\n"Heat the cream and whisk it into the yolks."\r\n"**"\r\n"<script>alert(1)</script> & \x27Pie\x27"\r\n"      1 lb    apples"\r\n"      1 c     heavy cream"\r\n""\r\n"Bake it."\r\n"**"\r\n' >KelvCook.Txt

# start_server ARGS...: kelvcook serve in the background; its port in PORT.
start_server() {
  "$BIN" serve --file "$WORK/KelvCook.Txt" "$@" >"$WORK/serve.out" 2>"$WORK/serve.err" </dev/null &
  SERVER=$!
  PORT=
  for _ in $(seq 1 100); do
    PORT=$(sed -n 's|.* at http://127\.0\.0\.1:\([0-9]*\)/ .*|\1|p' "$WORK/serve.out")
    [ -n "$PORT" ] && break
    sleep 0.1
  done
}
start_server --listen 127.0.0.1:0
[ -n "$PORT" ] || { echo "FAIL: serve did not start: $(cat "$WORK/serve.out" "$WORK/serve.err")"; exit 1; }
grep -q "^Serving 2 menus of " "$WORK/serve.out" || fail "serve says: $(cat "$WORK/serve.out")"
URL="http://127.0.0.1:$PORT"

# The browser: the title list and a menu page at a phone's width, checked and kept.
browser() {
  timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --user-data-dir="$WORK/profile" --hide-scrollbars --window-size=390,844 "$@" 2>>"$WORK/chromium.log"
}
if ! command -v chromium >/dev/null; then
  fail "chromium is not installed (scripts/deps.sh test)"
else
  for page in "titles|/" "menu|/menu/1"; do
    name=${page%%|*}
    browser --screenshot="$WORK/$name.png" "$URL${page#*|}" >/dev/null
    size=$(identify -format '%w %h' "$WORK/$name.png" 2>/dev/null)
    [ "$size" = "390 844" ] || fail "the $name screenshot is '$size', not 390 844"
    # Not blank: more than one colour, and more than a sliver of it not the background.
    colours=$(convert "$WORK/$name.png" -format '%k' info: 2>/dev/null)
    [ "${colours:-0}" -gt 20 ] || fail "the $name screenshot is blank ($colours colours)"
  done
  cp "$WORK/titles.png" "$WORK/menu.png" "${KC_WEB_SHOTS:-$WORK}/" 2>/dev/null

  # The search box as the browser sends it: the form's action and field, filled in.
  dom=$(browser --dump-dom "$URL/")
  grep -q '<form class="search" method="get" action="/"' <<<"$dom" || fail "no search form: $dom"
  grep -q '<input type="search" id="q" name="q"' <<<"$dom" || fail "no search box"
  found=$(browser --dump-dom "$URL/?q=BRULEE")
  grep -q 'href="/menu/1">Crème Brûlée</a>' <<<"$found" || fail "search from the box missed: $found"
  grep -q 'href="/menu/2"' <<<"$found" && fail "search from the box found the other menu"
  # The shopping list of both menus, as the ticked boxes send it.
  grep -q '<input type="checkbox" name="m" value="2"' <<<"$dom" || fail "no shopping checkbox"
  shopping=$(browser --dump-dom "$URL/shopping?m=1&m=2")
  grep -q 'href="/menu/1">Crème Brûlée</a></h2>' <<<"$shopping" || fail "shopping lacks menu 1"
  grep -q "href=\"/menu/2\">&lt;script&gt;alert(1)&lt;/script&gt; &amp; 'Pie'</a></h2>" <<<"$shopping" ||
    fail "shopping lacks menu 2: $shopping"
  grep -q 'apples' <<<"$shopping" && grep -q 'egg yolks' <<<"$shopping" ||
    fail "shopping lacks the ingredients"
  # The cream both menus need, added up, with the numbers of the menus.
  grep -q '<span class="amount">3</span> <span class="unit">c</span> heavy cream (1, 2)' <<<"$shopping" ||
    fail "shopping does not add up the cream: $shopping"
  # A menu for eight from a menu for four, from the servings box.
  grep -q '<input type="number" id="servings" name="servings"' <<<"$(browser --dump-dom "$URL/menu/1")" ||
    fail "no servings box"
  scaled=$(browser --dump-dom "$URL/menu/1?servings=8")
  grep -q '<span class="amount">4</span> <span class="unit">c</span> heavy cream' <<<"$scaled" &&
    grep -q '<dd>8 servings</dd>' <<<"$scaled" || fail "the menu for eight is not scaled: $scaled"
  # The hostile title is text: no script element made of it in the browser's own document.
  menu2=$(browser --dump-dom "$URL/menu/2")
  [ "$(grep -c '<script>' <<<"$menu2")" -eq 0 ] || fail "the title became a script element"
fi

# Hostile and ordinary requests, then a menu appended meanwhile.
timeout 200 python3 "$HERE/../lib/serve_checks.py" "$PORT" "$WORK/KelvCook.Txt" ||
  fail "the request checks failed"

# SIGTERM ends the server cleanly, within a bound.
kill -TERM "$SERVER"
for _ in $(seq 1 100); do kill -0 "$SERVER" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$SERVER" 2>/dev/null; then
  fail "serve did not end within 10 s of SIGTERM"
  kill -KILL "$SERVER"
fi
wait "$SERVER"
rc=$?
SERVER=
[ "$rc" -eq 0 ] || fail "serve ended with $rc after SIGTERM"

# A title list too long to be answered whole: sent as it is made, complete, and HEAD in step.
python3 - "$WORK/Long.Txt" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    for i in range(1, 3001):
        line = b"add cream" if i % 50 == 0 else b"let rest"
        out.write(b'"Menu %d Cr\x8ame"\r\n"%s"\r\n"**"\r\n' % (i, line))
PY
"$BIN" serve --file "$WORK/Long.Txt" --listen 127.0.0.1:0 >"$WORK/long.out" 2>&1 </dev/null &
SERVER=$!
LONG_PORT=
for _ in $(seq 1 100); do
  LONG_PORT=$(sed -n 's|.* at http://127\.0\.0\.1:\([0-9]*\)/ .*|\1|p' "$WORK/long.out")
  [ -n "$LONG_PORT" ] && break
  sleep 0.1
done
if [ -z "$LONG_PORT" ]; then
  fail "serve of 3000 menus did not start: $(cat "$WORK/long.out")"
else
  timeout 120 python3 "$HERE/../lib/serve_long_checks.py" "$LONG_PORT" 3000 ||
    fail "the long title list checks failed"
fi
kill -TERM "$SERVER"
wait "$SERVER"
SERVER=

# The default address, a bad --listen, and a port already taken.
"$BIN" serve --file "$WORK/KelvCook.Txt" --listen nowhere >/dev/null 2>"$WORK/err" &&
  fail "--listen nowhere was taken"
grep -q "not ADDR:PORT" "$WORK/err" || fail "--listen nowhere: $(cat "$WORK/err")"
python3 -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1",0)); s.listen(); print(s.getsockname()[1], flush=True); time.sleep(5)' >"$WORK/taken" &
TAKER=$!
for _ in $(seq 1 50); do [ -s "$WORK/taken" ] && break; sleep 0.1; done
timeout 10 "$BIN" serve --file "$WORK/KelvCook.Txt" --listen "127.0.0.1:$(cat "$WORK/taken")" \
  >/dev/null 2>"$WORK/err" && fail "serve on a port in use did not fail"
grep -q "cannot listen on" "$WORK/err" || fail "a port in use: $(cat "$WORK/err")"
kill "$TAKER" 2>/dev/null
wait "$TAKER" 2>/dev/null
"$BIN" --help 2>&1 | grep -q "serve" || fail "--help does not name serve"
"$BIN" serve --help 2>&1 | grep -q "127.0.0.1:8437" || fail "serve --help does not name the default"

# The static site: pages, relative links, the logo; a directory of other files refused.
"$BIN" export --file "$WORK/KelvCook.Txt" --format html -o "$WORK/site" 2>"$WORK/err" ||
  fail "export --format html failed: $(cat "$WORK/err")"
for f in index.html 001-creme-brulee.html 002-script-alert-1-script-pie.html style.css logo.svg; do
  [ -s "$WORK/site/$f" ] || fail "the site lacks $f: $(ls "$WORK/site")"
done
grep -q 'href="001-creme-brulee.html">Crème Brûlée</a>' "$WORK/site/index.html" ||
  fail "index.html does not link the page: $(cat "$WORK/site/index.html")"
grep -q 'href="/' "$WORK/site/"*.html && fail "a link of the static site is not relative"
ls "$WORK/site" | grep -q 'XXXXXX\|\.tmp' && fail "a temporary file was left: $(ls "$WORK/site")"
"$BIN" export --file "$WORK/KelvCook.Txt" --format html -o "$WORK/site" 1 2>"$WORK/err" ||
  fail "exporting again into the site failed: $(cat "$WORK/err")"
[ -e "$WORK/site/002-script-alert-1-script-pie.html" ] && fail "the page of a menu left out stayed"
mkdir "$WORK/mine" && echo mine >"$WORK/mine/thesis.txt"
"$BIN" export --file "$WORK/KelvCook.Txt" --format html -o "$WORK/mine" 2>"$WORK/err" &&
  fail "export into a directory of other files was not refused"
grep -q "not a site" "$WORK/err" || fail "refusing a directory: $(cat "$WORK/err")"
[ "$(ls "$WORK/mine")" = "thesis.txt" ] || fail "export wrote into another directory: $(ls "$WORK/mine")"
"$BIN" export --file "$WORK/KelvCook.Txt" --format html 2>"$WORK/err" >/dev/null &&
  fail "export --format html without -o was taken"
# The browser reads the static copy from the disk too.
if command -v chromium >/dev/null; then
  browser --dump-dom "file://$WORK/site/index.html" | grep -q '001-creme-brulee.html' ||
    fail "the browser does not read the static index"
fi

finish_checks serve
