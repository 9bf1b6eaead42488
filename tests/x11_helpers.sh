# shellcheck shell=bash disable=SC2034,SC2154 # the preamble's names are the calling test's
# Shell helpers for the tests that drive the real program on a virtual X
# display, and their preamble, begin_x11_test; sourced, not run. Each test
# starts its own Xvfb and session bus through run_on_own_display, even on
# a desktop, so that no key press ever reaches the developer's windows.

run_on_own_display() {
  if [ -z "${KEYCHECK_OWN_XVFB:-}" ]; then
    # A session bus of its own too, so that nothing reaches the desktop's
    # and no bus is started for the program (dbus-x11 would start one).
    KEYCHECK_OWN_XVFB=1 exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

fail() { echo "FAIL: $*"; exit 1; }

# wait_until TENTHS COMMAND...: true as soon as COMMAND succeeds, false if it
# has not within TENTHS tenths of a second.
wait_until() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# The visible window of process $1 whose title is $2 exactly. xdotool joins
# its criteria with "or" unless told --all.
window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null | head -n 1
}
has_window() { [ -n "$(window_of "$1" "$2")" ]; }
# Process $1's window titled $2 has the keyboard: keys sent before it has
# go to the window before it.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_of "$1" "$2")" ]; }
lacks_window() { [ -z "$(window_of "$1" "$2")" ]; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }

# ends_cleanly PID STDERR_FILE WHAT: process PID ends within ten seconds with
# exit status 0; otherwise its stderr is shown and the test fails.
ends_cleanly() {
  local status
  wait_until 100 has_ended "$1" || fail "the program did not end $3"
  wait "$1"
  status=$?
  [ "$status" = 0 ] || { cat "$2"; fail "exit status $status $3"; }
}

# ends_with_lost_display PID STDERR_FILE LINE WHAT: once its window system
# has gone, process PID ends within ten seconds with exit status 1 and
# stderr holding exactly LINE; otherwise the test fails.
ends_with_lost_display() {
  local status
  wait_until 100 has_ended "$1" || fail "the program did not end $4"
  wait "$1"
  status=$?
  [ "$status" = 1 ] && [ "$(wc -l < "$2")" = 1 ] && [ "$(cat "$2")" = "$3" ] ||
    fail "$4 the exit status is $status and stderr: $(cat "$2")"
}

# Copies the text of the focused control to file $1. The clipboard is first
# seeded with a mark, so that a copy is seen to have happened.
copy_focused() {
  for _ in $(seq 10); do
    printf unread | xclip -selection clipboard
    for _ in $(seq 40); do
      [ "$(xclip -o -selection clipboard 2>/dev/null)" = unread ] && break
      sleep 0.05
    done
    xdotool key ctrl+a ctrl+c
    for _ in $(seq 40); do
      xclip -o -selection clipboard > "$1" 2>/dev/null
      [ "$(cat "$1")" != unread ] && return
      sleep 0.05
    done
  done
}

# Splits a golden output of keycheck-cli into its lists: $2/list1 (values),
# list2 (slot positions) and list3 (slot usage).
split_golden() {
  awk -v dir="$2" 'BEGIN { n = 1 } /^$/ { n++; next } { print > (dir "/list" n) }' "$1"
}

# Tabs from the focus through Memo2, Memo1 and Memo3, in that order, and
# holds each against the expected lists in folder $1.
check_views() {
  local name list
  for pair in Memo2:list1 Memo1:list2 Memo3:list3; do
    name=${pair%%:*}
    list=${pair#*:}
    xdotool key Tab
    copy_focused "$1/view"
    diff -u "$1/$list" "$1/view" > "$1/diff" || { head -n 20 "$1/diff"; fail "$name differs"; }
  done
}

# begin_x11_test KEYCHECK DATA_DIR: the preamble of a test on its own X
# display, called with the test's arguments: bash's check of unset names,
# the display and the session bus, then here (the tests' folder), program,
# data and work (a scratch folder). A test keeps the process ids of what it
# starts in pid (the program) and wm (a window manager): both are ended
# with the test, and work is removed.
begin_x11_test() {
  set -u
  here=$(cd "$(dirname "$0")" && pwd)
  run_on_own_display "$0" "$@"
  program=$1
  data=$(cd "$2" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null' EXIT
}
