#!/usr/bin/env bash
# Every project include in src/ points down the layers or within a layer, never up:
#   core <- platform <- console <- app <- screens <- main.cpp; menufile beside console on core;
#   recipe (the recipe model, its readers and writers) on core alone; cli on menufile, recipe, platform and the console's printer and print layout (console/Printer.h,
#   console/PrintLayout.h). The printer back ends in platform/printing belong to the platform
#   layer itself; the print service module (platform/printing/cups), the fetch module
#   (platform/fetch), the serve module (platform/serve) and the front ends in
#   platform/ (headless, sdl, terminal) use the platform seam and core, never each other; what
#   the real front ends share (platform/frontend) is for sdl and terminal only, and the headless
#   platform uses nothing of the real machine (RealPlatform, the printer device). Prints each
#   include that breaks this and fails.
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../../src" && pwd)}"

allowed() {  # the layers a file in layer $1 may include
  case "$1" in
    core) echo "core" ;;
    platform) echo "core platform" ;;
    platform/sdl | platform/terminal) echo "core platform platform/frontend $1" ;;
    platform/*) echo "core platform $1" ;;
    menufile) echo "core menufile" ;;
    recipe) echo "core recipe" ;;
    console) echo "core platform console" ;;
    app) echo "core platform console menufile app" ;;
    screens) echo "core platform console menufile app screens" ;;
    cli) echo "core platform console menufile recipe cli" ;;
    *) echo "*" ;;
  esac
}

layer_of() {  # core, platform, platform/sdl, ... for a path below src/
  local rel="$1" dir
  dir="$(dirname "$rel")"
  case "$dir" in
    .) echo "main" ;;
    platform/printing) echo "platform" ;;
    platform/printing/*) echo "$dir" | cut -d/ -f1-3 ;;
    platform/*) echo "$dir" | cut -d/ -f1-2 ;;
    *) echo "${dir%%/*}" ;;
  esac
}

bad=0
checked=0
while IFS= read -r file; do
  rel="${file#"$src"/}"
  from="$(layer_of "$rel")"
  may="$(allowed "$from")"
  [ "$may" = "*" ] && continue
  while IFS= read -r inc; do
    checked=$((checked + 1))
    to="$(layer_of "$inc")"
    ok=0
    for layer in $may; do
      [ "$to" = "$layer" ] && ok=1
    done
    case "$from:$inc" in
      platform/headless:platform/RealPlatform.h | platform/headless:platform/printing/PrinterDevice.h) ok=0 ;;
      cli:console/Printer.h | cli:console/PrintLayout.h) ;;
      cli:console/*) ok=0 ;;
    esac
    if [ $ok -eq 0 ]; then
      echo "$rel includes \"$inc\": $from may include only: $may"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ $checked -eq 0 ]; then
  echo "no includes found under $src"
  exit 1
fi
[ $bad -eq 0 ] && echo "$checked includes checked, none points up"
exit $bad
