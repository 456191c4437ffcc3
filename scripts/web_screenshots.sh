#!/usr/bin/env bash
# Redraws docs/images/web-titles.png and web-menu.png: kelvcook serve on the menu file beside
# them, at a free port of 127.0.0.1, shot by headless chromium at a phone's width (390x844).
#   scripts/web_screenshots.sh [PRESET]     (default: dev, building in build/dev)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-dev}"
build="$here/build/$preset"
(cd "$here" && cmake --preset "$preset" >/dev/null &&
  cmake --build --preset "$preset" -j4 --target kelvcook kc_serve >/dev/null)
images="$here/docs/images"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp "$images/KelvCook.Txt" "$work/KelvCook.Txt"
"$build/kelvcook" serve --file "$work/KelvCook.Txt" --listen 127.0.0.1:0 >"$work/out" &
server=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's|.* at http://127\.0\.0\.1:\([0-9]*\)/ .*|\1|p' "$work/out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "serve did not start" >&2; exit 1; }
for page in "titles|/" "menu|/menu/1"; do
  chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --user-data-dir="$work/profile" --hide-scrollbars --window-size=390,844 \
    --screenshot="$images/web-${page%%|*}.png" "http://127.0.0.1:$port${page#*|}" 2>/dev/null
  echo "$images/web-${page%%|*}.png"
done
