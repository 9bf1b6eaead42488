#!/bin/bash
# The real program on Wayland, natively, under KDE Plasma's compositor: a
# virtual KWin of its own with its own session bus, as an unprivileged
# user. Load pressed with Enter and the key's path typed into the file
# dialog through KWin's fake input, the views read through the clipboard,
# the bad-key and error boxes whole and copied, every dialog the main
# window's and centred over it by KWin, SIGTERM; then at output scales 1.25
# and 1.5 the window drawn at the output's own pixels, where Qt can.
#   kwin_session.sh KEYCHECK DATA_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11_helpers.sh
. "$here/x11_helpers.sh"
# shellcheck source=wayland_helpers.sh
. "$here/wayland_helpers.sh"
data=$(cd "$2" && pwd)
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  stop_kwin
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi

# Everything the compositor's user runs or reads is copied where it can:
# the checkout may lie in a home only its owner enters. kwin_wayland is
# copied too, since its file capability (CAP_SYS_RESOURCE) makes exec fail
# where that is outside the bounding set, as in containers; the copy keeps
# its name, without which KWin does not take its own Qt platform.
chmod 755 "$work"
mkdir "$work/bin"
cp "$1" "$here/kwin_keys.py" "$here/kwin_output_scale.py" "$here/kwin_window_shot.py" "$data/accepted-mixed-breaks.key" "$data/bad-key.key" "$work/bin/"
cp "$(command -v kwin_wayland)" "$work/bin/kwin_wayland"
chmod -R a+rX "$work/bin"
program=$work/bin/keycheck
key=$work/bin/accepted-mixed-breaks.key
bad=$work/bin/bad-key.key
split_golden "$data/accepted-mixed-breaks.out" "$work"
screen_width=1280
screen_height=1024

# start_kwin FOLDER: a virtual KWin with one output of the screen's size,
# no XWayland, in a session bus of its own; its runtime
# folder, home and log in FOLDER. Sets compositor (the pid of its
# session), keyboard (a fake input device held on the seat) and client.
start_kwin() {
  local folder=$1
  mkdir -p "$folder/runtime" "$folder/home" "$folder/tmp"
  chmod 700 "$folder/runtime"
  user_owns "$folder/runtime" "$folder/home" "$folder/tmp"
  touch "$folder/bus" "$folder/kwin.pid"
  user_owns "$folder/bus" "$folder/kwin.pid"
  # The interfaces a test drives with are KWin's own (fake input,
  # screenshots, scripting), which it hands only to programs a desktop
  # file names, unless told this is a test.
  "${as_user[@]}" env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS HOME="$folder/home" \
    XDG_CONFIG_HOME="$folder/home/config" XDG_DATA_HOME="$folder/home/data" XDG_CACHE_HOME="$folder/home/cache" \
    XDG_RUNTIME_DIR="$folder/runtime" KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    QT_LOGGING_RULES=kwin_scripting=true \
    dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0/bus" && echo $$ > "$0/kwin.pid" &&
      exec "$@"' "$folder" "$work/bin/kwin_wayland" --virtual --socket kwin --width "$screen_width" \
    --height "$screen_height" --no-lockscreen --no-global-shortcuts --no-kactivities \
    > "$folder/kwin.log" 2>&1 &
  compositor=$!
  kwin_folder=$folder
  kwin_up() { [ -S "$1/runtime/kwin" ] && [ -s "$1/bus" ]; }
  wait_until 150 kwin_up "$folder" || { cat "$folder/kwin.log"; fail "KWin did not start"; }
  client=("${as_user[@]}" env HOME="$folder/home" TMPDIR="$folder/tmp" XDG_RUNTIME_DIR="$folder/runtime"
    WAYLAND_DISPLAY=kwin DBUS_SESSION_BUS_ADDRESS="$(cat "$folder/bus")")
  screenshots=
  # A seat whose last keyboard goes loses the keyboard; one fake input
  # device stays meanwhile, as the sway test keeps one wtype.
  "${client[@]}" /usr/bin/python3 "$work/bin/kwin_keys.py" -s 3600000 &
  keyboard=$!
}

