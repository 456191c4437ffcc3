#!/usr/bin/env bash
# End-to-end test of how the window ends: the real kelvcook binary in a window under Xvfb, on
# each screen (main, menu entry, title list, menu view, print, about) and during a save, is
# stopped by a close of the window (WM_DELETE_WINDOW, as a window manager sends it), SIGTERM,
# SIGHUP, SIGQUIT and SIGINT. Each time it must end as the terminal front end does: status 0 as
# after F8, no core dump, its window gone, the menu file as it was, a menu being saved fully in
# the file, a print either whole or not begun.
#
# usage: bash tests/e2e/window_signals.sh /path/to/kelvcook
set -euo pipefail
# shellcheck source=../lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"  # pause_before_choice; fail is below

CASE=""
fail() { fail_with_screenshot window_signals "$WORK/run/stderr.txt" "${CASE:+$CASE: }$*"; }

[[ $# -eq 1 ]] || { echo "usage: $0 /path/to/kelvcook" >&2; exit 2; }
program_and_tools "$1" Xvfb xdotool import convert od cc

WORK=$(mktemp -d)
XVFB_PID=""
PROGRAM_PID=""
cleanup() {
  if [[ -n "$PROGRAM_PID" ]] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
    kill -KILL "$PROGRAM_PID" 2>/dev/null || true
    wait "$PROGRAM_PID" 2>/dev/null || true
  fi
  if [[ -n "$XVFB_PID" ]]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# --- Two helpers in C: the window manager's close, and a save that waits inside its fsync ------
# close_window WID: sends the window the WM_DELETE_WINDOW message, as a window manager's close
# button does (Xvfb runs no window manager).
cat >"$WORK/close_window.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = (Window)strtoul(argv[1], NULL, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
EOF
# slow_fsync.so: with KC_TEST_FSYNC_MARK set, each fsync first appends a line to that file, then
# waits a second: a stop signal sent once the line is there comes in the middle of the save.
cat >"$WORK/slow_fsync.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* mark = getenv("KC_TEST_FSYNC_MARK");
  if (mark != NULL) {
    const int m = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m >= 0) {
      if (write(m, "fsync\n", 6) != 6) abort();
      close(m);
    }
    struct timespec second = {1, 0};
    while (nanosleep(&second, &second) != 0) {
    }
  }
  return real(fd);
}
EOF
cc -O1 -o "$WORK/close_window" "$WORK/close_window.c" -lX11 || fail "close_window did not build"
cc -O1 -shared -fPIC -o "$WORK/slow_fsync.so" "$WORK/slow_fsync.c" -ldl ||
  fail "slow_fsync.so did not build"

SCREEN_W=1024
SCREEN_H=768
start_xvfb "$SCREEN_W" "$SCREEN_H"

# --- Screenshots and cells, as window.sh reads them: the 640x350 picture shown 640x480 ---------
WIN_X=0
WIN_Y=0
# shellcheck disable=SC2119  # the whole screen, uncropped
shot() { take_shot; }
cell_has() { window_cell_has "$@"; }  # row column colour
wait_for() { wait_for_shot "$PROGRAM_PID" kelvcook "$@"; }  # description command...
key() { xdotool key --clearmodifiers "$@"; }
type_line() {
  xdotool type --delay 30 -- "$1"
  key Return
}

GREEN=00aa00
LIGHT_GREY=aaaaaa
LIGHT_GREEN=55ff55
LIGHT_MAGENTA=ff55ff
WHITE=ffffff
# Whether the shown pixel (rrggbb) is the picture's colour over black with a weight of at least
# a half (the stretch's linear filter), as window.sh reads it.
shows_colour() {  # got want
  local got=$1 want=$2 c g w top=0 wtop=0
  for c in 0 2 4; do
    g=$((16#${got:c:2})) w=$((16#${want:c:2}))
    ((g > top)) && top=$g
    ((w > wtop)) && wtop=$w
  done
  ((2 * top >= wtop)) || return 1
  for c in 0 2 4; do
    g=$((16#${got:c:2})) w=$((16#${want:c:2}))
    (((g * wtop - w * top) * (g * wtop - w * top) <= (8 * wtop) * (8 * wtop))) || return 1
  done
  return 0
}
# The oven body's green at two of its pixels (picture pixels 50,80 and 410,280).
main_screen_shown() {
  shows_colour "$(shot_pixel $((WIN_X + 50)) $((WIN_Y + 110)) "$SCREEN_W")" "$GREEN" &&
    shows_colour "$(shot_pixel $((WIN_X + 410)) $((WIN_Y + 384)) "$SCREEN_W")" "$GREEN"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
RUN="$WORK/run"
MENU_BYTES=$'"Oven Toast"\r\n"Heat to 200"\r\n"Bake 5 minutes"\r\n"**"\r\n'
SAVED_BYTES=$'"Late Soup"\r\n"Boil"\r\n"**"\r\n'
PRINT_BYTES="$(printf ' \r\n%24sOven Toast\r\n \r\n    Heat to 200\r\n    Bake 5 minutes\r\n%6s---------------------------------------------\r\n' '' '')"

# open_window [ENV=VALUE...]: a fresh directory with a menu file of one menu, the program in it
# (output in $RUN/stdout.txt and stderr.txt, the printer $RUN/printer.out); sets PROGRAM_PID,
# WID, WIN_X and WIN_Y.
open_window() {
  rm -rf "$RUN"
  mkdir -p "$RUN"
  printf '%s' "$MENU_BYTES" >"$RUN/KelvCook.Txt"
  cp "$RUN/KelvCook.Txt" "$WORK/before"
  (cd "$RUN" && ulimit -c unlimited && exec env "$@" "$BIN" --printer "$RUN/printer.out" \
    >"$RUN/stdout.txt" 2>"$RUN/stderr.txt") &
  PROGRAM_PID=$!
  WID=$(timeout 10 xdotool search --sync --name '^Kelvorath Cooking$' | head -n1) ||
    fail "no window appeared"
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  WIN_X=$X
  WIN_Y=$Y
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  xdotool mousemove --window "$WID" 320 240
  wait_for "the main screen" main_screen_shown
}

# go_to SCREEN: from the main screen to that screen.
go_to() {
  case $1 in
    main) ;;
    entry)
      key F3
      wait_for "the menu entry screen" text_matches 7 3 "$WHITE" "Type Menu Title:"
      ;;
    titles)
      key F1
      wait_for "the title list" text_matches 5 1 "$LIGHT_GREY" "    1 > Oven Toast"
      wait_for "the reference prompt" text_matches 22 2 "$LIGHT_GREEN" "Enter A Left Reference #: "
      ;;
    view | print)
      go_to titles
      type_line 1
      wait_for "the menu view key bar" text_matches 22 5 "$LIGHT_MAGENTA" \
        "F3 > Print               F6 > Eject Paper                F9 > Exit"
      # The stop follows the key at once: it comes during the print, or before it begins.
      if [[ $1 == print ]]; then key F3; fi
      ;;
    about)
      key F11
      wait_for "the about screen" text_matches 7 8 "$WHITE" "Written by the Kelvorath Cooking"
      ;;
    save)
      key F3
      wait_for "the menu entry screen" text_matches 7 3 "$WHITE" "Type Menu Title:"
      type_line "Late Soup"
      wait_for "the first procedure prompt" text_matches 9 1 "$WHITE" " >"
      type_line "Boil"
      type_line "**"
      wait_for "the save prompt" text_matches 22 5 "$WHITE" " 1 > Save Menu"
      rm -f "$RUN/fsync.mark"
      pause_before_choice
      key 1
      # The save is in its fsync, which waits a second.
      for _ in $(seq 40); do
        [[ -s "$RUN/fsync.mark" ]] && break
        sleep 0.05
      done
      [[ -s "$RUN/fsync.mark" ]] || fail "the save did not begin"
      ;;
  esac
}

