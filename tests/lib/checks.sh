# Sourced by the shell tests that make many checks and report every one that fails: fail says
# what failed and goes on; finish_checks NAME ends the test, with status 1 when any check failed.
FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
finish_checks() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}

# The save prompt takes a key as its choice only once the keys have paused for 0.6 s (keys that
# come sooner are the user typing on): a test that chooses waits that long, and a little more,
# after the choice line shows.
pause_before_choice() { sleep 0.7; }
