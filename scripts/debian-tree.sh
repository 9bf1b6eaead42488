# Shell functions for the scripts that run things in a Debian made for
# them; sourced, not run. They need root.

# make_tree SUITE DIR: a minbase debootstrap of SUITE from Debian's mirror
# (DEBIAN_MIRROR) in DIR, with the release's updates and security archives
# where it has them, and no service started when a package is installed.
make_tree() {
  mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
  debootstrap --variant=minbase "$1" "$2" "$mirror" > "$2.debootstrap.log" 2>&1 ||
    { tail -n 20 "$2.debootstrap.log"; return 1; }
  rm -f "$2.debootstrap.log"
  case $1 in
    sid|unstable) echo "deb $mirror $1 main" ;;
    *) printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
         "$mirror" "$1" "$mirror" "$1" "${mirror%/debian}/debian-security" "$1" ;;
  esac > "$2/etc/apt/sources.list"
  printf '#!/bin/sh\nexit 101\n' > "$2/usr/sbin/policy-rc.d"
  chmod 755 "$2/usr/sbin/policy-rc.d"
}

# pristine_tarball SUITE CACHE: prints the path of a tarball of make_tree's
# SUITE in the folder CACHE, made again when it is a week old or
# KEYCHECK_CI_REFRESH is set; one caller at a time makes it, the others
# wait for it.
pristine_tarball() {
  tarball=$2/$1.tar
  mkdir -p "$2"
  (
    flock 9
    if [ -n "${KEYCHECK_CI_REFRESH:-}" ] || [ -z "$(find "$tarball" -mtime -7 2> /dev/null)" ]; then
      fresh=$(mktemp -d "$2/$1.XXXXXX")
      echo "debootstrap of $1 into $fresh" >&2
      make_tree "$1" "$fresh/root" >&2 || { rm -rf "$fresh"; exit 1; }
      tar --numeric-owner -C "$fresh/root" -cf "$fresh/$1.tar" .
      mv "$fresh/$1.tar" "$tarball"
      rm -rf "$fresh"
    fi
  ) 9> "$2/$1.lock" || return 1
  echo "$tarball"
}

# snapshot_mirror_accepted DIR: apt in the tree DIR takes a mirror that
# is a snapshot, which serves a Release whose Valid-Until has passed
# (unstable's, a few days after it was taken); its signature is still
# checked.
snapshot_mirror_accepted() {
  echo 'Acquire::Check-Valid-Until "false";' > "$1/etc/apt/apt.conf.d/50keycheck-ci"
}

# mount_tree DIR: what programs in the tree need of the system, mounted
# from within a mount namespace of the caller's own (unshare --mount
# --propagation private), so that the mounts go when it ends.
mount_tree() {
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  mount -t proc proc "$1/proc"
  mount -t sysfs sysfs "$1/sys"
  mount --rbind /dev "$1/dev"
  mount -t tmpfs tmpfs "$1/tmp"
  mount -t tmpfs tmpfs "$1/run"
  mkdir -p "$1/dev/shm"
  mount -t tmpfs tmpfs "$1/dev/shm"
}
