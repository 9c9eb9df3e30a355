#pragma once

#include <QtGlobal>

#include <array>

// A built-in 1-bit font. A glyph record is the glyph's width in pixels (the
// advance of the writing position) followed by `glyphHeight` rows of
// `bytesPerGlyphRow` bytes; the most significant bit of a byte is the leftmost
// pixel and a set bit is lit.
struct BitmapFont
{
    // Records in every glyph table: 0x20-0x7F, А-Я, а-я, Ё, ё.
    static constexpr int GlyphCount = 162;

    int glyphHeight;
    // A second size value of the font; drawing does not read it.
    int secondSize;
    int bytesPerGlyph;
    int bytesPerGlyphRow;
    const quint8 *glyphTable;
    // The record drawn for the code 0xB9 ("№").
    const quint8 *glyphB9;
};

// A picture being drawn: width / 8 × height bytes, rows top to bottom, each row
// left to right; pixel (x, y) is bit 7 − x % 8 of byte y × width / 8 + x / 8.
struct PageBitmap
{
    quint8 *pixels;
    int width;
    int height;
    // Rows by which text is moved up: drawing row y lands on row y − verticalOffset.
    int verticalOffset;
};

// The font of the type-0 pages: 7 rows, 8-byte records, glyphs up to 8 pixels wide.
extern const BitmapFont smallFont;

// The 64 × 16 picture type-0 boards show for video control and after a run.
constexpr int typeZeroPageBytes = 128;
extern const std::array<quint8, typeZeroPageBytes> typeZeroLogo;
