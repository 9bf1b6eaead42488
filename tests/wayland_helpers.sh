# Shell helpers for the tests that drive the real program on a Wayland
# compositor of their own, a headless sway; sourced, not run, after
# x11_helpers.sh (fail, wait_until). Nothing reaches the developer's
# display: its variables are dropped and every client is pointed at the
# compositor's own socket.

unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET

# sway refuses to run as root, so a test run as root runs the compositor
# and every client of it as nobody; otherwise as the user running the test.
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  user_owns() { chown nobody:nogroup "$@"; }
else
  as_user=()
  user_owns() { :; }
fi

# start_compositor FOLDER SCALE: a headless sway with one 1280x1024 output
# at SCALE and no XWayland, its runtime folder, config and log in FOLDER.
# Sets compositor (its pid), keyboard (the pid of the wtype that holds the
# seat's keyboard) and client (the command prefix that runs a client of it).
start_compositor() {
  local folder=$1 socket
  mkdir -p "$folder/runtime" "$folder/home" "$folder/tmp"
  chmod 700 "$folder/runtime"
  user_owns "$folder/runtime" "$folder/home" "$folder/tmp"
  cat > "$folder/config" <<CONFIG
xwayland disable
output * resolution 1280x1024 scale $2
CONFIG
  "${as_user[@]}" env HOME="$folder/home" XDG_CONFIG_HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$folder/config" > "$folder/sway.log" 2>&1 &
  compositor=$!
  compositor_up() { [ -n "$(sway_ipc "$1")" ] && ls "$1"/runtime/wayland-* 2>/dev/null | grep -qv '\.lock$'; }
  wait_until 100 compositor_up "$folder" || { cat "$folder/sway.log"; fail "sway did not start"; }
  socket=$(ls "$folder"/runtime/wayland-* | grep -v '\.lock$' | head -n 1)
  # A temporary folder of the test's own for every client that makes one.
  client=("${as_user[@]}" env HOME="$folder/home" TMPDIR="$folder/tmp" XDG_RUNTIME_DIR="$folder/runtime"
    WAYLAND_DISPLAY="$(basename "$socket")" SWAYSOCK="$(sway_ipc "$folder")")
  # A seat loses its keyboard when the last one goes, and each wtype run
  # brings its own and takes it away again, so that Qt dropped a key whose
  # keyboard had gone before it was handled. One idle wtype keeps a
  # keyboard on the seat meanwhile.
  "${client[@]}" wtype -s 3600000 &
  keyboard=$!
}
sway_ipc() { ls "$1"/runtime/sway-ipc.*.sock 2>/dev/null | head -n 1; }

# stop_compositor: ends the compositor and waits for it.
stop_compositor() {
  [ -n "${keyboard:-}" ] && kill "$keyboard" 2>/dev/null
  keyboard=
  [ -n "${compositor:-}" ] || return 0
  kill "$compositor" 2>/dev/null
  wait "$compositor" 2>/dev/null
  compositor=
}

