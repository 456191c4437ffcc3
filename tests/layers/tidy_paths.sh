#!/usr/bin/env bash
# clang-tidy's header filter from a clone whose own path holds /src/ (~/src/kelvcook, a common
# place): a small tree is made under such a path with the project's .clang-tidy and
# scripts/tidy_cached.py, one unit in src/ that includes a header of src/ (directly and through a
# build view, build/layers/TARGET/src/, as the layers include each other) and a header of tests/.
# A finding in the tests/ header must not be reported, one in a header of src/ must; both for
# the tidy step (scripts/tidy_cached.py, as test.sh runs it) and for clang-tidy run directly
# with the .clang-tidy alone.
# Usage: bash tests/layers/tidy_paths.sh
set -u

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang-tidy >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "FAIL: clang-tidy is not installed (scripts/deps.sh test installs it)"
    exit 1
  fi
  echo "SKIP: clang-tidy is not installed"
  exit 0
fi
# shellcheck source=../lib/checks.sh
source "$SOURCE/tests/lib/checks.sh"

WORK=$(mktemp -d /tmp/kelvcook-tidy-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
TREE=$WORK/home/src/kelvcook  # the clone, below a directory named src
BUILD=$TREE/build/dev
mkdir -p "$TREE/src/cli" "$TREE/src/core" "$TREE/tests/support" "$TREE/scripts" "$BUILD/layers/kc_cli/src"
cp "$SOURCE/.clang-tidy" "$TREE/"
cp "$SOURCE/scripts/tidy_cached.py" "$TREE/scripts/"
ln -s "$TREE/src/cli" "$BUILD/layers/kc_cli/src/cli"

# A header with a finding (modernize-use-nullptr), or the same without it.
header() {  # path guard finding(0|1)
  local value=nullptr
  [ "$3" = 1 ] && value=0
  printf '#pragma once\ninline int* %s() { return %s; }\n' "$2" "$value" >"$1"
}
cat >"$TREE/src/cli/Unit.cpp" <<'EOF'
#include "cli/Viewed.h"
#include "core/Inside.h"
#include "support/Outside.h"

int Unit() { return (Inside() == Viewed()) + (Outside() == nullptr); }
EOF
# core/Inside.h is reached through src/, cli/Viewed.h through the build's view of src/cli, which
# comes first on the include path.
cat >"$BUILD/compile_commands.json" <<EOF
[{"directory": "$BUILD",
  "command": "c++ -std=c++20 -I$BUILD/layers/kc_cli/src -I$TREE/src -I$TREE/tests -o Unit.o -c $TREE/src/cli/Unit.cpp",
  "file": "$TREE/src/cli/Unit.cpp"}]
EOF
# case: which headers have a finding (outside inside viewed), and which must be reported
run_case() {
  local what=$1 outside=$2 inside=$3 viewed=$4 expect=$5
  header "$TREE/tests/support/Outside.h" Outside "$outside"
  header "$TREE/src/core/Inside.h" Inside "$inside"
  header "$TREE/src/cli/Viewed.h" Viewed "$viewed"
  rm -rf "$BUILD/clang-tidy-clean"
  local log=$WORK/tidy.log status=0
  (cd "$TREE" && python3 scripts/tidy_cached.py "$BUILD" "$TREE" 1 "$log" >/dev/null) || status=$?
  local reported
  reported=$(grep -oE '[^ ]*/(Outside|Inside|Viewed)\.h:[0-9]+:[0-9]+: (warning|error)' "$log" |
    sed -E 's|.*/([A-Za-z]+)\.h:.*|\1|' | sort -u | tr '\n' ' ')
  [ "$reported" = "$expect" ] || fail "$what: tidy_cached.py reports findings in '$reported', not in '$expect'"
  if [ -z "$expect" ]; then
    [ "$status" -eq 0 ] || fail "$what: tidy_cached.py exits $status with nothing to report: $(cat "$log")"
  else
    [ "$status" -ne 0 ] || fail "$what: tidy_cached.py exits 0 with findings"
  fi
  # clang-tidy run directly, with the .clang-tidy's filter alone.
  reported=$(cd "$TREE" && clang-tidy -p "$BUILD" -quiet src/cli/Unit.cpp 2>/dev/null |
    grep -oE '[^ ]*/(Outside|Inside|Viewed)\.h:[0-9]+:[0-9]+: (warning|error)' |
    sed -E 's|.*/([A-Za-z]+)\.h:.*|\1|' | sort -u | tr '\n' ' ')
  [ "$reported" = "$expect" ] || fail "$what: clang-tidy reports findings in '$reported', not in '$expect'"
}

#        what                                 outside inside viewed expected
run_case "a finding in a header of tests/"    1       0      0      ""
run_case "a finding in a header of src/"      0       1      0      "Inside "
run_case "a finding reached through a view"   0       0      1      "Viewed "
run_case "findings everywhere"                1       1      1      "Inside Viewed "

finish_checks "clang-tidy's header filter under a path with /src/"
