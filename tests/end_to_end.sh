#!/bin/bash
# The real program on a virtual X display, used as a person would: Load is
# pressed with Enter, the key's path typed into the file dialog, and each
# view read through the clipboard and held against the command line's
# expected lists. Then the window is closed and the exit status checked.
#   end_to_end.sh KEYCHECK DATA_DIR
set -u
# Always on a display of its own, even on a desktop: key presses must never
# reach the developer's windows.
if [ -z "${KEYCHECK_OWN_XVFB:-}" ]; then
  KEYCHECK_OWN_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
program=$1
data=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
fail() { echo "FAIL: $*"; exit 1; }

key=$data/accepted-mixed-breaks.key
# The expected lists are the sections of the command line's golden output.
awk -v dir="$work" 'BEGIN { n = 1 } /^$/ { n++; next } { print > (dir "/list" n) }' \
  "$data/accepted-mixed-breaks.out"

"$program" 2> "$work/stderr" &
pid=$!
window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"
[ "$(xdotool getwindowname "$window")" = Form1 ] || fail "title is '$(xdotool getwindowname "$window")'"
xdotool windowfocus --sync "$window"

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
copy_next_view() {
  xdotool key Tab
  copy_focused "$1"
}

# The program's visible file dialog. xdotool joins its criteria with "or"
# unless told --all, and then any visible window would do.
dialog_shown() {
  xdotool search --all --onlyvisible --pid "$pid" --name '^Open$' > /dev/null
}

# Focus starts on Load, so Enter presses it.
xdotool key Return
for _ in $(seq 200); do
  dialog_shown && break
  sleep 0.1
done
dialog_shown || fail "the file dialog did not open"
xdotool key ctrl+a
xdotool type --delay 1 "$key"
copy_focused "$work/typed"
[ "$(cat "$work/typed")" = "$key" ] || fail "the dialog's name box holds '$(cat "$work/typed")'"
xdotool key Return
for _ in $(seq 100); do
  dialog_shown || break
  sleep 0.1
done
dialog_shown && fail "the file dialog did not close"

check_view() {
  copy_next_view "$work/view"
  diff -u "$work/$2" "$work/view" > "$work/diff" || { head -n 20 "$work/diff"; fail "$1 differs"; }
}
check_view Memo2 list1
check_view Memo1 list2
check_view Memo3 list3

python3 "$here/close_window.py" "$window"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] || { cat "$work/stderr"; fail "exit status $status"; }
echo "end-to-end: passed"
