#!/bin/sh
# Checks a built .deb: the files it installs, the dependencies it declares,
# and that its command-line program runs from the unpacked tree.
#   scripts/check-package.sh PACKAGE.deb
set -eu
deb=$1
fail() { echo "check-package: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/keycheck ./usr/bin/keycheck-cli ./usr/share/applications/keycheck.desktop \
    ./usr/share/icons/hicolor/32x32/apps/keycheck.png; do
  echo "$contents" | grep -q " $file\$" || fail "$file is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-qpa-plugins; do
  echo "$depends" | grep -q "$package" || fail "Depends lacks $package: $depends"
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/keycheck-cli" --version | grep -q '^keycheck-cli ' || fail "keycheck-cli from the package does not run"
echo "check-package: $(basename "$deb") holds both programs, the desktop entry and the icon; Depends: $depends"
