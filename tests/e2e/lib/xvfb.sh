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
