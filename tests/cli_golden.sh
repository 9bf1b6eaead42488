#!/bin/bash
# Runs keycheck-cli on every case in a data folder and compares its stdout,
# stderr and exit status byte for byte with the expected files beside it:
#   NAME.key or NAME.args   the key file, or the arguments (one per line)
#   NAME.out, NAME.err      expected stdout and stderr (absent: empty)
#   NAME.code               expected exit status
set -u
cli=$1
cd "$2" || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for code_file in *.code; do
  name=${code_file%.code}
  if [ -f "$name.args" ]; then
    mapfile -t args < "$name.args"
  else
    args=("$name.key")
  fi
  "$cli" "${args[@]}" > "$work/out" 2> "$work/err"
  status=$?
  for stream in out err; do
    expected="$name.$stream"
    [ -f "$expected" ] || expected=/dev/null
    if ! cmp -s "$expected" "$work/$stream"; then
      echo "FAIL $name: std$stream differs"
      diff -u --text "$expected" "$work/$stream" | head -n 20
      failed=1
    fi
  done
  if [ "$status" != "$(cat "$code_file")" ]; then
    echo "FAIL $name: exit status $status, expected $(cat "$code_file")"
    failed=1
  fi
done

# Usage: the status and the stream are the contract; the text is for people.
check_usage() {
  local want=$1 stream=$2; shift 2
  "$cli" "$@" > "$work/out" 2> "$work/err"
  local status=$?
  if [ "$status" != "$want" ] || [ ! -s "$work/$stream" ]; then
    echo "FAIL usage '$*': exit status $status, expected $want with text on std$stream"
    failed=1
  fi
}
check_usage 64 err
check_usage 64 err short.key empty.key
check_usage 64 err --frobnicate short.key
check_usage 0 out --help
check_usage 0 out --version
check_usage 2 err -- --help
"$cli" -- short.key > /dev/null 2>&1
[ $? = 2 ] || { echo "FAIL '--' before a file name"; failed=1; }
if [ -e /dev/full ] && "$cli" accepted-mixed-breaks.key > /dev/full 2>/dev/null; then
  echo "FAIL a failed write was reported as success"
  failed=1
fi
exit $failed
