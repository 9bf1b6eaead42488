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
