#!/usr/bin/env bash
# `cmake --install` into a temporary root, and every installed file checked: the program runs,
# the manual renders without warnings and names every option and command the program has, the
# desktop entry and the AppStream metadata pass their validators and agree with each other, the
# icons have their sizes, and bash completes every option and command. A build without the front
# ends (KC_FRONTENDS=OFF) installs the program and its commands without the front-end modules,
# the launcher, the icons and the metadata.
# Usage: bash tests/install/installed_files.sh BUILD_DIR
set -u

BUILD=${1:?usage: installed_files.sh BUILD_DIR}
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
ROOT=$(mktemp -d /tmp/kelvcook-install-XXXXXX)
trap 'rm -rf "$ROOT"' EXIT
export LC_ALL=C.UTF-8

# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr >"$ROOT.log" 2>&1 || {
  cat "$ROOT.log"
  rm -f "$ROOT.log"
  echo "FAIL: cmake --install"
  exit 1
}
rm -f "$ROOT.log"
U=$ROOT/usr
BIN=$U/bin/kelvcook
MAN=$U/share/man/man1/kelvcook.1.gz
DESKTOP=$U/share/applications/kelvcook.desktop
METAINFO=$U/share/metainfo/kelvcook.metainfo.xml
COMPLETION=$U/share/bash-completion/completions/kelvcook
ICONS=$U/share/icons/hicolor

frontends=$(sed -n 's/^KC_FRONTENDS:BOOL=//p' "$BUILD/CMakeCache.txt")
DOC=$U/share/doc/kelvcook
for f in "$MAN" "$COMPLETION" "$DOC/copyright" "$DOC/changelog.gz"; do
  [ -s "$f" ] || fail "not installed: ${f#"$ROOT"}"
done
[ -x "$BIN" ] || { fail "not installed: /usr/bin/kelvcook"; exit 1; }
# Compressed as Debian has them: gzip -9n, no name and no time stamp in the header.
for f in "$MAN" "$DOC/changelog.gz"; do
  gzip -t "$f" 2>/dev/null || fail "${f#"$ROOT"} is not gzip"
  [ "$(od -An -tx1 -j4 -N4 "$f" | tr -d ' ')" = 00000000 ] || fail "${f#"$ROOT"} has a time stamp"
  [ $(($(od -An -tu1 -j3 -N1 "$f") & 8)) -eq 0 ] || fail "${f#"$ROOT"} keeps a file name"
done

if [ "$frontends" != ON ]; then
  # Without the front ends: the program and its commands, none of the window's files.
  for f in "$DESKTOP" "$METAINFO" "$ICONS"; do
    [ ! -e "$f" ] || fail "installed without the front ends: ${f#"$ROOT"}"
  done
  [ -z "$(find "$U" -name 'kelvcook-window.so' -o -name 'kelvcook-terminal.so')" ] ||
    fail "a front-end module is installed without the front ends"
  [ -n "$(find "$U" -name kelvcook-cups.so)" ] || fail "not installed: kelvcook-cups.so"
  cp "$SOURCE/docs/screenshots/KelvCook.Txt" "$ROOT/menus.txt"
  listed=$("$BIN" list --file "$ROOT/menus.txt" 2>&1) || fail "kelvcook list failed: $listed"
  grep -q "Lemon Tart" <<<"$listed" || fail "kelvcook list shows: $listed"
  said=$("$BIN" --terminal 2>&1 </dev/null)
  grep -q "no terminal front end" <<<"$said" || fail "kelvcook --terminal without front ends says: $said"
  zcat "$MAN" | grep -q "EXIT STATUS" || fail "the manual is not the program's"
  finish_checks "installed files (no front ends)"
  exit 0
fi

for f in "$DESKTOP" "$METAINFO" "$ICONS/scalable/apps/kelvcook.svg"; do
  [ -s "$f" ] || fail "not installed: ${f#"$ROOT"}"
done

# The front ends are modules the program opens when they are used; the installed program must
# find them where they were installed. Without a desktop the window says that.
module=$(find "$U" -name kelvcook-window.so)
[ -n "$module" ] || fail "not installed: the window module kelvcook-window.so"
window=$(env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --window 2>&1 </dev/null)
grep -q "no desktop" <<<"$window" || fail "the installed program does not load its window module: $window"

