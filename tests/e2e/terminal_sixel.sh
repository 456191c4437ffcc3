#!/usr/bin/env bash
# End-to-end test of the line drawing as a picture: the real kelvcook --terminal in Debian's
# xterm emulating a VT340 (sixel graphics) under its own Xvfb, checked on screenshots: the oven at
# its exact pixels, the texts and the ticking clock as xterm's own glyphs, no box drawing; F3
# takes the picture away with the main screen, an empty title brings both back; xterm's default
# font with cells of 6x13 gets the oven reduced.
#
# usage: bash tests/e2e/terminal_sixel.sh /path/to/kelvcook
set -euo pipefail
# shellcheck source=../lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"

fail() { fail_with_screenshot sixel "$WORK/run/stderr.txt" "$@"; }

[[ $# -eq 1 ]] || { echo "usage: $0 /path/to/kelvcook" >&2; exit 2; }
program_and_tools "$1" Xvfb xterm xdotool import convert od fc-list
[[ "$(fc-list : family)" == *"DejaVu Sans Mono"* ]] || fail "the font DejaVu Sans Mono is missing (fonts-dejavu-core)"

WORK=$(mktemp -d)
XVFB_PID=""
XTERM_PID=""
cleanup() {
  if [[ -n "$XTERM_PID" ]] && kill -0 "$XTERM_PID" 2>/dev/null; then
    kill "$XTERM_PID" 2>/dev/null || true
    wait "$XTERM_PID" 2>/dev/null || true
  fi
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- The X server, with a display number of its own choosing ---------------------------------
SCREEN_W=1280
SCREEN_H=1024
start_xvfb "$SCREEN_W" "$SCREEN_H"

# --- xterm as a VT340 with 256 colour registers, at the screen's corner -------------------------
# Its own home and no resource files of the machine's; no border, so the text area starts at 0,0.
mkdir -p "$WORK/home" "$WORK/run"
export HOME="$WORK/home" XENVIRONMENT=/dev/null XAPPLRESDIR="$WORK/home"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
cd "$WORK/run"
# Cells of CW x CH pixels; the 80x25 screen stands at OX, OY (a larger terminal centres it).
# DejaVu Sans Mono at 9 points with lines at 0.9 gives the window's own 8x14, at 17 points 14x28.
COLS=80
LINES=25
CW=8
CH=14
OX=0
OY=0
start_xterm() {  # columns rows cell-width cell-height, then kelvcook's options...
  COLS=$1
  LINES=$2
  CW=$3
  CH=$4
  shift 4
  OX=$((CW * ((COLS - 80) / 2)))
  OY=$((CH * ((LINES - 25) / 2)))
  local font=(-fa 'DejaVu Sans Mono' -fs 9 -xrm 'XTerm*scaleHeight: 0.9')
  [[ $CW == 14 ]] && font=(-fa 'DejaVu Sans Mono' -fs 17 -xrm 'XTerm*scaleHeight: 1.0')
  [[ $CW == 6 ]] && font=()  # xterm's default font, "fixed": cells of 6x13
  rm -f status.txt
  xterm -T kelvcook-sixel -geometry "${COLS}x${LINES}+0+0" -b 0 -bw 0 \
    "${font[@]}" \
    -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
    -e sh -c '"$0" --terminal "$@" 2>stderr.txt; echo "$?" >status.txt' "$BIN" "$@" \
    >"$WORK/xterm.log" 2>&1 &
  XTERM_PID=$!
  local wid
  wid=$(timeout 10 xdotool search --sync --name '^kelvcook-sixel$' | head -n1) ||
    fail "no xterm window appeared: $(cat "$WORK/xterm.log")"
  for _ in $(seq 40); do
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [[ "$X,$Y,$WIDTH,$HEIGHT" == "0,0,$((CW * COLS)),$((CH * LINES))" ]] && break
    sleep 0.05
  done
  [[ "$X,$Y,$WIDTH,$HEIGHT" == "0,0,$((CW * COLS)),$((CH * LINES))" ]] ||
    fail "xterm's window is ${WIDTH}x${HEIGHT} at $X,$Y, not ${COLS}x${LINES} cells of ${CW}x$CH"
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool mousemove --window "$wid" 320 175
}

quit_xterm() {  # Q ends the program, and with it xterm
  xdotool key --clearmodifiers q
  for _ in $(seq 40); do
    kill -0 "$XTERM_PID" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$XTERM_PID" 2>/dev/null; then fail "kelvcook did not end after Q"; fi
  set +e
  wait "$XTERM_PID"
  set -e
  XTERM_PID=""
  [[ "$(cat "$WORK/run/status.txt" 2>/dev/null)" == 0 ]] ||
    fail "kelvcook ended with status '$(cat "$WORK/run/status.txt" 2>/dev/null)' after Q"
  if grep -qE 'runtime error|Sanitizer' "$WORK/run/stderr.txt" 2>/dev/null; then
    fail "the sanitizers reported errors"
  fi
}

# --- Screenshots ------------------------------------------------------------------------------
shot() { take_shot "$((80 * CW))x$((25 * CH))+$OX+$OY"; }
# The colour of the shot where the plane's pixel x, y lands (the middle of its scaled area).
pixel() { shot_pixel $((((2 * $1 + 1) * CW) / 16)) $((((2 * $2 + 1) * CH) / 28)) $((80 * CW)); }
# How many pixels of the screenshot have the colour.
count() { od -An -v -tx1 -w3 "$WORK/shot.rgb" | tr -d ' ' | grep -cx "$1" || true; }

# Sixel colours are percentages: 0xAA comes as 67 % (0xAB), 0x55 as 33 % (0x54).
GREEN=00ab00
LIGHT_BLUE=5454ff
LIGHT_GREY=ababab
BLACK=000000
WHITE=ffffff
# A box-drawing line comes in xterm's own colour 2 (00cd00), smoothed; the picture's green is
# never brighter than 00ab00.
glyph_green() { od -An -v -tx1 -w3 "$WORK/shot.rgb" | tr -d ' ' |
  grep -cE '^00(b[0-9a-f]|[c-f][0-9a-f])00$' || true; }

# Whether a colour (rrggbb) is the line colour at half strength or more over black: the line's
# bright channels at least half as bright, its dark ones dark. At 8x14 it must be exact.
line_colour() {  # expected got
  [[ $CW == 8 && $CH == 14 ]] && { [[ "$1" == "$2" ]]; return; }
  local i want have
  for i in 0 2 4; do
    want=$((16#${1:i:2}))
    have=$((16#${2:i:2}))
    if ((want == 0)); then
      ((have <= 0x20)) || return 1
    else
      ((have >= want / 2)) || return 1
    fi
  done
}
# A pixel beside a line: black at 8x14; elsewhere less than half of the line's strength.
beside_line() {  # line-colour got
  [[ $CW == 8 && $CH == 14 ]] && { [[ "$2" == "$BLACK" ]]; return; }
  ! line_colour "$1" "$2"
}

expect_pixels() {  # colour name x,y...
  local colour=$1 name=$2 p got
  shift 2
  for p in "$@"; do
    got=$(pixel "${p%,*}" "${p#*,}")
    line_colour "$colour" "$got" || fail "$name: pixel $p is $got, expected $colour"
  done
}
expect_beside() {  # line-colour name x,y...
  local colour=$1 name=$2 p got
  shift 2
  for p in "$@"; do
    got=$(pixel "${p%,*}" "${p#*,}")
    beside_line "$colour" "$got" || fail "$name: pixel $p is $got, expected black"
  done
}

# Whether the text cell at row, column (1-based) shows any pixel of the colour.
cell_has() {
  local y
  for ((y = CH * ($1 - 1); y < CH * $1; y++)); do
    shot_run_has $((CW * ($2 - 1))) "$y" $((80 * CW)) "$CW" "$3" && return 0
  done
  return 1
}

# Takes screenshots until the check passes (at most about 10 seconds).
wait_for() { wait_for_shot "$XTERM_PID" xterm "$@"; }  # description command...

# The oven's outlines, pixel for pixel at 8x14: 2056 green (body, door, handle) and 334 light
# blue (panel) pixels, as the plane has them; and not one line drawn as a character.
picture_shown() {
  line_colour "$GREEN" "$(pixel 50 80)" && line_colour "$GREEN" "$(pixel 410 280)" || return 1
  [[ $(glyph_green) == 0 ]] || return 1
  [[ $CW != 8 || $CH != 14 ]] && return 0
  [[ $(count "$GREEN") == 2056 && $(count "$LIGHT_BLUE") == 334 ]]
}
# Points of every kind of outline that the menu entry screen leaves blank.
picture_gone() {
  local p
  for p in 50,180 410,180 50,250 410,250 260,250 240,170 271,170 388,210; do
    [[ $(pixel "${p%,*}" "${p#*,}") == "$BLACK" ]] || return 1
  done
  [[ $(count "$LIGHT_BLUE") == 0 ]]
}

check_main_screen() {
  expect_pixels "$GREEN" "oven body" 50,80 230,80 410,80 50,180 410,180 50,280 230,280 410,280
  expect_beside "$GREEN" "beside the oven body" 49,180 51,180 411,180 230,79 230,81 230,279 230,281
  expect_pixels "$LIGHT_BLUE" "display panel" 270,85 337,85 405,85 270,100 405,100 270,117 \
    337,117 405,117
  expect_beside "$LIGHT_BLUE" "beside the display panel" 269,100 271,100 404,100 406,100 337,84 \
    337,118
  expect_pixels "$LIGHT_GREY" "keypad key 1" 271,121 286,121 302,121 271,135 302,135 271,148 \
    286,148 302,148
  expect_beside "$LIGHT_GREY" "beside keypad key 1" 270,135 272,135 301,135 303,135 286,120 286,122
  expect_pixels "$LIGHT_GREY" "keypad key 9" 357,191 388,218
  [[ $(glyph_green) == 0 ]] || fail "lines drawn with box-drawing characters"
  text_matches 2 31 "$WHITE" "Kelvorath Cooking" || fail "the heading's cells on row 2, columns 31-47"
  text_matches 8 55 "$WHITE" "F1 > Cooking Menu" || fail "the legend \"F1 > Cooking Menu\" on row 8"
  # The clock in the display panel, as white glyphs: hh:mm:ss AM.
  text_matches 8 38 "$WHITE" "00:00:00 AM" || fail "the clock's cells on row 8, columns 38-48"
}

clock_cells() {  # the clock's pixels, row 8 columns 38-48
  local y
  for ((y = 7 * CH; y < 8 * CH; y++)); do
    od -An -v -tx1 -j $(((y * 80 * CW + 37 * CW) * 3)) -N$((33 * CW)) "$WORK/shot.rgb"
  done
}

start_xterm 80 25 8 14

# --- The main screen with the oven as a picture -----------------------------------------------
wait_for "the oven as a picture" picture_shown
check_main_screen
# The clock ticks as text over the picture, which stays.
before=$(clock_cells)
changed=""
for _ in $(seq 12); do
  sleep 0.25
  shot
  if [[ "$(clock_cells)" != "$before" ]]; then changed=yes; break; fi
done
[[ -n "$changed" ]] || fail "the clock did not tick"
picture_shown || fail "the picture went while the clock ticked"
text_matches 8 38 "$WHITE" "00:00:00 AM" || fail "the clock's cells after a tick"

# --- F3: the text mode, and the picture goes with the main screen -----------------------------
xdotool key --clearmodifiers F3
wait_for "the menu entry screen" text_matches 7 3 "$WHITE" "Type Menu Title:"
picture_gone || fail "the oven's picture stayed on the menu entry screen"

# --- An empty title restarts: the main screen and its picture come back -------------------------
xdotool key --clearmodifiers Return
wait_for "the oven's picture again" picture_shown
check_main_screen

quit_xterm

# --- A larger terminal shows the screen in its middle, the picture with it ----------------------
start_xterm 96 31 8 14
wait_for "the oven as a picture in the middle" picture_shown
check_main_screen
quit_xterm

# --- Cells of 14x28: the window's two-stage scaling, lines at half strength or more ------------
start_xterm 80 25 14 28
wait_for "the oven as a scaled picture" picture_shown
check_main_screen
quit_xterm

# --- xterm's default font (cells of 6x13): the oven reduced, every outline in its colour ----------
start_xterm 80 25 6 13
# Each outline of the oven as a picture (green body, light blue panel, light grey keys), in its
# exact colour: a reduction drops no line and blends none; no line drawn as a character.
small_picture() {
  [[ $(glyph_green) == 0 && $(count "$GREEN") -gt 1000 && $(count "$LIGHT_BLUE") -gt 200 &&
    $(count "$LIGHT_GREY") -gt 500 ]]
}
wait_for "the oven as a reduced picture" small_picture
text_matches 2 31 "$WHITE" "Kelvorath Cooking" || fail "6x13: the heading's cells on row 2"
text_matches 8 55 "$WHITE" "F1 > Cooking Menu" || fail "6x13: the legend \"F1 > Cooking Menu\""
# The oven body's corners land in their cells: the top left cell (row 6, column 7) and the
# bottom right one (row 21, column 52) hold green.
cell_has 6 7 "$GREEN" || fail "6x13: no green in the body's top left cell"
cell_has 21 52 "$GREEN" || fail "6x13: no green in the body's bottom right cell"
quit_xterm

# --- --graphics none: the same terminal gets box drawing -----------------------------------------
start_xterm 80 25 8 14 --graphics none
box_drawing() { [[ $(glyph_green) -gt 500 ]] && text_matches 2 31 "$WHITE" "Kelvorath Cooking"; }
wait_for "the oven in box-drawing characters" box_drawing
[[ $(count "$GREEN") == 0 ]] || fail "a picture with --graphics none"
quit_xterm
echo "terminal_sixel.sh: PASS"
