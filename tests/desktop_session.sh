#!/bin/bash
# The real program on a desktop: a virtual X display with a window manager,
# the screen scaled by 2, a key named on the command line, another loaded
# through Ctrl+O and the dialog, an end signal while a box is open, no
# display at all, and an X server that goes away under the window. No run
# may write a file into the user's folders.
#   desktop_session.sh KEYCHECK DATA_DIR
# shellcheck source=x11_helpers.sh
. "$(dirname "$0")/x11_helpers.sh"
begin_x11_test "$@"

# Without a display: one line of its own, exit code 1, no abort. Here and
# for wrong usage in the C locale, whose character set is not UTF-8, as on
# a system where no locale is set: Qt's word on it is not passed on.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C "$program" > "$work/out" 2> "$work/err"
status=$?
[ "$status" = 1 ] || fail "without a display the exit status is $status"
[ "$(wc -l < "$work/err")" = 1 ] && grep -q '^keycheck: ' "$work/err" ||
  fail "without a display stderr is: $(cat "$work/err")"

# Wrong usage: a line naming what is wrong, then the usage line; exit code
# 64, no window. Qt's own options are Qt's, and are not counted.
while IFS='|' read -r args problem; do
  # shellcheck disable=SC2086
  LC_ALL=C "$program" $args 2> "$work/err"
  status=$?
  [ "$status" = 64 ] && [ "$(wc -l < "$work/err")" = 2 ] && [ "$(head -n 1 "$work/err")" = "keycheck: $problem" ] &&
    grep -q '^usage: keycheck ' "$work/err" || fail "'$args' gave $status and: $(cat "$work/err")"
done <<'EOF'
one two|one KEYFILE at a time, not also two
--frobnicate|unknown option --frobnicate
-platform offscreen -style fusion one two|one KEYFILE at a time, not also two
EOF

# A window manager with a home of its own, so that whatever it writes does
# not count against the program.
mkdir -p "$work/wm-home" "$work/home"
HOME=$work/wm-home XDG_CONFIG_HOME=$work/wm-home XDG_CACHE_HOME=$work/wm-home openbox --sm-disable > /dev/null 2>&1 &
wm=$!
# The work area is set once the window manager has started up; a window
# mapped before that may be taken over half-way.
wm_ready() { xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; }
wait_until 100 wm_ready || fail "the window manager did not start"
own_home=(env "HOME=$work/home" "XDG_CONFIG_HOME=$work/home/config" "XDG_CACHE_HOME=$work/home/cache"
  "XDG_DATA_HOME=$work/home/data" "XDG_STATE_HOME=$work/home/state")

split_golden "$data/accepted-mixed-breaks.out" "$work"
key=$data/accepted-mixed-breaks.key

# Scaled by 2, the stored place lies off the 1280x1024 screen: the window
# comes up whole, frame and title bar included.
(cd "$data" && exec "${own_home[@]}" QT_SCALE_FACTOR=2 "$program" accepted-mixed-breaks.key 2> "$work/stderr") &
pid=$!
wait_until 200 has_window "$pid" Form1 || { cat "$work/stderr"; fail "the window did not appear"; }
window=$(window_of "$pid" Form1)
frame_known() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
wait_until 50 frame_known || fail "the window manager did not frame the window"
sleep 0.5 # the program may still move its window once it knows the frame
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
[ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
  [ $((x + width + right)) -le 1280 ] && [ $((y + height + bottom)) -le 1024 ] ||
  fail "frame at $((x - left)),$((y - top)) size $((width + left + right))x$((height + top + bottom)) is not wholly on the 1280x1024 screen"

# The key named on the command line was loaded as if chosen.
xdotool windowfocus --sync "$window"
wait_until 100 xdotool getwindowfocus > /dev/null
xdotool key --window "$window" Escape # focus on Load, as at start
check_views "$work"

# Ctrl+O from a view: the dialog offers the key, in its folder; Enter loads it.
xdotool key ctrl+o
wait_until 200 has_window "$pid" Open || fail "Ctrl+O did not open the file dialog"
copy_focused "$work/offered"
[ "$(cat "$work/offered")" = "$(basename "$key")" ] || fail "the dialog offered '$(cat "$work/offered")'"
xdotool key Return
wait_until 100 lacks_window "$pid" Open || fail "the file dialog did not close"
xdotool key shift+Tab shift+Tab shift+Tab # back to Load
check_views "$work"

python3 "$here/close_window.py" "$window"
ends_cleanly "$pid" "$work/stderr" "when its window was closed"
pid=

# X11's -geometry reaches Qt: the window takes the size asked for.
"${own_home[@]}" "$program" -geometry 600x400+20+30 2> "$work/stderr" &
pid=$!
wait_until 200 has_window "$pid" Form1 || { cat "$work/stderr"; fail "the window did not appear with -geometry"; }
window=$(window_of "$pid" Form1)
size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 600x400 ] || fail "-geometry 600x400 gave a window of $size"
kill -TERM "$pid"
ends_cleanly "$pid" "$work/stderr" "on SIGTERM with -geometry"
pid=

