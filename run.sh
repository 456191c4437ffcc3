#!/usr/bin/env bash
# Builds Kelvorath Cooking and starts it: in a window on a desktop, else in this terminal.
# The program works in its data directory, ${XDG_DATA_HOME:-~/.local/share}/kelvcook (created if
# missing), so the menu file and printer files stay out of the repository.
# Arguments are passed on to the program (for example --terminal, --printer DEST).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/scripts/deps.sh" run
build="$here/build/release"
if [ -x "$build/kelvcook" ]; then
  echo "Building Kelvorath Cooking..."
else
  echo "Building Kelvorath Cooking (the first build takes a minute)..."
fi
# The release preset of CMakePresets.json; the program with its modules alone.
(cd "$here" && cmake --preset release >/dev/null &&
  cmake --build --preset release --target kelvcook -j"$(nproc)" >/dev/null)
echo "Menus are kept in ${XDG_DATA_HOME:-$HOME/.local/share}/kelvcook/KelvCook.Txt"
exec "$build/kelvcook" --data-home "$@"
