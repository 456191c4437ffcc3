#!/usr/bin/env bash
# Builds the benchmarks with the release preset (build/release) and runs them one after the other
# at full size (CTest runs each once at a tiny size, label bench):
#   menufile_bench   reading 1e3..1e6 menus against read(2) alone of the same bytes
#   idle_bench       the real window (Xvfb) and terminal (pseudo-terminal) idle beside xclock and sh
#   startup_bench    --version/--help, the terminal's start beside sh and an ncursesw floor drawing
#                    the same main screen, the view, F9 and a save at 1e4 and 1e6 menus of 12
#                    lines beside cat and awk, the window at 640x480 and 1920x1080 beside xlogo
#   scaler_bench, terminal_bench, terminal_graphics_bench
#   import_bench     10,000 Meal-Master recipes and 1,000 web pages against read(2) of the same bytes
#   serve_bench      kelvcook serve over 10,000 menus, 200 clients for 10 s, beside a static copy
#                    (export --format html) served by python3 -m http.server
#   wrap_bench       one line of 1 and 10 MB wrapped, joined and imported, against fold -s -w 76
#   commands         bench/commands.sh: the commands at 1e4, 1e5 and 1e6 menus beside awk, grep,
#                    jq, sed, iconv and cat, with peak memory
# Each figure is printed beside its reference, measured in the same run, and its goal.
# usage: scripts/bench.sh [benchmark ...]   (default: all of them)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/deps.sh" test
build="$here/build/release"
cd "$here"
cmake --preset release >/dev/null
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(menufile_bench idle_bench startup_bench scaler_bench
  terminal_bench terminal_graphics_bench import_bench serve_bench wrap_bench commands)
targets=()
for b in "${benches[@]}"; do [ "$b" = commands ] || targets+=("$b"); done
cmake --build --preset release -j4 --target kelvcook kc_window kc_serve "${targets[@]}"
status=0
for b in "${benches[@]}"; do
  echo "== $b"
  if [ "$b" = commands ]; then
    bash "$here/bench/commands.sh" "$build/kelvcook" || status=1
  else
    "$build/$b" || status=1
  fi
done
exit $status