# So is the terminal front end: the installed program in a pseudo-terminal of 80x25 shows its
# main screen until F8, with the module loaded from where it was installed.
[ -n "$(find "$U" -name kelvcook-terminal.so)" ] || fail "not installed: the terminal module kelvcook-terminal.so"
mkdir -p "$ROOT/menus"
shown=$(cd "$ROOT/menus" && { sleep 1; printf '\033[19~'; sleep 1; } |
  TERM=xterm-256color timeout 20 script -qec \
    "stty rows 25 cols 80; LD_DEBUG=files '$BIN' --terminal 2>'$ROOT/terminal.log'" /dev/null)
grep -q "Kelvorath Cooking" <<<"$shown" || fail "the installed program shows no main screen in a terminal"
grep -q "file=$U/.*/kelvcook-terminal.so .*dynamically loaded" "$ROOT/terminal.log" ||
  fail "the installed program does not load its terminal module: $(grep -v '^ *[0-9]*:' "$ROOT/terminal.log")"

# The print service client is a module too, opened from where it was installed on the first
# print to the service (with no server there, the print fails as the destination unavailable).
[ -n "$(find "$U" -name kelvcook-cups.so)" ] || fail "not installed: the print service module kelvcook-cups.so"
[ -n "$(find "$U" -name kelvcook-latin.so)" ] || fail "not installed: the Latin spelling module kelvcook-latin.so"
cp "$SOURCE/docs/screenshots/KelvCook.Txt" "$ROOT/menus.txt"
printed=$(CUPS_SERVER="$ROOT/no-server.sock" LD_DEBUG=files "$BIN" print 1 --printer cups:Office \
  --file "$ROOT/menus.txt" 2>&1 </dev/null)
grep -q "file=$U/.*/kelvcook-cups.so .*dynamically loaded" <<<"$printed" ||
  fail "the installed program does not load its print service module: $(grep -v '^ *[0-9]*:' <<<"$printed")"
grep -q "Device unavailable" <<<"$printed" || fail "printing with no print server says: $printed"
[ -n "$(find "$U" -name kelvcook-fetch.so)" ] || fail "not installed: the fetch module kelvcook-fetch.so"
[ -n "$(find "$U" -name kelvcook-serve.so)" ] || fail "not installed: the serve module kelvcook-serve.so"
[ -n "$(find "$U" -name kelvcook-html.so)" ] || fail "not installed: the html module kelvcook-html.so"
# The HTML parser too, opened from where it was installed when an import reads a web page.
printf '<html><head><script type="application/ld+json">{"@type": "Recipe", "name": "Leek &amp; Oat Soup"}</script></head></html>\n' >"$ROOT/page.html"
imported=$(LD_DEBUG=files "$BIN" import "$ROOT/page.html" --file "$ROOT/imported.txt" 2>&1 </dev/null)
grep -q "file=$U/.*/kelvcook-html.so .*dynamically loaded" <<<"$imported" ||
  fail "the installed program does not load its html module: $(grep -v '^ *[0-9]*:' <<<"$imported")"
grep -q "Leek & Oat Soup" "$ROOT/imported.txt" 2>/dev/null ||
  fail "the installed program imports no web page: $(grep -v '^ *[0-9]*:' <<<"$imported")"

