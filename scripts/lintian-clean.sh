#!/bin/sh
# lintian as Debian's archive runs it, and more, on the .changes of a
# dpkg-buildpackage run (source, keycheck and keycheck-dbgsym): every tag
# down to pedantic and experimental, none overridden. An error, a warning
# or an override fails, but for the warnings an older lintian gives about
# fields as newer releases want them; so does any tag that the lintian
# table of docs/packaging.md does not list with its reason.
#   scripts/lintian-clean.sh keycheck_VERSION_ARCH.changes
set -eu
fail() { echo "lintian-clean: $*" >&2; exit 1; }
table=$(dirname "$0")/../docs/packaging.md
# The tags of the table's rows whose reason is not empty.
listed=$(sed -n '/^## lintian$/,/^## /s/^| `\([a-z0-9.+-]*\)[^|]*|[^|]*| *[^ |][^|]*|$/\1/p' "$table")
[ -n "$listed" ] || fail "no lintian table in $table"
status=0
said=$(lintian -EvIL +pedantic --fail-on error "$1" 2>&1) || status=$?
echo "lintian $(lintian --print-version):"
echo "$said" | grep -v "^N: \|running with root privileges" | sed "s/^/  /"
[ "$status" = 0 ] || fail "lintian failed (exit status $status)"
warned=$(echo "$said" | grep '^W: ' || true)
# A lintian that does not know the Standards-Version yet (Debian 12's knows
# 4.6.2 at most) also asks for the Priority that newer ones call redundant.
if echo "$warned" | grep -q ': newer-standards-version '; then
  warned=$(echo "$warned" | grep -v ': newer-standards-version \|: recommended-field .*Priority' || true)
fi
[ -z "$warned" ] || fail "lintian warns: $warned"
if echo "$said" | grep -q '^E: '; then fail "lintian reports errors"; fi
if echo "$said" | grep -q '^O: '; then fail "lintian overrides a tag"; fi
for tag in $(echo "$said" | sed -n 's/^[WIPX]: [^:]*: \([^ ]*\).*/\1/p' | sort -u); do
  echo "$listed" | grep -qxF "$tag" || fail "lintian says $tag, which the table of docs/packaging.md does not list with its reason"
done
