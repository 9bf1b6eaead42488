#!/usr/bin/python3
"""The active window's picture, from KWin's org.kde.KWin.ScreenShot2 on the
session bus, without its title bar and frame, written to PNG, and a line
saying how far its ink keeps from its edges:

  kwin_window_shot.py PNG  ->  WIDTH HEIGHT LEFT RIGHT BOTTOM

Ink is a pixel far from the picture's commonest colour, its background;
LEFT, RIGHT and BOTTOM count the columns and rows at each edge that hold
none. Text cut off at an edge leaves its ink there. KWin answers any
caller only when started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as
the test starts it.
"""
import collections
import os
import struct
import sys
import zlib

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

# QImage::Format values KWin sends: 32-bit pixels, 0xAARRGGBB in memory order.
THIRTY_TWO_BIT_FORMATS = {4, 5, 6}
INK_DISTANCE = 96


def capture():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    options = {"include-decoration": GLib.Variant("b", False), "include-cursor": GLib.Variant("b", False)}
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveWindow",
        GLib.Variant("(a{sv}h)", (options, 0)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 10000, fds,
        None)
    # The list holds a copy of the write end: the picture ends when it goes.
    del fds
    results = reply.unpack()[0]
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    if results.get("format") not in THIRTY_TWO_BIT_FORMATS:
        sys.exit(f"kwin_window_shot: a picture in QImage format {results.get('format')}")
    width, height, stride = results["width"], results["height"], results["stride"]
    rows = [data[y * stride:y * stride + width * 4] for y in range(height)]
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(row[i + j] for i in range(0, len(row), 4) for j in (2, 1, 0, 3))
                   for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def clear_edges(width, height, rows):
    pixels = [[tuple(row[x * 4:x * 4 + 3]) for x in range(width)] for row in rows]
    background = collections.Counter(p for row in pixels for p in row).most_common(1)[0][0]

    def ink(pixel):
        return sum(abs(a - b) for a, b in zip(pixel, background)) > INK_DISTANCE

    columns = [any(ink(pixels[y][x]) for y in range(height)) for x in range(width)]
    lines = [any(ink(p) for p in row) for row in pixels]
    left = next((x for x in range(width) if columns[x]), width)
    right = next((n for n, x in enumerate(reversed(range(width))) if columns[x]), width)
    bottom = next((n for n, y in enumerate(reversed(range(height))) if lines[y]), height)
    return left, right, bottom


def main():
    width, height, rows = capture()
    write_png(sys.argv[1], width, height, rows)
    print(width, height, *clear_edges(width, height, rows))


if __name__ == "__main__":
    main()
