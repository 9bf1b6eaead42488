#!/bin/bash
# Start-up time (launch to window shown) and resident memory at rest of
# keycheck and of a minimal Qt Widgets window, measured side by side on a
# virtual display. Usage: bench-startup.sh BENCH_BUILD_DIR [RUNS]
set -eu
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$1
runs=${2:-20}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

# Prints "startup_ms rss_kib" for one run of program, whose window has title.
# A run whose program could not reach the display is tried again.
measure() {
  for _ in 1 2 3; do
    measure_once "$@" && return
  done
  echo "bench-startup: $1 failed to start three times; see /tmp/startup-stderr" >&2
  exit 1
}
measure_once() {
  local program=$1 title=$2 start end pid
  start=$(date +%s%N)
  "$program" 2>> /tmp/startup-stderr &
  pid=$!
  # Polled finely: xdotool's own --sync waits half a second between looks.
  until xdotool search --onlyvisible --name "^$title\$" > /dev/null; do
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  end=$(date +%s%N)
  sleep 0.5
  echo "$(( (end - start) / 1000000 )) $(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

for program in keycheck minimal; do : > "/tmp/startup-$program"; done
for _ in $(seq "$runs"); do
  # Alternate the two so that both see the same machine.
  measure "$build/keycheck" Form1 >> /tmp/startup-keycheck
  measure "$build/bench/minimal_window" Minimal >> /tmp/startup-minimal
done
summary() { sort -n -k"$2" "/tmp/startup-$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
ks=$(summary keycheck 1); ms=$(summary minimal 1)
km=$(summary keycheck 2); mm=$(summary minimal 2)
echo "start-up to window shown, median of $runs: keycheck $ks ms, minimal Qt window $ms ms, ratio $(awk "BEGIN { printf \"%.2f\", $ks / $ms }")"
echo "resident memory at rest, median of $runs: keycheck $km KiB, minimal Qt window $mm KiB, ratio $(awk "BEGIN { printf \"%.2f\", $km / $mm }")"
