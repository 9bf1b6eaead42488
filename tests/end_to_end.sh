#!/bin/bash
# The real program on a virtual X display, used as a person would: Load is
# pressed with Enter, the key's path typed into the file dialog, and each
# view read through the clipboard and held against the command line's
# expected lists. Then the window is closed and the exit status checked.
#   end_to_end.sh KEYCHECK DATA_DIR
# shellcheck source=x11_helpers.sh
. "$(dirname "$0")/x11_helpers.sh"
begin_x11_test "$@"

key=$data/accepted-mixed-breaks.key
# The expected lists are the sections of the command line's golden output.
split_golden "$data/accepted-mixed-breaks.out" "$work"

"$program" 2> "$work/stderr" &
pid=$!
wait_until 200 has_window "$pid" Form1 || fail "the window did not appear"
window=$(window_of "$pid" Form1)
[ "$(xdotool getwindowname "$window")" = Form1 ] || fail "title is '$(xdotool getwindowname "$window")'"
xdotool windowfocus --sync "$window"

# Focus starts on Load, so Enter presses it.
xdotool key Return
wait_until 200 has_window "$pid" Open || fail "the file dialog did not open"
wait_until 200 has_focus "$pid" Open || fail "the file dialog did not take the keyboard"
xdotool key ctrl+a
# A key a millisecond lost its first keys to the completion list opening
# on Qt 6.8; a person types slower.
xdotool type --delay 20 "$key"
copy_focused "$work/typed"
[ "$(cat "$work/typed")" = "$key" ] || fail "the dialog's name box holds '$(cat "$work/typed")'"
xdotool key Return
wait_until 100 lacks_window "$pid" Open || fail "the file dialog did not close"

check_views "$work"

python3 "$here/close_window.py" "$window"
ends_cleanly "$pid" "$work/stderr" "when its window was closed"
pid=
echo "end-to-end: passed"
