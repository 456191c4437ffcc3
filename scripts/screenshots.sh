#!/usr/bin/env bash
# Redraws docs/screenshots/*.png: each NAME.keys there is a key script run on the headless
# platform with the menu file beside it, drawn by the window's composer and font (terminal.keys
# as the terminal shows it). Builds the picture tool first, with a preset of CMakePresets.json.
#   scripts/screenshots.sh [PRESET]     (default: dev, building in build/dev)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-dev}"
build="$here/build/$preset"
(cd "$here" && cmake --preset "$preset" >/dev/null &&
  cmake --build --preset "$preset" -j4 --target kelvcook-picture >/dev/null)
shots="$here/docs/screenshots"
for keys in "$shots"/*.keys; do
  name="$(basename "$keys" .keys)"
  args=(--script "$keys" --menu "$shots/KelvCook.Txt" --out "$shots/$name.png")
  [ "$name" = terminal ] && args+=(--terminal)
  "$build/kelvcook-picture" "${args[@]}"
  echo "$shots/$name.png"
done
