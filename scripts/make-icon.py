#!/usr/bin/env python3
"""Draws the application icon, a brass key over a green tick, 32 x 32: as a
PNG for the desktop, and as XPM data that the program builds in, since Qt
reads XPM data without loading any image format plugin."""
import struct
import sys
import zlib

SIZE = 32
BRASS, DARK, GREEN, CLEAR = (222, 170, 40, 255), (120, 84, 10, 255), (30, 150, 60, 255), (0, 0, 0, 0)


def pixel(x, y):
    cx, cy = x + 0.5, y + 0.5
    ring = (cx - 9) ** 2 + (cy - 11) ** 2
    if ring <= 4:
        return CLEAR  # the hole in the bow
    if ring <= 49:
        return DARK if ring >= 36 else BRASS
    if 15 <= cx <= 29 and 9 <= cy <= 13:
        return DARK if cy < 10 or cy > 12 else BRASS  # the shaft
    if (21 <= cx <= 23 or 26 <= cx <= 28) and 13 < cy <= 17:
        return BRASS  # the bit
    # the tick, lower left
    if abs((cy - 24) - (cx - 6)) <= 1.2 and 6 <= cx <= 11:
        return GREEN
    if abs((cy - 29) + (cx - 11)) <= 1.2 and 11 <= cx <= 19:
        return GREEN
    return CLEAR


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(SIZE)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(sys.argv[1] if len(sys.argv) > 1 else "window/keycheck.png", "wb") as out:
    out.write(png)

colours = {BRASS: "b", DARK: "d", GREEN: "g", CLEAR: " "}
xpm = ["%d %d %d 1" % (SIZE, SIZE, len(colours))]
xpm += ["%s c %s" % (key, "None" if rgba[3] == 0 else "#%02X%02X%02X" % rgba[:3]) for rgba, key in colours.items()]
xpm += ["".join(colours[pixel(x, y)] for x in range(SIZE)) for y in range(SIZE)]
with open(sys.argv[2] if len(sys.argv) > 2 else "window/keycheck.xpm", "w") as out:
    out.write("/* Written by scripts/make-icon.py. */\n")
    out.write("static const char* const keycheck_xpm[] = {\n")
    out.write("".join('    "%s",\n' % row for row in xpm))
    out.write("};\n")
