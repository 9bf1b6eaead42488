#!/bin/sh
# Installs the build into a scratch prefix and checks that the programs, the
# desktop entry and the icon land where a desktop looks for them.
#   install_test.sh BUILD_DIR window|cli-only
set -eu
build=$1
kind=${2:-window}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
files=bin/keycheck-cli
[ "$kind" = window ] && files="$files bin/keycheck share/applications/keycheck.desktop share/icons/hicolor/32x32/apps/keycheck.png"
for file in $files; do
  [ -f "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/keycheck-cli" ] || { echo "FAIL: keycheck-cli not executable"; exit 1; }
"$prefix/bin/keycheck-cli" --version | grep -q '^keycheck-cli [0-9]' || { echo "FAIL: installed keycheck-cli does not run"; exit 1; }
if [ "$kind" = window ]; then
  [ -x "$prefix/bin/keycheck" ] || { echo "FAIL: keycheck not executable"; exit 1; }
  grep -q '^Exec=keycheck %f$' "$prefix/share/applications/keycheck.desktop" || { echo "FAIL: desktop entry"; exit 1; }
else
  [ ! -e "$prefix/bin/keycheck" ] || { echo "FAIL: keycheck installed by a build without the window"; exit 1; }
fi
echo "install: passed"
