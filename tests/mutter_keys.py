#!/usr/bin/python3
"""Types keys through mutter's own input injection, a remote desktop
session over the session bus, as wtype does through a virtual keyboard.

It runs as long as the test: mutter ends a session when its caller leaves
the bus, and the seat loses the keyboard with it. Each line on standard
input is one list of wtype's arguments, separated by the unit separator
(0x1f): -M MOD presses a modifier, -m MOD releases it, -k NAME presses and
releases a named key, -d MS waits MS milliseconds after each key from then
on, anything else is text typed a character at a time.
"ready" is written once the keyboard is there, "ok" after each line.

Debian's python3 is named: python3-gi is a Debian package for it.
"""

import sys
import time

from gi.repository import Gio, GLib

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = SERVICE + ".Session"
# X keysyms of the names the tests use; a character's keysym below 0x100
# is its code.
KEYSYMS = {"Return": 0xFF0D, "Tab": 0xFF09, "Escape": 0xFF1B, "shift": 0xFFE1, "ctrl": 0xFFE3, "super": 0xFFEB}

# The characters of a US layout's shifted level besides the capitals.
SHIFTED = '~!@#$%^&*()_+{}|:"<>?'

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None, reply=None):
    return bus.call_sync(SERVICE, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, -1, None)


session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession", None, "(o)").unpack()[0]
call(session, SESSION, "Start")


def key(keysym, pressed):
    call(session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))


def keysym(name):
    return KEYSYMS.get(name) or ord(name)


# The seat gets its keyboard with the first key; a key that brings it is
# lost to a client that binds the keyboard only then.
key(KEYSYMS["shift"], True)
key(KEYSYMS["shift"], False)
print("ready", flush=True)

for line in sys.stdin:
    args = iter(line.rstrip("\n").split("\x1f"))
    pause = 0.0
    for arg in args:
        if arg == "-d":
            pause = int(next(args)) / 1000
        elif arg in ("-M", "-m"):
            key(keysym(next(args)), arg == "-M")
        elif arg == "-k":
            name = keysym(next(args))
            key(name, True)
            key(name, False)
        else:
            for character in arg:
                # mutter 48 typed the first capital of a path as a small
                # letter, whether or not shift was pressed with it, unless
                # shift was held a moment before.
                shifted = character.isupper() or character in SHIFTED
                if shifted:
                    key(KEYSYMS["shift"], True)
                    time.sleep(0.05)
                key(ord(character), True)
                key(ord(character), False)
                if shifted:
                    key(KEYSYMS["shift"], False)
                time.sleep(pause)
    print("ok", flush=True)