# The compositor's views of process $1, one line each: shell, app_id,
# "floating" or "tiled", "focused" or "-", and the title, separated by tabs.
views_of() {
  "${client[@]}" swaymsg -t get_tree -r | jq -r --argjson pid "$1" '
    def views(floating):
      (select(.pid == $pid) | [.shell // "", .app_id // "", (if floating then "floating" else "tiled" end),
        (if .focused then "focused" else "-" end), .name // ""] | @tsv),
      (.nodes[]? | views(floating)), (.floating_nodes[]? | views(true));
    views(false)'
}

# view_of PID TITLE: the line of views_of for the view titled TITLE exactly.
view_of() { views_of "$1" | awk -F '\t' -v title="$2" '$5 == title' | head -n 1; }
has_view() { [ -n "$(view_of "$1" "$2")" ]; }
lacks_view() { [ -z "$(view_of "$1" "$2")" ]; }
# has_focus PID TITLE: the view titled TITLE has the keyboard focus.
has_focus() { view_of "$1" "$2" | grep -q $'\tfocused\t'; }

# Keys through the compositor's virtual keyboard: wtype's own arguments.
keys() { "${client[@]}" wtype "$@"; }

# copy_focused_wl FILE [KEYS...]: copies the text of the focused control to
# FILE through the clipboard by wtype KEYS (Ctrl+A Ctrl+C unless given),
# the clipboard seeded first with a mark, so that a copy is seen to happen.
copy_focused_wl() {
  local file=$1
  shift
  [ $# -gt 0 ] || set -- -M ctrl a c -m ctrl
  for _ in $(seq 10); do
    "${client[@]}" wl-copy unread
    for _ in $(seq 40); do
      [ "$("${client[@]}" wl-paste -n 2>/dev/null)" = unread ] && break
      sleep 0.05
    done
    keys "$@"
    # Nothing read counts as a copy not made yet: on a loaded machine a
    # view of 287 lines was once read back empty (Debian 13).
    for _ in $(seq 40); do
      "${client[@]}" wl-paste -n > "$file" 2>/dev/null
      [ -s "$file" ] && [ "$(cat "$file")" != unread ] && return
      sleep 0.05
    done
  done
}

# Tabs from the focus through Memo2, Memo1 and Memo3, in that order, and
# holds each against the expected lists in folder $1.
check_views_wl() {
  local name list
  for pair in Memo2:list1 Memo1:list2 Memo3:list3; do
    name=${pair%%:*}
    list=${pair#*:}
    keys -k Tab
    copy_focused_wl "$1/view"
    diff -u "$1/$list" "$1/view" > "$1/diff" || { head -n 20 "$1/diff"; fail "$name differs"; }
  done
}

# A WAYLAND_DEBUG log names an object interface@id up to libwayland 1.22
# and interface#id from 1.23 on; the parsers below take either.

# The scales a client's WAYLAND_DEBUG log $1 drew its surfaces at, one line
# each: at every commit of a newly attached buffer, the buffer's width over
# the surface's width on the screen (a commit that only resizes the
# surface shows the last frame stretched until the next). That is the viewport's destination
# where the surface has one (Qt 6.8 on a compositor that offers fractional
# scaling), else the buffer's width over its set_buffer_scale (Qt 6.4).
drawn_scales_in() {
  python3 - "$1" <<'PY'
import re, sys
width, buffer, buffer_scale, viewport_of, destination, drawn = {}, {}, {}, {}, {}, set()
attached = set()
for line in open(sys.argv[1], errors="replace"):
    if "->" not in line:
        continue
    if m := re.search(r"create_buffer\(new id wl_buffer[@#](\d+), \d+, (\d+),", line):
        width[m[1]] = int(m[2])
    elif m := re.search(r"create_surface\(new id wl_surface[@#](\d+)\)", line):
        for state in buffer, buffer_scale, viewport_of:
            state.pop(m[1], None)
    elif m := re.search(r"get_viewport\(new id wp_viewport[@#](\d+), wl_surface[@#](\d+)\)", line):
        viewport_of[m[2]] = m[1]
        destination.pop(m[1], None)
    elif m := re.search(r"wp_viewport[@#](\d+)\.set_destination\((-?\d+), -?\d+\)", line):
        destination[m[1]] = int(m[2])
    elif m := re.search(r"wl_surface[@#](\d+)\.attach\((?:wl_buffer[@#](\d+)|nil)", line):
        buffer[m[1]] = m[2]
        attached.add(m[1])
    elif m := re.search(r"wl_surface[@#](\d+)\.set_buffer_scale\((\d+)\)", line):
        buffer_scale[m[1]] = int(m[2])
    elif m := re.search(r"wl_surface[@#](\d+)\.commit\(\)", line):
        if m[1] not in attached:
            continue
        attached.discard(m[1])
        shown = width.get(buffer.get(m[1]))
        if shown is None:
            continue
        on_screen = destination.get(viewport_of.get(m[1]), -1)
        if on_screen <= 0:
            on_screen = shown / buffer_scale.get(m[1], 1)
        drawn.add(f"{shown / on_screen:g}")
print("\n".join(sorted(drawn)))
PY
}

# The xdg toplevels of a client's WAYLAND_DEBUG log $1, one line each as it
# ended: its title, a tab and its parent's title ("-" for none).
toplevels_in() {
  python3 - "$1" <<'PY'
import re, sys
title, parent = {}, {}
def end(n):
    # The parent's title as it was known when this one ended.
    if n in title:
        print(f"{title.pop(n)}\t{title.get(parent.pop(n, None)) or '-'}")
for line in open(sys.argv[1], errors="replace"):
    if "->" not in line:
        continue
    if m := re.search(r"get_toplevel\(new id xdg_toplevel[@#](\d+)\)", line):
        end(m[1])
        title[m[1]] = ""
    elif m := re.search(r"xdg_toplevel[@#](\d+)\.set_parent\((?:xdg_toplevel[@#](\d+)|nil)\)", line):
        parent[m[1]] = m[2]
    elif m := re.search(r'xdg_toplevel[@#](\d+)\.set_title\("(.*)"\)', line):
        title[m[1]] = m[2]
    elif m := re.search(r"xdg_toplevel[@#](\d+)\.destroy\(\)", line):
        end(m[1])
for n in reversed(list(title)):  # children before their parents
    end(n)
PY
}
