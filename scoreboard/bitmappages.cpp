/*
 * Draws the 64 × 16 pages of type-0 boards and puts the command header in front of their 128
 * bytes. The results page picks a text for each lane, then drawText walks the text, obeys its
 * position codes and has drawGlyph copy glyph rows into a zeroed page. The drawing methods hold no
 * state of their own and write through a PageBitmap that borrows the caller's buffer. The logo and
 * run-closed pages skip the drawing: they send a stored picture and turn on the builder's video
 * mode.
 */
#include "bitmappages.h"

#include "scoreboardtextformat.h"

#include <climits>

namespace {

constexpr int pageWidth = 64;
constexpr int pageHeight = 16;
// The mask of a glyph covers at most this many bytes of a row.
constexpr int maxMaskBytes = 8;

const quint8 *glyphRecord(quint8 code, const BitmapFont &font)
{
    if (code == 0xB9)
        return font.glyphB9;
    // The largest index reached below is 159 (0xFF − 0x60), inside the 162 records of a table.
    int record = 0; // codes below 0x20 draw the blank's bits
    if (code >= 0x20 && code <= 0xBF)
        record = code - 0x20;
    else if (code >= 0xC0)
        record = code - 0x60; // windows-1251 А-я onto the records 96-159
    return font.glyphTable + record * font.bytesPerGlyph;
}

int laneValue(const QJsonObject &lane, const char *key)
{
    // A missing or non-integer value reads as 0, not as INT_MIN, so it counts as a time that is
    // present.
    return lane.value(QLatin1String(key)).toInt(0);
}

} // namespace

int ScoreboardCommandBuilder::drawGlyph(quint8 code, int x, int y, const BitmapFont &font, PageBitmap &page)
{
    const quint8 *record = glyphRecord(code, font);
    // A code below 0x20 is a gap of that many pixels: 0x05 clears five columns and advances by 5.
    const int width = code < 0x20 ? code : record[0];

    // The mask marks the columns the glyph owns. They are overwritten, unlit pixels included, so a
    // glyph erases what was under it.
    quint8 mask[maxMaskBytes] = {};
    const int maskBits = qMin(width, maxMaskBytes * 8);
    for (int bit = 0; bit < maskBits; ++bit)
        mask[bit / 8] = quint8(mask[bit / 8] | (0x80 >> (bit % 8)));
    // Width 5 gives one byte with mask 0xF8; width 8 gives two, the second with an empty mask that
    // changes nothing.
    const int maskBytes = qMin(width / 8 + 1, maxMaskBytes);

    const int rowBytes = page.width / 8;
    // For x = −3 this is byte −1 with shift 5: the glyph's first three columns fall off the page
    // and the rest start at column 0.
    const int firstByte = x >> 3; // floor, also for negative x
    const int shift = x & 7;
    for (int r = 0; r < font.glyphHeight; ++r) {
        const int row = y + r;
        if (row < 0 || row >= page.height)
            continue;
        quint8 *pageRow = page.pixels + row * rowBytes;
        for (int j = 0; j < maskBytes; ++j) {
            const quint8 m = mask[j];
            // A gap can be wider than the font's row, so bytes past the record's row count as
            // unlit instead of being read.
            const quint8 g = j < font.bytesPerGlyphRow ? record[1 + r * font.bytesPerGlyphRow + j] : 0;
            const int b = firstByte + j;
            if (b >= 0 && b < rowBytes)
                pageRow[b] = quint8((pageRow[b] & ~(m >> shift)) | ((g & m) >> shift));
            // The bits pushed out of byte b go into the next one. Its bounds are tested separately
            // because b may be −1 while b + 1 is on the page.
            if (shift != 0 && b + 1 >= 0 && b + 1 < rowBytes) {
                const quint8 lowMask = quint8(m << (8 - shift));
                const quint8 lowBits = quint8((g & m) << (8 - shift));
                pageRow[b + 1] = quint8((pageRow[b + 1] & ~lowMask) | lowBits);
            }
        }
    }
    return width;
}

