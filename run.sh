#!/usr/bin/env bash
# Builds Kelvorath Cooking and starts it: in a window on a desktop, else in this terminal.
# The program keeps its menus in the data home, ${XDG_DATA_HOME:-~/.local/share}/kelvcook (created
# if missing), so the menu file stays out of the repository; it says the command line that
# reaches the same file from a shell. Arguments are passed on to the program (for example
# --terminal, --printer DEST); their paths are taken from the directory run.sh is started in.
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
data_home=${XDG_DATA_HOME:-}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
menus="$data_home/kelvcook/KelvCook.Txt"
echo "menus: ${menus/#$HOME\//\~/}; from a shell: kelvcook --data-home list"
exec "$build/kelvcook" --data-home "$@"
