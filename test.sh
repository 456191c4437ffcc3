#!/usr/bin/env bash
# Builds everything and runs every test: unit and scenario tests on the headless platform, and the
# end-to-end tests of the real binary in a window under Xvfb and in a terminal in tmux, then
# clang-tidy and cppcheck over the sources; warnings are errors. With CI=true (or --full) it also
# builds the Release configuration with warnings as errors, runs the tests once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets for 64 seconds in all on
# their seed corpus, and the Debian package checked by lintian, installed and removed in a fresh
# Debian 12 chroot.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc)"
full=0
[ "${CI:-}" = "true" ] && full=1
[ "${1:-}" = "--full" ] && full=1

bash "$here/scripts/deps.sh" test
# The configurations are the presets of CMakePresets.json, read from the source directory.
cd "$here"
# ci: the everyday build (dev) plus the package test, and the end-to-end printing test also
# prints to a PDF printer and checks its pages (KC_FULL=1).
preset=dev
[ $full -eq 1 ] && preset=ci
build="$here/build/$preset"

echo "== build and test"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$jobs"
ctest --preset "$preset" -j"$jobs"

# The static checks run on every test run, so that nothing lands that CI would refuse.
echo "== static checks (clang-tidy, cppcheck)"
# Both at once over src/, bench/ and fuzz/; the tests are left out (GoogleTest's macros).
# clang-tidy skips the units unchanged since their last clean check (sources, project headers,
# flags and .clang-tidy alike), so a run after a small change takes seconds.
python3 "$here/scripts/tidy_cached.py" "$build" "$here" "$jobs" "$here/build/clang-tidy.log" &
tidy=$!
cppcheck_ok=0
cppcheck --enable=warning,performance,portability --std=c++20 --language=c++ -j"$jobs" \
  --quiet --inline-suppr --suppress=missingIncludeSystem --error-exitcode=1 -I "$here/src" \
  "$here/src" "$here/bench" "$here/fuzz" || cppcheck_ok=1
tidy_ok=0
wait $tidy || tidy_ok=1
if [ $tidy_ok -ne 0 ]; then
  grep -E 'warning:|error:' "$here/build/clang-tidy.log" | sort -u >&2
  echo "clang-tidy found problems (build/clang-tidy.log)" >&2
fi
[ $tidy_ok -eq 0 ] && [ $cppcheck_ok -eq 0 ] || exit 1

if [ $full -eq 1 ]; then
  # The optimiser of the Release build warns where the everyday build does not: built only.
  echo "== the Release build, warnings as errors"
  cmake --preset ci-release >/dev/null
  cmake --build --preset ci-release -j"$jobs"

  echo "== the Debian package in a fresh Debian 12 chroot"
  ctest --preset package

  echo "== sanitizers (address, undefined)"
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j"$jobs"
  ctest --preset asan -j"$jobs"
  # The terminal front end in a pseudo-terminal with the sanitizers too: keys typed while the
  # program ends must never reach its keyboard once it is gone.
  cmake --preset asan-terminal >/dev/null
  cmake --build --preset asan-terminal -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$here/build/asan-terminal/terminal_frontend_test"

  echo "== fuzz (64 s: reading 10 s, the append 6 s, the import 6 s, check's repair 6 s, the round"
  echo "   trip through the exports 6 s, web pages and Meal-Master 5 s each, the menu layout 4 s,"
  echo "   the edited text, the terminal keys, UTF-8, the number syntax, the PSF fonts and the served"
  echo "   site's requests 2 s each, the item reader's kernels 4 s)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j"$jobs"
  corpus="$(mktemp -d)"
  trap 'rm -rf "$corpus"' EXIT
  # target:seconds:seed corpus
  for target in menufile:10:menufile check_repair:6:check_repair roundtrip:6:roundtrip \
    menu_text:2:menu_text append:6:menufile import:6:import html_recipe:5:html_recipe \
    mealmaster:5:mealmaster menu_layout:4:menu_layout terminal_keys:2:terminal_keys utf8:2:utf8 \
    number:2:number psf_font:2:psf_font site_request:2:site_request item_scan:4:item_scan; do
    IFS=: read -r name seconds seeds <<<"$target"
    mkdir -p "$corpus/$name"
    cp "$here/fuzz/corpus/$seeds"/* "$corpus/$name"/
    "$here/build/fuzz/${name}_fuzz" "$corpus/$name" -seed=1 -max_total_time="$seconds" \
      -print_final_stats=1
  done
fi
echo "== all tests passed"
