/*
 * Draws glyphs, marked-up text and whole type-0 commands and compares each outcome as 16 strings
 * of 64 characters, so a failure names the first pixel row that differs. A Page lends its 128-byte
 * buffer to the drawing calls through bitmap, and art() turns that buffer into strings. The
 * expected strings come from boxes() for plain rectangles or from goldenArt() for stored drawings.
 * Placement tests use a made-up font of solid glyphs, whose cells are rectangles, while the format
 * test reads the real small font. The test functions build their own pages, fonts and builders, so
 * their order does not matter.
 */
#include "bitmapfont.h"
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>

#include <climits>
#include <vector>

// The small font's format, glyph placement on a page with a synthetic font, the
// text markup, and the type-0 pages checked pixel by pixel against drawings.
class TestBitmapPages : public QObject
{
    Q_OBJECT

private slots:
    void smallFontFormat();
    void glyphGeometry_data();
    void glyphGeometry();
    void glyphReplacesItsCell();
    void textMarkup_data();
    void textMarkup();
    void recordChoice();
    void typeZeroWithoutTimes();
    void typeZeroPages_data();
    void typeZeroPages();
    void typeZeroLogo();
};

namespace {

// Every glyph fully lit over 8 columns (the width masks it), except the blank record 0.
struct SyntheticFont
{
    // The font member holds raw pointers into these two vectors. Neither may be resized after
    // construction, and a copied SyntheticFont would still point into the vectors of its source.
    std::vector<quint8> table;
    std::vector<quint8> numeroSign;
    BitmapFont font;

    explicit SyntheticFont(bool widthIsRecordIndex = false)
        : table(BitmapFont::GlyphCount * 8, 0xFF), numeroSign(8, 0xFF)
    {
        for (int k = 0; k < BitmapFont::GlyphCount; ++k)
            table[std::size_t(k) * 8] = quint8(widthIsRecordIndex ? k : 6);
        // Byte 0 of a record is the width and bytes 1 to 7 are the pixel rows, so this blanks
        // record 0 without touching its width.
        std::fill(table.begin() + 1, table.begin() + 8, quint8(0));
        // With index widths the separate glyph gets 200, a value that recordChoice() expects from
        // no table record, so the two cannot be confused.
        numeroSign[0] = widthIsRecordIndex ? 200 : 8;
        font = {7, 9, 8, 1, table.data(), numeroSign.data()};
    }
};

// The bitmap takes the address of the bytes storage once, at construction. So bytes has to be
// declared first, and it may be filled in place but not replaced if more drawing is to follow.
struct Page
{
    QByteArray bytes = QByteArray(128, '\0');
    PageBitmap bitmap{reinterpret_cast<quint8 *>(bytes.data()), 64, 16, 0};

