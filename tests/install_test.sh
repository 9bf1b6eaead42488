#!/bin/sh
# Installs the build into a scratch prefix and checks that both programs,
# the desktop entry and the icon land where a desktop looks for them.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for file in bin/keycheck bin/keycheck-cli share/applications/keycheck.desktop share/icons/hicolor/32x32/apps/keycheck.png; do
  [ -f "$prefix/$file" ] || { echo "FAIL: $file was not installed"; exit 1; }
done
[ -x "$prefix/bin/keycheck" ] && [ -x "$prefix/bin/keycheck-cli" ] || { echo "FAIL: programs not executable"; exit 1; }
"$prefix/bin/keycheck-cli" --version | grep -q '^keycheck-cli [0-9]' || { echo "FAIL: installed keycheck-cli does not run"; exit 1; }
grep -q '^Exec=keycheck$' "$prefix/share/applications/keycheck.desktop" || { echo "FAIL: desktop entry"; exit 1; }
echo "install: passed"
