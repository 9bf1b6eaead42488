#!/usr/bin/python3
"""Keys pressed through KWin's own input injection, org_kde_kwin_fake_input,
for a test's own compositor (WAYLAND_DISPLAY in XDG_RUNTIME_DIR). KWin
offers no virtual keyboard protocol, so wtype cannot type there; this takes
wtype's arguments instead, so that the Wayland helpers' key sequences serve
both compositors:

  kwin_keys.py [-M MOD | -m MOD | -k KEY | -s MS | TEXT]...

-M and -m press and release a modifier (ctrl, shift, alt, logo), -k types
a named key (Return, Tab, Escape, ...), -s waits MS milliseconds with the
keyboard on the seat, and TEXT is typed character by character on a US
layout, KWin's default. It speaks the Wayland wire protocol itself: a
libwayland binding would need the protocol built into a program first.
KWin hands the interface to any client only when started with
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1, as the test starts it.
"""
import os
import socket
import struct
import sys
import time

# evdev key codes (linux/input-event-codes.h) for a US layout.
NAMED = {"Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "space": 57, "Home": 102, "Up": 103,
         "Left": 105, "Right": 106, "End": 107, "Down": 108, "Delete": 111, "F4": 62}
MODIFIERS = {"ctrl": 29, "shift": 42, "alt": 56, "logo": 125}
ROWS = [("1234567890-=", "!@#$%^&*()_+", 2), ("qwertyuiop[]", "QWERTYUIOP{}", 16),
        ("asdfghjkl;'`", 'ASDFGHJKL:"~', 30), ("\\zxcvbnm,./", "|ZXCVBNM<>?", 43)]
CHARACTERS = {" ": (57, False)}
for plain, shifted, first in ROWS:
    for offset, (char, upper) in enumerate(zip(plain, shifted)):
        CHARACTERS[char] = (first + offset, False)
        CHARACTERS[upper] = (first + offset, True)

PRESSED, RELEASED = 1, 0
KEYBOARD_KEY = 10  # org_kde_kwin_fake_input.keyboard_key, since version 4


def fail(message):
    print(f"kwin_keys: {message}", file=sys.stderr)
    sys.exit(1)


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(path)
        self.last_id = 1  # wl_display
        self.received = b""

    def new_id(self):
        self.last_id += 1
        return self.last_id

    def send(self, target, opcode, payload=b""):
        self.socket.sendall(struct.pack("=II", target, (8 + len(payload)) << 16 | opcode) + payload)

    def event(self):
        while True:
            if len(self.received) >= 8:
                target, word = struct.unpack_from("=II", self.received)
                size = word >> 16
                if len(self.received) >= size:
                    payload = self.received[8:size]
                    self.received = self.received[size:]
                    if target == 1 and word & 0xFFFF == 0:  # wl_display.error
                        length = struct.unpack_from("=I", payload, 8)[0]
                        fail("the compositor said: " + payload[12:12 + length - 1].decode(errors="replace"))
                    return target, word & 0xFFFF, payload
            data = self.socket.recv(65536)
            if not data:
                fail("the compositor closed the connection")
            self.received += data

    def roundtrip(self, on_event=lambda *event: None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("=I", callback))  # wl_display.sync
        while True:
            target, opcode, payload = self.event()
            if target == callback:
                return
            on_event(target, opcode, payload)


def globals_of(connection):
    """The registry and the globals it offers, {interface: (name, version)}."""
    registry = connection.new_id()
    connection.send(1, 1, struct.pack("=I", registry))  # wl_display.get_registry
    offered = {}

    def note_global(target, opcode, payload):
        if target == registry and opcode == 0:
            name, length = struct.unpack_from("=II", payload)
            interface = payload[8:8 + length - 1].decode()
            offered[interface] = (name, struct.unpack_from("=I", payload, 8 + length + (-length % 4))[0])

    connection.roundtrip(note_global)
    return registry, offered


def bind(connection, interface, version):
    """A new object of the global interface, at version at least."""
    registry, offered = connection.offered if hasattr(connection, "offered") else globals_of(connection)
    connection.offered = registry, offered
    if interface not in offered:
        fail(f"the compositor offers no {interface} to this client")
    name, offered_version = offered[interface]
    if offered_version < version:
        fail(f"{interface} is version {offered_version}; this needs {version}")
    new = connection.new_id()
    connection.send(registry, 0, struct.pack("=I", name) + string(interface) + struct.pack("=II", version, new))
    return new


def fake_input(connection):
    device = bind(connection, "org_kde_kwin_fake_input", 4)
    connection.send(device, 0, string("keycheck tests") + string("keys for the window under test"))
    connection.roundtrip()
    return device


def main(arguments):
    connection = Connection()
    device = fake_input(connection)
    held = set()

    def key(code, state):
        connection.send(device, KEYBOARD_KEY, struct.pack("=II", code, state))

    def tap(code):
        key(code, PRESSED)
        key(code, RELEASED)

    words = iter(arguments)
    for word in words:
        if word in ("-M", "-m", "-k", "-s"):
            value = next(words, None)
            if value is None:
                fail(f"{word} needs a value")
            if word == "-s":
                connection.roundtrip()
                time.sleep(int(value) / 1000)
            elif word == "-k":
                if value not in NAMED:
                    fail(f"no key named {value}")
                tap(NAMED[value])
            else:
                if value not in MODIFIERS:
                    fail(f"no modifier named {value}")
                key(MODIFIERS[value], PRESSED if word == "-M" else RELEASED)
                (held.add if word == "-M" else held.discard)(value)
            continue
        for char in word:
            if char not in CHARACTERS:
                fail(f"cannot type {char!r}")
            code, shifted = CHARACTERS[char]
            shift = shifted and "shift" not in held
            if shift:
                key(MODIFIERS["shift"], PRESSED)
            tap(code)
            if shift:
                key(MODIFIERS["shift"], RELEASED)
    # Every key has reached the compositor before the device goes away.
    connection.roundtrip()


if __name__ == "__main__":
    main(sys.argv[1:])