    // A row is 8 bytes and the top bit is the leftmost pixel: x 13, y 4 is byte 4 * 8 + 1 = 33
    // with the mask 0x80 >> 5 = 0x04.
    bool lit(int x, int y) const { return quint8(bytes.at(y * 8 + x / 8)) & (0x80 >> (x % 8)); }
    // The page as rows of '#' and '.'.
    QStringList art() const
    {
        QStringList rows;
        for (int y = 0; y < 16; ++y) {
            QString row;
            for (int x = 0; x < 64; ++x)
                row += lit(x, y) ? QLatin1Char('#') : QLatin1Char('.');
            rows << row;
        }
        return rows;
    }
};

// Lit cells given as x range and y range (inclusive).
struct Box
{
    int x0, x1, y0, y1;
};

// A cell is lit if at least one box covers it, so boxes may overlap, and an empty list gives a
// dark page.
QStringList boxes(const QVector<Box> &lit)
{
    QStringList rows;
    for (int y = 0; y < 16; ++y) {
        QString row;
        for (int x = 0; x < 64; ++x) {
            bool on = false;
            for (const Box &box : lit)
                on = on || (x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1);
            row += on ? QLatin1Char('#') : QLatin1Char('.');
        }
        rows << row;
    }
    return rows;
}

// Lines starting with '#' are skipped as remarks, so a row of a drawing has to begin with an unlit
// pixel. An unreadable file gives an empty list, which the caller has to catch by its size.
QStringList goldenArt(const QString &name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("scoreboard/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    QStringList rows;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.startsWith('#') && !line.isEmpty())
            rows << QString::fromLatin1(line);
    return rows;
}

// Expects at least 128 bytes. Only art() may follow the assignment: it reads bytes, whereas bitmap
// still refers to the storage of the replaced array.
QStringList artOf(const QByteArray &pixels)
{
    Page page;
    page.bytes = pixels;
    return page.art();
}

} // namespace

void TestBitmapPages::smallFontFormat()
{
    QCOMPARE(smallFont.glyphHeight, 7);
    QCOMPARE(smallFont.secondSize, 9);
    QCOMPARE(smallFont.bytesPerGlyph, 8);
    QCOMPARE(smallFont.bytesPerGlyphRow, 1);

    // Records are 8 bytes apart and start at code 0x20: '0' (0x30) is record 16, and its width is
    // byte 128 of the table.
    const auto record = [](int index) { return smallFont.glyphTable + index * 8; };
    const auto width = [&](char c) { return int(record(quint8(c) - 0x20)[0]); };
    for (const char c : QByteArray(" 0123456789+-"))
        QCOMPARE(width(c), 6);
    QCOMPARE(width('.'), 3);
    QCOMPARE(width(':'), 3);
    QCOMPARE(int(smallFont.glyphB9[0]), 8);

    // The loop runs one step past the table so that the glyph for B9, which is stored apart, meets
    // the same checks.
    for (int k = 0; k <= BitmapFont::GlyphCount; ++k) {
        const quint8 *glyph = k < BitmapFont::GlyphCount ? record(k) : smallFont.glyphB9;
        const int w = glyph[0];
        QVERIFY2(w >= 1 && w <= 8, qPrintable(QString::number(k)));
        // Bits to the right of the width have to be clear. A width of 6 gives the mask 0xFF >> 6 =
        // 0x03.
        const quint8 beyondWidth = quint8(0xFF >> w);
        int litPixels = 0;
        for (int r = 1; r <= 7; ++r) {
            QVERIFY2(!(glyph[r] & beyondWidth), qPrintable(QStringLiteral("record %1 row %2").arg(k).arg(r)));
            litPixels += qPopulationCount(glyph[r]);
        }
        // Record 95 belongs to code 0x7F. The lower limit of three lit pixels for the other
        // records catches one that was left empty.
        const bool blank = k == 0 || k == 95;
        QVERIFY2(blank ? litPixels == 0 : litPixels >= 3, qPrintable(QString::number(k)));
    }
    // Ё and ё carry their dots above the letter Е/е.
    QCOMPARE(int(record(160)[1]), 0x50);
    // 0x50 is 01010000, two dots in columns 1 and 3 of the top row.
    QCOMPARE(int(record(161)[1]), 0x50);
}

void TestBitmapPages::glyphGeometry_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("inside") << 8 << 0 << boxes({{8, 13, 0, 6}});
    QTest::newRow("unaligned") << 13 << 4 << boxes({{13, 18, 4, 10}});
    QTest::newRow("right edge") << 60 << 0 << boxes({{60, 63, 0, 6}});
    // The six columns run from -3 to 2, and only 0 to 2 fall on the page.
    QTest::newRow("left edge") << -3 << 0 << boxes({{0, 2, 0, 6}});
    QTest::newRow("bottom edge") << 0 << 12 << boxes({{0, 5, 12, 15}});
    QTest::newRow("above the page") << 0 << -5 << boxes({{0, 5, 0, 1}});
    // In this row and the next two the cell lies wholly outside, so the page stays dark.
    QTest::newRow("far left") << -20 << 0 << boxes({});
    QTest::newRow("far right") << 64 << 0 << boxes({});
    QTest::newRow("below the page") << 0 << 16 << boxes({});
}

void TestBitmapPages::glyphGeometry()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QStringList, expected);
    SyntheticFont synthetic;
    Page page;
    // The width comes back unclipped, 6 even for a glyph that is wholly off the page, so a caller
    // can keep advancing across the edge.
    QCOMPARE(ScoreboardCommandBuilder::drawGlyph('5', x, y, synthetic.font, page.bitmap), 6);
    QCOMPARE(page.art(), expected);
}

void TestBitmapPages::glyphReplacesItsCell()
{
    Page page;
    // Without a size, fill() keeps the 128 bytes and writes them in place, so bitmap still points
    // at this buffer.
    page.bytes.fill(char(0xFF));
    // A blank of the real font and a gap of 2 clear their cells and nothing else.
    QCOMPARE(ScoreboardCommandBuilder::drawGlyph(' ', 3, 2, smallFont, page.bitmap), 6);
    QCOMPARE(ScoreboardCommandBuilder::drawGlyph(0x02, 20, 9, smallFont, page.bitmap), 2);
    QStringList expected = boxes({{0, 63, 0, 15}});
    // Both cells are 7 rows high: 2 to 8 for the blank and 9 to 15 for the gap, whose width is its
    // own code.
    for (int y = 2; y <= 8; ++y)
        expected[y].replace(3, 6, QStringLiteral("......"));
    for (int y = 9; y <= 15; ++y)
        expected[y].replace(20, 2, QStringLiteral(".."));
    QCOMPARE(page.art(), expected);
}

