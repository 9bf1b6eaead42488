#!/bin/sh
# Runs the package's autopkgtest (debian/tests/control) in a Debian made
# for this run alone, of the host's own release unless SUITE names another
# (bookworm, trixie, sid): debootstrap writes a minimal one into a
# temporary folder, autopkgtest installs the built packages and the tests'
# dependencies there and runs the tests, and the folder is removed at the
# end. Nothing is installed on this machine. Needs root (debootstrap,
# chroot); the mounts the tree needs live in a mount namespace of the
# run's own, so they go when it ends.
#   scripts/run-autopkgtest.sh keycheck_VERSION_ARCH.changes
#   (or the .deb files and the .dsc, or anything else autopkgtest takes)
set -eu
# shellcheck source=debian-tree.sh
. "$(dirname "$0")/debian-tree.sh"
[ "$(id -u)" = 0 ] || { echo "run-autopkgtest: needs root, for debootstrap and chroot" >&2; exit 1; }
# Debian's testing and unstable name no codename of their own in
# os-release; SUITE says which is meant there.
suite=${SUITE:-$(. /etc/os-release && echo "${VERSION_CODENAME:-}")}
[ -n "$suite" ] || { echo "run-autopkgtest: the host names no release; set SUITE" >&2; exit 1; }

if [ -z "${KEYCHECK_OWN_MOUNTS:-}" ]; then
  work=$(mktemp -d /tmp/keycheck-autopkgtest.XXXXXX)
  status=0
  for file in "$@"; do
    set -- "$@" "$(realpath "$file")"
    shift
  done
  KEYCHECK_OWN_MOUNTS=$work unshare --mount --propagation private "$0" "$@" || status=$?
  rm -rf "$work"
  exit $status
fi
work=$KEYCHECK_OWN_MOUNTS
root=$work/$suite

echo "run-autopkgtest: debootstrap of $suite into $root"
make_tree "$suite" "$root"
mount_tree "$root"

echo "run-autopkgtest: autopkgtest of $*"
autopkgtest --output-dir "$work/out" --apt-upgrade "$@" -- chroot "$root"
