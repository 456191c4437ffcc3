#!/usr/bin/env bash
# How long xterm (as a VT340, under its own Xvfb) takes to show the main screen's sixel picture:
# the picture is sent 50 times, each followed by a device attributes question; the time to the
# answer behind a picture against that of a question alone.
#
# usage: bash bench/xterm_picture.sh build/release/terminal_graphics_bench
# With KC_BENCH_TINY=1 (CTest): the picture is sent 3 times.
set -euo pipefail
# shellcheck source=../tests/lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/lib/xvfb.sh"
fail() {
  echo "xterm_picture.sh: $*" >&2
  exit 1
}
BENCH=$(realpath "${1:?usage: $0 /path/to/terminal_graphics_bench}")
times=50
[[ -n ${KC_BENCH_TINY:-} && ${KC_BENCH_TINY} != 0 ]] && times=3
WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
start_xvfb 800 600
export HOME="$WORK" XENVIRONMENT=/dev/null
xterm -geometry 80x25+0+0 -b 0 -bw 0 -fa 'DejaVu Sans Mono' -fs 9 -xrm 'XTerm*scaleHeight: 0.9' \
  -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
  -e sh -c '"$0" --in-terminal "$2" 2>"$1"' "$BENCH" "$WORK/result" "$times"
cat "$WORK/result"
grep -q "^sixel picture of" "$WORK/result" || fail "no figures from $BENCH in xterm"
