#!/bin/sh
# Checks a built .deb: the files it installs, the dependencies it declares,
# that its command-line program runs from the unpacked tree, and what
# lintian, appstreamcli, desktop-file-validate and man say of it.
#   scripts/check-package.sh PACKAGE.deb
set -eu
deb=$1
fail() { echo "check-package: $*" >&2; exit 1; }
contents=$(dpkg-deb -c "$deb")
sizes="16 32 48 64 128 256"
icons=./usr/share/icons/hicolor/scalable/apps/keycheck.svg
for size in $sizes; do
  icons="$icons ./usr/share/icons/hicolor/${size}x${size}/apps/keycheck.png"
done
for file in ./usr/bin/keycheck ./usr/bin/keycheck-cli ./usr/share/applications/keycheck.desktop \
    ./usr/share/metainfo/io.github.keycheck.keycheck.metainfo.xml \
    ./usr/share/man/man1/keycheck.1.gz ./usr/share/man/man1/keycheck-cli.1.gz \
    ./usr/share/doc/keycheck/copyright ./usr/share/doc/keycheck/changelog.gz $icons; do
  echo "$contents" | grep -q " $file\$" || fail "$file is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  echo "$depends" | grep -q "$package" || fail "Depends lacks $package: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = "qt6-wayland, qt6-translations-l10n" ] ||
  fail "Recommends is '$recommends', not qt6-wayland and qt6-translations-l10n"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/keycheck-cli" --version | grep -q '^keycheck-cli ' || fail "keycheck-cli from the package does not run"

# The changelog's newest entry is this very version.
version=$(dpkg-deb -f "$deb" Version)
head=$(gzip -dc "$root/usr/share/doc/keycheck/changelog.gz" | head -n 1)
case "$head" in
  "keycheck ($version) "*) ;;
  *) fail "the changelog starts with '$head', not version $version" ;;
esac
for page in keycheck keycheck-cli; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | head -n 1 | grep -qF "\"keycheck $version\"" \
    || fail "$page(1) is not the page of version $version"
done
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/io.github.keycheck.keycheck.metainfo.xml" \
  || fail "the metainfo has no release $version"
grep -q '^Copyright: 2026 the keycheck authors$' "$root/usr/share/doc/keycheck/copyright" \
  || fail "copyright does not name the keycheck authors"

for page in keycheck keycheck-cli; do
  said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$said" ] || fail "man warns about $page(1): $said"
done

for size in $sizes; do
  file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/keycheck.png" | grep -q "PNG image data, $size x $size," \
    || fail "the ${size}x${size} icon is not a $size x $size PNG"
done

desktop=$root/usr/share/applications/keycheck.desktop
said=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $said"
[ -z "$said" ] || fail "desktop-file-validate: $said"

metainfo=$root/usr/share/metainfo/io.github.keycheck.keycheck.metainfo.xml
said=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $said"
if echo "$said" | grep -q '^[EWI]: '; then fail "appstreamcli: $said"; fi
grep -q '<launchable type="desktop-id">keycheck.desktop</launchable>' "$metainfo" \
  || fail "the metainfo does not launch keycheck.desktop"

# Informational tags are shown but do not fail the check.
status=0
said=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
echo "lintian: ${said:-(nothing)}" | sed 's/^/  /'
[ "$status" = 0 ] || fail "lintian failed (exit status $status)"
if echo "$said" | grep -q '^[EW]: '; then fail "lintian reports errors or warnings"; fi

echo "check-package: $(basename "$deb") holds both programs, the desktop entry, metainfo, icons, man pages, copyright and changelog; lintian, appstreamcli and desktop-file-validate are clean; Depends: $depends; Recommends: $recommends"
