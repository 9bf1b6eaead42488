#!/bin/bash
# The real program on Wayland, natively, under GNOME's compositor: a
# headless mutter of its own, as an unprivileged user on a session bus of
# its own. Keys come through mutter's remote desktop session (its own
# input injection): Load pressed with Enter, the key's path typed into the
# file dialog, the views read through the clipboard; a bad key's box and an
# error box, each kept at the size its text needs; the dialogs' parent,
# and modality where mutter offers it; SIGTERM. Which window has the
# keyboard is read from the client's own protocol log, as mutter has no
# window list of its own to ask.
#   gnome_session.sh KEYCHECK DATA_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11_helpers.sh
. "$here/x11_helpers.sh"
# shellcheck source=wayland_helpers.sh
. "$here/wayland_helpers.sh"
run_unprivileged_on_own_bus "$here/$(basename "$0")" "$@"
program=$1
data=$(cd "$2" && pwd)
work=$(mktemp -d)
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${injector_PID:-}" ] && kill "$injector_PID" 2>/dev/null
  [ -n "${compositor:-}" ] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# For a look at a failed run.
[ -n "${KEYCHECK_KEEP_LOG:-}" ] && trap 'cp "$work"/protocol* "$KEYCHECK_KEEP_LOG"; cleanup' EXIT
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi

mkdir -p "$work/runtime" "$work/home" "$work/mutter-home"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime GSETTINGS_BACKEND=memory
HOME=$work/mutter-home mutter --headless --wayland --no-x11 --virtual-monitor 1280x1024 --wayland-display=wayland-keycheck \
  > "$work/mutter.log" 2>&1 &
compositor=$!
mutter_up() { [ -S "$work/runtime/wayland-keycheck" ] && gdbus introspect --session \
  --dest org.gnome.Mutter.RemoteDesktop --object-path /org/gnome/Mutter/RemoteDesktop > /dev/null 2>&1; }
wait_until 200 mutter_up || { cat "$work/mutter.log"; fail "mutter did not start"; }
# A client's environment, as a GNOME session gives it; the sway test's
# helpers run wl-copy and wl-paste as client, with a limit, as they wait
# for the keyboard, which they may not get.
desktop=(env WAYLAND_DISPLAY=wayland-keycheck XDG_CURRENT_DESKTOP=GNOME)
client=(timeout 10 "${desktop[@]}")

coproc injector { /usr/bin/python3 "$here/mutter_keys.py" 2> "$work/keys.log"; }
read -r -t 30 ready <&"${injector[0]}" && [ "$ready" = ready ] || { cat "$work/keys.log"; fail "no remote desktop keyboard"; }
# keys ARGS...: wtype's arguments, typed through the remote desktop session.
keys() {
  local IFS=$'\x1f' answer
  echo "$*" >&"${injector[1]}"
  read -r -t 30 answer <&"${injector[0]}" && [ "$answer" = ok ] || { cat "$work/keys.log"; fail "keys $* were not typed"; }
}

key=$data/accepted-mixed-breaks.key
bad=$data/bad-key.key
# A name long enough that the error box takes its widest.
missing=$work/$(printf 'no-such-key-%.0s' 1 2 3 4 5 6 7 8 9 10).key
split_golden "$data/accepted-mixed-breaks.out" "$work"
has_focus() { focused_in "$log" "$1"; }
qt=$(qtpaths6 --qt-version)
# comes_back TITLE: the focused dialog TITLE, minimised by mutter's own key
# (Super+H), has the keyboard again, not the window it blocks. mutter 43
# minimises a dialog alone and gives the keyboard to the window below: the
# keyboard must leave the dialog and come back. A mutter that offers
# xdg_wm_dialog_v1 keeps a modal dialog with its owner: the keyboard stays.
comes_back() {
  local dialog=$1 mark
  mark=$(wc -l < "$log")
  keys -M super h -m super
  if grep -Eq 'global\([0-9]+, "xdg_wm_dialog_v1"' "$log"; then
    released() { tail -n "+$((mark + 1))" "$log" | grep -q -E 'wl_keyboard[@#][0-9]+\.key\([0-9]+, [0-9]+, 125, 0\)'; }
    wait_until 100 released || fail "Super+H did not reach the program"
  else
    wait_until 100 eval '[ "$(enters_since "$log" "$mark")" -ge 2 ]'
  fi
  has_focus "$dialog" || fail "$dialog, minimised, did not come back: $(toplevels_of "$log" | cut -f1-4)"
}
# has_popup TITLE: the open toplevel TITLE has a popup open.
has_popup() { [ "$(toplevel_in "$log" "$1" | cut -f15)" = popup ]; }