void TestBitmapPages::textMarkup_data()
{
    // The literals are split before a digit because a hex escape takes in every hex digit that
    // follows: \x20 directly followed by 5 would be read as \x205.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("x0");
    QTest::addColumn<bool>("singleLine");
    QTest::addColumn<int>("y0");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("80 20 places at 32") << QByteArray("\x80\x20"
                                                      "5")
                                        << 0 << false << 0 << boxes({{32, 37, 0, 6}});
    QTest::newRow("05 is a gap of 5") << QByteArray("\x05"
                                                    "5")
                                      << 0 << false << 0 << boxes({{5, 10, 0, 6}});
    // Two glyphs from column 4 cover 4 to 15; 0D 0A then goes back to x0 and 8 rows down.
    QTest::newRow("new line at x0") << QByteArray("55\r\n5") << 4 << false << 0
                                    << boxes({{4, 15, 0, 6}, {4, 9, 8, 14}});
    // The second line would start at row 9 + 8 = 17, below the last row 15.
    QTest::newRow("line from row 16 stops")
        << QByteArray("5\r\n5") << 4 << false << 9 << boxes({{4, 9, 9, 15}});
    // 0D and 0A count as gaps of 13 and 10 here: 4 + 13 + 10 = 27.
    QTest::newRow("single line: 0D 0A are gaps")
        << QByteArray("\r\n5") << 4 << true << 0 << boxes({{27, 32, 0, 6}});
    // The low byte comes first: 0x01F0 is 496, so the first 5 is off the page. 80 08 then sets the
    // column to 8 outright instead of adding to it.
    QTest::newRow("81 lo hi, then 80") << QByteArray("\x81\xF0\x01"
                                                     "5\x80\x08"
                                                     "5")
                                       << 0 << false << 0 << boxes({{8, 13, 0, 6}});
    // The 16-bit value is signed: 0xFF10 is -240.
    QTest::newRow("81 to the left of the page") << QByteArray("\x81\x10\xFF"
                                                              "5")
                                                << 0 << false << 0 << boxes({});
    QTest::newRow("80 without its byte ends")
        << QByteArray("5\x80") << 4 << false << 0 << boxes({{4, 9, 0, 6}});
    QTest::newRow("81 with one byte ends")
        << QByteArray("5\x81\x10") << 4 << false << 0 << boxes({{4, 9, 0, 6}});
    // The length 3 is passed because QByteArray would otherwise end the literal at its zero byte.
    QTest::newRow("zero byte ends") << QByteArray("5\0"
                                                  "5",
                                                  3)
                                    << 4 << false << 0 << boxes({{4, 9, 0, 6}});
    // 80 3B is column 59, so the first glyph is cut at 63 and the second starts at 65. A lone 0D
    // returns to x0 without going down, so the third lands on row 0.
    QTest::newRow("past the width, more lines") << QByteArray("\x80\x3B"
                                                              "55\r5")
                                                << 4 << false << 0 << boxes({{59, 63, 0, 6}, {4, 9, 0, 6}});
    QTest::newRow("past the width, single line") << QByteArray("\x80\x3B"
                                                               "55\r5")
                                                 << 4 << true << 0 << boxes({{59, 63, 0, 6}});
    QTest::newRow("gaps of every width") << QByteArray("\x01\x1F"
                                                       "5")
                                         << 0 << false << 0 << boxes({{32, 37, 0, 6}});
}

void TestBitmapPages::textMarkup()
{
    QFETCH(QByteArray, text);
    QFETCH(int, x0);
    QFETCH(bool, singleLine);
    QFETCH(int, y0);
    QFETCH(QStringList, expected);
    SyntheticFont synthetic;
    Page page;
    ScoreboardCommandBuilder::drawText(text, x0, y0, singleLine, 8, synthetic.font, page.bitmap);
    QCOMPARE(page.art(), expected);
}

