#!/bin/bash
# The window's resident memory while a box stands open after a Load, and
# the time to that box: keycheck is started with a key file on its command
# line, on Qt's offscreen platform, with a small preloaded library
# (bench/box_memory.cpp) that reads VmRSS when the first box shows and
# again once it has stood open for 1.5 s, then quits. Each 1 MiB file is
# held against a real key, whose box is the yardstick: memory given back
# is memory near the real key's.
# Usage: bench-box-memory.sh BENCH_BUILD_DIR [ROUNDS [PROGRAM...]]
# Each further PROGRAM (another build of keycheck, say, or
# "NAME=VALUE... PATH" to run one with variables of its own) runs beside
# the build's keycheck, the programs alternated round by round.
set -eu
build=$(realpath "$1")
rounds=${2:-11}
shift
[ $# -gt 0 ] && shift
programs=("$build/keycheck" "$@")
probe=$build/bench/libbox_memory.so

work=$(mktemp -d "${TMPDIR:-/tmp}/keycheck-boxXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime"
# Nothing of the developer's: no display, no session bus, no home.
export QT_QPA_PLATFORM=offscreen HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache XDG_DATA_HOME=$work/home/.local/share
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A real key whose line 0 is over its bound (the bad-key box), 1 MiB of
# short lines (the bad-key box over 131,072 lines), and one 1 MiB line of
# digits (the error box quoting it).
awk 'BEGIN { ORS = ""; print "32\r\n"; for (i = 1; i < 287; i++) print i "\r\n" }' > "$work/key"
awk 'BEGIN { ORS = ""; for (i = 0; i < 131072; i++) print "123456\r\n" }' > "$work/short"
head -c 1048576 /dev/zero | tr '\0' 7 > "$work/digits"
files=(key short digits)

run() {
  local program=$1 file=$2 out=$3
  # shellcheck disable=SC2086 # a program may be variables and a path
  env LD_PRELOAD="$probe" KEYCHECK_BOX_MEMORY="$out" $program "$work/$file" 2>> "$work/stderr" ||
    { echo "bench-box-memory: $program failed; its messages:" >&2; cat "$work/stderr" >&2; exit 1; }
}
for _ in 1 2; do for p in "${!programs[@]}"; do run "${programs[$p]}" key "$work/warm"; done; done
for round in $(seq "$rounds"); do
  for p in "${!programs[@]}"; do
    # The order turned round each round, so that all meet the same machine.
    [ $((round % 2)) = 0 ] && p=$(( ${#programs[@]} - 1 - p ))
    for file in "${files[@]}"; do run "${programs[$p]}" "$file" "$work/$p.$file"; done
  done
done

# Median of column k of a file.
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
echo "Window, offscreen, box open after a Load (medians of $rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
for p in "${!programs[@]}"; do
  echo "  ${programs[$p]}"
  key_ms=$(median "$work/$p.key" 1) key_shown=$(median "$work/$p.key" 2) key_open=$(median "$work/$p.key" 3)
  awk -v ms="$key_ms" -v s="$key_shown" -v o="$key_open" 'BEGIN {
    printf "    %-7s start to box %6d ms; VmRSS at the box %6.1f MiB, open 1.5 s %6.1f MiB\n", "key", ms, s / 1024, o / 1024 }'
  for file in short digits; do
    ms=$(median "$work/$p.$file" 1) shown=$(median "$work/$p.$file" 2) open=$(median "$work/$p.$file" 3)
    awk -v f="$file" -v ms="$ms" -v s="$shown" -v o="$open" -v kms="$key_ms" -v ko="$key_open" 'BEGIN {
      printf "    %-7s start to box %6d ms (%.2f x the key); VmRSS at the box %6.1f MiB, open 1.5 s %6.1f MiB (%.2f x the key)\n",
        f, ms, ms / kms, s / 1024, o / 1024, o / ko }'
  done
done
