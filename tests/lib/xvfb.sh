# Sourced by the end-to-end tests and benchmarks that need an X server of their own, and by the
# screenshot tests for their screenshots.
#
# start_xvfb WIDTH HEIGHT: starts Xvfb with one screen of that size on a display number it picks
# itself (-displayfd), so that tests running at the same time never meet; sets XVFB_PID and
# exports DISPLAY. Needs WORK (the caller's temporary directory) and a function fail; the caller
# kills XVFB_PID on its way out.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp \
    3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [[ -s "$WORK/display" ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    sleep 0.05
  done
  [[ -s "$WORK/display" ]] || fail "Xvfb gave no display number"
  DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
}

# For the screenshot tests, which stop at their first failure.
# fail_with_screenshot NAME STDERR MESSAGE...: says what failed, shows the program's standard error
# (the file STDERR, when it is not empty) and keeps the last screenshot, $WORK/shot.png, as
# ${TMPDIR:-/tmp}/kelvcook-NAME-failure.png; exits 1.
fail_with_screenshot() {
  local name=$1 stderr=$2
  shift 2
  echo "$name: FAIL: $*" >&2
  if [[ -n "${WORK:-}" && -s "$stderr" ]]; then
    echo "--- kelvcook stderr ---" >&2
    cat "$stderr" >&2
  fi
  if [[ -n "${WORK:-}" && -f "$WORK/shot.png" ]]; then
    cp "$WORK/shot.png" "${TMPDIR:-/tmp}/kelvcook-$name-failure.png" 2>/dev/null &&
      echo "last screenshot: ${TMPDIR:-/tmp}/kelvcook-$name-failure.png" >&2
  fi
  exit 1
}

# program_and_tools PROGRAM TOOL...: sets BIN to the program's absolute path; fails without the
# program or any of the tools.
program_and_tools() {
  BIN=$(realpath "$1")
  [[ -x "$BIN" ]] || fail "no program at $1"
  shift
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh test installs it)"
  done
}

# --- Screenshots ---------------------------------------------------------------------------------
# take_shot [GEOMETRY]: a screenshot of the whole screen as $WORK/shot.png and its pixels as raw
# RGB bytes in $WORK/shot.rgb, cropped to GEOMETRY (WxH+X+Y) when given. Needs a function fail.
take_shot() {
  import -window root "$WORK/shot.png" || fail "screenshot failed"
  convert "$WORK/shot.png" ${1:+-crop "$1" +repage} -depth 8 "rgb:$WORK/shot.rgb" ||
    fail "screenshot conversion failed"
}

# shot_pixel X Y WIDTH: the colour (rrggbb) at X, Y of the last screenshot, WIDTH pixels wide.
shot_pixel() {
  od -An -v -tx1 -j $((($2 * $3 + $1) * 3)) -N3 "$WORK/shot.rgb" | tr -d ' \n'
}

# shot_run_has X Y WIDTH COUNT COLOUR: whether any of the COUNT pixels from X, Y on to the right
# in the last screenshot, WIDTH pixels wide, has the colour (rrggbb).
shot_run_has() {
  od -An -v -tx1 -w3 -j $((($2 * $3 + $1) * 3)) -N$((3 * $4)) "$WORK/shot.rgb" |
    tr -d ' ' | grep -qx "$5"
}

# window_cell_has ROW COLUMN COLOUR: whether the text cell at ROW, COLUMN (1-based) of the
# program's window shows any pixel of the colour in the last screenshot: the window's 640x350
# picture drawn 640x480 at WIN_X, WIN_Y of a screen SCREEN_W pixels wide.
window_cell_has() {
  local x0=$((WIN_X + 8 * ($2 - 1)))
  local top=$((WIN_Y + (14 * ($1 - 1) * 480 + 349) / 350))
  local bottom=$((WIN_Y + (14 * $1 * 480) / 350 - 1))
  local y
  for ((y = top; y <= bottom; y++)); do
    shot_run_has "$x0" "$y" "$SCREEN_W" 8 "$3" && return 0
  done
  return 1
}

# text_matches ROW COLUMN COLOUR TEXT: whether the cells from ROW, COLUMN (1-based) on are lit in
# the colour exactly where the text has no space. Needs the caller's cell_has ROW COLUMN COLOUR,
# which knows where its cells are.
text_matches() {
  local i
  for ((i = 0; i < ${#4}; i++)); do
    if [[ "${4:i:1}" == " " ]]; then
      cell_has "$1" $(($2 + i)) "$3" && return 1
    else
      cell_has "$1" $(($2 + i)) "$3" || return 1
    fi
  done
  return 0
}

# wait_for_shot PID NAME WHAT CHECK...: takes screenshots (the caller's shot) until the command
# CHECK passes, at most about 10 seconds; fails when process PID (called NAME) ends first or the
# time is up.
wait_for_shot() {
  local pid=$1 name=$2 what=$3
  shift 3
  for _ in $(seq 40); do
    shot
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "$name ended while waiting for $what"
    sleep 0.25
  done
  fail "timed out waiting for $what"
}
