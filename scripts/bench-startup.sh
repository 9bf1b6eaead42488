#!/bin/bash
# Start-up of keycheck beside plain Qt showing the same widgets
# (bench/bare_window.cpp), on a virtual
# display of its own: whole runs from launch to quitting right after the
# first paint, and the memory at that paint: resident (RSS), proportional
# (PSS) and private (clean and dirty). A small preloaded library
# (bench/first_paint.cpp) records the memory and quits, so nothing polls.
# Usage: bench-startup.sh BENCH_BUILD_DIR [RUNS]
set -eu
build=$(realpath "$1")
runs=${2:-60}

# Always on an Xvfb of its own, even when a display is set, and writing only
# into a folder of its own, xvfb-run's files included.
if [ -z "${KEYCHECK_STARTUP_WORK:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/keycheck-startupXXXXXX")
  trap 'rm -rf "$work"' EXIT
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY KEYCHECK_STARTUP_WORK="$work" TMPDIR="$work" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@" || status=$?
  exit $status
fi
work=$KEYCHECK_STARTUP_WORK
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# No session bus, for both: keycheck itself turns to this address when it
# finds none, where bare Qt would spend its start-up looking for one.
export DBUS_SESSION_BUS_ADDRESS=disabled:

probe=$build/bench/libfirst_paint.so
# One whole run of program with the probe preloaded; appends its time in
# microseconds to NAME.time and its memory to NAME.mem. Bash's own clock
# is read, so no process is started beside the program.
run() {
  local name=$1 program=$2 start
  start=${EPOCHREALTIME/./}
  LD_PRELOAD=$probe KEYCHECK_FIRST_PAINT=$work/$name.mem "$program" 2>> "$work/stderr" ||
    { echo "bench-startup: $program failed; its messages:" >&2; cat "$work/stderr" >&2; exit 1; }
  echo $(( ${EPOCHREALTIME/./} - start )) >> "$work/$name.time"
}
for _ in 1 2 3; do run warm "$build/keycheck"; run warm "$build/bench/bare_window"; done
for round in $(seq "$runs"); do
  # Alternated, the order turned round each round, so that both see the
  # same machine, and the same other programs sharing (or not) the pages
  # of Qt's libraries.
  if [ $((round % 2)) = 1 ]; then
    run keycheck "$build/keycheck"
    run bare "$build/bench/bare_window"
  else
    run bare "$build/bench/bare_window"
    run keycheck "$build/keycheck"
  fi
done

# Median of column k of a file.
median() { sort -n -k"$2" "$work/$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
k=$(median keycheck.time 1); m=$(median bare.time 1)
awk -v k="$k" -v m="$m" -v runs="$runs" 'BEGIN {
  printf "| start-up, launch to quitting at the first paint, median of %d on Xvfb | %.1f ms | %.1f ms, bare Qt with the same widgets | %.2f x | <= 1.05 x |\n", runs, k / 1000, m / 1000, k / m }'
for column in 1:resident 2:proportional 3:private; do
  k=$(median keycheck.mem "${column%%:*}"); m=$(median bare.mem "${column%%:*}")
  awk -v k="$k" -v m="$m" -v what="${column#*:}" 'BEGIN {
    printf "| %s memory at the first paint, median | %.1f MiB | %.1f MiB, the same | %.2f x | %s |\n", what, k / 1024, m / 1024, k / m, what == "resident" ? "<= 1.05 x" : "" }'
done
