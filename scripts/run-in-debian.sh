#!/bin/sh
# Runs a command in a clean clone of this tree's HEAD, in a fresh Debian
# of the given release: a minbase debootstrap from Debian's mirror, root
# with no LANG set, the clone at /root/keycheck, as a newcomer's machine
# would be. Needs root (debootstrap, chroot).
#   scripts/run-in-debian.sh SUITE -- COMMAND [ARG...]
#   scripts/run-in-debian.sh trixie -- sh -c 'apt-get update && apt-get install -y make git && make test'
# Kept between runs under $KEYCHECK_CI_CACHE (/var/cache/keycheck-ci):
# the pristine debootstrapped tree as SUITE.tar, remade when it is older
# than a week or KEYCHECK_CI_REFRESH is set, and apt's downloaded .debs
# (SUITE-archives/), which only save fetching them again. Each run
# unpacks the tarball into a temporary folder that is removed at the end;
# the mounts live in a mount namespace of the run's own, so they go when
# it ends, and every process left in the tree is ended.
set -eu
usage() { echo "usage: run-in-debian.sh SUITE -- COMMAND [ARG...]" >&2; exit 64; }
[ $# -ge 3 ] && [ "$2" = -- ] || usage
suite=$1
# shellcheck source=debian-tree.sh
. "$(dirname "$0")/debian-tree.sh"
cache=${KEYCHECK_CI_CACHE:-/var/cache/keycheck-ci}
[ "$(id -u)" = 0 ] || { echo "run-in-debian: needs root, for debootstrap and chroot" >&2; exit 1; }

if [ -z "${KEYCHECK_OWN_MOUNTS:-}" ]; then
  tree=$(cd "$(dirname "$0")/.." && pwd)
  commit=$(git -C "$tree" rev-parse HEAD)
  mkdir -p "$cache/$suite-archives/partial"
  tarball=$(pristine_tarball "$suite" "$cache")
  work=$(mktemp -d "${TMPDIR:-/var/tmp}/keycheck-$suite.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  trap 'exit 130' INT TERM
  tar --numeric-owner -C "$work" -xf "$tarball"
  snapshot_mirror_accepted "$work"
  git clone -q --no-hardlinks "$tree" "$work/root/keycheck"
  git -C "$work/root/keycheck" checkout -q --detach "$commit"
  status=0
  shift 2
  KEYCHECK_OWN_MOUNTS=$work unshare --mount --propagation private "$0" "$suite" -- "$@" || status=$?
  exit $status
fi
root=$KEYCHECK_OWN_MOUNTS
shift 2

# The tree's root is a mount of its own, as a machine's is, so that what
# runs in it can make mount namespaces too (make autopkgtest does).
mount --bind "$root" "$root"
mount_tree "$root"
mount --bind "$cache/$suite-archives" "$root/var/cache/apt/archives"

# Whatever the command leaves running in the tree (a daemon a test
# started) is ended with it.
end_leftovers() {
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -9 "${proc#/proc/}" 2>/dev/null
  done
  return 0
}
status=0
echo "run-in-debian: $* in $suite"
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM="${TERM:-dumb}" \
  chroot "$root" sh -c 'cd /root/keycheck && exec "$@"' sh "$@" || status=$?
end_leftovers
exit $status
