#!/usr/bin/python3
"""Draws the console's window icon: a chequered flag on a blue rounded square.

Writes a 256 x 256 RGBA PNG with nothing but the standard library, so the
build needs no image tools. Usage: make_app_icon.py OUTPUT.png
"""
import struct
import sys
import zlib

SIZE = 256
RADIUS = 48
BACKGROUND = (21, 67, 140)
WHITE = (245, 245, 245)
BLACK = (20, 20, 20)
POLE = (200, 200, 200)

# The flag's cloth, waving slightly: left edge, width, top and height in pixels.
FLAG_LEFT, FLAG_TOP, FLAG_WIDTH, FLAG_HEIGHT = 78, 52, 136, 96
SQUARES_X, SQUARES_Y = 6, 4


def inside_rounded_square(x, y):
    cx = min(max(x, RADIUS), SIZE - 1 - RADIUS)
    cy = min(max(y, RADIUS), SIZE - 1 - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def pixel(x, y):
    if not inside_rounded_square(x, y):
        return (0, 0, 0, 0)
    if 60 <= x < 72 and 44 <= y < 220:
        return POLE + (255,)
    fx = x - FLAG_LEFT
    if 0 <= fx < FLAG_WIDTH:
        # A gentle wave: the cloth sinks by up to 10 px along its length.
        offset = int(10 * (fx / FLAG_WIDTH) ** 2)
        fy = y - FLAG_TOP - offset
        if 0 <= fy < FLAG_HEIGHT:
            sx = fx * SQUARES_X // FLAG_WIDTH
            sy = fy * SQUARES_Y // FLAG_HEIGHT
            return (WHITE if (sx + sy) % 2 == 0 else BLACK) + (255,)
    return BACKGROUND + (255,)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_app_icon.py OUTPUT.png")
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
