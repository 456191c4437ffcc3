# Sourced by the end-to-end tests and benchmarks that need an X server of their own.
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
