#!/bin/sh
# Builds the Debian packages with dpkg-buildpackage from a copy of the
# source tree in OUT_DIR/keycheck-VERSION, so that everything it writes,
# its results in OUT_DIR among them, stays under OUT_DIR.
#   scripts/build-package.sh SOURCE_DIR OUT_DIR [DPKG_BUILDPACKAGE_OPTION...]
# SOURCE_DATE_EPOCH, when not given, is the time of the last commit (dpkg
# would take the changelog's date). The build runs without network where
# a network namespace of its own can be had.
set -eu
source=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
shift 2
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
stage=$out/keycheck-$version
rm -rf "$stage"
mkdir "$stage"
# The files git tracks, as they stand in the work tree; outside git,
# everything but the build folders.
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  (cd "$source" && git ls-files -z | tar --null --no-recursion -T - -cf -) | tar -xf - -C "$stage"
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
    export SOURCE_DATE_EPOCH
  fi
else
  (cd "$source" && tar -cf - --exclude=./build --exclude='./obj-*' .) | tar -xf - -C "$stage"
fi

offline=""
if unshare --net true 2> /dev/null; then
  offline="unshare --net"
fi
cd "$stage"
$offline dpkg-buildpackage -us -uc "$@"
