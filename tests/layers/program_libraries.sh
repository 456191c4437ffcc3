#!/usr/bin/env bash
# The program links none of the window's libraries (SDL), the terminal's (ncurses), the print
# service's (CUPS), the web fetch's (libcurl), the web server's (cpp-httplib), the HTML parser's
# (Gumbo) or the Latin spelling's (ICU): each lives in its
# module, which links it, and the program opens the module only when it is used.
# Usage: bash tests/layers/program_libraries.sh BUILD_DIR
set -u
BUILD=${1:?usage: program_libraries.sh BUILD_DIR}
status=0
needed() { readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

program=$(needed "$BUILD/kelvcook")
[ -n "$program" ] || { echo "FAIL: no libraries read from $BUILD/kelvcook"; exit 1; }
for library in libSDL2 libncurses libtinfo libcups libcurl libcpp-httplib libgumbo libicu; do
  if grep -q "^$library" <<<"$program"; then
    echo "FAIL: kelvcook links $library: $(tr '\n' ' ' <<<"$program")"
    status=1
  fi
done
for pair in kelvcook-window.so:libSDL2 kelvcook-terminal.so:libncursesw kelvcook-cups.so:libcups \
    kelvcook-fetch.so:libcurl kelvcook-serve.so:libcpp-httplib kelvcook-html.so:libgumbo \
    kelvcook-latin.so:libicui18n; do
  module=${pair%%:*}
  library=${pair#*:}
  [ -f "$BUILD/$module" ] || continue  # a build without that front end
  if ! needed "$BUILD/$module" | grep -q "^$library"; then
    echo "FAIL: $module does not link $library"
    status=1
  fi
done
# zlib is opened by the terminal module on its first kitty picture, not loaded with it.
if [ -f "$BUILD/kelvcook-terminal.so" ] && needed "$BUILD/kelvcook-terminal.so" | grep -q "^libz\."; then
  echo "FAIL: kelvcook-terminal.so links libz"
  status=1
fi
# libunistring is opened on the first character that needs it (core/Unistring.cpp), not at
# every start, by the program or by the terminal module.
for file in kelvcook kelvcook-terminal.so; do
  if [ -f "$BUILD/$file" ] && needed "$BUILD/$file" | grep -q "^libunistring"; then
    echo "FAIL: $file links libunistring"
    status=1
  fi
done
# Every start loads each library the program names: xxHash is compiled in (XXH_INLINE_ALL).
if grep -q "^libxxhash" <<<"$program"; then
  echo "FAIL: kelvcook links libxxhash: $(tr '\n' ' ' <<<"$program")"
  status=1
fi
# __builtin_cpu_supports brings in libgcc's constructor, which asks the processor at every start
# (each question traps to the host in a virtual machine); the program asks where it needs to.
if nm "$BUILD/kelvcook" 2>/dev/null | grep -q " __cpu_indicator_init"; then
  echo "FAIL: kelvcook asks the processor at every start (__cpu_indicator_init)"
  status=1
fi
# Each file that includes CLI11 adds a static initializer (its validators) that every start runs:
# the commands' declarations (cli/CommandSyntax.h) do not include it, so that few files do.
initializers=$(readelf -SW "$BUILD/kelvcook" | awk '{ for (i = 1; i < NF; i++) if ($i == ".init_array") print $(i + 4) }')
initializers=$(( 0x${initializers:-0} / 8 ))
# A sanitizer build adds a constructor of its own to every file: counted only without one.
if nm -D "$BUILD/kelvcook" 2>/dev/null | grep -q " __asan_init"; then initializers=0; fi
if [ "$initializers" -gt 12 ]; then
  echo "FAIL: kelvcook runs $initializers static initializers (more than 12): does a header include CLI11?"
  status=1
fi
[ -f "$BUILD/kelvcook-cups.so" ] || { echo "FAIL: the print service module was not built"; status=1; }
[ -f "$BUILD/kelvcook-fetch.so" ] || { echo "FAIL: the fetch module was not built"; status=1; }
[ -f "$BUILD/kelvcook-serve.so" ] || { echo "FAIL: the serve module was not built"; status=1; }
[ -f "$BUILD/kelvcook-html.so" ] || { echo "FAIL: the html module was not built"; status=1; }
[ $status -eq 0 ] && echo "kelvcook links: $(tr '\n' ' ' <<<"$program")"
exit $status
