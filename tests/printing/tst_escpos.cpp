// The bytes the receipt printers receive: the commands, the raster images and
// whole slips, checked against bytes worked out by hand.
#include "morderprinter.h"
#include "mprintcommand.h"
#include "mrasterimage.h"
#include "printingqmltypes.h"
#include "printingtestsupport.h"

#include <QGuiApplication>
#include <QImage>

#include <cstring>

using PrintingTest::RecordingDevice;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped digit shortens the expected
// bytes instead of raising an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// 10 x 2 dots: row 0 holds the grey levels below, row 1 is black.
QImage tenByTwo()
{
    QImage image(10, 2, QImage::Format_Grayscale8);
    // 126 and 127 lie on either side of the threshold of 127 that the raster tests expect. A dot
    // is black below the threshold, so 126 prints and 127 does not.
    const uchar row0[10] = {0, 126, 127, 255, 0, 255, 255, 255, 255, 0};
    // Only the 10 visible bytes are copied. QImage aligns each scan line to 4 bytes, so a row of
    // this image takes 12 bytes and two rows cannot be copied as one block of 20.
    std::memcpy(image.scanLine(0), row0, 10);
    std::memset(image.scanLine(1), 0, 10);
    return image;
}

// Its command, by hand: 2 bytes a row (columns 10-15 white), 24 rows.
QByteArray tenByTwoCommand()
{
    // Width in bytes and height in rows follow the four command bytes, both low byte first: 0200
    // is 2 bytes a row, 1800 is 24 rows.
    QByteArray expected = hex("1d763000"
                              "0200"
                              "1800");
    expected += hex("c840"); // 0 126 | 127 255 | 0 | 255 255 255 ; 255 0
    // Row 1 is ten black dots: eight fill ff, the last two are the top bits of c0, and the six
    // padding columns stay 0.
    expected += hex("ffc0");
    // The picture has 2 rows and the command 24, so 22 white rows of 2 bytes follow.
    expected += QByteArray(22 * 2, '\0');
    expected += hex("0a");
    return expected;
}

