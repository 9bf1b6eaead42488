#!/bin/sh
# Runs the package's autopkgtest (debian/tests/control) in a Debian 12 made
# for this run alone: debootstrap writes a minimal bookworm into a
# temporary folder, autopkgtest installs the built packages and the tests'
# dependencies there and runs the tests, and the folder is removed at the
# end. Nothing is installed on this machine. Needs root (debootstrap,
# chroot); the mounts the tree needs live in a mount namespace of the
# run's own, so they go when it ends.
#   scripts/run-autopkgtest.sh keycheck_VERSION_ARCH.changes
#   (or the .deb files and the .dsc, or anything else autopkgtest takes)
set -eu
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" = 0 ] || { echo "run-autopkgtest: needs root, for debootstrap and chroot" >&2; exit 1; }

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
root=$work/bookworm

echo "run-autopkgtest: debootstrap of bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }
security=$(echo "$mirror" | sed 's|/debian$|/debian-security|')
cat > "$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
SOURCES
# No service starts in the tree when a package is installed.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
mkdir -p "$root/dev/shm"

echo "run-autopkgtest: autopkgtest of $*"
autopkgtest --output-dir "$work/out" --apt-upgrade "$@" -- chroot "$root"