void TestBitmapPages::recordChoice()
{
    // The width byte of each synthetic record is its index, so the width drawn names the record.
    SyntheticFont synthetic(true);
    Page page;
    for (int code = 0; code < 256; ++code) {
        // Two code ranges share records: 0x80 - 0x20 and 0xC0 - 0x60 are both 96, and 0xBF and
        // 0xFF both reach 159.
        int record = code - 0x20;
        if (code < 0x20)
            record = code; // a gap: its own width
        else if (code >= 0xC0)
            record = code - 0x60;
        // This has to come after the ranges, which gave 0xB9 the table record 153.
        if (code == 0xB9)
            record = 200;
        QCOMPARE(ScoreboardCommandBuilder::drawGlyph(quint8(code), 0, 0, synthetic.font, page.bitmap),
                 record);
    }
    // Windows-1251 letters: А (C0) and я (FF) reach the records 96 and 159, never beyond 161.
    QCOMPARE(ScoreboardCommandBuilder::drawGlyph(0xC0, 0, 0, synthetic.font, page.bitmap), 96);
    QCOMPARE(ScoreboardCommandBuilder::drawGlyph(0xFF, 0, 0, synthetic.font, page.bitmap), 159);
}

void TestBitmapPages::typeZeroWithoutTimes()
{
    ScoreboardCommandBuilder builder;
    // INT_MIN stands for a time that was not taken. A speed alone earns no page, and the command
    // is empty.
    const QJsonObject lane{{"rtValue", INT_MIN}, {"etValue", INT_MIN}, {"spdValue", 1000}};
    QCOMPARE(builder.resultsCommand({{"left", lane}, {"right", lane}}, 0, 0, 0, false), QByteArray());
}

void TestBitmapPages::typeZeroPages_data()
{
    QTest::addColumn<QJsonObject>("run");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<QString>("golden");

    const QJsonObject reaction{{"rtValue", 512}, {"etValue", INT_MIN}};
    const QJsonObject noReaction{{"rtValue", INT_MIN}, {"etValue", INT_MIN}};
    const QJsonObject left{{"rtValue", 40}, {"etValue", 7123}, {"spdValue", 1585}};
    const QJsonObject right{{"rtValue", 50}, {"etValue", 12345}, {"spdValue", 999}};
    // Exchanging the lanes in the document and setting the swap flag cancel out, so each pair of
    // rows shares one drawing.
    QTest::newRow("reaction only") << QJsonObject{{"left", reaction}, {"right", noReaction}} << false
                                   << "typezero_reaction.txt";
    QTest::newRow("reaction only, swapped")
        << QJsonObject{{"left", noReaction}, {"right", reaction}} << true << "typezero_reaction.txt";
    QTest::newRow("elapsed") << QJsonObject{{"left", left}, {"right", right}} << false
                             << "typezero_elapsed.txt";
    QTest::newRow("elapsed, swapped")
        << QJsonObject{{"left", right}, {"right", left}} << true << "typezero_elapsed.txt";
}

void TestBitmapPages::typeZeroPages()
{
    QFETCH(QJsonObject, run);
    QFETCH(bool, swapped);
    QFETCH(QString, golden);
    ScoreboardCommandBuilder builder;
    const QByteArray command = builder.resultsCommand(run, 0, 0, 0, swapped);
    // 19 bytes of text header and 16 rows of 8 pixel bytes.
    QCOMPARE(command.size(), 147);
    QVERIFY(command.startsWith("SCOREBOARD:9,1,128,"));
    const QStringList expected = goldenArt(golden);
    QCOMPARE(expected.size(), 16);
    QCOMPARE(artOf(command.mid(19)), expected);
    QVERIFY(!builder.videoMode);
}

void TestBitmapPages::typeZeroLogo()
{
    ScoreboardCommandBuilder builder;
    const QByteArray command = builder.videoControlCommand(0, {{"command", "ignored"}});
    QCOMPARE(command.size(), 147);
    QCOMPARE(command.left(19), QByteArray("SCOREBOARD:9,0,128,"));
    // The leading :: is needed, since the bare name would find this test function.
    QCOMPARE(command.mid(19), QByteArray(reinterpret_cast<const char *>(::typeZeroLogo.data()), 128));
    QVERIFY(builder.videoMode);
    // The comparison above would pass for a blank logo too, so at least 29 of the 128 bytes have
    // to be non-zero.
    QVERIFY(command.mid(19).count('\0') < 100);
}

// The moc output is included below because a Q_OBJECT class defined in a source file has to be
// complete before its meta-object code is compiled.
MIVARO_TEST_MAIN(TestBitmapPages)
#include "tst_bitmappages.moc"
