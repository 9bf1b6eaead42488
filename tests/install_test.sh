#!/bin/sh
# Installs the build into a scratch prefix and checks that the programs, the
# man pages, the licence, the desktop entry, the metainfo and the icons land
# where a desktop and man look for them, that nothing only the Debian package
# carries (its changelog, copyright, a lintian override) is installed, and
# that a build without the window installs none of the window's files.
#   install_test.sh BUILD_DIR window|cli-only
#   install_test.sh --build-cli-only SOURCE_DIR TREE   (configures and
#                    builds a cli-only tree in TREE first, then as cli-only;
#                    the tree is kept, so a later run builds only what changed)
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$1" = --build-cli-only ]; then
  cmake -S "$2" -B "$3" -DCMAKE_BUILD_TYPE=Release -DKEYCHECK_WINDOW=OFF -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$3" -j 2 > /dev/null
  build=$3
  kind=cli-only
else
  build=$1
  kind=${2:-window}
fi
prefix=$scratch/prefix
# Under a umask that lets the group write, as some distributions give users:
# the folders must still be 0755, so that a package built from them is
# the same whatever the umask.
(umask 0002 && cmake --install "$build" --prefix "$prefix" > /dev/null)
fail() { echo "FAIL: $*"; exit 1; }
modes=$(find "$prefix" -type d ! -perm 0755)
[ -z "$modes" ] || fail "folders not 0755 after an install under umask 0002: $modes"

icons=share/icons/hicolor/scalable/apps/keycheck.svg
for size in 16 32 48 64 128 256; do
  icons="$icons share/icons/hicolor/${size}x${size}/apps/keycheck.png"
done
window_files="bin/keycheck share/applications/keycheck.desktop share/metainfo/io.github.keycheck.keycheck.metainfo.xml
  share/man/man1/keycheck.1.gz share/mime/packages/keycheck.xml $icons"
files="bin/keycheck-cli share/man/man1/keycheck-cli.1.gz share/doc/keycheck/LICENSE"
[ "$kind" = window ] && files="$files $window_files"
for file in $files; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/keycheck-cli" ] || fail "keycheck-cli not executable"
"$prefix/bin/keycheck-cli" --version | grep -q '^keycheck-cli [0-9]' || fail "installed keycheck-cli does not run"

# Man pages are gzip'd roff naming their program.
for page in $files; do
  case "$page" in
    share/man/man1/*.1.gz)
      name=$(basename "$page" .1.gz)
      roff_name=$(echo "$name" | sed 's/-/\\-/g')
      gzip -dc "$prefix/$page" | grep -qF "$roff_name \\- " || fail "$page is not the gzip'd man page of $name"
      ;;
  esac
done
grep -q '^Copyright 2026 the keycheck authors$' "$prefix/share/doc/keycheck/LICENSE" || fail "the licence"
for file in share/doc/keycheck/changelog.gz share/doc/keycheck/copyright share/lintian; do
  [ ! -e "$prefix/$file" ] || fail "$file, which only the Debian package has, was installed"
done

if [ "$kind" = window ]; then
  [ -x "$prefix/bin/keycheck" ] || fail "keycheck not executable"
  grep -q '^Exec=keycheck %f$' "$prefix/share/applications/keycheck.desktop" || fail "desktop entry"
  grep -q '<launchable type="desktop-id">keycheck.desktop</launchable>' \
    "$prefix/share/metainfo/io.github.keycheck.keycheck.metainfo.xml" || fail "metainfo does not launch the desktop entry"
else
  for file in $window_files; do
    [ ! -e "$prefix/$file" ] || fail "$file installed by a build without the window"
  done
  [ ! -e "$prefix/share/icons" ] || fail "icons installed by a build without the window"
fi
echo "install ($kind): passed"
