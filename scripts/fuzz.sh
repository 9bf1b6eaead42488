#!/bin/sh
# Runs every fuzz target of a fuzz build for SECONDS each, starting from the
# seed corpus in fuzz/corpus/ and keeping what it finds under the build.
#   scripts/fuzz.sh BUILD_DIR [SECONDS]
set -eu
build=$1
seconds=${2:-60}
for target in parse_int line_breaks analysis; do
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/crashes"
  echo "fuzz: ${target}_fuzz for ${seconds}s"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/crashes/${target}-" "$work" "fuzz/corpus/$target" 2>&1 |
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true
  # grep drops the exit status of the fuzzer: a crash leaves an artifact.
  if ls "$build/crashes/${target}-"* > /dev/null 2>&1; then
    echo "fuzz: ${target}_fuzz found a failing input: $(ls "$build/crashes/${target}-"*)" >&2
    exit 1
  fi
done
