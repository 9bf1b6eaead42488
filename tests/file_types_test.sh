#!/bin/sh
# Installs the build into a scratch prefix and asks GIO, as file managers
# do, what opens which file, with no choices of a user's: keycheck opens a
# *.key that holds text, and never plain text, a Keynote file or a PGP key.
#   file_types_test.sh BUILD_DIR
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
prefix=$scratch/prefix
cmake --install "$1" --prefix "$prefix" > /dev/null
update-mime-database "$prefix/share/mime"
update-desktop-database "$prefix/share/applications"

# The desktop entry runs a stand-in that notes what it was asked to open.
mkdir "$scratch/bin" "$scratch/files"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s/opened"\n' "$scratch" > "$scratch/bin/keycheck"
chmod +x "$scratch/bin/keycheck"
desktop() {
  env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
    XDG_CONFIG_HOME="$scratch/home/config" XDG_CONFIG_DIRS="$scratch/none" \
    XDG_DATA_DIRS="$prefix/share:/usr/share" "$@"
}

files=$scratch/files
cp "$(dirname "$0")/data/bad-key.key" "$files/plain.key"
printf 'hello\n' > "$files/readme.txt"
printf '0\n1\n' > "$files/numbers.txt"
{ printf 'PK\003\004'; head -c 26 /dev/zero; printf 'index.apxl'; } > "$files/slides.key"
printf '%s\n' '-----BEGIN PGP PUBLIC KEY BLOCK-----' > "$files/public.key"
while read -r name type; do
  seen=$(desktop gio info -a standard::content-type "$files/$name" | sed -n 's/.*content-type: //p')
  [ "$seen" = "$type" ] || fail "$name is $seen, not $type"
done <<TABLE
plain.key application/x-keycheck-key
readme.txt text/plain
numbers.txt text/plain
slides.key application/vnd.apple.keynote
public.key application/pgp-keys
TABLE

desktop gio mime application/x-keycheck-key | grep -q 'Default application.*: keycheck.desktop$' ||
  fail "keycheck is not the program for key files: $(desktop gio mime application/x-keycheck-key)"
for type in text/plain application/vnd.apple.keynote application/pgp-keys; do
  if desktop gio mime "$type" | grep -q keycheck; then fail "keycheck is offered for $type"; fi
done

for name in readme.txt numbers.txt slides.key public.key; do
  desktop gio open "$files/$name" 2> /dev/null || true
done
desktop gio open "$files/plain.key"
for _ in $(seq 50); do [ -s "$scratch/opened" ] && break; sleep 0.1; done
[ "$(cat "$scratch/opened" 2> /dev/null)" = "$files/plain.key" ] ||
  fail "gio open ran keycheck for: $(cat "$scratch/opened" 2> /dev/null)"
echo "file types: passed"
