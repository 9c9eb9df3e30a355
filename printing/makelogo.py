#!/usr/bin/env python3
"""Draws the built-in print logo "defaultPrintLogo": 384 x 159 dots, 1 bit,
the width of a 58 mm receipt. Writes printing/defaultprintlogo.png and, for the
tests, the raster command the printer must receive for it, worked out here from
the same dots (tests/data/printing/defaultprintlogo.escpos).

    printing/makelogo.py        (run from anywhere; paths are from the script)
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 384, 159

# 5 x 7 letters, '#' is a dot.
GLYPHS = {
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def blank():
    return [[False] * WIDTH for _ in range(HEIGHT)]


def fill(dots, x0, y0, x1, y1):
    for y in range(max(0, y0), min(HEIGHT, y1)):
        for x in range(max(0, x0), min(WIDTH, x1)):
            dots[y][x] = True


def text(dots, s, scale, y0):
    advance = 6 * scale
    x0 = (WIDTH - (len(s) * advance - scale)) // 2
    for i, ch in enumerate(s):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, c in enumerate(row):
                if c == "#":
                    x = x0 + i * advance + gx * scale
                    y = y0 + gy * scale
                    fill(dots, x, y, x + scale, y + scale)


def draw():
    dots = blank()
    # A frame two dots thick, and a chequered flag strip at the top and bottom.
    fill(dots, 0, 0, WIDTH, 2)
    fill(dots, 0, HEIGHT - 2, WIDTH, HEIGHT)
    fill(dots, 0, 0, 2, HEIGHT)
    fill(dots, WIDTH - 2, 0, WIDTH, HEIGHT)
    square = 8
    for row, y in enumerate((4, HEIGHT - 4 - 2 * square)):
        for k in range(2):
            for i in range((WIDTH - 8) // square):
                if (i + k + row) % 2 == 0:
                    x = 4 + i * square
                    fill(dots, x, y + k * square, x + square, y + (k + 1) * square)
    text(dots, "MIVARO", 10, 32)
    text(dots, "RACE TIMING", 3, 112)
    return dots


def png(dots):
    rows = b""
    for y in range(HEIGHT):
        line = bytearray((WIDTH + 7) // 8)
        for x in range(WIDTH):
            if not dots[y][x]:  # grey level 1 (white) unless the dot is black
                line[x // 8] |= 0x80 >> (x % 8)
        rows += b"\x00" + bytes(line)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 1, 0, 0, 0, 0)  # 1-bit greyscale
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def raster_command(dots):
    # GS v 0, normal mode: bytes per row, rows padded to a multiple of 24, black = 1.
    per_row = (WIDTH + 7) // 8
    rows = (HEIGHT + 23) // 24 * 24
    out = bytearray(b"\x1d\x76\x30\x00")
    out += bytes([per_row & 0xFF, per_row >> 8, rows & 0xFF, rows >> 8])
    for y in range(rows):
        for j in range(per_row):
            byte = 0
            for bit in range(8):
                x = 8 * j + bit
                if y < HEIGHT and x < WIDTH and dots[y][x]:
                    byte |= 0x80 >> bit
            out.append(byte)
    out += b"\x0a"
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dots = draw()
    with open(os.path.join(here, "defaultprintlogo.png"), "wb") as f:
        f.write(png(dots))
    golden = os.path.join(here, "..", "tests", "data", "printing", "defaultprintlogo.escpos")
    with open(golden, "wb") as f:
        f.write(raster_command(dots))


if __name__ == "__main__":
    main()
