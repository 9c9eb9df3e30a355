#!/usr/bin/python3
"""Builds the console's pictogram font "MivaroIcons".

Seven outline glyphs on the characters "0" to "6"; every other character maps
to nothing, so a wrong character shows up as a blank rather than a wrong sign.
Usage: make_icon_font.py OUTPUT.ttf
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UPM = 1000
ASCENT = 850
DESCENT = -150
ADVANCE = 1000


def rect(pen, x0, y0, x1, y1):
    """A filled rectangle, drawn clockwise (TrueType outer contour)."""
    polygon(pen, [(x0, y0), (x0, y1), (x1, y1), (x1, y0)])


def hole(pen, x0, y0, x1, y1):
    """A rectangular hole inside an outer contour, drawn counter-clockwise."""
    polygon(pen, [(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def polygon(pen, points):
    """A filled polygon; points are given clockwise."""
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def disc(pen, cx, cy, r, clockwise=True, steps=24):
    pts = []
    for i in range(steps):
        a = 2 * math.pi * i / steps
        pts.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    if clockwise:
        pts.reverse()
    polygon(pen, pts)


def glyph_swap(pen):
    # Two arrows pointing opposite ways: the racers of the two lanes change places.
    polygon(pen, [(100, 560), (330, 790), (330, 630), (880, 630), (880, 490), (330, 490), (330, 330)])
    polygon(pen, [(900, 160), (670, -70), (670, 90), (120, 90), (120, 230), (670, 230), (670, 390)])


def glyph_print(pen):
    # A receipt printer: body with a slot, the paper coming out below.
    rect(pen, 80, 200, 920, 560)
    hole(pen, 240, 260, 760, 320)
    rect(pen, 260, 600, 740, 780)
    rect(pen, 260, -100, 740, 240)
    hole(pen, 320, -40, 680, 180)


def glyph_scoreboard(pen):
    # A board on two legs with a row of lamps.
    rect(pen, 60, 200, 940, 760)
    for i in range(4):
        x = 180 + i * 213
        disc(pen, x, 480, 70, clockwise=False)
    rect(pen, 200, -100, 290, 200)
    rect(pen, 710, -100, 800, 200)


def glyph_clear(pen):
    # A diagonal cross: clear a field or take a value away.
    w = 75
    polygon(pen, [(150 - w, 0 + w), (850 - w, 700 + w), (850 + w, 700 - w), (150 + w, 0 - w)])
    polygon(pen, [(150 + w, 700 + w), (850 + w, 0 + w), (850 - w, 0 - w), (150 - w, 700 - w)])


def glyph_hits(pen):
    # A list: three bullets with their lines, the run's hits one per row.
    for i in range(3):
        y = 560 - i * 280
        rect(pen, 80, y, 240, y + 160)
        rect(pen, 320, y + 40, 920, y + 120)


def glyph_delete(pen):
    # A bin with its lid: delete or restore a run.
    rect(pen, 100, 620, 900, 700)
    rect(pen, 380, 700, 620, 780)
    polygon(pen, [(180, -100), (160, 580), (840, 580), (820, -100)])
    for i in range(3):
        x = 300 + i * 150
        hole(pen, x, 0, x + 70, 480)


def glyph_mark(pen):
    # A diamond: the mark of one hit in the hits log.
    polygon(pen, [(500, -50), (150, 330), (500, 710), (850, 330)])


GLYPHS = [
    ("zero", "0", glyph_swap),
    ("one", "1", glyph_print),
    ("two", "2", glyph_scoreboard),
    ("three", "3", glyph_clear),
    ("four", "4", glyph_hits),
    ("five", "5", glyph_delete),
    ("six", "6", glyph_mark),
]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon_font.py OUTPUT.ttf")
    order = [".notdef", "space"] + [name for name, _, _ in GLYPHS]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {ord(" "): "space"}
    cmap.update({ord(ch): name for name, ch, _ in GLYPHS})
    fb.setupCharacterMap(cmap)

    glyphs = {}
    pen = TTGlyphPen(None)
    rect(pen, 100, 0, 900, 700)
    hole(pen, 180, 80, 820, 620)
    glyphs[".notdef"] = pen.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    for name, _, draw in GLYPHS:
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)

    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        metrics[name] = (ADVANCE, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({
        "familyName": "MivaroIcons",
        "styleName": "Regular",
        "uniqueFontIdentifier": "MivaroIcons-Regular",
        "fullName": "MivaroIcons",
        "psName": "MivaroIcons-Regular",
        "version": "Version 1.0",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    fb.setupPost()
    fb.save(sys.argv[1])


if __name__ == "__main__":
    main()
