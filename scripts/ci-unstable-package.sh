#!/bin/sh
# Builds the source package in a fresh Debian unstable as Debian's build
# daemons do: the build dependencies are installed, then dpkg-buildpackage
# runs as a user who is not root, with no network, and runs the build-time
# tests; unstable's lintian then checks the result as check-package does.
# First it builds the binary package with nocheck, with none of the tests'
# build dependencies installed, as a bootstrap or cross build would.
#   scripts/ci-unstable-package.sh [OUT_DIR]   (build/unstable by default)
# OUT_DIR gets the logs and the packages. Needs root (debootstrap, chroot,
# namespaces). The tree lives in a temporary folder for the run alone, in
# mount and PID namespaces of its own, so its mounts and processes end with
# it. Kept between runs, in KEYCHECK_CI_CACHE (/var/cache/keycheck-ci by
# default): a pristine minbase tarball per suite, made again when a week
# old, and the packages apt downloaded.
set -eu
suite=sid
cache=${KEYCHECK_CI_CACHE:-/var/cache/keycheck-ci}
fail() { echo "ci-unstable-package: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "needs root, for debootstrap, chroot and namespaces"

# shellcheck source=debian-tree.sh
. "$(dirname "$0")/debian-tree.sh"

# fresh_tree SUITE ROOT: ROOT becomes a fresh tree of SUITE from the cached
# pristine tarball, its downloads kept in the cache, with what programs
# need of the system mounted. The caller is in a mount namespace of its
# own.
fresh_tree() {
  tarball=$(pristine_tarball "$1" "$cache") || exit 1
  mkdir -p "$2"
  tar --numeric-owner -C "$2" -xf "$tarball"
  snapshot_mirror_accepted "$2"
  echo 'APT::Keep-Downloaded-Packages "true";' >> "$2/etc/apt/apt.conf.d/50keycheck-ci"
  mkdir -p "$cache/$1-archives/partial"
  mount --bind "$cache/$1-archives" "$2/var/cache/apt/archives"
  mount_tree "$2"
}

# in_tree ROOT COMMAND...: COMMAND as root in the tree, with the network.
in_tree() {
  tree=$1
  shift
  chroot "$tree" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"
}

# -------------------------------------------------------------------------

source=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$source/build/unstable}

if [ -z "${KEYCHECK_OWN_NAMESPACES:-}" ]; then
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  work=$(mktemp -d /tmp/keycheck-ci-$suite.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # PID 1 of its namespace: whatever the build leaves running ends with it.
  KEYCHECK_OWN_NAMESPACES=$work unshare --mount --propagation private --pid --fork "$0" "$out"
  exit 0
fi
work=$KEYCHECK_OWN_NAMESPACES
root=$work/$suite
started=$(date +%s)
lap() { echo "ci: $1 ($(($(date +%s) - started)) s from the start)"; }

version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
fresh_tree $suite "$root"
lap "a fresh $suite in $root"
in_tree "$root" useradd builder
# The files git tracks, as they stand in the work tree, which build-package.sh
# then builds from as it does outside git.
mkdir "$root/build"
(cd "$source" && git ls-files -z | tar --null --no-recursion -T - -cf -) | tar -xf - -C "$root/build" --one-top-level=src
in_tree "$root" chown -R builder:builder /build
epoch=$(git -C "$source" log -1 --format=%ct)

in_tree "$root" apt-get update -qq
in_tree "$root" apt-get dist-upgrade -y -qq > "$out/apt.log"
in_tree "$root" apt-get install -y -qq --no-install-recommends build-essential lintian >> "$out/apt.log"

# as_builder COMMAND...: COMMAND as builder, with no network, in the
# environment of a build daemon.
as_builder() {
  unshare --net chroot --userspec=builder:builder "$root" env -i PATH=/usr/bin:/bin HOME=/nonexistent \
    LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH="$epoch" "$@"
}

# build FOLDER LOG BUILD_OPTIONS DPKG_BUILDPACKAGE_OPTION...: the packages
# in /build/FOLDER, BUILD_OPTIONS added to DEB_BUILD_OPTIONS.
build() {
  folder=$1
  log=$2
  options=$3
  shift 3
  as_builder DEB_BUILD_OPTIONS="parallel=4 $options" sh /build/src/scripts/build-package.sh /build/src \
    "/build/$folder" "$@" > "$out/$log" 2>&1 ||
    { tail -n 60 "$out/$log"; fail "the build in $suite failed; $out/$log has its log"; }
}

in_tree "$root" apt-get build-dep -y -qq --no-install-recommends -Pnocheck /build/src >> "$out/apt.log"
lap "build dependencies but the tests' installed"
build nocheck build-nocheck.log nocheck -b -Pnocheck
if grep -A 10 'Manually-specified variables were not used' "$out/build-nocheck.log" | grep -q BUILD_TESTING; then
  fail "CMake did not use BUILD_TESTING in the nocheck build"
fi
lap "built with nocheck"

in_tree "$root" apt-get build-dep -y -qq --no-install-recommends /build/src >> "$out/apt.log"
in_tree "$root" apt-get autoclean -qq
lap "every build dependency installed"
build package build.log ""
sed -n 's/^ *\([0-9]*% tests passed.*\)/ci: \1/p' "$out/build.log"
lap "built and tested"

changes=keycheck_${version}_$arch.changes
status=0
as_builder sh /build/src/scripts/lintian-clean.sh "/build/package/$changes" > "$out/lintian.log" 2>&1 || status=$?
cat "$out/lintian.log"
[ "$status" = 0 ] || fail "lintian of $suite is not clean"
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$root/build/package/$changes") $changes; do
  cp "$root/build/package/$file" "$out/"
done
lap "lintian of $suite is clean; the packages are in $out"
