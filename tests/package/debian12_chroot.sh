#!/usr/bin/env bash
# The Debian package in a fresh minimal Debian 12: builds it with cpack, checks it with lintian
# (no error, no warning; the overrides it ships say why for what stays), installs it with apt-get
# into a debootstrap minbase chroot, and checks that it pulls only packages apt may remove again,
# that the program runs (--version, its manual, the list command, the terminal screens in tmux),
# that the desktop entry and AppStream metadata pass their validators, and that apt-get remove
# leaves nothing of it behind.
#
# Needs root, debootstrap, lintian, tmux and the package registry. The base system and the downloaded
# packages are kept in BUILD_DIR/debian12-chroot, so a second run downloads almost nothing.
# Usage: bash tests/package/debian12_chroot.sh BUILD_DIR
set -euo pipefail

MIRROR=${KELVCOOK_DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "${1:-}" = --inside ]; then
  ROOT=$2 CACHE=$3 DEB=$4 SOURCE=$5
else
  BUILD=$(cd "${1:?usage: debian12_chroot.sh BUILD_DIR}" && pwd)
  SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the chroot test needs root"; exit 0; }
  for tool in debootstrap lintian tmux unshare desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh test)"; exit 1; }
  done
  CACHE=$BUILD/debian12-chroot
  mkdir -p "$CACHE/archives/partial"

  echo "-- the package"
  rm -f "$BUILD"/kelvcook_*.deb
  (cd "$BUILD" && cpack -G DEB >/dev/null)
  DEB=$(ls "$BUILD"/kelvcook_*.deb)

  echo "-- lintian"
  # Errors and warnings fail; the informational tags are shown. Lintian warns that it runs as
  # root; that line is no finding.
  report=$( (lintian -I "$DEB" 2>&1 || true) | grep -v '^running with root privileges' || true)
  [ -n "$report" ] && echo "$report" | sed 's/^/   /'
  if grep -qE '^[EW]: ' <<<"$report"; then
    echo "FAIL: lintian reports errors or warnings on $(basename "$DEB")"
    exit 1
  fi

  if [ ! -s "$CACHE/base.tar" ]; then
    echo "-- debootstrap a minimal Debian 12 (kept in $CACHE/base.tar)"
    base=$(mktemp -d /tmp/kelvcook-debootstrap-XXXXXX)
    trap 'rm -rf "$base"' EXIT
    # man-db is there on any system where people read manuals.
    debootstrap --variant=minbase --include=man-db --cache-dir="$CACHE/archives" \
      bookworm "$base" "$MIRROR" >"$CACHE/debootstrap.log" 2>&1 ||
      { tail -20 "$CACHE/debootstrap.log"; rm -rf "$base"; exit 1; }
    tar -C "$base" -cf "$CACHE/base.tar.part" . && mv "$CACHE/base.tar.part" "$CACHE/base.tar"
    rm -rf "$base"
  fi
  ROOT=$(mktemp -d /tmp/kelvcook-chroot-XXXXXX)
  trap 'rm -rf "$ROOT"' EXIT
  # The mounts live in a mount namespace of their own and go with it.
  unshare --mount --propagation private bash "$0" --inside "$ROOT" "$CACHE" "$DEB" "$SOURCE"
  exit $?
fi

