#!/bin/bash
# The real program on Wayland, natively, under a headless sway of its own at
# output scale 1 and 2: Load pressed with Enter, the key's path typed into
# the file dialog, the views read through the clipboard, a bad key's box,
# the dialogs' parent, -geometry, SIGTERM, the compositor killed under the
# window, and the one line said when no window system can be reached.
#   wayland_session.sh KEYCHECK DATA_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11_helpers.sh
. "$here/x11_helpers.sh"
# shellcheck source=wayland_helpers.sh
. "$here/wayland_helpers.sh"
program=$1
data=$(cd "$2" && pwd)
work=$(mktemp -d)
# The compositor's user must reach its folders.
chmod 755 "$work"
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  stop_compositor
  rm -rf "$work"
}
trap cleanup EXIT
# As root, the clients run as nobody, who may not reach the checkout (root's
# home is 0700 on Debian): they are given copies of the program and the keys.
if [ ${#as_user[@]} -gt 0 ]; then
  cp "$program" "$work/keycheck"
  cp -R "$data" "$work/data"
  program=$work/keycheck data=$work/data
fi
# Under AddressSanitizer no leaks are counted here: Qt's Wayland plugin
# leaves protocol objects and the clipboard's data to the process's end,
# with stacks that name no library. The same code of the program's own is
# checked for leaks on X11 and offscreen by the other tests.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi

# Without a window system: one line giving the failure of the platform
# Qt tried last, and of Wayland's before it, never Qt's advice to
# reinstall nor a missing plugin when X11 was then tried. A copy of the
# program whose qt.conf points at a plugin folder holding only Qt's X11
# plugin stands for a system without qt6-wayland.
mkdir -p "$work/no-wayland/plugins/platforms" "$work/runtime"
chmod 700 "$work/runtime"
cp "$program" "$work/no-wayland/keycheck"
ln -s "$(qtpaths6 --plugin-dir)/platforms/libqxcb.so" "$work/no-wayland/plugins/platforms/"
printf '[Paths]\nPlugins=%s\n' "$work/no-wayland/plugins" > "$work/no-wayland/qt.conf"
nowhere=$work/no-such-socket
while IFS='|' read -r which settings line; do
  [ "$which" = program ] && run=$program || run=$work/no-wayland/keycheck
  # shellcheck disable=SC2086
  env -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$work/runtime" $settings "$run" > "$work/out" 2> "$work/err"
  status=$?
  [ "$status" = 1 ] && [ "$(wc -l < "$work/err")" = 1 ] && grep -qx "keycheck: cannot open a window: $line" "$work/err" ||
    fail "$which with $settings gave $status and: $(cat "$work/err")"
done <<EOF
program|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$nowhere|wayland: Failed to create wl_display (No such file or directory)
program|WAYLAND_DISPLAY=$nowhere|wayland: Failed to create wl_display (No such file or directory); xcb: could not connect to display
program|XDG_SESSION_TYPE=wayland|wayland: Failed to create wl_display (No such file or directory); xcb: could not connect to display
copy|WAYLAND_DISPLAY=$nowhere|xcb: could not connect to display
copy|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$nowhere|Could not find the Qt platform plugin "wayland" in ""
EOF

key=$data/accepted-mixed-breaks.key
bad=$data/bad-key.key
split_golden "$data/accepted-mixed-breaks.out" "$work"
mkdir -p "$work/home"
user_owns "$work/home"
own_home=(HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
  XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" QT_QPA_PLATFORM=wayland)

# load_through_dialog PATH: the focused file dialog gets PATH typed into
# its name box, which is read back, and Enter.
load_through_dialog() {
  wait_until 100 has_focus "$pid" Open || fail "the file dialog did not open with the focus"
  keys -M ctrl a -m ctrl
  keys "$1"
  copy_focused_wl "$work/typed"
  [ "$(cat "$work/typed")" = "$1" ] || fail "the dialog's name box holds '$(cat "$work/typed")'"
  keys -k Return
}

for scale in 1 2; do
  session=$work/scale-$scale
  start_compositor "$session" "$scale"
  # Compared as numbers: jq 1.7 keeps sway's 1.0 as written, 1.6 printed 1.
  "${client[@]}" swaymsg -t get_outputs -r | jq -e --argjson scale "$scale" '.[0].scale == $scale' > /dev/null ||
    fail "the output's scale is $("${client[@]}" swaymsg -t get_outputs -r | jq '.[0].scale'), not $scale"

  # The window on Qt's Wayland platform, an xdg_shell view of the
  # compositor's own (XWayland is off), its buffers at the output's scale.
  "${client[@]}" "${own_home[@]}" WAYLAND_DEBUG=client "$program" 2> "$session/protocol" &
  pid=$!
  wait_until 200 has_focus "$pid" Form1 || { tail -n 5 "$session/protocol"; fail "the window did not appear at scale $scale"; }
  IFS=$'\t' read -r shell app_id _ < <(view_of "$pid" Form1)
  [ "$shell" = xdg_shell ] && [ "$app_id" = keycheck ] || fail "the window is a $shell view with app_id '$app_id'"
  scales=$(drawn_scales_in "$session/protocol" | tr '\n' ' ')
  [ "$scales" = "$scale " ] || fail "at output scale $scale the surfaces are drawn at scales '$scales'"

  # Enter on Load, which has the focus at start, opens the file dialog: a
  # dialog of the window, so floating over it.
  keys -k Return
  load_through_dialog "$key"
  wait_until 100 lacks_view "$pid" Open || fail "the file dialog did not close"
  check_views_wl "$work"

  # Ctrl+O and a bad key: the box says which line, and Ctrl+C copies it
  # (Ctrl+A in the box first kept Ctrl+C from copying).
  keys -M ctrl o -m ctrl
  wait_until 100 has_view "$pid" Open || fail "Ctrl+O did not open the file dialog"
  view_of "$pid" Open | grep -q $'\tfloating\t' || fail "the file dialog is not floating: $(view_of "$pid" Open)"
  load_through_dialog "$bad"
  wait_until 100 has_focus "$pid" keycheck || fail "the bad key box did not appear"
  copy_focused_wl "$work/box" -M ctrl c -m ctrl
  [ "$(cat "$work/box")" = "$(cat "$data/bad-key.err")" ] || fail "the box says '$(cat "$work/box")'"
  keys -k Return
  wait_until 100 lacks_view "$pid" keycheck || fail "Enter did not close the box"

  # Every dialog and box had the main window as its parent.
  toplevels_of "$session/protocol" > "$session/toplevels"
  dialogs_belong_to_main_window "$session/toplevels"

  kill -TERM "$pid"
  ends_cleanly "$pid" "$session/protocol" "on SIGTERM at scale $scale"
  pid=

  # -geometry and -title mean on Wayland what they mean on X11, and nothing
  # warns that the compositor places the window itself.
  "${client[@]}" "${own_home[@]}" "$program" -geometry 600x500+10+10 -title Geometry 2> "$session/stderr" &
  pid=$!
  wait_until 200 has_view "$pid" Geometry || { cat "$session/stderr"; fail "-geometry -title gave no window titled Geometry"; }
  [ ! -s "$session/stderr" ] || fail "with -geometry stderr is: $(cat "$session/stderr")"
  if [ "$scale" = 1 ]; then
    kill -TERM "$pid"
    ends_cleanly "$pid" "$session/stderr" "on SIGTERM with -geometry"
    pid=
    stop_compositor
  else
    # The compositor goes away under the window: one line of the program's
    # own, exit status 1.
    kill "$compositor"
    wait "$compositor" 2>/dev/null
    compositor=
    ends_with_lost_display "$pid" "$session/stderr" \
      'keycheck: lost the window system: The Wayland connection broke. Did the Wayland compositor die?' \
      "with the compositor gone"
    pid=
    stop_compositor
  fi
done

written=$(cd "$work/home" && find . -mindepth 1)
[ -z "$written" ] || fail "the program wrote into its home: $written"
echo "wayland session: passed"
