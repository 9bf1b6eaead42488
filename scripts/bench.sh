#!/bin/sh
# Runs every benchmark of a bench build folder and prints the figures that
# README records.
set -eu
build=${1:-build/bench}
"$build/bench/analysis_bench"

key=$(mktemp /tmp/keycheck-keyXXXXXX)
trap 'rm -f "$key"' EXIT
i=0
while [ $i -lt 287 ]; do printf '%d\r\n' $i; i=$((i + 1)); done > "$key"
echo
echo "keycheck-cli against wc -l on the same 287-line key, side by side:"
hyperfine -N --warmup 20 --runs 500 \
  "$build/cli/keycheck-cli $key" "wc -l $key"

echo
"$build/bench/window_bench"
echo
scripts/bench-startup.sh "$build"
