#!/usr/bin/python3
"""The real program as a screen reader meets it, through the accessibility bus.

On a virtual X display and a session bus of its own, with the accessibility
bus switched on as a screen reader switches it on, it reads with pyatspi what
the window offers: roles, names, states, the focus moving with Tab, the text
of the views after a Load, the boxes and the Load button's key binding.

    accessibility_test.py KEYCHECK DATA_DIR [--orca]

With --orca, Orca itself runs instead, and what it speaks, taken from its
debug log, is held against what a user must hear.

Debian's python3 is named: pyatspi is a Debian package for it.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

OWN_SESSION = "KEYCHECK_OWN_A11Y_SESSION"


def run_in_own_session(argv):
    """Reruns this script on an Xvfb display and a session bus of its own,
    with every folder a program could write to in a temporary one."""
    work = tempfile.mkdtemp(prefix="keycheck-a11y-")
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                            "AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                            "QT_ACCESSIBILITY", "QT_QPA_PLATFORM")}
        for name, folder in (("XDG_RUNTIME_DIR", "runtime"), ("HOME", "home"),
                             ("XDG_CONFIG_HOME", "home/config"), ("XDG_CACHE_HOME", "home/cache"),
                             ("XDG_DATA_HOME", "home/data"), ("XDG_STATE_HOME", "home/state")):
            env[name] = os.path.join(work, folder)
            os.makedirs(env[name], mode=0o700, exist_ok=True)
        env["GSETTINGS_BACKEND"] = "memory"
        # Qt's button texts and Orca's role names follow the language; the
        # expected names are the untranslated ones.
        env["LC_ALL"] = "C.UTF-8"
        env.pop("LANGUAGE", None)
        env["KEYCHECK_A11Y_WORK"] = work
        env[OWN_SESSION] = "1"
        command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                   "dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + argv
        return subprocess.run(command, env=env, check=False).returncode
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__" and not os.environ.get(OWN_SESSION):
    sys.exit(run_in_own_session(sys.argv[1:]))

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

# Waits are for the program to get somewhere, never a measure of its speed:
# a sanitizer build starts many times slower, and a wait ends as soon as
# what it waits for is there.
PATIENCE = float(os.environ.get("KEYCHECK_A11Y_PATIENCE", "60"))

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, flush=True)
    return condition


def pump():
    """Lets the bus deliver what it holds: events come through GLib's loop."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, probe):
    """probe()'s first true value, or None when PATIENCE has passed."""
    deadline = time.monotonic() + PATIENCE
    while True:
        pump()
        try:
            value = probe()
        except GLib.GError:
            value = None  # the object went away while being read
        if value or time.monotonic() > deadline:
            if not value:
                check(False, "waited in vain for " + what)
            return value
        time.sleep(0.05)


def switch_screen_reader_on():
    """Sets what a screen reader sets when it starts: Qt then joins the bus."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for name in ("IsEnabled", "ScreenReaderEnabled"):
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", name, GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, -1, None)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def text_of(node):
    """The whole text, read through the Text interface."""
    text = node.queryText()
    return text.getText(0, text.characterCount)


def describe(node):
    return f"{node.getRoleName()} '{node.name}'"


# Roles are compared by their constants: their names differ between
# libatspi releases (2.56 calls a push button "button").
# A screen reader takes the nearest of these above an object for the window
# it is in, and drops events from any window but the active one.
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_ALERT,
                pyatspi.ROLE_FILE_CHOOSER}


def window_around(node):
    parent = node.parent
    while parent is not None and parent.getRole() not in WINDOW_ROLES | {pyatspi.ROLE_APPLICATION}:
        parent = parent.parent
    return parent


class Program:
    """The real program, started with args, and its place on the bus."""

    def __init__(self, keycheck, args, work):
        self.stderr = open(os.path.join(work, "stderr"), "w+b")
        self.process = subprocess.Popen([keycheck] + args, cwd=work, stderr=self.stderr)
        self.app = wait_for("keycheck on the accessibility bus", self._find)

    def _find(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def top(self, role):
        """The program's first top-level window of the role."""
        if self.app is None:
            return None
        return next((w for w in self.app if w is not None and w.getRole() == role), None)

    def wait_for_top(self, role, what):
        """The first top-level window of the role, waited for; when none comes,
        the test fails naming what the program shows instead, and the
        program is ended."""
        window = wait_for(what, lambda: self.top(role))
        if window is None:
            roles = [describe(w) for w in self.app] if self.app else []
            check(False, f"{what}: the program's windows are {roles}")
            self.end()
        return window

    def focus_x_window(self, title):
        """Gives the window the X input focus, as a window manager would."""
        found = wait_for(f"an X window titled {title}", lambda: subprocess.run(
            ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name", f"^{title}$"],
            capture_output=True, text=True, check=False).stdout.split())
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=False)

    def end(self):
        self.process.terminate()
        try:
            status = self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
        self.stderr.seek(0)
        err = self.stderr.read().decode(errors="replace")
        check(status == 0, f"exit status {status} on SIGTERM; stderr: {err}")
        self.stderr.close()


