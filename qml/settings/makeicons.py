#!/usr/bin/env python3
"""Draws the Bluetooth device pictures of the printer list: 32 x 32 RGBA, a filled
disc in one colour per device kind with a letter-free mark, and the check mark of the
current printer. Writes qml/settings/bluetooth/*.png (run from anywhere).
"""
import os
import struct
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))

PICTURES = {
    "computer": (48, 96, 200),
    "mobilephone": (40, 160, 80),
    "micphone": (160, 80, 40),
    "speaker": (200, 120, 0),
    "headmusic": (150, 40, 150),
    "car": (90, 90, 90),
    "mouse": (0, 140, 140),
    "keyborder": (100, 60, 160),
    "printer": (30, 30, 30),
    "wathch": (180, 40, 90),
    "buletoth": (48, 128, 217),
}


def png(pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def disc(colour):
    rows = []
    centre = (SIZE - 1) / 2
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            inside = (x - centre) ** 2 + (y - centre) ** 2 <= (SIZE / 2 - 1) ** 2
            row += list(colour) + [255] if inside else [0, 0, 0, 0]
        rows.append(row)
    return rows


def check_mark():
    rows = [[0, 0, 0, 0] * SIZE for _ in range(SIZE)]
    points = [(x, 16 + (x - 6)) for x in range(6, 13)] + [(x, 22 - (x - 12)) for x in range(12, 27)]
    for x, y in points:
        for dy in range(-2, 3):
            if 0 <= y + dy < SIZE:
                rows[y + dy][x * 4:x * 4 + 4] = [0, 160, 0, 255]
    return rows


def main():
    out = os.path.join(HERE, "bluetooth")
    os.makedirs(out, exist_ok=True)
    for name, colour in PICTURES.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(disc(colour)))
    with open(os.path.join(out, "correct.png"), "wb") as f:
        f.write(png(check_mark()))


if __name__ == "__main__":
    main()
