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

# ---- Compositor-independent: what a client's own WAYLAND_DEBUG log says.
# libwayland writes interface@id up to 1.22 and interface#id from 1.23.

# toplevels_of LOG: the xdg toplevels of a client's WAYLAND_DEBUG log, in
# the order they were made, one line each with tab-separated fields:
#  1 title            2 the parent's title ("-" for none)
#  3 "open" or "gone" 4 "focused" (it has the keyboard) or "-"
#  5 min size         6 max size (what the client asked, WxH, "-" unset)
#  7 window geometry  8 the last non-zero size the compositor configured
#  9 the surface's buffer, in pixels   10 its buffer scale
# 11 its viewport's destination ("-" for none)
# 12 the preferred fractional scale the compositor sent, in 120ths ("-")
# 13 the widest and the highest window geometry it had, WxH ("-")
# 14 "modal" (made a modal dialog through xdg_dialog_v1) or "-"
# 15 "popup" (a popup of it, a completion list, is open) or "-"
toplevels_of() {
  python3 - "$1" <<'PY'
import re, sys
ref = r"(\w+)[@#](\d+)"
surface_of, toplevels, buffers, viewports, fractions, dialogs = {}, {}, {}, {}, {}, {}
surfaces = {}  # wl_surface id: attached buffer size, buffer scale, viewport, scale
focus, gone = None, 0
def size(*numbers):
    return "x".join(numbers)
for line in open(sys.argv[1], errors="replace"):
    sent = " -> " in line
    call = re.search(ref + r"\.(\w+)\((.*)\)\s*$", line)
    if not call:
        continue
    interface, number, method, args = call.groups()
    ids = re.findall(ref, args)
    numbers = re.findall(r"(?<![\w@#])-?\d+(?![\w@#])", args)
    if sent and method == "get_xdg_surface":
        surface_of[ids[0][1]] = ids[1][1]
    elif sent and method == "get_toplevel":
        toplevels[ids[0][1]] = {"surface": surface_of.get(number), "xdg": number, "title": "", "parent": "-",
                                "state": "open", "min": "-", "max": "-", "geometry": "-", "configured": "-",
                                "widest": (0, 0), "modal": "-", "popups": set()}
    elif sent and method == "get_xdg_dialog":
        dialogs[ids[0][1]] = ids[1][1]
    elif interface == "xdg_dialog_v1" and sent and method == "set_modal" and dialogs.get(number) in toplevels:
        toplevels[dialogs[number]]["modal"] = "modal"
    elif sent and method == "get_popup":
        for top in toplevels.values():
            if top["xdg"] == ids[1][1] and top["state"] == "open":
                top["popups"].add(ids[0][1])
    elif interface == "xdg_popup" and sent and method == "destroy":
        for top in toplevels.values():
            top["popups"].discard(number)
    elif sent and method == "create_buffer":
        buffers[ids[0][1]] = size(*numbers[1:3])
    elif sent and method == "get_viewport":
        viewports[ids[0][1]] = ids[1][1]
    elif sent and method == "get_fractional_scale":
        fractions[ids[0][1]] = ids[1][1]
    elif interface == "wl_surface" and sent:
        state = surfaces.setdefault(number, {"buffer": "-", "scale": "1", "viewport": "-", "fraction": "-"})
        if method == "attach" and ids:
            state["buffer"] = buffers.get(ids[0][1], "-")
        elif method == "set_buffer_scale":
            state["scale"] = numbers[0]
    elif interface == "wp_viewport" and sent and method == "set_destination":
        surfaces.setdefault(viewports.get(number), {})["viewport"] = size(*numbers[:2])
    elif interface == "wp_fractional_scale_v1" and method == "preferred_scale":
        surfaces.setdefault(fractions.get(number), {})["fraction"] = numbers[0]
    elif interface == "wl_keyboard" and method in ("enter", "leave") and not sent:
        # A surface already gone is named nil.
        focus = ids[0][1] if method == "enter" and ids else None
    elif interface == "xdg_surface" and sent and method == "set_window_geometry":
        for top in toplevels.values():
            if top["xdg"] == number and top["state"] == "open":
                top["geometry"] = size(*numbers[2:4])
                top["widest"] = tuple(max(int(n), m) for n, m in zip(numbers[2:4], top["widest"]))
    elif interface == "xdg_toplevel" and number in toplevels:
        top = toplevels[number]
        if method == "set_title":
            top["title"] = re.search(r'"(.*)"', args)[1]
        elif method == "set_parent":
            # Titled as it was then: its id may later be another's.
            top["parent"] = toplevels[ids[0][1]]["title"] if ids and ids[0][1] in toplevels else "-"
        elif method in ("set_min_size", "set_max_size"):
            top[method[4:7]] = "-" if numbers[:2] == ["0", "0"] else size(*numbers[:2])
        elif method == "configure" and not sent and numbers[:2] != ["0", "0"]:
            top["configured"] = size(*numbers[:2])
        elif method == "destroy":
            top["state"] = "gone"
            # The id may be used again for a new toplevel.
            gone += 1
            toplevels[f"gone{gone}"] = toplevels.pop(number)
for top in toplevels.values():
    state = surfaces.get(top["surface"], {})
    focused = "focused" if top["state"] == "open" and top["surface"] == focus else "-"
    print("\t".join([top["title"], top["parent"], top["state"], focused, top["min"], top["max"], top["geometry"],
                     top["configured"], state.get("buffer", "-"), state.get("scale", "1"),
                     state.get("viewport", "-"), state.get("fraction", "-"),
                     size(*map(str, top["widest"])) if top["widest"] != (0, 0) else "-", top["modal"],
                     "popup" if top["popups"] else "-"]))
PY
}

