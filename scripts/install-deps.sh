#!/bin/sh
# Installs the Debian packages that the named groups need and that are
# missing. Does nothing, and needs no root, when all are there.
#   scripts/install-deps.sh build test   (what `make test` needs)
#   scripts/install-deps.sh build run    (what `make run` needs)
#   scripts/install-deps.sh bench        (what `make bench` adds)
# The same names serve Debian 12 and 13: where a package was renamed, the
# name that follows the release's default (libclang-rt-dev) is used.
set -eu

packages_for() {
  case "$1" in
    build) echo cmake make g++ qt6-base-dev ;;
    run) echo qt6-wayland ;;
    lint) echo clang-format clang-tidy cppcheck ;;
    package) echo build-essential dpkg-dev debhelper devscripts file lintian appstream desktop-file-utils man-db ;;
    autopkgtest) echo autopkgtest debootstrap ;;
    test) echo libgtest-dev xvfb xauth xdotool xclip x11-utils openbox python3 fonts-dejavu-core fontconfig locales strace librsvg2-bin desktop-file-utils shared-mime-info libglib2.0-bin qt6-translations-l10n dbus dbus-x11 at-spi2-core python3-pyatspi gir1.2-atspi-2.0 qt6-wayland sway wtype wl-clipboard jq kwin-wayland kwin-style-breeze mutter python3-gi python3-dbus ;;
    bench) echo libbenchmark-dev xvfb xauth fonts-dejavu-core strace valgrind ;;
    fuzz) echo clang libclang-rt-dev ;;
    *) echo "install-deps: unknown group $1" >&2; exit 2 ;;
  esac
}

missing=""
for group in "$@"; do
  for package in $(packages_for "$group"); do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case "$status" in
      *"install ok installed"*) ;;
      *) missing="$missing $package" ;;
    esac
  done
done
[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  echo "install-deps: these Debian packages are missing and installing them needs root:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt (an unattended upgrade, a second make) may hold the lock:
# wait for it, up to ten minutes, rather than fail at once.
wait_for_lock="-o DPkg::Lock::Timeout=600"
# shellcheck disable=SC2086
$as_root apt-get $wait_for_lock update -qq
# shellcheck disable=SC2086
$as_root apt-get $wait_for_lock install -y -qq --no-install-recommends $missing