// Gives an empty array when the file cannot be opened. Nothing is reported here, so it is the
// comparison in the calling test that fails.
QByteArray golden(const QString &name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("printing/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bit of dot (x, y) in a GS v 0 command.
bool blackAt(const QByteArray &command, int x, int y)
{
    // The shift binds tighter than the bitwise or, so this is low + 256 * high. The quint8 casts
    // keep bytes of 80 and above from turning negative where char is signed.
    const int rowBytes = quint8(command.at(4)) | quint8(command.at(5)) << 8;
    // Dots start after the 8 header bytes, leftmost dot in the highest bit. With 2 bytes a row,
    // dot (9, 1) is bit 40 of byte 8 + 2 + 1 = 11. There is no range check, so callers compare the
    // command's size first.
    return quint8(command.at(8 + y * rowBytes + x / 8)) & (0x80 >> (x % 8));
}

} // namespace

class TestEscPos : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the others, so it comes ahead of builtInLogo, which reads its
    // picture by resource path.
    void initTestCase() { initPrintingResources(); }

    // The operation number selects the case in commands(): 0 init, 1 align, 2 feed, and 3
    // setPrintMode through the default branch. A mode row must carry five arguments, since
    // commands() indexes all five without checking.
    void commands_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QVector<int>>("arguments");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("init") << 0 << QVector<int>{} << hex("1b40");
        QTest::newRow("align left") << 1 << QVector<int>{0} << hex("1b6100");
        QTest::newRow("align centre") << 1 << QVector<int>{1} << hex("1b6101");
        QTest::newRow("align right") << 1 << QVector<int>{2} << hex("1b6102");
        QTest::newRow("feed 5") << 2 << QVector<int>{5} << hex("1d50000a1b4a050a");
        // Feeding 0 still sends the whole sequence; only the byte after 1b4a differs from the row
        // for 5.
        QTest::newRow("feed 0") << 2 << QVector<int>{0} << hex("1d50000a1b4a000a");
        // The last byte is the sum of the flags that the rows below set one at a time: 08 bold, 10
        // double height, 20 double width, 80 underline, together b8.
        QTest::newRow("mode all") << 3 << QVector<int>{0, 1, 1, 1, 1} << hex("1b21b8");
        QTest::newRow("mode font B") << 3 << QVector<int>{1, 0, 0, 0, 0} << hex("1b2101");
        QTest::newRow("mode plain") << 3 << QVector<int>{0, 0, 0, 0, 0} << hex("1b2100");
        // Font 2 sets the same bit as font 1: 01 for the font plus 08 for bold gives 09.
        QTest::newRow("mode font B 2, bold") << 3 << QVector<int>{2, 1, 0, 0, 0} << hex("1b2109");
        QTest::newRow("mode double height") << 3 << QVector<int>{0, 0, 1, 0, 0} << hex("1b2110");
        QTest::newRow("mode double width") << 3 << QVector<int>{0, 0, 0, 1, 0} << hex("1b2120");
        QTest::newRow("mode underline") << 3 << QVector<int>{0, 0, 0, 0, 1} << hex("1b2180");
        // A negative font leaves the font bit clear, so the font counts only when it is above 0,
        // not whenever it is non-zero.
        QTest::newRow("mode negative font B") << 3 << QVector<int>{-1, 0, 0, 0, 0} << hex("1b2100");
    }

    // Each operation is one write of exactly its bytes.
    void commands()
    {
        QFETCH(int, operation);
        QFETCH(QVector<int>, arguments);
        QFETCH(QByteArray, bytes);
        RecordingDevice device;
        MPrintCommand command(&device);
        switch (operation) {
        case 0:
            command.init();
            break;
        case 1:
            command.align(arguments[0]);
            break;
        case 2:
            command.feed(arguments[0]);
            break;
        default:
            command.setPrintMode(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]);
        }
        // A failed QCOMPARE leaves the test function, so first() below is never called on an empty
        // list. The count also catches a command split over several writes.
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(device.writes.first().toHex(), bytes.toHex());
    }

    void rasterOfHandMadeImage()
    {
        MRasterImage raster(tenByTwo());
        // The threshold stays 0 until toRasterCommand works it out from the picture and stores it
        // in the object, which is why it is read before and after the call.
        QCOMPARE(raster.threshold, 0);
        QCOMPARE(raster.toRasterCommand(384).toHex(), tenByTwoCommand().toHex());
        QCOMPARE(raster.threshold, 127);
        // At exactly its own width it is not scaled either.
        QCOMPARE(MRasterImage(tenByTwo()).toRasterCommand(10).toHex(), tenByTwoCommand().toHex());
    }

    // Heights round up to the next multiple of 24 and widths to whole bytes: 25 rows become 48, 24
    // stay 24, and 9 dots take 2 bytes.
    void rasterPadsRowsTo24_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("8 x 1") << 8 << 1
                               << hex("1d7630000100"
                                      "1800");
        QTest::newRow("8 x 24") << 8 << 24
                                << hex("1d7630000100"
                                       "1800");
        QTest::newRow("8 x 25") << 8 << 25
                                << hex("1d7630000100"
                                       "3000");
        QTest::newRow("9 x 48") << 9 << 48
                                << hex("1d7630000200"
                                       "3000");
        // 300 rows need 13 bands of 24, which is 312 or 0x138, the one height here that needs the
        // high byte: 3801. 33 dots need 5 bytes.
        QTest::newRow("33 x 300") << 33 << 300
                                  << hex("1d7630000500"
                                         "3801"); // 312 rows
        QTest::newRow("384 x 159") << 384 << 159
                                   << hex("1d7630003000"
                                          "a800");
    }

    // A black picture: every dot inside is 1, every dot of the padding 0.
    void rasterPadsRowsTo24()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, header);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::black);
        const QByteArray command = MRasterImage(image).toRasterCommand(384);
        QCOMPARE(command.left(8).toHex(), header.toHex());
        // The low byte is enough here, since the widest row is 48 bytes.
        const int rowBytes = quint8(header.at(4));
        const int rows = quint8(header.at(6)) | quint8(header.at(7)) << 8;
        // Header, dots and one closing line feed. This has to hold before the loops below, because
        // blackAt indexes the command by the sizes in the header.
        QCOMPARE(command.size(), 8 + rowBytes * rows + 1);
        QCOMPARE(command.at(command.size() - 1), '\x0a');
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < rowBytes * 8; ++x)
                QVERIFY2(blackAt(command, x, y) == (x < width && y < height),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }

    // Wider pictures are scaled to the width and dithered; the bits read back keep their halves.
    void rasterScalesWidePictures_data()
    {
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("80 mm, 576 dots") << 576
                                         << hex("1d7630004800"
                                                "6003"); // 864 rows
        // 580 dots need 73 bytes, which is 584 dots, so four white columns are added on the right.
        // The 870 scaled rows are padded to 37 * 24 = 888, or 0x378. The other two widths need no
        // padding either way.
        QTest::newRow("580 dots") << 580
                                  << hex("1d7630004900"
                                         "7803"); // 870 -> 888 rows
        QTest::newRow("58 mm, 384 dots") << 384
                                         << hex("1d7630003000"
                                                "4002"); // 576 rows
    }

    void rasterScalesWidePictures()
    {
        QFETCH(int, maxWidth);
        QFETCH(QByteArray, header);
        QImage ticket(2000, 3000, QImage::Format_RGB32);
        ticket.fill(Qt::white);
        // The left 1000 of 2000 pixels turn black. RGB32 holds one QRgb per pixel, so a scan line
        // can be filled through that pointer.
        for (int y = 0; y < 3000; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(ticket.scanLine(y)), 1000, qRgb(0, 0, 0));
        const QByteArray command = MRasterImage(ticket).toRasterCommand(maxWidth);
        QCOMPARE(command.left(8).toHex(), header.toHex());
        // The height keeps the picture's proportions: 3000 * 580 / 2000 = 870.
        const int height = 3000 * maxWidth / 2000;
        const int rowBytes = (maxWidth + 7) / 8;
        const int rows = quint8(header.at(6)) | quint8(header.at(7)) << 8;
        QCOMPARE(command.size(), 8 + rowBytes * rows + 1);
        // Sampling every seventh row still reaches the padding: at 580 dots, rows 875 and 882 lie
        // between the picture's end at 870 and the command's end at 888.
        for (int y = 0; y < rows; y += 7) {
            for (int x = 0; x < rowBytes * 8; ++x) {
                // The edge scales with the picture, so at 580 dots columns 0 to 289 are black and
                // 290 onwards white, with no stray dithered dots on either side.
                const bool black = y < height && x < maxWidth / 2;
                QVERIFY2(blackAt(command, x, y) == black, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    }

    // Taller than one command can say: cut at 65,520 rows, header and data agreeing.
    void rasterOfVeryTallPicture()
    {
        // The expected warning is registered before the call that causes it, and the test fails if
        // it never comes. 65520 is 2730 * 24, the largest multiple of 24 that fits the 16-bit row
        // count.
        QTest::ignoreMessage(QtWarningMsg,
                             "print image of 70000 rows is cut to 65520 , the most one raster command holds");
        QImage tall(8, 70000, QImage::Format_Grayscale8);
        tall.fill(0);
        const QByteArray command = MRasterImage(tall).toRasterCommand(384);
        QCOMPARE(command.left(8).toHex(), hex("1d7630000100"
                                              "f0ff")
                                              .toHex());
        QCOMPARE(command.size(), 8 + 65520 + 1);
        // At 8 dots wide, each row is a single ff byte. The closing line feed is also in this
        // range but is not ff, so the count equals the rows.
        QCOMPARE(command.mid(8).count('\xff'), 65520);
    }

    // Mid grey comes out as a dither of about half the dots, not as one colour.
    void rasterDithersGrey()
    {
        // 1200 x 600 scales to 384 x 192, and 192 is already a multiple of 24, so no white padding
        // lowers the share of black dots counted below.
        QImage grey(1200, 600, QImage::Format_Grayscale8);
        grey.fill(128);
        const QByteArray command = MRasterImage(grey).toRasterCommand(384);
        QCOMPARE(command.left(8).toHex(), hex("1d7630003000"
                                              "c000")
                                              .toHex()); // 192 rows
        int black = 0;
        for (int y = 0; y < 192; ++y)
            for (int x = 0; x < 384; ++x)
                black += blackAt(command, x, y);
        // Of 73,728 dots, between 29,491 and 44,236 may be black. The range leaves room for the
        // dither pattern while ruling out an all-black or all-white result.
        QVERIFY2(black > 384 * 192 * 4 / 10 && black < 384 * 192 * 6 / 10,
                 qPrintable(QString::number(black)));
    }

    void rasterOfPictureThatFailsToLoad()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("print image .*nothing-here.png cannot be loaded"));
        RecordingDevice device;
        MPrintCommand command(&device);
        command.printImageFile(QDir::tempPath() + QStringLiteral("/nothing-here.png"));
        // A picture that cannot be loaded still sends one complete command, with width and height
        // 0 and the closing line feed, so the printer is not left waiting for dots.
        QCOMPARE(device.writes.size(), 1);
        QCOMPARE(device.writes.first().toHex(), hex("1d76300000000000"
                                                    "0a")
                                                    .toHex());
    }

    void builtInLogo()
    {
        const QByteArray expected = golden(QStringLiteral("defaultprintlogo.escpos"));
        // 384 dots are 48 bytes a row and 159 rows are padded to 168. Checking the size first
        // shows a missing or truncated reference file before its content is compared.
        QCOMPARE(expected.size(), 8 + 48 * 168 + 1);
        QCOMPARE(MRasterImage(QStringLiteral("qrc:///defaultPrintLogo")).toRasterCommand(384).toHex(),
                 expected.toHex());
        const QImage logo(QStringLiteral(":/defaultPrintLogo"));
        QCOMPARE(logo.size(), QSize(384, 159));
    }

    // A device gone or not open takes nothing and nothing breaks.
    void writesToClosedOrMissingDevice()
    {
        RecordingDevice closed;
        closed.close();
        MPrintCommand toClosed(&closed);
        toClosed.init();
        QVERIFY(closed.writes.isEmpty());

        // The device is deleted while the command object still refers to it. There is nothing left
        // to compare afterwards: the test passes if both calls return without touching the freed
        // device.
        auto *gone = new RecordingDevice;
        MPrintCommand toGone(gone);
        delete gone;
        toGone.init();
        toGone.printImage(tenByTwo(), 384);

        MPrintCommand toNothing(nullptr);
        toNothing.feed(5);
    }

    // The picture is narrower than 580 dots, so it goes out unscaled and its bytes equal those of
    // the hand-made command.
    void slipTwice()
    {
        QTest::ignoreMessage(QtDebugMsg, "print slip 3 2 width 580");
        RecordingDevice device;
        MOrderPrinter printer;
        printer.setDevice(&device);
        printer.printSlip(tenByTwo(), 2, 580);
        // One copy is init, centre, print mode, centre again, picture, init, feed. The second init
        // clears the mode before the feed.
        QVector<QByteArray> copy = {hex("1b40"),       hex("1b6101"), hex("1b21b8"),          hex("1b6101"),
                                    tenByTwoCommand(), hex("1b40"),   hex("1d50000a1b4a050a")};
        // Both copies are complete sequences, so the second does not rely on settings left over
        // from the first.
        QCOMPARE(device.writes, copy + copy);
    }

    void slipCountZeroOrLess_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("0") << 0;
        QTest::newRow("-3") << -3;
    }

    void slipCountZeroOrLess()
    {
        QFETCH(int, count);
        // The log line comes even when nothing is printed, and it shows the count as given, -3
        // included.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("print slip 3 %1 width 384").arg(count)));
        RecordingDevice device;
        MOrderPrinter printer;
        printer.setDevice(&device);
        printer.printSlip(tenByTwo(), count, 384);
        QVERIFY(device.writes.isEmpty());
    }

    // The test page has the same frame as one slip copy, with the built-in logo in place of the
    // slip picture.
    void testPrint()
    {
        RecordingDevice device;
        MOrderPrinter printer;
        printer.setDevice(&device);
        printer.printTest();
        const QVector<QByteArray> expected = {hex("1b40"),
                                              hex("1b6101"),
                                              hex("1b21b8"),
                                              hex("1b6101"),
                                              golden(QStringLiteral("defaultprintlogo.escpos")),
                                              hex("1b40"),
                                              hex("1d50000a1b4a050a")};
        QCOMPARE(device.writes, expected);
    }
};

MIVARO_TEST_MAIN_APP(QGuiApplication, TestEscPos)
#include "tst_escpos.moc"