def key(*keys):
    subprocess.run(["xdotool", "key"] + list(keys), check=True)


class FocusLog:
    """Every focus gain the program announces, in order."""

    def __init__(self):
        self.seen = []
        self.last = None
        pyatspi.Registry.registerEventListener(self._on_event, "object:state-changed:focused")

    def _on_event(self, event):
        if event.detail1 == 1:
            self.seen.append(event.source)

    def _moved(self):
        # The same control announced twice in a row is one move: a window
        # may be activated more than once as it comes up.
        while self.seen:
            source = self.seen.pop(0)
            if self.last is None or (source.name, source.getRole()) != self.last:
                self.last = (source.name, source.getRole())
                return source
        return None

    def next_focus(self, what):
        """The next control the focus moved to."""
        return wait_for(what, self._moved)


def golden_lists(path):
    """values, slot positions, slot usage: the sections of a golden output."""
    with open(path, encoding="ascii") as golden:
        return [section.splitlines() for section in golden.read().strip("\n").split("\n\n")]


# The window's controls in tab order: role, accessible name, and for a view
# the section of the golden output it shows after the accepted key.
CONTROLS = [
    (pyatspi.ROLE_PUSH_BUTTON, "Load", None),
    (pyatspi.ROLE_TEXT, "Values", 0),
    (pyatspi.ROLE_TEXT, "Key text and slot positions", 1),
    (pyatspi.ROLE_TEXT, "Slot usage", 2),
]
PANELS = ["Commands", "Values", "Key and slots"]


