#!/usr/bin/env bash
# Installs the Debian packages that a build needs, when they are missing.
#   scripts/deps.sh run    what building and running the program needs
#   scripts/deps.sh test   that, plus what the tests need (GoogleTest, Xvfb, tmux, clang, ...)
#                          and the package test's tools
#   scripts/deps.sh package  what building and checking the Debian package needs
# As root the packages are installed with apt-get; otherwise the apt-get line is printed and the
# script stops.
set -euo pipefail

run_packages=(g++ make cmake pkg-config libsdl2-dev libncurses-dev zlib1g-dev
  libcli11-dev nlohmann-json3-dev libunistring-dev libpng-dev scdoc libcups2-dev
  libgumbo-dev libicu-dev libcurl4-openssl-dev libcpp-httplib-dev libxxhash-dev)
# Console fonts for the window; console-setup-linux without its recommends, which would touch the
# machine's own consoles.
font_packages=(console-data console-setup-linux)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth xdotool xclip imagemagick x11-apps tmux procps libvterm-dev libx11-dev
  desktop-file-utils appstream bash-completion man-db groff-base librsvg2-bin dpkg-dev file
  xterm fontconfig fonts-dejavu-core
  python3 python3-recipe-scrapers cmark clang-tidy cppcheck cups-daemon cups-client cups-filters poppler-utils
  chromium)
# The Debian package test (tests/package/): cpack's dpkg-shlibdeps, a fresh Debian 12 made with
# debootstrap, and lintian on the package.
package_packages=(dpkg-dev file debootstrap lintian)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}" "${font_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${font_packages[@]}" "${test_packages[@]}"
    "${package_packages[@]}") ;;
  package) wanted=("${run_packages[@]}" "${font_packages[@]}" "${package_packages[@]}") ;;
  *) echo "usage: $0 run|test|package" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt-get or dpkg that holds the lock rather than failing at once.
apt_opts=(-o DPkg::Lock::Timeout=600)
apt-get "${apt_opts[@]}" update -qq
apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
