// The printer manager printing to printer-sim on loopback: slips and the test
// logo arrive whole and parse cleanly, the 5 s rebuild never cuts a slip sent to
// a slow printer, and refused and closed connections come back by themselves.
#include "mprintdevicemanager.h"
#include "printingqmltypes.h"
#include "printingtestsupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

using PrintingTest::PrinterSimProcess;
using PrintingTest::ToleratedMessages;

namespace {

// Counting starts at 4, after the patterns of noAdapterWarnings(), and must keep the order of the
// list in loopbackLines().
enum Line { Restart = 4, SlipLines, SkippedRebuild };

// The second pattern has no space after "mprintdevice", so it covers the lines of both the printer
// and its manager; these tests do not need to tell them apart.
QStringList loopbackLines()
{
    return ToleratedMessages::noAdapterWarnings() << "^Restarting bluetooth!$"
                                                  << "^(mprintdevice|Print slip|print slip)"
                                                  << "^the printer is still being sent a slip";
}

// A grey ramp from black at the left to white at the right, with a black bar.
QImage rampPicture()
{
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 300; ++x) {
            // Integer division runs from 0 at x = 0 to 255 at x = 299. It gives 126 at x = 148 and
            // 127 at x = 149, so outside the bar the ramp crosses printedAs()'s limit exactly
            // there, and a shift of one dot shows.
            const int grey = (y >= 80 && y < 100) ? 0 : x * 255 / 299;
            picture.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    return picture;
}

// A 576-dot ticket of black and white blocks, 72 bytes of raster a row.
QImage ticket(int rows)
{
    QImage picture(576, rows, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, ((x / 72 + y / 100) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    return picture;
}

// Whether the printed PNG shows exactly the picture's dots below the threshold,
// and white beyond its width and below it.
bool printedAs(const QString &pngPath, const QImage &grey, QString *why)
{
    const QImage printed = QImage(pngPath).convertToFormat(QImage::Format_Grayscale8);
    if (printed.isNull()) {
        *why = QStringLiteral("no PNG at %1").arg(pngPath);
        return false;
    }
    // The raster is padded to whole bytes across and to bands of 24 rows down: 300x200 becomes
    // 304x216.
    const QSize expected((grey.width() + 7) / 8 * 8, (grey.height() + 23) / 24 * 24);
    if (printed.size() != expected) {
        *why = QStringLiteral("PNG %1x%2").arg(printed.width()).arg(printed.height());
        return false;
    }
    for (int y = 0; y < printed.height(); ++y) {
        for (int x = 0; x < printed.width(); ++x) {
            // The size checks come first, so the scan line is never read beyond the picture. The
            // picture must be in Grayscale8, because one byte is taken as one dot.
            const bool black = x < grey.width() && y < grey.height() && grey.constScanLine(y)[x] < 127;
            if ((printed.constScanLine(y)[x] == 0) != black) {
                *why = QStringLiteral("dot %1,%2").arg(x).arg(y);
                return false;
            }
        }
    }
    return true;
}

// The simulator's command lines without their connection numbers.
QStringList commandsOf(PrinterSimProcess &sim)
{
    // Collects the simulator's latest output first, since the loop reads the lines gathered so
    // far.
    sim.poll();
    QStringList commands;
    static const QRegularExpression numbered(QStringLiteral("^\\d+ (.*)$"));
    for (const QString &line : qAsConst(sim.lines)) {
        const QRegularExpressionMatch match = numbered.match(line);
        // Lines about closing are left out, and a raster line loses its file path: "raster 38x216
        // png ..." becomes "raster 38x216". The expected lists therefore do not depend on the
        // directory.
        if (match.hasMatch() && !match.captured(1).startsWith(QLatin1String("closed")))
            commands << match.captured(1).section(QLatin1String(" png "), 0, 0);
    }
    return commands;
}

QString png(PrinterSimProcess &sim, int number)
{
    // Pads the number to four digits, so the first raster is raster-0001.png.
    return QDir(sim.pngDir()).filePath(QStringLiteral("raster-%1.png").arg(number, 4, 10, QLatin1Char('0')));
}

// Has to run before the manager is built, because the constructor reads these values and starts
// connecting.
void useNetworkPrinter(const QHostAddress &address)
{
    PrintingTest::writeSettings(
        {{"Print/PrintType", 2}, {"Wifi/IpAddress", address.toString()}, {"Wifi/Por", 8266}});
}

} // namespace

// Every test starts its own simulator on its own loopback address, so a late reconnection from one
// manager cannot reach the printer of another test.
class TestPrintingLoopback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initPrintingResources(); }