def check_main_window(keycheck, data, work, focus):
    program = Program(keycheck, [os.path.join(data, "accepted-mixed-breaks.key")], work)
    window = program.wait_for_top(pyatspi.ROLE_FRAME, "the main window as a frame")
    if window is None:
        return
    check(window.name == "Form1", f"the window is named '{window.name}'")
    inside = list(descendants(window))

    # A panel is a grouping inside the window, never a window of its own.
    for name in PANELS:
        panels = [n for n in inside if n.name == name and n.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_FILLER)]
        check(len(panels) >= 1, f"no panel or filler named '{name}'")
    framed = [describe(n) for n in inside if n.getRole() in WINDOW_ROLES]
    check(not framed, f"windows inside the main window: {framed}")

    controls = {}
    for role, name, _ in CONTROLS:
        found = [n for n in inside if n.getRole() == role and n.name == name]
        if check(len(found) == 1, f"{len(found)} controls are {Atspi.role_get_name(role)} '{name}'"):
            controls[name] = found[0]
            check("focusable" in states(found[0]), f"{Atspi.role_get_name(role)} '{name}' is not focusable")
    if len(controls) < len(CONTROLS):
        program.end()
        return

    # The views after the Load of the key named on the command line.
    expected = golden_lists(os.path.join(data, "accepted-mixed-breaks.out"))
    for _, name, section in CONTROLS:
        if section is None:
            continue
        view = controls[name]
        shown = wait_for(f"'{name}' to show its list",
                         lambda view=view, section=section:
                         text_of(view).splitlines() == expected[section] and text_of(view))
        if not shown:
            lines = text_of(view).splitlines()
            check(False, f"'{name}' shows {len(lines)} lines, first {lines[:3]}; "
                         f"expected {len(expected[section])}, first {expected[section][:3]}")

    # Load's press action is bound to Ctrl+O.
    action = controls["Load"].queryAction()
    bindings = {action.getName(i): action.getKeyBinding(i) for i in range(action.nActions)}
    check(bindings.get("Press") == "Ctrl+O", f"Load's actions and key bindings: {bindings}")

    # Focus starts on Load once the window is active; Tab moves through the
    # views and back to Load, every move announced, each from the active
    # main window.
    program.focus_x_window("Form1")
    tab_order = [name for _, name, _ in CONTROLS] + ["Load"]
    for step, name in enumerate(tab_order):
        if step > 0:
            key("Tab")
        source = focus.next_focus(f"the focus on '{name}'")
        if source is None:
            break
        if not check(source.name == name, f"step {step}: the focus went to {describe(source)}, not '{name}'"):
            break
        check({"focused", "focusable"} <= states(source), f"'{name}' has the focus with states {states(source)}")
        around = window_around(source)
        check(around is not None and around.getRole() == pyatspi.ROLE_FRAME and around.name == "Form1"
              and "active" in states(around),
              f"'{name}' is in {describe(around) if around else 'nothing'}, states "
              f"{states(around) if around else set()}, not in the active main window")

    # Ctrl+O loads from a view too: the file dialog opens.
    key("Tab")
    focus.next_focus("the focus on 'Values'")
    key("ctrl+o")
    dialog = wait_for("Ctrl+O to open the file dialog",
                      lambda: next((w for w in program.app if w is not None
                                    and w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILE_CHOOSER)
                                    and "showing" in states(w)), None))
    if dialog is not None:
        key("Escape")
        wait_for("the file dialog to close", lambda: "showing" not in states(dialog))
    program.end()


# The boxes: the key file named on the command line (a relative name is
# looked for in the program's folder, where none is), the box's message,
# its icon's name, if it has an icon, and its buttons; an error box's
# details button is reached with Tab, as OK is.
BOXES = [
    ("{data}/bad-key.key", "Bad key : line no - 200", None, ["OK"]),
    ("missing.key", "Cannot open file missing.key.", "Error", ["Show Details...", "OK"]),
    # A right-to-left override in the name reaches a screen reader as the
    # box shows it: as its bytes.
    ("exe\u202egpj.key", "Cannot open file exe\\xE2\\x80\\xAEgpj.key.", "Error", ["Show Details...", "OK"]),
]