# stop_kwin: ends KWin, and with it its session bus, and waits for both.
stop_kwin() {
  [ -n "${keyboard:-}" ] && kill "$keyboard" 2>/dev/null
  keyboard=
  [ -n "${compositor:-}" ] || return 0
  kill "$(cat "$kwin_folder/kwin.pid")" 2>/dev/null
  wait "$compositor" 2>/dev/null
  compositor=
}

# Keys through KWin's fake input, in wtype's words, for the helpers too.
keys() { "${client[@]}" /usr/bin/python3 "$work/bin/kwin_keys.py" "$@"; }

# kwin_run NAME JS: runs JS as a KWin script; what it prints lands in KWin's
# log as "js: " lines, and NAME's are read back once its end mark is there.
kwin_run() {
  local script=$kwin_folder/tmp/$1.js
  printf '%s\nprint("%s-end");\n' "$2" "$1" > "$script"
  chmod 644 "$script"
  "${client[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$script" string:"$1" > /dev/null &&
    "${client[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start > /dev/null ||
    fail "KWin did not take the script $1"
  script_ended() { grep -q "^js: $1-end" "$kwin_folder/kwin.log"; }
  wait_until 50 script_ended "$1" || fail "the script $1 did not run"
  "${client[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript string:"$1" > /dev/null
  sed -n "s/^js: $1\t//p" "$kwin_folder/kwin.log"
}
# KWin's windows: the title, the frame's x, y, width and height, the
# title of the window it is a dialog of ("-" for none) and "active" or "-".
# windowList is KWin 6's name for clientList.
kwin_windows() {
  local name
  name=windows$(date +%s%N)
  kwin_run "$name" "for (const w of (workspace.windowList ? workspace.windowList() : workspace.clientList())) {
    const g = w.frameGeometry;
    print('$name\t' + [w.caption, g.x, g.y, g.width, g.height, w.transientFor ? w.transientFor.caption : '-',
      w.active ? 'active' : '-'].join('\t'));
  }"
}

# centred_over TITLE: KWin shows the window TITLE as a dialog of Form1,
# centred over it as far as the screen allows.
centred_over_main() {
  kwin_windows > "$session/windows"
  awk -F '\t' -v title="$1" -v sw="$screen_width" -v sh="$screen_height" '
    function clamp(v, low, high) { return v < low ? low : v > high ? high : v }
    function off(a, b) { return a > b ? a - b : b - a }
    $1 == "Form1" { px = $2 + $4 / 2; py = $3 + $5 / 2 }
    $1 == title { x = $2; y = $3; w = $4; h = $5; parent = $6 }
    END {
      if (parent != "Form1") exit 1
      exit !(off(x, clamp(px - w / 2, 0, sw - w)) <= 2 && off(y, clamp(py - h / 2, 0, sh - h)) <= 2)
    }' "$session/windows" || fail "KWin does not show $1 as Form1's dialog over it: $(cat "$session/windows")"
}

