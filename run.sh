#!/usr/bin/env bash
# Builds Kelvorath Cooking and starts it: in a window on a desktop, else in this terminal.
# Arguments are passed on to the program (for example --terminal, --printer PATH).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/scripts/deps.sh" run
echo "Building Kelvorath Cooking (the first build takes a minute)..."
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DKC_BENCH=OFF >/dev/null
cmake --build "$here/build/release" --target kelvcook -j"$(nproc)" >/dev/null
exec "$here/build/release/kelvcook" "$@"
