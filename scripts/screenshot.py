#!/usr/bin/env python3
"""Saves a rectangle of the X display as a PNG, with nothing but libX11:
screenshot.py OUT.png X Y WIDTH HEIGHT"""
import ctypes
import struct
import sys
import zlib

out, x, y, width, height = sys.argv[1], *map(int, sys.argv[2:6])
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screenshot: cannot open the display")
ALL_PLANES, Z_PIXMAP = 0xFFFFFFFF, 2
image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, width, height, ALL_PLANES, Z_PIXMAP)
rows = bytearray()
for row in range(height):
    rows.append(0)
    for column in range(width):
        pixel = x11.XGetPixel(image, column, row)
        rows += bytes(((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


with open(out, "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