def check_boxes(keycheck, data, work):
    for key_file, expected, icon, expected_buttons in BOXES:
        path = key_file.format(data=data)
        program = Program(keycheck, [path], work)
        box = program.wait_for_top(pyatspi.ROLE_ALERT, f"the box for {key_file} as an alert")
        if box is None:
            continue
        check(box.name == "keycheck", f"{key_file}: the box is named '{box.name}'")
        inside = list(descendants(box))
        # Qt's labels have no Text interface: a screen reader reads their names.
        labels = [n.name for n in inside if n.getRole() == pyatspi.ROLE_LABEL and "showing" in states(n)]
        check(labels == [expected], f"{key_file}: the box's labels read {labels}, not '{expected}'")
        check("active" in states(box), f"{key_file}: the box is not active: {states(box)}")
        images = [n.name for n in inside if n.getRole() in (pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON) and "showing" in states(n)]
        check(images == ([icon] if icon else []), f"{key_file}: the box's images are named {images}")
        buttons = [n for n in inside if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        names = [n.name for n in buttons]
        check(sorted(names) == sorted(expected_buttons), f"{key_file}: the box's buttons are {names}")
        for button in buttons:
            check("focusable" in states(button), f"{key_file}: the button {button.name} cannot take the focus")
        program.end()


# Orca as installed, with two changes for a test: its debug log is flushed
# at every line, so that the test can wait on what it has spoken, and it
# does not refuse to start when the user runs an Orca elsewhere (it looks
# for other processes named orca, in any session).
ORCA_LAUNCHER = """
import sys
orca_main = {"__name__": "orca_in_a_test", "__file__": "/usr/bin/orca"}
with open("/usr/bin/orca", encoding="utf-8") as script:
    exec(compile(script.read(), "/usr/bin/orca", "exec"), orca_main)
from orca import debug
println = debug.println
def flushed(*args, **kwargs):
    println(*args, **kwargs)
    if debug.debugFile:
        debug.debugFile.flush()
debug.println = flushed
orca_main["otherOrcas"] = lambda: []
orca_main["setProcessName"] = lambda name: None
sys.argv = ["orca"] + sys.argv[1:]
sys.exit(orca_main["main"]())
"""


SPEECH_LINE = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(\{.*\})?$")


class Orca:
    """Orca running with its own preferences; what it has spoken so far."""

    def __init__(self, work):
        folder = os.path.join(work, "orca")
        os.makedirs(folder)
        self.log = os.path.join(folder, "debug.out")
        # GStreamer keeps a registry in the cache; Orca's is its own.
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache"))
        self.process = subprocess.Popen(
            [sys.executable, "-c", ORCA_LAUNCHER, "-u", os.path.join(folder, "prefs"), "--debug-file", self.log],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.heard = 0

    def spoken(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as log:
                lines = log.read().splitlines()
        except FileNotFoundError:
            return []
        # SPEECH OUTPUT: 'what was said' and the voice, as a Python dict.
        return [m.group(1) for m in map(SPEECH_LINE.search, lines) if m]

    def hears(self, utterance):
        """Waits until Orca speaks utterance after what was last heard."""
        def said():
            later = self.spoken()[self.heard:]
            if utterance in later:
                self.heard += later.index(utterance) + 1
                return True
            return False
        if not wait_for(f"Orca to say '{utterance}'", said):
            print(f"Orca said: {self.spoken()[self.heard:]}", flush=True)
            return False
        return True

    def end(self):
        self.process.terminate()
        try:
            self.process.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# What a user hears: the start, a Tab at a time through the controls and
# back to Load, and the boxes.
SPOKEN_TAB_ORDER = ["Load push button.", "Values text.", "Key text and slot positions text.",
                    "Slot usage text.", "Load push button."]


def check_speech(keycheck, data, work):
    orca = Orca(work)
    if not orca.hears("Screen reader on."):
        orca.end()
        return
    program = Program(keycheck, [os.path.join(data, "accepted-mixed-breaks.key")], work)
    program.focus_x_window("Form1")
    for step, utterance in enumerate(SPOKEN_TAB_ORDER):
        if step > 0:
            key("Tab")
        if not orca.hears(utterance):
            break
    program.end()
    for key_file, message, _, _ in BOXES:
        program = Program(keycheck, [key_file.format(data=data)], work)
        # Orca ends what it says with a full stop.
        if orca.hears("alert keycheck."):
            orca.hears(message if message.endswith(".") else message + ".")
        program.end()
    orca.end()


def main():
    keycheck = os.path.abspath(sys.argv[1])
    data = os.path.abspath(sys.argv[2])
    work = os.environ["KEYCHECK_A11Y_WORK"]
    if sys.argv[3:] == ["--orca"]:
        check_speech(keycheck, data, work)
    else:
        switch_screen_reader_on()
        # Listening before the program starts, as a screen reader already runs.
        focus = FocusLog()
        check_main_window(keycheck, data, work, focus)
        check_boxes(keycheck, data, work)
    # Nothing the program or the buses did went into the home folders.
    home = os.environ["HOME"]
    written = [os.path.relpath(os.path.join(top, name), home)
               for top, folders, files in os.walk(home) for name in files]
    check(not written, f"written into the home folder: {written}")
    if failures:
        print(f"accessibility: {len(failures)} failed", flush=True)
        return 1
    print("accessibility: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
