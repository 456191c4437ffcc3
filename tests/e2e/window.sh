#!/usr/bin/env bash
# End-to-end test of the window front end: the real kelvcook binary in a window under Xvfb,
# driven with xdotool and checked on screenshots at known pixels, in the menu file and in the
# printer output.
#
# usage: bash tests/e2e/window.sh /path/to/kelvcook
set -euo pipefail
# shellcheck source=../lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"  # pause_before_choice; fail is below

fail() { fail_with_screenshot window "$WORK/stderr.txt" "$@"; }

[[ $# -eq 1 ]] || { echo "usage: $0 /path/to/kelvcook" >&2; exit 2; }
program_and_tools "$1" Xvfb xdotool import convert od xclip

WORK=$(mktemp -d)
XVFB_PID=""
PROGRAM_PID=""
CLIP_PID=""
cleanup() {
  if [[ -n "$CLIP_PID" ]]; then kill "$CLIP_PID" 2>/dev/null || true; fi
  if [[ -n "$PROGRAM_PID" ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- The X server: Xvfb picks a free display number itself and writes it to fd 3. ------------
SCREEN_W=1024
SCREEN_H=768
start_xvfb "$SCREEN_W" "$SCREEN_H"

# --- Screenshots and pixels ----------------------------------------------------------------
# The 640x350 picture is shown 640x480 at 1x: x unchanged, y stretched by 480/350 with a linear
# filter. The window row nearest a picture row's middle is floor((y + 0.5) * 480 / 350); it shows
# that row with a weight of 0.63 or more, and a row nearest another picture row shows it with
# 0.37 or less.
WIN_X=0
WIN_Y=0
shown_y() { echo $((((2 * $1 + 1) * 480) / 700)); }

# shellcheck disable=SC2119  # the whole screen, uncropped
shot() { take_shot; }

# The colour (rrggbb) at picture pixel x, y of the last screenshot.
pixel() { shot_pixel $((WIN_X + $1)) $((WIN_Y + $(shown_y "$2"))) "$SCREEN_W"; }

# Whether the shown pixel (rrggbb) is the picture's colour (rrggbb): that colour over black with
# a weight of at least a half, or for black, no channel at half of full brightness.
shows_colour() {  # got want
  local got=$1 want=$2 c g w top=0 wtop=0
  if [[ $want == 000000 ]]; then
    for c in 0 2 4; do (( 16#${got:c:2} < 128 )) || return 1; done
    return 0
  fi
  for c in 0 2 4; do
    g=$((16#${got:c:2})) w=$((16#${want:c:2}))
    (( g > top )) && top=$g
    (( w > wtop )) && wtop=$w
  done
  (( 2 * top >= wtop )) || return 1
  # Every channel as the colour's, scaled by the same weight top / wtop (within rounding).
  for c in 0 2 4; do
    g=$((16#${got:c:2})) w=$((16#${want:c:2}))
    (( (g * wtop - w * top) * (g * wtop - w * top) <= (8 * wtop) * (8 * wtop) )) || return 1
  done
  return 0
}

expect_pixels() {  # colour name x,y...
  local colour=$1 name=$2 p got
  shift 2
  for p in "$@"; do
    got=$(pixel "${p%,*}" "${p#*,}")
    shows_colour "$got" "$colour" || fail "$name: pixel $p is $got, expected $colour"
  done
}

# Whether the text cell at row, column (1-based) shows any pixel of the colour.
cell_has() { window_cell_has "$@"; }  # row column colour

# Takes screenshots until the check passes (at most about 10 seconds).
wait_for() { wait_for_shot "$PROGRAM_PID" kelvcook "$@"; }  # description command...

key() { xdotool key --clearmodifiers "$@"; }
type_line() {
  xdotool type --delay 40 -- "$1"
  key Return
}

GREEN=00aa00
LIGHT_BLUE=5555ff
LIGHT_GREY=aaaaaa
LIGHT_GREEN=55ff55
LIGHT_MAGENTA=ff55ff
WHITE=ffffff
BLACK=000000

main_screen_shown() { shows_colour "$(pixel 50 80)" "$GREEN" && shows_colour "$(pixel 410 280)" "$GREEN"; }

# --- Start ----------------------------------------------------------------------------------
# In a sanitizer build the desktop's libraries (D-Bus, the GL driver) keep memory until the
# process ends, which LeakSanitizer would report as our exit status; the unit tests check the
# program's own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# open_window WHEN ARGS...: starts the program with ARGS (its output in $WORK/stdout.txt and
# stderr.txt) and waits for its window: sets PROGRAM_PID, WID, WIDTH, HEIGHT, WIN_X and WIN_Y.
open_window() {
  local when=$1
  shift
  "$BIN" "$@" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
  PROGRAM_PID=$!
  WID=$(timeout 10 xdotool search --sync --name '^Kelvorath Cooking$' | head -n1) ||
    fail "no window titled \"Kelvorath Cooking\" appeared$when"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WIN_X=$X
  WIN_Y=$Y
}

# wait_program_gone: gives the program up to 10 seconds to end.
wait_program_gone() {
  for _ in $(seq 40); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.25
  done
}

cd "$WORK"
PRINTER="$WORK/printer.out"
open_window "" --printer "$PRINTER"
[[ "$WIDTH" == 640 && "$HEIGHT" == 480 ]] ||
  fail "the window is ${WIDTH}x${HEIGHT}, expected 640x480 on a ${SCREEN_W}x${SCREEN_H} screen"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
xdotool mousemove --window "$WID" 320 240

# --- The main screen, at its exact pixels ---------------------------------------------------
wait_for "the main screen" main_screen_shown
expect_pixels "$GREEN" "oven body" 50,80 230,80 410,80 50,180 410,180 50,280 230,280 410,280
expect_pixels "$BLACK" "beside the oven body" 49,180 51,180 411,180 230,79 230,81 230,279 230,281
expect_pixels "$LIGHT_BLUE" "display panel" 270,85 337,85 405,85 270,100 405,100 270,117 337,117 405,117
expect_pixels "$BLACK" "beside the display panel" 269,100 271,100 404,100 406,100 337,84 337,118
expect_pixels "$LIGHT_GREY" "keypad key 1" 271,121 286,121 302,121 271,135 302,135 271,148 286,148 302,148
expect_pixels "$BLACK" "beside keypad key 1" 270,135 272,135 301,135 303,135 286,120 286,122
expect_pixels "$LIGHT_GREY" "keypad key 9" 357,191 388,218
text_matches 2 31 "$WHITE" "Kelvorath Cooking" || fail "the heading's cells on row 2, columns 31-47"
cell_has 2 30 "$WHITE" && fail "row 2, column 30 is lit"
cell_has 2 48 "$WHITE" && fail "row 2, column 48 is lit"
text_matches 8 55 "$WHITE" "F1 > Cooking Menu" || fail "the legend \"F1 > Cooking Menu\" on row 8"

# --- F3: a new menu, saved --------------------------------------------------------------------
key F3
wait_for "the menu entry screen" text_matches 7 3 "$WHITE" "Type Menu Title:"
type_line "Oven Toast"
wait_for "the first procedure prompt" text_matches 9 1 "$WHITE" " >"
type_line "Heat to 200"
type_line "Bake 5 minutes"
type_line "**"
wait_for "the save prompt" text_matches 22 5 "$WHITE" " 1 > Save Menu"
pause_before_choice
key 1
MENU="$WORK/KelvCook.Txt"
EXPECTED_MENU="$WORK/expected-menu"
printf '"Oven Toast"\r\n"Heat to 200"\r\n"Bake 5 minutes"\r\n"**"\r\n' >"$EXPECTED_MENU"
for _ in $(seq 40); do
  [[ -f "$MENU" ]] && cmp -s "$MENU" "$EXPECTED_MENU" && break
  sleep 0.25
done
cmp "$MENU" "$EXPECTED_MENU" || fail "KelvCook.Txt holds $(od -c "$MENU" 2>/dev/null | head -5)"
wait_for "the saved message" text_matches 22 3 "$WHITE" "<< Menu Saved In File { KelvCook.Txt }   >>"
# The saved message stays four seconds; a key pressed then would be used up.
choice_line_back() { ! cell_has 22 4 "$WHITE" && cell_has 22 6 "$WHITE"; }
wait_for "the choice line after the saved message" choice_line_back
pause_before_choice
key 3
wait_for "the main screen after the restart" main_screen_shown

# --- F1: the title list and the menu view ---------------------------------------------------
key F1
wait_for "the title list" text_matches 5 1 "$LIGHT_GREY" "    1 > Oven Toast"
wait_for "the reference prompt" text_matches 22 2 "$LIGHT_GREEN" "Enter A Left Reference #: "
type_line "1"
wait_for "the menu view key bar" text_matches 22 5 "$LIGHT_MAGENTA" \
  "F3 > Print               F6 > Eject Paper                F9 > Exit"
text_matches 5 15 "$WHITE" "Oven Toast" || fail "the shown title on row 5"
text_matches 7 1 "$LIGHT_GREEN" "Heat to 200" || fail "procedure line 1 on row 7"
text_matches 8 1 "$LIGHT_GREEN" "Bake 5 minutes" || fail "procedure line 2 on row 8"

# --- F3 prints the menu -----------------------------------------------------------------------
key F3
EXPECTED_PRINT="$WORK/expected-print"
{
  printf ' \r\n'
  printf '%24sOven Toast\r\n' ''
  printf ' \r\n'
  printf '    Heat to 200\r\n'
  printf '    Bake 5 minutes\r\n'
  printf '%6s---------------------------------------------\r\n' ''
} >"$EXPECTED_PRINT"
for _ in $(seq 40); do
  [[ -f "$PRINTER" ]] && cmp -s "$PRINTER" "$EXPECTED_PRINT" && break
  sleep 0.25
done
cmp "$PRINTER" "$EXPECTED_PRINT" || fail "the printer got $(od -c "$PRINTER" 2>/dev/null | head -8)"

# --- Pasting: Ctrl+Shift+V the clipboard, the middle button the selection, into line inputs only -
# xclip owns the selection (clipboard or primary) with the text until it is killed.
offer() {  # selection text
  if [[ -n "$CLIP_PID" ]]; then kill "$CLIP_PID" 2>/dev/null || true; fi
  printf '%s' "$2" | xclip -quiet -selection "$1" -i >/dev/null 2>&1 &
  CLIP_PID=$!
  sleep 0.3
}
key F9
wait_for "the main screen after F9" main_screen_shown
offer clipboard "q"
key ctrl+shift+v
sleep 0.5
kill -0 "$PROGRAM_PID" 2>/dev/null || fail "a paste on the main screen acted as the key q"
key F3
wait_for "the menu entry screen" text_matches 7 3 "$WHITE" "Type Menu Title:"
offer clipboard $'Pasted Pie\nRoll the dough\n**\n'
key ctrl+shift+v
wait_for "the save prompt after the paste" text_matches 22 5 "$WHITE" " 1 > Save Menu"
text_matches 9 5 "$LIGHT_GREEN" "Roll the dough" || fail "the pasted procedure line on row 9"
pause_before_choice
key 1
printf '"Pasted Pie"\r\n"Roll the dough"\r\n"**"\r\n' >>"$EXPECTED_MENU"
for _ in $(seq 40); do
  cmp -s "$MENU" "$EXPECTED_MENU" && break
  sleep 0.25
done
cmp "$MENU" "$EXPECTED_MENU" || fail "the pasted menu: KelvCook.Txt holds $(od -c "$MENU" | tail -5)"
wait_for "the saved message" text_matches 22 3 "$WHITE" "<< Menu Saved In File { KelvCook.Txt }   >>"
wait_for "the choice line after the saved message" choice_line_back
pause_before_choice
key 2
entry_again() { text_matches 7 3 "$WHITE" "Type Menu Title:" && ! cell_has 4 20 "$LIGHT_GREEN"; }
wait_for "the menu entry screen again" entry_again
offer primary $'Middle Title\n'
xdotool mousemove --window "$WID" 320 240 click 2
wait_for "the title from the primary selection" text_matches 4 20 "$LIGHT_GREEN" "Type Proceedure Below!"
text_matches 7 20 "$LIGHT_GREEN" "Middle Title" || fail "the title pasted with the middle button"
type_line "**"
wait_for "the save prompt" text_matches 22 5 "$WHITE" " 1 > Save Menu"
pause_before_choice
key 3
wait_for "the main screen after the restart" main_screen_shown

# --- F8 ends the program with status 0 ------------------------------------------------------
key F8
status=""
for _ in $(seq 40); do
  if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
    set +e
    wait "$PROGRAM_PID"
    status=$?
    set -e
    break
  fi
  sleep 0.25
done
[[ -n "$status" ]] || fail "kelvcook did not end after F8"
PROGRAM_PID=""
[[ "$status" == 0 ]] || fail "kelvcook ended with status $status after F8"
cmp "$MENU" "$EXPECTED_MENU" || fail "KelvCook.Txt changed after the save"
if grep -qE 'runtime error|Sanitizer' "$WORK/stderr.txt"; then
  fail "the sanitizers reported errors"
fi

# --- A print that fails: the title says so for a few seconds, standard error at the end --------
CUPS_SERVER="$WORK/no-print-server.sock" open_window " the second time" --printer cups:Nowhere
xdotool windowfocus --sync "$WID" 2>/dev/null || true
wait_for "the main screen" main_screen_shown
key F1
wait_for "the reference prompt" text_matches 22 2 "$LIGHT_GREEN" "Enter A Left Reference #: "
type_line "1"
wait_for "the menu view key bar" text_matches 22 5 "$LIGHT_MAGENTA" \
  "F3 > Print               F6 > Eject Paper                F9 > Exit"
key F3
title_is() { [[ "$(xdotool getwindowname "$WID" 2>/dev/null)" == "$1" ]]; }
wait_for "the title saying the print failed" \
  title_is "Kelvorath Cooking: not printed: Device unavailable"
wait_for "the main screen after the failed print" main_screen_shown
wait_for "the title back to the program's name" title_is "Kelvorath Cooking"
key F8
wait_program_gone
wait "$PROGRAM_PID" || fail "kelvcook ended with status $? after the failed print"
PROGRAM_PID=""
grep -qxF "kelvcook: not printed on cups:Nowhere: Device unavailable" "$WORK/stderr.txt" ||
  fail "standard error does not say that the print failed"

# --- SIGQUIT and SIGUSR1 end the window like F8, as they end the terminal ----------------------
for signal in QUIT USR1; do
  open_window " for SIG$signal" --printer "$PRINTER"
  wait_for "the main screen before SIG$signal" main_screen_shown
  kill -"$signal" "$PROGRAM_PID"
  wait_program_gone
  kill -0 "$PROGRAM_PID" 2>/dev/null && fail "kelvcook did not end after SIG$signal"
  set +e
  wait "$PROGRAM_PID"
  status=$?
  set -e
  PROGRAM_PID=""
  [[ "$status" == 0 ]] || fail "kelvcook ended with status $status after SIG$signal, not as after F8"
done

echo "window.sh: PASS"