# --- inside the mount namespace ---------------------------------------------------------------
# tmux and the shared helpers run here, outside the chroot; the session's command enters it.
# shellcheck source=../lib/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# shellcheck source=../lib/tmux.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/tmux.sh"
SOCKET=kc-chroot-$$
cleanup() { kill_servers "$SOCKET"; }
trap cleanup EXIT
in_root() { chroot "$ROOT" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

tar -C "$ROOT" -xf "$CACHE/base.tar"
chmod 755 "$ROOT"  # the system's root directory, open to its other users (apt's _apt)
mount -t proc proc "$ROOT/proc"
mount --bind "$CACHE/archives" "$ROOT/var/cache/apt/archives"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"
cp "$DEB" "$ROOT/tmp/"
deb=/tmp/$(basename "$DEB")

# Everything on the root file system apart from the caches and logs that apt and dpkg keep.
files() {
  in_root find / -xdev \( -path /proc -o -path /tmp -o -path /var/cache -o -path /var/log \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /etc/ld.so.cache -o -path /run \) -prune \
    -o -print | sort
}

echo "-- apt-get install ./$(basename "$DEB")"
in_root apt-get -qq update
in_root dpkg-query -W -f '${Package}\n' | sort >"$ROOT/tmp/packages.before"
if ! in_root apt-get install -y -qq --no-install-recommends "$deb" >"$ROOT/tmp/install.log" 2>&1; then
  cat "$ROOT/tmp/install.log"
  echo "FAIL: apt-get install"
  exit 1
fi
in_root dpkg-query -W -f '${Package}\n' | sort >"$ROOT/tmp/packages.installed"
pulled=$(comm -13 "$ROOT/tmp/packages.before" "$ROOT/tmp/packages.installed" | grep -vx kelvcook || true)
echo "   pulled in $(wc -w <<<"$pulled") packages: $(tr '\n' ' ' <<<"$pulled")"
grep -E -- '-dev$' <<<"$pulled" && fail "the package pulls development packages"
# Every package it pulled is marked as pulled in, so apt can take it away again.
auto=$(in_root apt-mark showauto | sort)
for p in $pulled; do grep -qx "$p" <<<"$auto" || fail "$p was installed as a manual choice"; done

echo "-- the installed program"
got=$(in_root kelvcook --version 2>&1) || true
[ "$got" = "kelvcook $(dpkg-deb -f "$DEB" Version)" ] || fail "kelvcook --version says '$got'"
got=$(in_root man -w kelvcook 2>&1) || true
[ "$got" = /usr/share/man/man1/kelvcook.1.gz ] || fail "man -w kelvcook says '$got'"
in_root man kelvcook 2>/dev/null | grep -q "EXIT STATUS" || fail "man kelvcook does not show the manual"
for elf in $(dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\.||' | grep -E '^/usr/(bin|lib)/'); do
  [ -f "$ROOT$elf" ] || continue
  missing=$(in_root ldd "$elf" 2>&1 | grep "not found" || true)
  [ -z "$missing" ] || fail "$elf lacks libraries: $missing"
done
# The window front end is there with everything it links: without a desktop it says so.
got=$(in_root kelvcook --window 2>&1 </dev/null) || true
grep -q "no desktop" <<<"$got" || fail "kelvcook --window without a desktop says: $got"
cp "$SOURCE/docs/screenshots/KelvCook.Txt" "$ROOT/tmp/menus.txt"
got=$(in_root kelvcook list --file /tmp/menus.txt 2>&1) || fail "kelvcook list failed: $got"
grep -q "Lemon Tart" <<<"$got" && grep -q "Apple Crumble" <<<"$got" ||
  fail "kelvcook list --file shows: $got"
for font in cp865-8x14.psf.gz Uni2-VGA14.psf.gz; do
  [ -s "$ROOT/usr/share/consolefonts/$font" ] || fail "the console font $font is missing"
done

out=$(desktop-file-validate "$ROOT/usr/share/applications/kelvcook.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$ROOT/usr/share/metainfo/kelvcook.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"

echo "-- kelvcook --terminal in tmux"
mkdir -p "$ROOT/root/menus"
start_session "$SOCKET" \
  "chroot '$ROOT' env -i PATH=/usr/bin:/bin HOME=/root TERM=tmux-256color LANG=C.UTF-8 sh -c 'cd /root/menus && kelvcook --terminal; echo EXIT=\$? > /tmp/exit.txt'; sleep 30"
if wait_on "$SOCKET" "F1 > Cooking Menu" 10 "the main screen in tmux"; then
  s=$(screen)
  grep -qF "Kelvorath Cooking" <<<"$s" || fail "no heading on the main screen"
  grep -qF "K E L V O R A T H" <<<"$s" || fail "no oven label on the main screen"
  grep -q "┌" <<<"$s" || fail "the oven is not drawn with box-drawing characters"
fi
T send-keys -t kc F8
for _ in $(seq 1 100); do
  [ -s "$ROOT/tmp/exit.txt" ] && break
  sleep 0.1
done
[ "$(cat "$ROOT/tmp/exit.txt" 2>/dev/null)" = EXIT=0 ] || fail "F8 did not end the program with status 0"
cleanup

echo "-- apt-get remove kelvcook"
files >"$ROOT/tmp/files.installed"
in_root dpkg-query -L kelvcook | sort >"$ROOT/tmp/files.package"
in_root apt-get remove -y -qq kelvcook >/dev/null 2>&1 || fail "apt-get remove failed"
status=$(in_root dpkg-query -W -f '${db:Status-Status}' kelvcook 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still knows kelvcook as '$status'"
files >"$ROOT/tmp/files.removed"
# What went away is exactly the package's own files; nothing new appeared.
gone=$(comm -23 "$ROOT/tmp/files.installed" "$ROOT/tmp/files.removed")
new=$(comm -13 "$ROOT/tmp/files.installed" "$ROOT/tmp/files.removed")
[ -z "$new" ] || fail "apt-get remove left new files: $new"
left=$(comm -12 "$ROOT/tmp/files.package" "$ROOT/tmp/files.removed" | while read -r f; do
  [ -d "$ROOT$f" ] || echo "$f"
done)
[ -z "$left" ] || fail "apt-get remove left files of the package: $left"
[ -n "$gone" ] || fail "apt-get remove took nothing away"
unowned=$(comm -23 <(echo "$gone") "$ROOT/tmp/files.package")
[ -z "$unowned" ] || fail "apt-get remove took files the package does not own: $unowned"
# The packages it pulled in go with autoremove, all of them: apt would keep those that a base
# package merely suggests (kbd, for util-linux), so that rule is off here.
in_root apt-get autoremove --purge -y -qq -o APT::AutoRemove::SuggestsImportant=false \
  -o APT::AutoRemove::RecommendsImportant=false >/dev/null 2>&1 || fail "apt-get autoremove failed"
in_root dpkg-query -W -f '${Package}\n' | sort >"$ROOT/tmp/packages.after"
extra=$(comm -13 "$ROOT/tmp/packages.before" "$ROOT/tmp/packages.after")
[ -z "$extra" ] || fail "packages left after autoremove: $extra"

finish_checks "debian 12 chroot"