# stop HOW: closes the window or sends the signal.
stop() {
  if [[ $1 == close ]]; then
    "$WORK/close_window" "$WID" || fail "the close message could not be sent"
  else
    kill -"$1" "$PROGRAM_PID"
  fi
}

# ends_like_f8 SCREEN: the program ends within ten seconds, with status 0 and no core dump, its
# window gone; the menu file as it was, or with the menu being saved fully in it.
ends_like_f8() {
  for _ in $(seq 100); do
    kill -0 "$PROGRAM_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PROGRAM_PID" 2>/dev/null && fail "kelvcook did not end"
  set +e
  wait "$PROGRAM_PID"
  local status=$?
  set -e
  PROGRAM_PID=""
  [[ $status == 0 ]] || fail "kelvcook ended with status $status, not 0 as after F8"
  compgen -G "$RUN/core*" >/dev/null && fail "kelvcook dumped core"
  xdotool search --name '^Kelvorath Cooking$' >/dev/null 2>&1 && fail "the window is still there"
  local want="$WORK/before"
  if [[ $1 == save ]]; then
    want="$WORK/saved"
    { cat "$WORK/before"; printf '%s' "$SAVED_BYTES"; } >"$want"
  fi
  cmp -s "$RUN/KelvCook.Txt" "$want" ||
    fail "KelvCook.Txt holds $(od -c "$RUN/KelvCook.Txt" | tail -4)"
  if [[ $1 == print && -s "$RUN/printer.out" ]]; then
    [[ "$(cat "$RUN/printer.out")" == "$PRINT_BYTES" ]] ||
      fail "a part of the print: $(od -c "$RUN/printer.out" | head -6)"
  fi
  if grep -qE 'runtime error|Sanitizer' "$RUN/stderr.txt"; then fail "the sanitizers reported errors"; fi
  return 0
}

cases=0
for screen in main entry titles view print about save; do
  for how in close TERM HUP QUIT INT; do
    CASE="$how on the $screen screen"
    if [[ $screen == save ]]; then
      CASE="$how during a save"
      open_window LD_PRELOAD="$WORK/slow_fsync.so" KC_TEST_FSYNC_MARK="$RUN/fsync.mark"
    else
      open_window
    fi
    go_to "$screen"
    stop "$how"
    ends_like_f8 "$screen"
    cases=$((cases + 1))
  done
done
CASE=""
[[ $cases == 35 ]] || fail "$cases cases ran, not 35"
echo "window_signals.sh: PASS ($cases cases)"
