#!/bin/sh
# Builds the binary packages twice from two clones of the last commit and
# checks that they are bit for bit the same. The two builds differ in
# what a build must not depend on: the clone's path (and its depth), the
# umask at checkout and build (0022 and 0002), TZ and LC_ALL. Each builds
# with nocheck, since the tests do not touch what is packaged, and
# SOURCE_DATE_EPOCH left to build-package.sh (the last commit's time).
#   scripts/check-reproducible.sh [SOURCE_DIR]
set -eu
source=$(cd "${1:-.}" && pwd)
work=$(mktemp -d /tmp/keycheck-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-reproducible: $*" >&2; exit 1; }

# build NAME UMASK TZ LC_ALL CLONE_PATH
build() {
  (
    umask "$2"
    git clone -q --no-hardlinks "$source" "$5"
    rm -rf "$work/$1"
    env -u SOURCE_DATE_EPOCH TZ="$3" LC_ALL="$4" DEB_BUILD_OPTIONS=nocheck \
      "$5/scripts/build-package.sh" "$5" "$work/$1" -b -Pnocheck > "$work/$1.log" 2>&1
  ) || { tail -n 40 "$work/$1.log"; fail "the build in $5 failed"; }
}
build one 0022 UTC C.UTF-8 "$work/a/keycheck"
build two 0002 Pacific/Kiritimati C "$work/the/other/clone/keycheck-tree"

# Every member of every .deb, and every file in its data and control
# archives, by sha256; the two lists must be the same.
members() {
  for deb in "$work/$1"/*.deb; do
    name=$(basename "$deb")
    dir=$work/$1-members/$name
    mkdir -p "$dir"
    (cd "$dir" && ar x "$deb")
    (cd "$dir" && sha256sum -- * | sed "s|  |  $name:|")
    for tarball in "$dir"/*.tar.*; do
      tar -tvf "$tarball" | sed "s|^|$name:$(basename "$tarball"): |"
      mkdir "$tarball.x"
      tar -xf "$tarball" -C "$tarball.x"
      (cd "$tarball.x" && find . -type f -exec sha256sum {} + | sort -k 2 | sed "s|  |  $name:$(basename "$tarball"):|")
    done
  done
}
members one > "$work/one.sums"
members two > "$work/two.sums"
debs=$(cd "$work/one" && ls ./*.deb | sed 's|^\./||' | tr '\n' ' ')
case "$debs" in
  *keycheck-dbgsym_*) ;;
  *) fail "no keycheck-dbgsym package was built: $debs" ;;
esac
if ! diff -u "$work/one.sums" "$work/two.sums"; then
  command -v diffoscope > /dev/null && for deb in "$work/one"/*.deb; do
    diffoscope "$deb" "$work/two/$(basename "$deb")" || true
  done
  fail "the two builds differ (above)"
fi
(cd "$work/one" && sha256sum ./*.deb) | sed 's|\./||'
echo "check-reproducible: $debs bit-identical from two clones at other paths, umask 0022 and 0002, TZ UTC and Pacific/Kiritimati, LC_ALL C.UTF-8 and C ($(grep -c . "$work/one.sums") members and files compared)"
