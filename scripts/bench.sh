#!/bin/sh
# Runs every benchmark of a bench build folder and prints the figures that
# README records, each beside its yardstick with the ratio.
set -eu
build=$(realpath "${1:-build/bench}")
work=$(mktemp -d /tmp/keycheck-benchXXXXXX)
trap 'rm -rf "$work"' EXIT

# Prints "what: figure against yardstick (ratio x)" for each pair of
# Google Benchmark rows, NAME and NAMEYardstick, in a CSV report.
pairs() {
  awk -F, '
    NR > 1 { gsub(/"/, "", $1); time[$1] = $3; unit[$1] = $5; order[++n] = $1 }
    END {
      for (i = 1; i <= n; i++) {
        name = order[i]; base = name; sub(/\//, "Yardstick/", base)
        if (base == name) base = name "Yardstick"
        if (name ~ /Yardstick/ || !(base in time)) continue
        printf "  %-28s %10.1f %s against %10.1f %s  (%.2f x)\n", name, time[name], unit[name], time[base], unit[base], time[name] / time[base]
      }
    }' "$1"
}

"$build/bench/analysis_bench" --benchmark_out="$work/analysis.csv" --benchmark_out_format=csv
echo
echo "Analysis and loading against their yardsticks, steady state in one process"
echo "(the heap and its pages already warm from earlier iterations; time, yardstick, ratio):"
pairs "$work/analysis.csv"

key=$work/key-287
i=0
while [ $i -lt 287 ]; do printf '%d\r\n' $i; i=$((i + 1)); done > "$key"
short=$work/short-lines-1MiB
lone=$work/lone-LF-512Ki
awk 'BEGIN { ORS = ""; for (i = 0; i < 131072; i++) print "123456\r\n" }' > "$short"
awk 'BEGIN { ORS = ""; for (i = 0; i < 524288; i++) print "\n" }' > "$lone"

# The biggest file of short LF-ended lines that loads: each LF counts two
# bytes of the capacity.
lf=$work/short-LF-lines
awk 'BEGIN { ORS = ""; n = 0; for (i = 0; ; i++) { s = (i % 1000) "\n"; if (n + length(s) + 1 > 1048576) break; n += length(s) + 1; print s } }' > "$lf"

# alternated A B: the median wall times of commands A and B, a fresh
# process per run, in seconds, as "A B"; hyperfine's warnings (exit codes
# it was told to ignore, outliers) go to a file. Ten rounds of hyperfine -N, the
# order of the two turned round each time so that both meet the same
# machine, a shared and noisy one; the median of the rounds' medians.
alternated() {
  : > "$work/alt-a"
  : > "$work/alt-b"
  for round in 1 2 3 4 5 6 7 8 9 10; do
    if [ $((round % 2)) = 1 ]; then
      hyperfine -N --warmup 5 --runs 40 --ignore-failure --export-csv "$work/hf.csv" "$1" "$2" > /dev/null 2>> "$work/hyperfine-stderr"
      awk -F, -v a="$work/alt-a" -v b="$work/alt-b" 'NR == 2 { print $4 >> a } NR == 3 { print $4 >> b }' "$work/hf.csv"
    else
      hyperfine -N --warmup 5 --runs 40 --ignore-failure --export-csv "$work/hf.csv" "$2" "$1" > /dev/null 2>> "$work/hyperfine-stderr"
      awk -F, -v a="$work/alt-a" -v b="$work/alt-b" 'NR == 2 { print $4 >> b } NR == 3 { print $4 >> a }' "$work/hf.csv"
    fi
  done
  echo "$(median "$work/alt-a") $(median "$work/alt-b")"
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A fresh process loading one file into a StringList, against one that only
# opens, locks and reads it into populated memory, and against one that
# also looks once at every byte it read.
echo
: > "$work/fresh.txt"
for file in "$key" "$short" "$lf"; do
  # shellcheck disable=SC2046 # two numbers
  set -- $(alternated "$build/bench/load_once $file" "$build/bench/read_once $file") \
    $(alternated "$build/bench/load_once $file" "$build/bench/read_once --look $file")
  awk -v what="$(basename "$file") ($(wc -c < "$file") bytes)" -v load="$1" -v bare="$2" -v load2="$3" -v look="$4" 'BEGIN {
    printf "  %-36s %6.2f ms against %6.2f ms, read only  (%.2f x)\n", what, load * 1000, bare * 1000, load / bare
    printf "  %-36s %6.2f ms against %6.2f ms, read and looked at  (%.2f x)\n", "", load2 * 1000, look * 1000, load2 / look }' >> "$work/fresh.txt"
done
echo "Loading in a fresh process, whole runs (load_once against read_once, alternated hyperfine -N medians):"
cat "$work/fresh.txt"

# keycheck-cli against wc -l on the same file and, alternated with it in
# the same way, against keycheck-cli linked fully static, as it was before
# glibc had to stay shared.
against_wc() {
  # shellcheck disable=SC2046 # numbers
  set -- "$2" $(alternated "$build/cli/keycheck-cli $1" "wc -l $1") \
    $(alternated "$build/cli/keycheck-cli $1" "$build/bench/keycheck-cli-static $1")
  awk -v what="$1" -v cli="$2" -v wc="$3" -v cli2="$4" -v static="$5" 'BEGIN {
    printf "  %s: keycheck-cli %.2f ms against wc -l %.2f ms (%.2f x)\n", what, cli * 1000, wc * 1000, cli / wc
    printf "  %s: keycheck-cli %.2f ms against the static link %.2f ms (%.2f x)\n", what, cli2 * 1000, static * 1000, cli2 / static }' >> "$work/cli.txt"
}
echo
: > "$work/cli.txt"
against_wc "$key" "287-line key"
against_wc "$short" "1 MiB of short lines"
echo
echo "keycheck-cli (glibc shared, as packaged) against wc -l and the static link, alternated hyperfine -N medians:"
cat "$work/cli.txt"

# The summary over 20,000 distinct 287-line keys from the page cache, one
# core, against wc -l reading and counting the lines of the same files. The
# names are expanded by a shell in both commands alike.
keys=$work/keys
mkdir "$keys"
awk -v dir="$keys" 'BEGIN { for (k = 0; k < 20000; k++) { f = dir "/k" k; for (i = 0; i < 287; i++) printf "%d\n", (i == 0 ? k % 32 : i) > f; close(f) } }'
echo "exec $build/cli/keycheck-cli --summary $keys/k* > /dev/null" > "$work/summary.sh"
echo "exec $build/cli/keycheck-cli --summary --json $keys/k* > /dev/null" > "$work/json.sh"
echo "cd $keys && find . -type f -print0 | exec $build/cli/keycheck-cli --files0-from=- > /dev/null" > "$work/files0.sh"
echo "cd $keys && find . -type f -print0 | exec wc -l --files0-from=- > /dev/null" > "$work/find-wc.sh"
echo "exec wc -l $keys/k* > /dev/null" > "$work/wc.sh"
taskset -c 0 hyperfine -N --warmup 2 --runs 10 --export-csv "$work/hf.csv" "sh $work/summary.sh" "sh $work/wc.sh" > /dev/null
echo
echo "keycheck-cli --summary over 20,000 287-line keys, one core, page cache (hyperfine -N medians):"
awk -F, 'NR == 2 { cli = $4 } NR == 3 { wc = $4 }
  END { printf "  %.0f keys/s (%.0f ms) against wc -l %.0f keys/s (%.0f ms)  (%.2f x the time)\n", 20000 / cli, cli * 1000, 20000 / wc, wc * 1000, cli / wc }' \
  "$work/hf.csv"

# CPU time (user + system) of the same runs, which other programs on the
# machine disturb less than the wall clock: each command pinned to core 0,
# the commands alternated, the median of 11 runs of each.
cpu_ms() {
  /usr/bin/time -f '%U %S' -o "$work/time" taskset -c 0 sh "$1"
  awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/time"
}
for name in summary json files0 wc find-wc; do : > "$work/cpu-$name"; done
run=0
while [ $run -lt 11 ]; do
  for name in summary json files0 wc find-wc; do cpu_ms "$work/$name.sh" >> "$work/cpu-$name"; done
  run=$((run + 1))
done
summary_cpu=$(median "$work/cpu-summary") json_cpu=$(median "$work/cpu-json") files0_cpu=$(median "$work/cpu-files0")
wc_cpu=$(median "$work/cpu-wc") findwc_cpu=$(median "$work/cpu-find-wc")
echo "The same 20,000 keys, CPU time (user + system), median of 11 alternated runs pinned to one core:"
awk -v s="$summary_cpu" -v j="$json_cpu" -v f="$files0_cpu" -v w="$wc_cpu" -v c="$findwc_cpu" 'BEGIN {
  printf "  --summary:                     %5d ms against wc -l on the same files %5d ms  (%.2f x)\n", s, w, s / w
  printf "  --summary --json:              %5d ms against the line form          %5d ms  (%.2f x)\n", j, s, j / s
  printf "  find -print0 | --files0-from=-: %4d ms against find -print0 | wc -l --files0-from=- %4d ms  (%.2f x)\n", f, c, f / c
}'

# Peak resident memory of one whole run, in KiB.
peak() {
  /usr/bin/time -f %M "$build/cli/keycheck-cli" "$1" 2>&1 >/dev/null | tail -n 1
}
# One line of 1,048,574 digits (its message quotes it whole) and a file one
# byte past the capacity.
huge=$work/one-line-1MiB
too_large=$work/too-large
awk 'BEGIN { ORS = ""; for (i = 0; i < 1048574; i++) print "7"; print "\n" }' > "$huge"
awk 'BEGIN { ORS = ""; for (i = 0; i < 1048577; i++) print "7" }' > "$too_large"
base=$(peak "$key")
echo
echo "keycheck-cli peak resident memory (/usr/bin/time), and above the 287-line key:"
for file in "$key" "$short" "$lone" "$huge" "$too_large"; do
  kib=$(peak "$file")
  echo "  $(basename "$file"): $kib KiB, $((kib - base)) KiB above"
done

# The window on Qt's offscreen platform; its stderr holds only that
# platform's notes about window hints.
window() { "$build/bench/window_bench" "$@" 2>> "$work/window-stderr"; }
echo
window --benchmark_filter=BM_Load --benchmark_out="$work/window.csv" --benchmark_out_format=csv
# Run alone, so that no earlier benchmark has warmed the heap for it.
window --benchmark_filter=ErrorBox --benchmark_out="$work/box.csv" --benchmark_out_format=csv
echo
echo "Window, offscreen, against bare Qt showing the same texts and box (time, yardstick, ratio):"
pairs "$work/window.csv"
pairs "$work/box.csv"
awk -F, '$1 ~ /BM_LoadCancelled/ { printf "  the file dialog alone, opened and cancelled: %.2f ms\n", $3 }' "$work/window.csv"
# The shapes whose cost is in laying out and drawing glyphs, again on an X
# server of the script's own, where the fonts are drawn as on a desktop.
mkdir -m 700 "$work/xcb"
env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/xcb" XDG_RUNTIME_DIR="$work/xcb" DBUS_SESSION_BUS_ADDRESS=disabled: \
  KEYCHECK_BENCH_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bench/window_bench" --benchmark_filter='BM_Load(ThreeByteLines|RandomBytes)1MiB' \
  --benchmark_out="$work/xcb.csv" --benchmark_out_format=csv > /dev/null 2>> "$work/window-stderr"
echo "The same on Xvfb (xcb):"
pairs "$work/xcb.csv"
# The benchmarks above repeat a Load in one process; a user's first Load
# meets a heap that has not grown yet.
echo "First Load in a fresh process, one iteration each (keycheck, yardstick):"
for shape in ShortLines1MiB ThreeByteLines1MiB OneLineOfDigits1MiB OneLineOfWords1MiB RandomBytes1MiB; do
  for name in "BM_Load$shape" "BM_Load${shape}Yardstick"; do
    window --benchmark_filter="^$name\$" --benchmark_min_time=1e-9 --benchmark_out="$work/once-$name.csv" --benchmark_out_format=csv > /dev/null
  done
  cat "$work/once-BM_Load$shape.csv" "$work/once-BM_Load${shape}Yardstick.csv" | grep -v '^name' | sed '1i name' > "$work/once.csv"
  pairs "$work/once.csv"
done

# Alone in its process too: what the heap holds is what these Loads left.
window --benchmark_filter=MemoryAfterNineLoads --benchmark_out="$work/memory.csv" --benchmark_out_format=csv > /dev/null
echo "Resident memory after nine Loads of one 1 MiB line, against before them:"
awk -F, '/^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i } }
  /^"BM_MemoryAfterNineLoads/ { printf "  %.1f MiB after against %.1f MiB before  (%.2f x)\n",
            $column["rss_after_MiB"], $column["rss_before_MiB"], $column["rss_after_MiB"] / $column["rss_before_MiB"] }' \
  "$work/memory.csv"

echo
echo "Start-up, on Xvfb, against a minimal Qt Widgets window:"
scripts/bench-startup.sh "$build"

echo
scripts/bench-box-memory.sh "$build"