    void slipTwiceArrivesWhole()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        QVERIFY(sim.start(MivaroTest::loopbackAddress(1)));
        useNetworkPrinter(MivaroTest::loopbackAddress(1));
        MPrintDeviceManager manager;
        QVERIFY(manager.currentDevice());
        // A slip sent before the connection stands is dropped, so printing has to wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 5000);
        const QImage picture = rampPicture();
        manager.printSlip(picture, 2, 576);
        // Each copy contains one "feed 5" near its end, so two of them mean that both copies have
        // come through.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^\\d+ feed 5$"), 2, 10000);
        // The raster line gives bytes across and rows down: 304 dots are 38 bytes, and 200 rows
        // are padded to 216.
        const QStringList copy = {"init", "align 1", "print-mode 0xb8",   "align 1", "raster 38x216",
                                  "lf",   "init",    "motion-units 0 10", "feed 5",  "lf"};
        // The two copies must follow each other whole, each with its own setup and feed, and
        // nothing mixed in between.
        QCOMPARE(commandsOf(sim), copy + copy);
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        QString why;
        QVERIFY2(printedAs(png(sim, 1), grey, &why), qPrintable(why));
        QVERIFY2(printedAs(png(sim, 2), grey, &why), qPrintable(why));
        QCOMPARE(sim.quit(), 0);
    }

    void testLogo()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        QVERIFY(sim.start(MivaroTest::loopbackAddress(2)));
        useNetworkPrinter(MivaroTest::loopbackAddress(2));
        MPrintDeviceManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 5000);
        manager.printTest();
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^\\d+ feed 5$"), 1, 10000);
        // The logo takes the same path as a slip. Its raster of 48x168 is 384 dots across and
        // seven bands of 24 rows.
        QCOMPARE(commandsOf(sim),
                 (QStringList{"init", "align 1", "print-mode 0xb8", "align 1", "raster 48x168", "lf", "init",
                              "motion-units 0 10", "feed 5", "lf"}));
        const QImage logo =
            QImage(QStringLiteral(":/defaultPrintLogo")).convertToFormat(QImage::Format_Grayscale8);
        QString why;
        QVERIFY2(printedAs(png(sim, 1), logo, &why), qPrintable(why));
        QCOMPARE(sim.quit(), 0);
    }

    // A slip that takes the slow printer over 12 s: the rebuilds go on around it
    // as new connections, and it arrives whole. One rebuild comes in the same turn
    // as the print, while the socket still holds the slip, and waits.
    void rebuildsNeverCutASlowSlip()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        // The raster is 72 x 864 = 62208 bytes, about 12.4 s at this speed, so the 5 s rounds fall
        // while it is still being received.
        QVERIFY(sim.start(MivaroTest::loopbackAddress(3), {"--bytes-per-second", "5000"}));
        useNetworkPrinter(MivaroTest::loopbackAddress(3));
        MPrintDeviceManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 5000);
        const QImage picture = ticket(864);
        const int restartsBefore = lines.count(Restart);
        manager.printSlip(picture, 1, 576);
        // Called directly on the same thread, before the event loop can empty the socket, so the
        // rebuild finds the slip still unsent and has to put itself off.
        QVERIFY(QMetaObject::invokeMethod(&manager, "restartBluetoothPrint"));
        QCOMPARE(lines.count(SkippedRebuild), 1);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^\\d+ feed 5$"), 1, 40000);
        QVERIFY2(lines.count(Restart) - restartsBefore >= 3,
                 qPrintable(QString::number(lines.count(Restart))));
        // Rebuilds have to show up at the printer as further connections beside the one that
        // carried the slip.
        QTRY_VERIFY_WITH_TIMEOUT(sim.count("^connection \\d+ from") >= 3, 15000);
        // One full raster means that the slip was neither cut and sent again nor printed twice.
        // 864 is 36 x 24, so no padding is added.
        QCOMPARE(sim.count("^\\d+ raster 72x864"), 1);
        QString why;
        QVERIFY2(printedAs(png(sim, 1), picture.convertToFormat(QImage::Format_Grayscale8), &why),
                 qPrintable(why));
        QCOMPARE(sim.quit(), 0);
    }

    // A new address right after a print: the old connection still delivers the
    // whole slip before its printer object goes.
    void replacedPrinterFinishesItsSlip()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        // 4000 rows are padded to 4008, which makes 288576 bytes, nearly 3 s at this speed: long
        // enough for the address to change while the slip is under way.
        QVERIFY(sim.start(MivaroTest::loopbackAddress(6), {"--bytes-per-second", "100000"}));
        useNetworkPrinter(MivaroTest::loopbackAddress(6));
        MPrintDeviceManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 5000);
        const QPointer<MPrintDevice> before = manager.currentDevice();
        const QImage picture = ticket(4000);
        manager.printSlip(picture, 1, 576);
        // Nothing listens there; the new connection is refused on loopback.
        manager.setIpAddress(MivaroTest::loopbackAddress(7).toString());
        // The replacement is immediate, although the old printer still has data to deliver.
        QVERIFY(manager.currentDevice() != before);
        // The leading 1 is the connection number: the slip must finish on the first connection,
        // not on a later one.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^1 feed 5$"), 1, 20000);
        QCOMPARE(sim.count("^1 raster 72x4008"), 1);
        // Once its slip is delivered the old printer has to be deleted, not kept for good.
        QTRY_VERIFY_WITH_TIMEOUT(!before, 10000);
        QString why;
        QVERIFY2(printedAs(png(sim, 1), picture.convertToFormat(QImage::Format_Grayscale8), &why),
                 qPrintable(why));
        QCOMPARE(sim.quit(), 0);
    }

    void refusedThenAccepted()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        QVERIFY(sim.start(MivaroTest::loopbackAddress(4)));
        sim.send("refuse on");
        // Waits until the simulator confirms, or the manager's first attempt could still be
        // accepted.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^refusing connections$"), 1, 5000);
        useNetworkPrinter(MivaroTest::loopbackAddress(4));
        MPrintDeviceManager manager;
        QTRY_COMPARE_WITH_TIMEOUT(manager.currentDevice()->socketConnectState(), MPrintDevice::Unconnect,
                                  5000);
        QVERIFY(!manager.currentDevice()->isConnected());
        // Nothing goes anywhere while the printer is unreachable.
        manager.printSlip(rampPicture(), 1, 576);
        sim.send("refuse off");
        // The manager tries again every 5 s, so 12 s leaves time for two rounds; nothing in the
        // test asks it to reconnect.
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 12000);
        manager.printSlip(rampPicture(), 1, 576);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^\\d+ feed 5$"), 1, 10000);
        // Two slips were printed but one raster arrives: the slip sent while the printer was
        // unreachable is dropped, not held back for the next connection.
        QCOMPARE(sim.count("^\\d+ raster"), 1);
        QCOMPARE(sim.quit(), 0);
    }

    void closedThenReconnected()
    {
        ToleratedMessages lines(loopbackLines());
        PrinterSimProcess sim;
        QVERIFY(sim.start(MivaroTest::loopbackAddress(5)));
        useNetworkPrinter(MivaroTest::loopbackAddress(5));
        MPrintDeviceManager manager;
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected(), 5000);
        // The printer's side must have reported the connection too, so that the close command has
        // one to act on.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^connection \\d+ from"), 1, 5000);
        const QPointer<MPrintDevice> before = manager.currentDevice();
        sim.send("close");
        // Either outcome counts: the printer has noticed the closed connection, or a rebuild has
        // already deleted it.
        QTRY_VERIFY_WITH_TIMEOUT(!before || !before->isConnected(), 5000);
        // A new object is required as well as a connection, because recovery builds a new printer
        // instead of reviving the old one.
        QTRY_VERIFY_WITH_TIMEOUT(manager.currentDevice()->isConnected() && manager.currentDevice() != before,
                                 12000);
        manager.printSlip(rampPicture(), 1, 576);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^\\d+ feed 5$"), 1, 10000);
        QCOMPARE(sim.quit(), 0);
    }
};

MIVARO_TEST_MAIN_APP(QGuiApplication, TestPrintingLoopback)
#include "tst_printingloopback.moc"
