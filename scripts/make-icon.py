#!/usr/bin/env python3
"""Draws the application icon, a brass key over a green tick, from one
geometric description on a 32 x 32 grid:

  window/keycheck.xpm  32 x 32, one sample per pixel, built into the program,
                       since Qt reads XPM data without any image plugin;
  window/keycheck-64.xpm  the same at 64 x 64, so that the title bar Qt draws
                       at twice the scale shows it sharp;
  window/keycheck.png  the same pixels, which the window test compares with
                       the icon the program shows;
  icons/hicolor/       the desktop's icons: scalable/apps/keycheck.svg and,
                       anti-aliased by supersampling, NxN/apps/keycheck.png.

  scripts/make-icon.py [ROOT]   (ROOT is the source tree by default)
"""
import os
import struct
import sys
import zlib

GRID = 32
SIZES = (16, 32, 48, 64, 128, 256)
# Samples per pixel along each axis for the desktop PNGs.
SUPERSAMPLE = 4

BRASS, DARK, GREEN = (222, 170, 40), (120, 84, 10), (30, 150, 60)


def ring(cx, cy, outer, inner, colour):
    return ("ring", (cx, cy, outer, inner), colour)


def polygon(points, colour):
    return ("polygon", tuple(points), colour)


def rect(x0, y0, x1, y1, colour):
    return polygon(((x0, y0), (x1, y0), (x1, y1), (x0, y1)), colour)


# Painted in order, each over the ones before it.
SHAPES = (
    rect(15, 9, 29, 13, DARK),  # the shaft, its edges dark
    rect(15, 10, 29, 12, BRASS),
    rect(21, 13, 23, 17, BRASS),  # the bit
    rect(26, 13, 28, 17, BRASS),
    ring(9, 11, 7, 2, DARK),  # the bow, over the shaft's end, with its hole
    ring(9, 11, 6, 2, BRASS),
    # the tick, lower left: two strokes 2.4 high, meeting at x = 11
    polygon(((6, 22.8), (11, 27.8), (19, 19.8), (19, 22.2), (11, 30.2), (6, 25.2)), GREEN),
)


def bounds(shape):
    kind, geometry, _ = shape
    if kind == "ring":
        cx, cy, outer, _ = geometry
        return cx - outer, cy - outer, cx + outer, cy + outer
    xs = [x for x, _ in geometry]
    ys = [y for _, y in geometry]
    return min(xs), min(ys), max(xs), max(ys)


def inside(shape, x, y):
    """Even-odd rule, as the SVG's fill-rule says."""
    kind, geometry, _ = shape
    if kind == "ring":
        cx, cy, outer, inner = geometry
        d = (x - cx) ** 2 + (y - cy) ** 2
        return inner * inner < d <= outer * outer
    crossings = False
    n = len(geometry)
    for i in range(n):
        (x0, y0), (x1, y1) = geometry[i], geometry[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            crossings = not crossings
    return crossings


BOXES = [(bounds(s), s) for s in SHAPES]


def colour_at(x, y):
    """The colour at a point of the grid, or None where the icon is clear."""
    for (x0, y0, x1, y1), shape in reversed(BOXES):
        if x0 <= x <= x1 and y0 <= y <= y1 and inside(shape, x, y):
            return shape[2]
    return None


def raster(size, samples):
    """RGBA rows: each pixel averages samples x samples points spread over it."""
    scale = GRID / size
    offsets = [(i + 0.5) / samples for i in range(samples)]
    count = samples * samples
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for oy in offsets:
                for ox in offsets:
                    c = colour_at((px + ox) * scale, (py + oy) * scale)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                half = covered // 2
                row.append(((r + half) // covered, (g + half) // covered, (b + half) // covered,
                            (255 * covered + count // 2) // count))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(rows):
    size = len(rows)
    data = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def xpm(rows, name):
    keys = {BRASS: "b", DARK: "d", GREEN: "g"}
    lines = ["%d %d %d 1" % (len(rows), len(rows), len(keys) + 1)]
    lines += ["%s c #%02X%02X%02X" % ((key,) + rgb) for rgb, key in keys.items()]
    lines.append("  c None")
    lines += ["".join(keys[p[:3]] if p[3] else " " for p in row) for row in rows]
    return ("/* Written by scripts/make-icon.py. */\n"
            "static const char* const %s[] = {\n" % name
            + "".join('    "%s",\n' % line for line in lines) + "};\n")


def number(value):
    return ("%.2f" % value).rstrip("0").rstrip(".")


def svg():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!-- Written by scripts/make-icon.py. -->',
           '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
           % (GRID, GRID, GRID, GRID)]
    for kind, geometry, colour in SHAPES:
        fill = "#%02X%02X%02X" % colour
        if kind == "ring":
            cx, cy, outer, inner = geometry
            d = " ".join("M %s %s a %s %s 0 1 0 %s 0 a %s %s 0 1 0 %s 0 Z"
                         % tuple(number(v) for v in (cx - r, cy, r, r, 2 * r, r, r, -2 * r))
                         for r in (outer, inner))
        else:
            d = "M " + " L ".join("%s %s" % (number(x), number(y)) for x, y in geometry) + " Z"
        out.append('  <path fill="%s" fill-rule="evenodd" d="%s"/>' % (fill, d))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def write(root, path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("ascii"))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    # One sample at each pixel's centre: the four colours the XPM can hold.
    exact = raster(GRID, 1)
    write(root, "window/keycheck.png", png(exact))
    write(root, "window/keycheck.xpm", xpm(exact, "keycheck_xpm"))
    write(root, "window/keycheck-64.xpm", xpm(raster(2 * GRID, 1), "keycheck_64_xpm"))
    write(root, "icons/hicolor/scalable/apps/keycheck.svg", svg())
    for size in SIZES:
        write(root, "icons/hicolor/%dx%d/apps/keycheck.png" % (size, size), png(raster(size, SUPERSAMPLE)))


main()