# What the program itself says it has: its options, its commands and theirs.
version=$("$BIN" --version) || fail "kelvcook --version failed"
help=$("$BIN" --help) || fail "kelvcook --help failed"
commands=$(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF { print $1 }')
[ -n "$commands" ] || fail "kelvcook --help lists no commands"
options=$(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
command_options=""
for c in $commands; do
  command_options+=$'\n'$("$BIN" "$c" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u)
done
all_options=$(printf '%s\n%s\n' "$options" "$command_options" | grep . | sort -u)

# The manual: renders cleanly, has its sections, and names everything above.
warnings=$(zcat "$MAN" | groff -k -man -Tutf8 -ww -z 2>&1)  # -k: UTF-8 input, as man reads it
[ -z "$warnings" ] || fail "the manual renders with warnings: $warnings"
manual=$(MANWIDTH=80 man -l "$MAN" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS SCREENS KEYS PRINTING FILES ENVIRONMENT \
  "EXIT STATUS"; do
  grep -qx "$section" <<<"$manual" || fail "the manual has no section $section"
done
for o in $all_options; do
  grep -qF -- "$o" <<<"$manual" || fail "the manual does not describe $o (see kelvcook --help)"
done
synopsis=$(sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' <<<"$manual")
for c in $commands; do
  grep -qE "^ +$c( |$)" <<<"$manual" || fail "the manual does not describe the command $c"
  grep -qE "^ +kelvcook (\[--data-home\] )?$c( |$)" <<<"$synopsis" ||
    fail "the manual's SYNOPSIS has no line for the command $c"
done
for v in $(grep -oE '\$[A-Z_]+' <<<"$help" | tr -d '$' | sort -u); do
  sed -n '/^ENVIRONMENT$/,/^EXIT STATUS$/p' <<<"$manual" | grep -qw "$v" ||
    fail "the manual's ENVIRONMENT does not name $v"
done

# The desktop entry starts the installed program in its data directory.
out=$(desktop-file-validate "$DESKTOP" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
exec_line=$(sed -n 's/^Exec=//p' "$DESKTOP")
[ -x "$U/bin/${exec_line%% *}" ] || fail "the desktop entry runs '$exec_line', not an installed program"
grep -qw -- "--data-home" <<<"$exec_line" || fail "the desktop entry does not use --data-home"
icon=$(sed -n 's/^Icon=//p' "$DESKTOP")

# The icons, drawn at build time from the main screen.
for size in 16 22 24 32 48 64 128 256; do
  png=$ICONS/${size}x${size}/apps/$icon.png
  got=$(identify -format '%wx%h' "$png" 2>/dev/null)
  [ "$got" = "${size}x${size}" ] || fail "icon ${size}x${size}: '$got'"
done
svg_mean=$(rsvg-convert -w 64 -h 64 "$ICONS/scalable/apps/$icon.svg" 2>/dev/null |
  identify -format '%[fx:mean]' - 2>/dev/null)
awk -v m="${svg_mean:-0}" 'BEGIN { exit !(m > 0.005) }' || fail "the SVG icon draws nothing ($svg_mean)"

# AppStream: valid, pointing at the desktop entry, its screenshots the committed pictures.
out=$(appstreamcli validate --no-net "$METAINFO" 2>&1) || fail "appstreamcli validate: $out"
grep -qF "<launchable type=\"desktop-id\">$(basename "$DESKTOP")</launchable>" "$METAINFO" ||
  fail "the metainfo does not launch $(basename "$DESKTOP")"
grep -qF "<release version=\"${version#kelvcook }\"" "$METAINFO" ||
  fail "the metainfo has no release for '$version'"
shots=0
while read -r width height name; do
  shots=$((shots + 1))
  got=$(identify -format '%w %h' "$SOURCE/docs/screenshots/$name" 2>/dev/null)
  [ "$got" = "$width $height" ] || fail "screenshot $name: metainfo says ${width}x$height, file '$got'"
done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">.*/\([^/<]*\)</image>.*|\1 \2 \3|p' "$METAINFO")
[ $shots -ge 4 ] || fail "the metainfo shows $shots screenshots"

# bash completion offers every option and command.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}; _kelvcook kelvcook "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$COMPLETION" "$@"
}
offered=$(complete_words kelvcook --)
for o in $options; do
  grep -qx -- "$o" <<<"$offered" || fail "bash completion does not offer $o"
done
offered=$(complete_words kelvcook "")
for c in $commands; do
  grep -qx -- "$c" <<<"$offered" || fail "bash completion does not offer the command $c"
  offered_c=$(complete_words kelvcook "$c" --)
  for o in $("$BIN" "$c" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qx -- "$o" <<<"$offered_c" || fail "bash completion does not offer $o after $c"
  done
done

# --printer completes the print service's destinations as lpstat names them, and files.
mkdir -p "$ROOT/fake-bin"
printf '#!/bin/sh\nprintf "Kitchen\\nOffice\\n"\n' >"$ROOT/fake-bin/lpstat"
chmod +x "$ROOT/fake-bin/lpstat"
offered=$(PATH="$ROOT/fake-bin:$PATH" complete_words kelvcook --printer cu | sort | tr '\n' ' ')
[ "$offered" = "cups cups:Kitchen cups:Office " ] || fail "bash completion of --printer cu: '$offered'"
offered=$(PATH="$ROOT/fake-bin:$PATH" complete_words kelvcook print --printer cups:K)
[ "$offered" = Kitchen ] || fail "bash completion of --printer cups:K: '$offered'"
offered=$(cd "$ROOT/usr/share" && complete_words kelvcook --printer met)
[ "$offered" = metainfo ] || fail "bash completion of --printer met (a path): '$offered'"

finish_checks "installed files"