# SIGTERM, as at log-out, while the bad key box is open: a normal end.
"${own_home[@]}" "$program" "$data/bad-key.key" 2> "$work/stderr" &
pid=$!
wait_until 200 has_window "$pid" keycheck || fail "the bad key box did not appear"
# The box a key on the command line brings opens centred on the screen,
# frame included. Qt may still move it once it learns its frame; it keeps
# within 3 pixels, since it may be placed by the main window's frame first.
box=$(window_of "$pid" keycheck)
box_framed() { xprop -id "$box" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
wait_until 50 box_framed || fail "the window manager did not frame the box"
sleep 0.5
read -r left right top bottom < <(xprop -id "$box" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
read -r x y width height < <(xwininfo -id "$box" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
off_x=$(((2 * (x - left) + width + left + right - 1280) / 2))
off_y=$(((2 * (y - top) + height + top + bottom - 1024) / 2))
[ "${off_x#-}" -le 3 ] && [ "${off_y#-}" -le 3 ] ||
  fail "the bad key box at $((x - left)),$((y - top)) size $((width + left + right))x$((height + top + bottom)) is off the screen's centre by $off_x,$off_y"
kill -TERM "$pid"
ends_cleanly "$pid" "$work/stderr" "on SIGTERM with the box open"
pid=

# With no session bus at all none is started for the program: with
# dbus-x11 installed, D-Bus would start one that writes under ~/.dbus and
# outlives the program.
mkdir -m 700 "$work/no-bus"
"${own_home[@]}" XDG_RUNTIME_DIR="$work/no-bus" env -u DBUS_SESSION_BUS_ADDRESS "$program" 2> "$work/stderr" &
pid=$!
wait_until 200 has_window "$pid" Form1 || { cat "$work/stderr"; fail "the window did not appear without a bus"; }
kill -TERM "$pid"
ends_cleanly "$pid" "$work/stderr" "on SIGTERM without a bus"
pid=
left=$(grep -l -F -a "HOME=$work/home" /proc/[0-9]*/environ 2> /dev/null || true)
[ -z "$left" ] || fail "processes outlived the program: $(ls -l ${left//environ/exe} 2>&1)"

# The X server goes away under the window: one line of the program's own,
# exit status 1. A server of its own, since the session's is still needed.
Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3> "$work/display" > /dev/null 2>&1 &
xserver=$!
wait_until 50 test -s "$work/display" || fail "a second X server did not start"
gone=:$(cat "$work/display")
DISPLAY=$gone "${own_home[@]}" "$program" 2> "$work/stderr" &
pid=$!
DISPLAY=$gone wait_until 200 has_window "$pid" Form1 || { cat "$work/stderr"; fail "the window did not appear on $gone"; }
kill "$xserver"
wait "$xserver"
ends_with_lost_display "$pid" "$work/stderr" \
  'keycheck: lost the window system: The X11 connection broke (error 1). Did the X11 server die?' \
  "with the X server gone"
pid=

written=$(cd "$work/home" && find . -mindepth 1)
[ -z "$written" ] || fail "the program wrote into its home: $written"
echo "desktop session: passed"
