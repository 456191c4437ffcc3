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