void ScoreboardCommandBuilder::drawText(const QByteArray &text, int x0, int y0, bool singleLine,
                                        int lineHeight, const BitmapFont &font, PageBitmap &page)
{
    // 64 bits: a long text of wide gaps must not wrap the position round.
    qint64 x = x0;
    qint64 y = qint64(y0) - page.verticalOffset;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const quint8 c = quint8(text.at(i));
        if (c == 0)
            return;
        // Rows only grow, so nothing later can be visible. Running past the right edge ends just a
        // single-line text; otherwise a 0x0D may still bring x back.
        if (y >= page.height || (singleLine && x > page.width))
            return;
        if (c == 0x81) {
            if (i + 2 >= size || text.at(i + 1) == 0 || text.at(i + 2) == 0)
                return;
            // Both bytes are signed: C8 01 gives −56 + 256 = 200. The position is absolute and
            // ignores x0.
            x = qint8(text.at(i + 1)) + 256 * qint8(text.at(i + 2));
            i += 2;
        } else if (c == 0x80) {
            if (i + 1 >= size || text.at(i + 1) == 0)
                return;
            x = quint8(text.at(i + 1));
            i += 1;
        } else if (c == 0x0D && !singleLine) {
            x = x0;
        } else if (c == 0x0A && !singleLine) {
            y += lineHeight;
        } else {
            int advance = 0;
            // Keeps the casts to int in range and skips glyphs outside the page. A skipped glyph
            // adds nothing to x, while a gap code still adds its own value.
            if (x > -16 && x < page.width && y > INT_MIN && y < INT_MAX)
                advance = drawGlyph(c, int(x), int(y), font, page);
            x += c < 0x20 ? c : advance;
        }
    }
}

QByteArray typeZeroResultsPage(ScoreboardCommandBuilder &, const QJsonObject &results, int, int,
                               bool lanesSwapped)
{
    const QJsonObject laneA = results.value(QLatin1String(lanesSwapped ? "right" : "left")).toObject();
    const QJsonObject laneB = results.value(QLatin1String(lanesSwapped ? "left" : "right")).toObject();
    const int rtA = laneValue(laneA, "rtValue");
    const int rtB = laneValue(laneB, "rtValue");
    const int etA = laneValue(laneA, "etValue");
    const int etB = laneValue(laneB, "etValue");
    const bool noReactions = rtA == INT_MIN && rtB == INT_MIN;
    const bool noElapsed = etA == INT_MIN && etB == INT_MIN;
    if (noReactions && noElapsed)
        return QByteArray();

    const QString blanks = QStringLiteral("      ");
    const QString newLine = QStringLiteral("\r\n");
    // The case of neither time has returned already, so both lanes choose the same layout:
    // reaction times until one lane has an elapsed time, then elapsed time above speed.
    const QString textA = !noReactions && noElapsed
                              ? formatTimeMs(rtA, true) + blanks + newLine + blanks
                              : formatTimeMs(etA, false) + blanks + newLine +
                                    formatSpeedTenths(laneValue(laneA, "spdValue"), LeftForm) + blanks;
    const QString textB = noElapsed ? formatTimeMs(rtB, true) + blanks + newLine + blanks
                                    : formatTimeMs(etB, false) + blanks + newLine + QLatin1Char(' ') +
                                          formatSpeedTenths(laneValue(laneB, "spdValue"), RightForm) + blanks;

    QByteArray pixels(typeZeroPageBytes, '\0');
    // The page points into `pixels`, which must not be resized or reassigned while drawing.
    PageBitmap page{reinterpret_cast<quint8 *>(pixels.data()), pageWidth, pageHeight, 0};
    ScoreboardCommandBuilder::drawText(textA.toUtf8(), 0, 0, false, 8, smallFont, page);
    // Drawn second because cells are opaque: trailing blanks of the first text that pass column 32
    // would otherwise wipe this lane. A 0x0D returns to 32 here.
    ScoreboardCommandBuilder::drawText(textB.toUtf8(), 32, 0, false, 8, smallFont, page);
    return QByteArrayLiteral("SCOREBOARD:9,1,") + QByteArray::number(typeZeroPageBytes) + ',' + pixels;
}

QByteArray typeZeroLogoPage(ScoreboardCommandBuilder &builder, const QJsonObject &)
{
    builder.videoMode = true;
    // The explicit length keeps zero bytes of the picture from ending the copy.
    return QByteArrayLiteral("SCOREBOARD:9,0,") + QByteArray::number(typeZeroPageBytes) + ',' +
           QByteArray(reinterpret_cast<const char *>(typeZeroLogo.data()), typeZeroPageBytes);
}

QByteArray typeZeroRunClosed(ScoreboardCommandBuilder &builder)
{
    return typeZeroLogoPage(builder, QJsonObject());
}
