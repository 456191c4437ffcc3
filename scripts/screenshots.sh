#!/usr/bin/env bash
# Redraws docs/screenshots/*.png: each NAME.keys there is a key script run on the headless
# platform with the menu file beside it, drawn by the window's composer and font (terminal.keys
# as the terminal shows it). Builds the picture tool first.
#   scripts/screenshots.sh [BUILD_DIR]     (default: build/dev)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/dev}"
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j4 --target kelvcook-picture >/dev/null
shots="$here/docs/screenshots"
for keys in "$shots"/*.keys; do
  name="$(basename "$keys" .keys)"
  args=(--script "$keys" --menu "$shots/KelvCook.Txt" --out "$shots/$name.png")
  [ "$name" = terminal ] && args+=(--terminal)
  "$build/kelvcook-picture" "${args[@]}"
  echo "$shots/$name.png"
done