# toplevel_in LOG TITLE: the line of toplevels_of for the open toplevel
# titled TITLE exactly.
toplevel_in() { toplevels_of "$1" | awk -F '\t' -v title="$2" '$1 == title && $3 == "open"' | tail -n 1; }
has_toplevel() { [ -n "$(toplevel_in "$1" "$2")" ]; }
lacks_toplevel() { [ -z "$(toplevel_in "$1" "$2")" ]; }
# focused_in LOG TITLE: the toplevel titled TITLE has the keyboard focus.
focused_in() { toplevel_in "$1" "$2" | grep -q $'\tfocused\t'; }
# enters_since LOG MARK: how often the keyboard entered one of the client's
# surfaces after line MARK of its log LOG.
enters_since() { tail -n "+$(($2 + 1))" "$1" | grep -c -E 'wl_keyboard[@#][0-9]+\.enter\('; }
# dialogs_belong_to_main_window TOPLEVELS: the file dialog and a box are
# among TOPLEVELS (lines of toplevels_of), and every toplevel but Form1
# had Form1 as its parent.
dialogs_belong_to_main_window() {
  local title orphans
  for title in Open keycheck; do
    grep -q "^$title"$'\t' "$1" || fail "no $title toplevel in: $(cat "$1")"
  done
  orphans=$(awk -F '\t' '$1 != "Form1" && $2 != "Form1"' "$1")
  [ -z "$orphans" ] || fail "toplevels without the main window as parent: $orphans"
}
# ---- End of the compositor-independent helpers.

# --- Helpers for any compositor: the test's own unprivileged user and bus.

# run_unprivileged_on_own_bus SCRIPT ARGS...: runs the calling test again
# on a session bus of its own (dbus-run-session), as an unprivileged user.
# As root that is nobody, with copies of the tests' folder and of every
# argument that names a file or folder in a folder of its own, since the
# checkout may lie where nobody cannot read (a 0700 /root). The copy is
# removed when the test ends. Returns only in the rerun test.
run_unprivileged_on_own_bus() {
  local script=$1 copies arg status
  shift
  [ -z "${KEYCHECK_OWN_SESSION_BUS:-}" ] || return 0
  if [ "$(id -u)" != 0 ]; then
    KEYCHECK_OWN_SESSION_BUS=1 exec dbus-run-session -- "$script" "$@"
  fi
  copies=$(mktemp -d)
  chmod 755 "$copies"
  cp -r "$(dirname "$script")" "$copies/tests"
  local args=()
  for arg in "$@"; do
    if [ -e "$arg" ]; then
      cp -r "$arg" "$copies/$(basename "$arg")"
      arg=$copies/$(basename "$arg")
    fi
    args+=("$arg")
  done
  chmod -R a+rX "$copies"
  setpriv --reuid=nobody --regid=nogroup --clear-groups -- env KEYCHECK_OWN_SESSION_BUS=1 \
    dbus-run-session -- "$copies/tests/$(basename "$script")" "${args[@]}"
  status=$?
  rm -rf "$copies"
  exit "$status"
}

# --- End of the helpers for any compositor.
