#!/bin/sh
# scripts/lintian-clean.sh fed what a lintian could say, through a stand-in
# lintian first on PATH, without building a package: each row is the
# status it must give and the tag its refusal must name.
#   tests/lintian_clean_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/lintian" <<'EOF'
#!/bin/sh
# Says the lines of $LINTIAN_SAYS; exits 1 on an error, as --fail-on error.
[ "$1" = --print-version ] && { echo 2.116.3; exit 0; }
printf '%s\n' "$LINTIAN_SAYS"
! printf '%s\n' "$LINTIAN_SAYS" | grep -q '^E: '
EOF
chmod +x "$work/bin/lintian"
failed=0

# expect STATUS TAG SCRIPT SAID: TAG is what the refusal names, - for none.
expect() {
  status=0
  err=$(PATH="$work/bin:$PATH" LINTIAN_SAYS=$4 sh "$3" keycheck_0.1.0_amd64.changes 2>&1 >/dev/null) || status=$?
  if [ "$status" != "$1" ]; then
    echo "FAIL exit status $status, expected $1, for:"
    printf '%s\n' "$4" "said: $err" | sed 's/^/  /'
    failed=1
  elif [ "$2" != - ] && ! printf '%s\n' "$err" | grep -q "$2"; then
    echo "FAIL the refusal does not name $2: $err"
    failed=1
  fi
}

script=$source_dir/scripts/lintian-clean.sh
# What Debian 12's lintian 2.116 says of the package, word for word.
bookworm='W: keycheck source: newer-standards-version 4.7.4 (current is 4.6.2)
W: keycheck source: recommended-field (in section for source) Priority [debian/control:1]
W: keycheck: recommended-field keycheck_0.1.0_amd64.deb Priority
I: keycheck: hardening-no-fortify-functions [usr/bin/keycheck-cli]
P: keycheck source: silent-on-rules-requiring-root [debian/control]
X: keycheck source: very-long-line-length-in-source-file 1163 > 512 [fuzz/corpus/analysis/c195c1c4bfd5dc5e:1]'
sid='P: keycheck source: package-uses-old-debhelper-compat-version 13
X: keycheck: hardening-no-fortify-functions [usr/bin/keycheck-cli]
X: keycheck source: very-long-line-length-in-source-file 4100 > 512 [fuzz/corpus/analysis/long-line:1]
N: Using profile debian/main.'
license='I: keycheck: extra-license-file [usr/share/doc/keycheck/LICENSE]'
expect 0 - "$script" "$bookworm"
expect 0 - "$script" "$sid"
expect 0 - "$script" ""
expect 1 extra-license-file "$script" "$bookworm
$license"
expect 1 extra-license-file "$script" "$sid
$license"
expect 1 spelling-error-in-copyright "$script" "P: keycheck source: spelling-error-in-copyright Licence License"
expect 1 some-new-check "$script" "X: keycheck-dbgsym: some-new-check"
expect 1 recommended-field "$script" "W: keycheck: recommended-field keycheck_0.1.0_amd64.deb Priority"
expect 1 description-too-long "$script" "W: keycheck: description-too-long"
expect 1 overrides "$script" "$sid
O: keycheck: extra-license-file [usr/share/doc/keycheck/LICENSE]"
expect 1 "lintian failed" "$script" "E: keycheck: binary-without-manpage [usr/bin/keycheck-cli]"

# A row of the table lets its tag through only when it gives a reason.
mkdir -p "$work/tree/scripts" "$work/tree/docs"
cp "$script" "$work/tree/scripts/"
for reason in "" "it is the upstream licence"; do
  sed "/^| \`very-long-line-length-in-source-file/a | \`extra-license-file\` | info | $reason |" \
    "$source_dir/docs/packaging.md" > "$work/tree/docs/packaging.md"
  if [ -n "$reason" ]; then want=0 tag=-; else want=1 tag=extra-license-file; fi
  expect "$want" "$tag" "$work/tree/scripts/lintian-clean.sh" "$license"
done
exit $failed