# comes_back TITLE: the focused dialog TITLE, minimised by KWin, has the
# keyboard again, not the window it blocks. KWin 5.27 minimises a dialog
# alone, as its title bar offers, and gives the keyboard to its owner; KWin
# 6 gives it to no window until the owner is clicked. The keyboard must
# leave the dialog and come back. Where KWin refuses to minimise it, the
# keyboard stays.
comes_back() {
  local dialog=$1 mark minimised name
  mark=$(wc -l < "$log")
  # Each script by a name of its own: KWin's log keeps what earlier ones
  # printed.
  name=minimise$(date +%s%N)
  minimised=$(kwin_run "$name" "for (const w of (workspace.windowList ? workspace.windowList() : workspace.clientList()))
    if (w.caption == '$dialog') { w.minimized = true; print('$name\t' + w.minimized); }")
  if [ "$minimised" = true ] && ! wait_until 50 eval '[ "$(enters_since "$log" "$mark")" -ge 2 ]'; then
    # KWin 6 gives the keyboard to no window: the user then clicks the
    # window the dialog blocks, which must bring the dialog back.
    kwin_run "activate$(date +%s%N)" "for (const w of (workspace.windowList ? workspace.windowList() : workspace.clientList()))
      if (w.caption == 'Form1') { if ('activeWindow' in workspace) workspace.activeWindow = w; else workspace.activeClient = w; }" > /dev/null
    wait_until 100 eval '[ "$(enters_since "$log" "$mark")" -ge 2 ]'
  fi
  focused_in "$log" "$dialog" && kwin_windows | grep -q "^$dialog"$'\t'".*"$'\t'"active$" ||
    fail "$dialog, minimised ($minimised), did not come back: $(kwin_windows)"
}

# whole_box LOG TEXT NAME: the focused box says TEXT, Ctrl+C copies it, its
# surface is the size Qt laid it out at, and its picture keeps the ink of
# its text off its edges; the picture is NAME.png in the session's folder.
whole_box() {
  local line shot
  wait_until 100 focused_in "$1" keycheck || fail "no box has the focus: $(toplevels_of "$1")"
  copy_focused_wl "$session/box" -M ctrl c -m ctrl
  [ "$(cat "$session/box")" = "$2" ] || fail "the box says '$(cat "$session/box")', not '$2'"
  line=$(toplevel_in "$1" keycheck)
  # KWin configures the box at a size within the least and most Qt asked
  # for, and Qt's window geometry and buffer are that size.
  awk -F '\t' '
    function within(size, low, high) {
      split(size, s, "x"); split(low, l, "x"); split(high, h, "x")
      return s[1] >= l[1] && s[2] >= l[2] && (high == "-" || s[1] <= h[1] && s[2] <= h[2])
    }
    $5 != "-" && $7 == $8 && $7 == $9 && within($7, $5, $6)' <<< "$line" | grep -q . ||
    fail "the box's sizes (least, most, geometry, configured, buffer) are: $(cut -f5-9 <<< "$line")"
  centred_over_main keycheck
  # KWin's screenshots come from an effect, which needs OpenGL: KWin 6's
  # virtual output without a render node composites with QPainter.
  if [ -z "$screenshots" ]; then
    "${client[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
      org.freedesktop.DBus.Properties.Get string:org.kde.KWin.ScreenShot2 string:Version > /dev/null 2>&1 &&
      screenshots=yes || screenshots=no
    [ "$screenshots" = yes ] ||
      echo "kwin session: this KWin takes no screenshots (no OpenGL here); the boxes' pictures are not checked"
  fi
  [ "$screenshots" = yes ] || return 0
  shot=$("${client[@]}" /usr/bin/python3 "$work/bin/kwin_window_shot.py" "$session/tmp/$3.png") ||
    fail "KWin gave no picture of the box"
  read -r width height left right bottom <<< "$shot"
  [ "$width x $height" = "$(cut -f9 <<< "$line" | sed 's/x/ x /')" ] && [ "$left" -ge 4 ] && [ "$right" -ge 4 ] &&
    [ "$bottom" -ge 4 ] && [ "$left" -lt "$width" ] ||
    fail "the box's picture is $width x $height with ink $left, $right and $bottom pixels off its left, right and bottom"
}

own_home=(QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client)

session=$work/scale-1
start_kwin "$session"
"${client[@]}" "${own_home[@]}" "$program" 2> "$session/protocol" &
pid=$!
log=$session/protocol
wait_until 200 focused_in "$log" Form1 || { tail -n 5 "$log"; fail "the window did not appear with the focus"; }
# The main window away from the screen's middle, so that a dialog centred
# over it is not centred on the screen by chance.
kwin_run move "for (const w of (workspace.windowList ? workspace.windowList() : workspace.clientList()))
  if (w.caption == 'Form1') w.frameGeometry = {x: 40, y: 30, width: w.frameGeometry.width, height: w.frameGeometry.height};" > /dev/null
kwin_windows | grep -q $'^Form1\t40\t30\t.*\tactive$' || fail "KWin did not move the window: $(kwin_windows)"

# Enter on Load, which has the focus at start, opens the file dialog.
keys -k Return
wait_until 100 focused_in "$log" Open || fail "the file dialog did not open with the focus"
centred_over_main Open
comes_back Open
keys -M ctrl a -m ctrl "$key"
copy_focused_wl "$session/typed"
[ "$(cat "$session/typed")" = "$key" ] || fail "the dialog's name box holds '$(cat "$session/typed")'"
keys -k Return
wait_until 100 lacks_toplevel "$log" Open || fail "the file dialog did not close"
wait_until 100 focused_in "$log" Form1 || fail "the window did not get the focus back"
check_views_wl "$work"

# Ctrl+O and a bad key: the box says which line.
keys -M ctrl o -m ctrl
wait_until 100 focused_in "$log" Open || fail "Ctrl+O did not open the file dialog"
keys -M ctrl a -m ctrl "$bad" -k Return
whole_box "$log" "$(cat "$data/bad-key.err")" bad-key
keys -k Return
wait_until 100 lacks_toplevel "$log" keycheck || fail "Enter did not close the box"

toplevels_of "$log" > "$session/toplevels"
dialogs_belong_to_main_window "$session/toplevels"

kill -TERM "$pid"
ends_cleanly "$pid" "$log" "on SIGTERM"
pid=

# A name on the command line that cannot be opened: the error box at start.
missing="$work/no such folder/a key whose name is long enough to make a wide box.key"
"${client[@]}" "${own_home[@]}" "$program" "$missing" 2> "$session/error-protocol" &
pid=$!
log=$session/error-protocol
whole_box "$log" "Cannot open file $missing." error
comes_back keycheck
keys -k Return
wait_until 100 lacks_toplevel "$log" keycheck || fail "Enter did not close the error box"
kill -TERM "$pid"
ends_cleanly "$pid" "$log" "on SIGTERM after the error box"
pid=
stop_kwin

# At a fractional scale KWin offers wp_fractional_scale_v1. Qt takes it
# from 6.5 on, and then draws the window at the output's own pixels into a
# buffer that a viewport shows at the window's size; before, it draws at
# the next whole scale, and KWin shrinks that.
qt=$(qtpaths6 --qt-version)
if [ "$(printf '%s\n' 6.5 "$qt" | sort -V | head -n 1)" != 6.5 ]; then
  echo "kwin session: fractional scales skipped: Qt $qt takes no wp_fractional_scale_v1 (6.5 and later do)"
else
  for scale in 1.25 1.5; do
    session=$work/scale-$scale
    start_kwin "$session"
    # As Plasma's display settings set it: KWin 6 makes its virtual output
    # larger for --scale and leaves its scale at 1.
    "${client[@]}" /usr/bin/python3 "$work/bin/kwin_output_scale.py" "$scale" || fail "KWin took no scale $scale"
    "${client[@]}" "${own_home[@]}" "$program" 2> "$session/protocol" &
    pid=$!
    log=$session/protocol
    wait_until 200 focused_in "$log" Form1 || { tail -n 5 "$log"; fail "the window did not appear at scale $scale"; }
    line=$(toplevel_in "$log" Form1)
    IFS=$'\t' read -r _ _ _ _ _ _ geometry _ buffer buffer_scale viewport fraction _ <<< "$line"
    awk -v s="$scale" -v f="$fraction" -v g="$geometry" -v b="$buffer" -v n="$buffer_scale" -v v="$viewport" '
      function off(a, b) { return a > b ? a - b : b - a }
      BEGIN {
        split(g, gs, "x"); split(b, bs, "x")
        exit !(f == s * 120 && n == 1 && v == g && off(bs[1], gs[1] * s) <= 1 && off(bs[2], gs[2] * s) <= 1)
      }' || fail "at scale $scale (geometry, buffer, buffer scale, viewport, fractional scale): $(cut -f7,9-12 <<< "$line")"
    kill -TERM "$pid"
    ends_cleanly "$pid" "$log" "on SIGTERM at scale $scale"
    pid=
    stop_kwin
  done
fi
echo "kwin session: passed"
