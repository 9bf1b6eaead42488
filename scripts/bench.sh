#!/bin/sh
# Runs every benchmark of a bench build folder and prints its figures as
# Markdown tables (figure, measured, yardstick, ratio, goal), each figure
# beside its yardstick from the same run, ready to paste. Whole-process
# pairs come from bench/alternate: the commands alternated round by round,
# each leading in turn, medians; the load average is printed beside each
# table, since the machine is shared.
set -eu
build=$(realpath "${1:-build/bench}")
work=$(mktemp -d /tmp/keycheck-benchXXXXXX)
trap 'rm -rf "$work"' EXIT
alternate=$build/bench/alternate
cli=$build/cli/keycheck-cli
floor=$build/bench/syscall_floor

table() {
  echo
  echo "$1 (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  echo
  echo "| Figure | Measured | Yardstick | Ratio | Goal |"
  echo "|---|---|---|---|---|"
}

# A table row for each pair of Google Benchmark rows, NAME and
# NAMEYardstick, in a CSV report.
pairs() {
  awk -F, '
    NR > 1 { gsub(/"/, "", $1); time[$1] = $3; unit[$1] = $5; order[++n] = $1 }
    END {
      for (i = 1; i <= n; i++) {
        name = order[i]; base = name; sub(/\//, "Yardstick/", base)
        if (base == name) base = name "Yardstick"
        if (name ~ /Yardstick/ || !(base in time)) continue
        printf "| %s | %.1f %s | %.1f %s | %.2f x | |\n", name, time[name], unit[name], time[base], unit[base], time[name] / time[base]
      }
    }' "$1"
}

# Row N (1-based) of an alternate report, field F: 1 wall, 2 CPU, 3 user,
# 4 system (seconds), 5 median peak, 6 least, 7 most (KiB).
field() { sed -n "$2p" "$1" | cut -d' ' -f"$3"; }

"$build/bench/analysis_bench" --benchmark_out="$work/analysis.csv" --benchmark_out_format=csv > /dev/null
table "Analysis and loading in one process, steady state (Google Benchmark, the heap already warm)"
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

# A fresh process loading one file into a StringList, against one that only
# opens, locks and reads it into populated memory, and one that also looks
# once at every byte it read.
table "Loading in a fresh process (bench/load_once against bench/read_once; wall, median of 101 alternated rounds)"
for file in "$key" "$short" "$lf"; do
  "$alternate" -w 5 -r 101 "$build/bench/load_once $file" "$build/bench/read_once $file" \
    "$build/bench/read_once --look $file" > "$work/load.txt"
  awk -v what="$(basename "$file") ($(wc -c < "$file") bytes)" 'NR == 1 { load = $1 } NR == 2 { bare = $1 } NR == 3 { look = $1 }
    END {
      printf "| loading %s | %.2f ms | %.2f ms, read only | %.2f x | |\n", what, load * 1000, bare * 1000, load / bare
      printf "| the same | %.2f ms | %.2f ms, read and looked at | %.2f x | |\n", load * 1000, look * 1000, load / look }' "$work/load.txt"
done

# One key, whole process: the shipped link against wc -l, against the former
# link with private copies of libstdc++ and libgcc, and against a fully
# static one; many short rounds, so that the medians settle.
one_key() {
  "$alternate" -w 20 -r "$2" "$cli $1" "wc -l $1" "$build/bench/keycheck-cli-static-libstdcxx $1" \
    "$build/bench/keycheck-cli-static $1" > "$work/one.txt"
  awk -v what="$3" '{ wall[NR] = $1 * 1000; cpu[NR] = $2 * 1000 }
    END {
      printf "| keycheck-cli on %s, wall | %.2f ms | wc -l %.2f ms | %.2f x | %s |\n", what, wall[1], wall[2], wall[1] / wall[2], what ~ /key/ ? "<= 1.0 x" : ""
      printf "| the same, CPU (user + system) | %.2f ms | wc -l %.2f ms | %.2f x | |\n", cpu[1], cpu[2], cpu[1] / cpu[2]
      printf "| the same, wall | %.2f ms | the former link (private libstdc++, libgcc) %.2f ms | %.2f x | |\n", wall[1], wall[3], wall[1] / wall[3]
      printf "| the same, wall | %.2f ms | fully static %.2f ms | %.2f x | |\n", wall[1], wall[4], wall[1] / wall[4]
      printf "| the former link against wc -l, wall | %.2f ms | wc -l %.2f ms | %.2f x | |\n", wall[3], wall[2], wall[3] / wall[2] }' "$work/one.txt"
}
table "keycheck-cli, whole process, as linked for the package (glibc, libstdc++ and libgcc_s shared)"
one_key "$key" 501 "a 287-line key"
one_key "$short" 201 "1 MiB of short lines"

# 20,000 distinct accepted 287-line keys from the page cache. The names go
# to each program as arguments, with no shell between, so that nothing but
# the programs is timed; the floor makes for each name the system calls
# that checking a key must make, and nothing else.
keys=$work/keys
mkdir "$keys"
awk -v dir="$keys" 'BEGIN { for (k = 0; k < 20000; k++) { f = dir "/k" k; for (i = 0; i < 287; i++) printf "%d\n", (i == 0 ? k % 32 : i) > f; close(f) } }'
find "$keys" -type f -print0 > "$work/names0"
(cd "$keys" && find . -type f -print0) > "$work/relative0"
"$alternate" -w 1 -r 31 -n "$work/names0" "$cli --summary {names}" "$floor {names}" "wc -l {names}" \
  "$cli --summary --json {names}" > "$work/summary.txt"
# --files0-from=- reads the names that find -print0 wrote, kept in a file
# so that find's own time is in neither figure.
(cd "$keys" && "$alternate" -w 1 -r 31 "$cli --files0-from=- <$work/relative0" "$floor --files0-from=- <$work/relative0" \
  "wc -l --files0-from=- <$work/relative0") > "$work/files0.txt"
table "20,000 distinct 287-line keys, page cache (median of 31 alternated rounds; CPU is user + system)"
awk -v files0="$work/files0.txt" '
  function ms(s) { return s * 1000 }
  function split_of(row) { return sprintf("user %.0f, system %.0f", ms(user[row]), ms(sys[row])) }
  { wall[NR] = $1; cpu[NR] = $2; user[NR] = $3; sys[NR] = $4 }
  END {
    while ((getline line < files0) > 0) { split(line, f, " "); n++; fw[n] = f[1]; fc[n] = f[2]; fu[n] = f[3]; fs[n] = f[4] }
    printf "| --summary, CPU | %.0f ms (%s) | the system-call floor %.0f ms (%s) | %.2f x | <= 1.1 x |\n", ms(cpu[1]), split_of(1), ms(cpu[2]), split_of(2), cpu[1] / cpu[2]
    printf "| --summary, CPU | %.0f ms | wc -l on the same names %.0f ms (%s) | %.2f x | |\n", ms(cpu[1]), ms(cpu[3]), split_of(3), cpu[1] / cpu[3]
    printf "| --summary, wall | %.0f ms, %.0f keys/s | the floor %.0f ms; wc -l %.0f ms | %.2f x; %.2f x | |\n", ms(wall[1]), 20000 / wall[1], ms(wall[2]), ms(wall[3]), wall[1] / wall[2], wall[1] / wall[3]
    printf "| --summary --json, CPU | %.0f ms | the line form %.0f ms | %.2f x | <= 1.5 x |\n", ms(cpu[4]), ms(cpu[1]), cpu[4] / cpu[1]
    printf "| --files0-from=- (names from find -print0), CPU | %.0f ms (user %.0f, system %.0f) | the floor, --files0-from=- %.0f ms (user %.0f, system %.0f) | %.2f x | <= 1.1 x |\n", ms(fc[1]), ms(fu[1]), ms(fs[1]), ms(fc[2]), ms(fu[2]), ms(fs[2]), fc[1] / fc[2]
    printf "| --files0-from=-, CPU | %.0f ms | wc -l --files0-from=- %.0f ms (user %.0f, system %.0f) | %.2f x | |\n", ms(fc[1]), ms(fc[3]), ms(fu[3]), ms(fs[3]), fc[1] / fc[3]
    printf "| --files0-from=-, wall | %.0f ms | the floor %.0f ms; wc -l %.0f ms | %.2f x; %.2f x | |\n", ms(fw[1]), ms(fw[2]), ms(fw[3]), fw[1] / fw[2], fw[1] / fw[3]
  }' "$work/summary.txt"

# Counts that do not depend on the machine: system calls (strace) and
# instructions in user space (callgrind) per key, each the difference
# between runs over 1,000 and 2,000 of the keys, so that start-up drops out.
head -z -n 1000 "$work/relative0" > "$work/names-1000"
head -z -n 2000 "$work/relative0" > "$work/names-2000"
# counted KIND NAMES PROGRAM OPTION...: what strace (KIND calls) or
# callgrind (KIND instructions) counts of PROGRAM over the keys in NAMES.
counted() {
  kind=$1 names=$2
  shift 2
  if [ "$kind" = calls ]; then
    (cd "$keys" && xargs -0 -x strace -f -c -o "$work/strace" "$@" < "$names" > /dev/null 2>&1) || true
    awk '$NF == "total" { print $(NF - 2) }' "$work/strace"
  else
    (cd "$keys" && xargs -0 -x valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" < "$names" 2>&1 > /dev/null) |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  fi
}
# The count for the second 1,000 keys alone.
per_1000() {
  what=$1
  shift
  echo $(($(counted "$what" "$work/names-2000" "$@") - $(counted "$what" "$work/names-1000" "$@")))
}
table "Per key of --summary, counted (strace -c, callgrind; 2,000 keys less 1,000)"
awk -v c="$(per_1000 calls "$cli" --summary)" -v f="$(per_1000 calls "$floor")" -v w="$(per_1000 calls wc -l)" \
  -v ci="$(per_1000 instructions "$cli" --summary)" -v fi="$(per_1000 instructions "$floor")" \
  -v wi="$(per_1000 instructions wc -l)" 'BEGIN {
  printf "| system calls per key | %.1f | the floor %.1f; wc -l %.1f | %.2f x | |\n", c / 1000, f / 1000, w / 1000, c / f
  printf "| instructions in user space per key line | %.1f | the floor %.1f; wc -l %.1f | | < 100 |\n", ci / 287000, fi / 287000, wi / 287000
}'

# Peak resident memory of whole runs, each run's own (read as it exits).
huge=$work/one-line-1MiB
too_large=$work/too-large
awk 'BEGIN { ORS = ""; for (i = 0; i < 1048574; i++) print "7"; print "\n" }' > "$huge"
awk 'BEGIN { ORS = ""; for (i = 0; i < 1048577; i++) print "7" }' > "$too_large"
"$alternate" -m -w 1 -r 11 "$cli $key" "$cli $short" "$cli $lone" "$cli $huge" "$cli $too_large" > "$work/peak.txt"
table "keycheck-cli peak resident memory (VmHWM as each run exits; median, and most above the key's least, of 11 alternated rounds)"
awk '{ median[NR] = $5; least[NR] = $6; most[NR] = $7 }
  END {
    split("a 287-line key|1 MiB of short lines|512 Ki lone LFs|one 1 MiB line of digits|one byte past the capacity", what, "|")
    printf "| %s | %d KiB | | | |\n", what[1], median[1]
    for (i = 2; i <= 5; i++)
      printf "| %s | %d KiB, %d KiB above the key (at most %d in any run) | the key, %d KiB | %.2f x | %s |\n", what[i], median[i], median[i] - median[1], most[i] - least[1], median[1], median[i] / median[1], i == 4 ? "<= +2048 KiB in every run" : ""
  }' "$work/peak.txt"

# The window on Qt's offscreen platform; its stderr holds only that
# platform's notes about window hints.
window() { "$build/bench/window_bench" "$@" 2>> "$work/window-stderr"; }
# On an X server of the script's own, where the fonts are drawn as on a
# desktop.
mkdir -m 700 "$work/xcb"
window_xcb() {
  env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/xcb" XDG_RUNTIME_DIR="$work/xcb" DBUS_SESSION_BUS_ADDRESS=disabled: \
    KEYCHECK_BENCH_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/window_bench" "$@" \
    > /dev/null 2>> "$work/window-stderr"
}
window --benchmark_filter=BM_Load --benchmark_out="$work/window.csv" --benchmark_out_format=csv > /dev/null
# Run alone, so that no earlier benchmark has warmed the heap for it.
window --benchmark_filter=ErrorBoxFor --benchmark_out="$work/box.csv" --benchmark_out_format=csv > /dev/null
table "Window, offscreen, against bare Qt showing the same texts and box (Google Benchmark)"
pairs "$work/window.csv"
pairs "$work/box.csv"
awk -F, '$1 ~ /BM_LoadCancelled/ { printf "| the file dialog alone, opened and cancelled | %.2f ms | | | |\n", $3 }' "$work/window.csv"
window_xcb --benchmark_filter='BM_Load(ThreeByteLines|RandomBytes)1MiB' --benchmark_out="$work/xcb.csv" --benchmark_out_format=csv
table "The same on Xvfb (xcb)"
pairs "$work/xcb.csv"

# The error box of a Load of one 1 MiB line of junk, on Xvfb: from the
# Load's end (its views filled) to the box painted, against the same for a
# key whose first line is a short piece of junk.
window_xcb --benchmark_filter=ErrorBoxAfterLoad --benchmark_out="$work/after.csv" --benchmark_out_format=csv
table "Window on Xvfb: the error box of a failed Load (median of 5 Loads)"
awk -F, '/^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i } }
  /^"BM_ErrorBoxAfterLoadOfJunk1MiB\// { views = $column["views_to_box_ms"]; press = $column["press_to_box_ms"] }
  /^"BM_ErrorBoxAfterLoadOfJunk1MiBYardstick\// { sviews = $column["views_to_box_ms"]; spress = $column["press_to_box_ms"] }
  END {
    printf "| one 1 MiB line of junk: the Load'"'"'s end (views filled) to the box painted | %.0f ms | a short line of junk, %.0f ms | %.2f x | <= 300 ms |\n", views, sviews, views / sviews
    printf "| the same, from the press of Load | %.0f ms | a short line of junk, %.0f ms | %.2f x | |\n", press, spress, press / spress
  }' "$work/after.csv"

# The benchmarks above repeat a Load in one process; a user's first Load
# meets a heap that has not grown yet.
table "Window, first Load in a fresh process, one iteration each (keycheck, bare Qt)"
for shape in ShortLines1MiB ThreeByteLines1MiB OneLineOfDigits1MiB OneLineOfWords1MiB RandomBytes1MiB; do
  for name in "BM_Load$shape" "BM_Load${shape}Yardstick"; do
    window --benchmark_filter="^$name\$" --benchmark_min_time=1e-9 --benchmark_out="$work/once-$name.csv" --benchmark_out_format=csv > /dev/null
  done
  cat "$work/once-BM_Load$shape.csv" "$work/once-BM_Load${shape}Yardstick.csv" | grep -v '^name' | sed '1i name' > "$work/once.csv"
  pairs "$work/once.csv"
done

# Each alone in its process: what the heap holds is what these Loads left.
window --benchmark_filter=MemoryAfterNineLoads --benchmark_out="$work/memory.csv" --benchmark_out_format=csv > /dev/null
window --benchmark_filter=MemoryWhileBoxOpen --benchmark_out="$work/open.csv" --benchmark_out_format=csv > /dev/null
table "Window resident memory, nine Loads of one 1 MiB line (offscreen)"
cat "$work/memory.csv" "$work/open.csv" | awk -F, '/^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i } next }
  /^"BM_MemoryAfterNineLoads/ { printf "| after the Loads, idle 1.5 s | %.1f MiB | before them, %.1f MiB | %.2f x | |\n",
            $column["rss_after_MiB"], $column["rss_before_MiB"], $column["rss_after_MiB"] / $column["rss_before_MiB"] }
  /^"BM_MemoryWhileBoxOpen/ { printf "| the ninth box open 1.5 s | %.1f MiB | before the Loads, %.1f MiB | %.2f x | |\n",
            $column["rss_box_open_MiB"], $column["rss_before_MiB"], $column["rss_box_open_MiB"] / $column["rss_before_MiB"] }'

table "Start-up on Xvfb against bare Qt with the same widgets (bench/bare_window)"
scripts/bench-startup.sh "$build"

echo
scripts/bench-box-memory.sh "$build"
