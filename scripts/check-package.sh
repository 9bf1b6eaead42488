#!/bin/sh
# Checks the packages of a dpkg-buildpackage run: the files keycheck
# installs, the dependencies it declares, that keycheck-cli links glibc and
# libstdc++ as shared libraries and runs from the unpacked tree, that
# keycheck-dbgsym holds the debug info of both programs, what
# hardening-check says of both, and what lintian (scripts/lintian-clean.sh),
# appstreamcli, desktop-file-validate and man say.
#   scripts/check-package.sh keycheck_VERSION_ARCH.changes
set -eu
changes=$1
dir=$(dirname "$changes")
fail() { echo "check-package: $*" >&2; exit 1; }
version=$(sed -n 's/^Version: //p' "$changes")
arch=$(dpkg --print-architecture)
deb=$dir/keycheck_${version}_$arch.deb
dbgsym=$dir/keycheck-dbgsym_${version}_$arch.deb
for file in "$deb" "$dbgsym"; do
  grep -q " $(basename "$file")\$" "$changes" || fail "$(basename "$file") is not in $(basename "$changes")"
done

contents=$(dpkg-deb -c "$deb")
sizes="16 32 48 64 128 256"
icons=./usr/share/icons/hicolor/scalable/apps/keycheck.svg
for size in $sizes; do
  icons="$icons ./usr/share/icons/hicolor/${size}x${size}/apps/keycheck.png"
done
for file in ./usr/bin/keycheck ./usr/bin/keycheck-cli ./usr/share/applications/keycheck.desktop \
    ./usr/share/metainfo/io.github.keycheck.keycheck.metainfo.xml ./usr/share/mime/packages/keycheck.xml \
    ./usr/share/man/man1/keycheck.1.gz ./usr/share/man/man1/keycheck-cli.1.gz \
    ./usr/share/doc/keycheck/copyright ./usr/share/doc/keycheck/changelog.gz $icons; do
  echo "$contents" | grep -q " $file\$" || fail "$file is not in the package"
done
if echo "$contents" | grep -q ' \./usr/share/lintian/'; then fail "the package ships a lintian override"; fi
odd=$(echo "$contents" | grep -v '^drwxr-xr-x root/root \|^-rw-r--r-- root/root \|^-rwxr-xr-x root/root ' || true)
[ -z "$odd" ] || fail "members with other modes or owners: $odd"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  echo "$depends" | grep -q "$package" || fail "Depends lacks $package: $depends"
done
if echo "$depends" | grep -q qt6-qpa-plugins; then fail "Depends names qt6-qpa-plugins: $depends"; fi
# Qt's Wayland plugin is recommended once: by libqt6gui6, or else by keycheck.
gui_recommends=$(dpkg-query -W -f='${Recommends}' libqt6gui6)
recommends=$(dpkg-deb -f "$deb" Recommends)
case "$gui_recommends" in
  *qt6-wayland*) wanted="" ;;
  *) wanted=qt6-wayland ;;
esac
[ "$recommends" = "$wanted" ] ||
  fail "Recommends is '$recommends', not '$wanted', where libqt6gui6 recommends '$gui_recommends'"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dbgsym" "$root/dbgsym"
cli=$root/usr/bin/keycheck-cli
"$cli" --version | grep -q "^keycheck-cli $version\$" || fail "keycheck-cli from the package does not run as version $version"

# Debian Policy 10.1 and 4.13: glibc and libstdc++ are never linked in
# statically.
needed=$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for library in libc.so.6 libstdc++.so.6; do
  case " $needed" in
    *" $library "*) ;;
    *) fail "keycheck-cli does not link $library as a shared library (NEEDED: $needed)" ;;
  esac
done
readelf -l "$cli" | grep -q 'Requesting program interpreter' || fail "keycheck-cli has no program interpreter"

# Every program's debug info, found by its build id, is in keycheck-dbgsym.
for program in keycheck keycheck-cli; do
  id=$(readelf -n "$root/usr/bin/$program" | sed -n 's/.*Build ID: //p')
  [ -n "$id" ] || fail "$program has no build id"
  debug=$root/dbgsym/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
  [ -f "$debug" ] || fail "keycheck-dbgsym lacks the debug info of $program ($id)"
  readelf -S "$debug" | grep -q '\.debug_info' || fail "the debug file of $program holds no .debug_info"
done

# PIE, stack protector, fortify, RELRO and BIND_NOW, each "yes". Fortify
# may be "unknown" for a program that makes no fortifiable call, and is
# "no" for keycheck-cli: it is built with _FORTIFY_SOURCE like keycheck, but
# none of its calls has a size known when it is compiled, so none becomes a
# checked call. Those calls are listed here; any other fails the check.
unfortifiable="memcpy memmove memset poll read"
for program in keycheck keycheck-cli; do
  said=$(hardening-check --verbose "$root/usr/bin/$program" 2>&1 || true)
  echo "$said" | grep -v '^	' | sed 's/^/  /'
  for feature in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
    echo "$said" | grep -q "^ $feature: yes\$" || fail "hardening-check: $program: $feature is not yes"
  done
  if ! echo "$said" | grep -q '^ Fortify Source functions: \(yes\|unknown, no protectable libc functions used\)'; then
    [ "$program" = keycheck-cli ] || fail "hardening-check: $program: fortify is not yes"
    for function in $(echo "$said" | sed -n 's/^	unprotected: //p'); do
      case " $unfortifiable " in
        *" $function "*) ;;
        *) fail "hardening-check: keycheck-cli calls $function unprotected" ;;
      esac
    done
  fi
done

# The changelog's newest entry is this very version.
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
# The metainfo names its developer as AppStream 1.0 (Debian 13) asks,
# which 0.16 (Debian 12) does not know yet: that note alone is accepted.
if echo "$said" | grep '^[EWI]: ' | grep -qv '^I: [^ ]*: unknown-tag developer$'; then fail "appstreamcli: $said"; fi
grep -q '<launchable type="desktop-id">keycheck.desktop</launchable>' "$metainfo" \
  || fail "the metainfo does not launch keycheck.desktop"

"$(dirname "$0")/lintian-clean.sh" "$changes"

echo "check-package: $(basename "$deb") holds both programs, the desktop entry, metainfo, icons, man pages, copyright and changelog; $(basename "$dbgsym") the debug info of both; hardening-check, lintian, appstreamcli and desktop-file-validate are clean; Depends: $depends; Recommends: $recommends"