# load_through_dialog PATH: the focused file dialog gets PATH typed into
# its name box, which is read back, and Enter.
load_through_dialog() {
  wait_until 100 has_focus Open || fail "the file dialog did not get the keyboard: $(toplevels_of "$log" | cut -f1-4)"
  keys -M ctrl a -m ctrl
  keys -d 20 "$1"
  # Qt 6.8 shows the name box's completion list as a popup that holds the
  # keyboard, which wl-copy then never gets; Esc closes the list alone.
  # Qt 6.4's list lets wl-copy have it, and there Esc lost the typed name
  # in 1 of 6 runs.
  if [ "$(printf '%s\n' 6.8 "$qt" | sort -V | head -n 1)" = 6.8 ] && wait_until 10 has_popup Open; then
    keys -k Escape
    wait_until 50 eval '! has_popup Open' || fail "Esc did not close the name box's completion list"
  fi
  copy_focused_wl "$work/typed"
  [ "$(cat "$work/typed")" = "$1" ] || fail "the dialog's name box holds '$(cat "$work/typed")'"
  keys -k Return
}

# start LOG ARGS...: the program with ARGS, its protocol log in LOG.
start() {
  log=$1
  shift
  HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_CACHE_HOME=$work/home/cache XDG_DATA_HOME=$work/home/data \
    XDG_STATE_HOME=$work/home/state QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "${desktop[@]}" "$program" "$@" 2> "$log" &
  pid=$!
}

start "$work/protocol"
wait_until 200 has_focus Form1 || { tail -n 5 "$log"; fail "the window did not get the keyboard"; }
# Qt's title bar: from Qt 6.8, the Adwaita-like one where qt6-wayland
# brings it, as a GNOME session asks for it.
adwaita=$(qtpaths6 --plugin-dir)/wayland-decoration-client/libadwaita.so
if [ -e "$adwaita" ]; then
  grep -q "$adwaita" "/proc/$pid/maps" || fail "the title bars are not Qt's Adwaita ones"
  decoration="Adwaita title bars"
else
  decoration="Qt's plain title bars, this Qt has no other"
fi

# Enter on Load, which has the focus at start, opens the file dialog.
keys -k Return
wait_until 100 has_focus Open || fail "the file dialog did not get the keyboard"
comes_back Open
load_through_dialog "$key"
wait_until 100 has_focus Form1 || fail "the file dialog did not give the keyboard back"
check_views_wl "$work"

# Ctrl+O and a bad key: the box says which line, and Ctrl+C copies it.
keys -M ctrl o -m ctrl
load_through_dialog "$bad"
wait_until 100 has_focus keycheck || fail "the bad key box did not get the keyboard"
copy_focused_wl "$work/box" -M ctrl c -m ctrl
[ "$(cat "$work/box")" = "$(cat "$data/bad-key.err")" ] || fail "the box says '$(cat "$work/box")'"
keys -k Return
wait_until 100 has_focus Form1 || fail "Enter did not close the bad key box"

# The toplevels with a least size of their own: the windows, dialogs and
# boxes. Qt shows the name box's completion list for a moment as a
# toplevel without one, or a parent.
sized_toplevels() { toplevels_of "$log" | awk -F '\t' '$5 != "-"'; }
sized_toplevels > "$work/toplevels"
kill -TERM "$pid"
ends_cleanly "$pid" "$log" "on SIGTERM"

# A file named on the command line that is not there: the error box, at
# its widest, over the window.
start "$work/protocol-missing" "$missing"
wait_until 200 has_focus keycheck || { tail -n 5 "$log"; fail "the error box did not get the keyboard"; }
comes_back keycheck
copy_focused_wl "$work/box" -M ctrl c -m ctrl
[ "$(cat "$work/box")" = "Cannot open file $missing." ] || fail "the error box says '$(cat "$work/box")'"
keys -k Return
wait_until 100 has_focus Form1 || fail "Enter did not close the error box"
sized_toplevels >> "$work/toplevels"

# The dialog and every box had the main window as their parent, and each
# box kept the size it asked for: mutter sizes a window up to its maximum,
# and a box whose content was then narrowed cut its text off. Where mutter
# offers dialogs (xdg_wm_dialog_v1), each was a modal one.
dialogs_belong_to_main_window "$work/toplevels"
shrunk=$(awk -F '\t' '$1 == "keycheck" && $13 != $7' "$work/toplevels")
[ -z "$shrunk" ] || fail "a box was made smaller than its text needs: $shrunk"
if grep -Eq 'global\([0-9]+, "xdg_wm_dialog_v1"' "$log"; then
  modeless=$(awk -F '\t' '($1 == "Open" || $1 == "keycheck") && $14 != "modal"' "$work/toplevels")
  [ -z "$modeless" ] || fail "dialogs not modal: $modeless"
  modality="modal"
else
  modality="transient; this mutter offers no xdg_wm_dialog_v1 for modality"
fi

kill -TERM "$pid"
ends_cleanly "$pid" "$log" "on SIGTERM"
pid=

written=$(cd "$work/home" && find . -mindepth 1)
[ -z "$written" ] || fail "the program wrote into its home: $written"
echo "gnome session ($(mutter --version | head -n 1)): passed; $decoration; dialogs $modality"
