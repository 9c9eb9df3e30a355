// printer-sim: its stream reader against hand-laid bytes, whole and byte by byte,
// and the program's options, exit status and error reports.
#include "escposstream.h"
#include "printersimprocess.h"
#include "testharness.h"

#include <QTcpSocket>

using SimEscPos::Command;
using SimEscPos::EscPosStream;

namespace {

// Gives each command as its offset and description, such as "0 init" for 1b40. Fed byte by byte,
// that command only appears with its second byte, so the stream must keep partial commands between
// feeds. The caller owns the stream and can inspect its error and pending bytes afterwards.
QStringList read(EscPosStream &stream, const QByteArray &bytes, bool byteByByte)
{
    QVector<Command> commands;
    if (byteByByte) {
        for (const char byte : bytes)
            commands += stream.feed(QByteArray(1, byte));
    } else {
        commands = stream.feed(bytes);
    }
    QStringList described;
    for (const Command &command : qAsConst(commands))
        described << QStringLiteral("%1 %2").arg(command.offset).arg(EscPosStream::describe(command));
    return described;
}

// Returns false when the connection or the close takes longer than 5 s. The port is fixed, so the
// simulator has to listen on 8266.
bool sendAndClose(const QHostAddress &address, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(address, 8266);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(bytes);
    socket.disconnectFromHost();
    // disconnectFromHost() sends what is still buffered before closing. If the socket is already
    // unconnected, waitForDisconnected() would return false, so the state is tested first.
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000);
}

} // namespace

// Tests the reader directly, then the program through its exit status: 0 after clean input, 1
// after a parse error, 2 when it cannot start. Tests that start a simulator successfully each use
// a different loopback address.
class TestPrinterSim : public QObject
{
    Q_OBJECT

private slots:
    // An errorOffset of -1 means no error, and only then is pending compared.
    void stream_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("errorOffset");
        QTest::addColumn<int>("pending");
        // Raster sizes are low byte first: 0100 and 0200 mean 1 byte per row and 2 rows. The
        // 8-byte header at 16 plus 2 data bytes puts the final line feed at 26.
        QTest::newRow("every command")
            << QByteArray::fromHex("1b40 1b6102 1b21b8 1d50000a 1b4a05 0a 1d763000 0100 0200 80 01 0a")
            << QStringList{"0 init",    "2 align 2", "5 print-mode 0xb8", "8 motion-units 0 10",
                           "12 feed 5", "15 lf",     "16 raster 1x2",     "26 lf"}
            << -1 << 0;
        // With both sizes zero no data follows, so the command is complete after its 8-byte
        // header.
        QTest::newRow("empty raster")
            << QByteArray::fromHex("1d76300000000000 0a") << QStringList{"0 raster 0x0", "8 lf"} << -1 << 0;
        QTest::newRow("unknown byte") << QByteArray::fromHex("1b40 41") << QStringList{"0 init"} << 2 << 0;
        // An unknown command is reported where it starts, here at its ESC, not at the byte that
        // made it unknown.
        QTest::newRow("unknown ESC") << QByteArray::fromHex("0a 1b62 00") << QStringList{"0 lf"} << 1 << 0;
        QTest::newRow("unknown GS") << QByteArray::fromHex("1d56 00") << QStringList{} << 0 << 0;
        // A known command with a bad parameter is reported at the parameter itself, here byte 2;
        // the two rows below follow the same rule.
        QTest::newRow("align 3") << QByteArray::fromHex("1b6103") << QStringList{} << 2 << 0;
        QTest::newRow("GS v 1") << QByteArray::fromHex("1d7631") << QStringList{} << 2 << 0;
        QTest::newRow("raster mode 1")
            << QByteArray::fromHex("1d76300101000100 ff") << QStringList{} << 3 << 0;
        // Both sizes are 65535, which asks for 4294836225 bytes. The header alone must cause the
        // refusal, at the command's start, without waiting for data.
        QTest::newRow("raster beyond memory")
            << QByteArray::fromHex("1d763000ffffffff") << QStringList{} << 0 << 0;
        // The raster needs 2 data bytes and has 1. Its 8 header bytes and that byte make 9
        // pending, which is not an error while more input may come.
        QTest::newRow("unfinished raster")
            << QByteArray::fromHex("0a 1d76300002000100 ff") << QStringList{"0 lf"} << -1 << 9;
        QTest::newRow("unfinished feed") << QByteArray::fromHex("1b4a") << QStringList{} << -1 << 2;
    }

    // The same commands and error whether the bytes come at once or one at a time.
    void stream()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, commands);
        QFETCH(int, errorOffset);
        QFETCH(int, pending);
        for (const bool byteByByte : {false, true}) {
            // A fresh stream for each pass, since offsets, pending bytes and errors carry over
            // between feeds.
            EscPosStream stream;
            QCOMPARE(read(stream, bytes, byteByByte), commands);
            QCOMPARE(stream.failed(), errorOffset >= 0);
            QCOMPARE(stream.errorOffset(), qint64(errorOffset));
            if (errorOffset < 0)
                QCOMPARE(stream.pendingBytes(), pending);
        }
    }

    void rasterBits()
    {
        EscPosStream stream;
        // Two rows of 2 bytes need 4 data bytes, so the command fills offsets 0 to 11 and the next
        // feed starts at 12.
        const QVector<Command> commands = stream.feed(QByteArray::fromHex("1d76300002000200 c840 ffc0"));
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().bytesPerRow, 2);
        QCOMPARE(commands.first().rows, 2);
        QCOMPARE(commands.first().bits.toHex(), QByteArray("c840ffc0"));
        QVERIFY(stream.feed(QByteArray::fromHex("41")).isEmpty());
        // An error is final: even a valid command is ignored afterwards, and the reported offset
        // stays at the first bad byte.
        QVERIFY(stream.feed(QByteArray::fromHex("1b40")).isEmpty());
        QCOMPARE(stream.errorOffset(), qint64(12));
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no address") << QStringList{};
        QTest::newRow("outside loopback") << QStringList{"--address", "192.168.31.157"};
        QTest::newRow("not an address") << QStringList{"--address", "printer"};
        QTest::newRow("port 0") << QStringList{"--address", "127.0.0.1", "--port", "0"};
        QTest::newRow("port text") << QStringList{"--address", "127.0.0.1", "--port", "x"};
        QTest::newRow("rate 0") << QStringList{"--address", "127.0.0.1", "--bytes-per-second", "0"};
        QTest::newRow("unknown option") << QStringList{"--address", "127.0.0.1", "--colour"};
        QTest::newRow("stray argument") << QStringList{"--address", "127.0.0.1", "extra"};
    }

    // The program has to end by itself with status 2 and must not announce itself as ready.
    void badOptions()
    {
        QFETCH(QStringList, arguments);
        QProcess sim;
        sim.start(QStringLiteral(PRINTER_SIM), arguments);
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(!sim.readAllStandardOutput().contains("ready"));
    }

    // The second simulator fails on an address and port already in use, and the first still exits
    // with 0, undisturbed by the attempt.
    void portTaken()
    {
        MivaroTest::PrinterSimProcess first;
        QVERIFY(first.start(QStringLiteral(PRINTER_SIM), MivaroTest::loopbackAddress(1)));
        QProcess second;
        second.start(QStringLiteral(PRINTER_SIM), {"--address", MivaroTest::loopbackAddress(1).toString()});
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitCode(), 2);
        QVERIFY(second.readAllStandardError().contains("cannot listen"));
        QCOMPARE(first.quit(), 0);
    }

    void cleanStreamExitsZero()
    {
        MivaroTest::PrinterSimProcess sim;
        QTemporaryDir logDir;
        const QString logPath = logDir.filePath(QStringLiteral("sim.log"));
        QVERIFY(sim.start(QStringLiteral(PRINTER_SIM), MivaroTest::loopbackAddress(2), {"--log", logPath}));
        // The bytes add up to 2 + 8 + 1 + 1 = 12, the count expected in the closing report.
        QVERIFY(
            sendAndClose(MivaroTest::loopbackAddress(2), QByteArray::fromHex("1b40 1d76300001000100 80 0a")));
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^1 closed after 12 bytes$"), 1, 5000);
        QCOMPARE(sim.count(QStringLiteral("^1 raster 1x1 png .*raster-0001.png$")), 1);
        const QImage png(QDir(sim.pngDir()).filePath(QStringLiteral("raster-0001.png")));
        // One byte per row gives 8 pixels. The highest bit is the leftmost pixel and a set bit
        // prints black, so 80 gives one black pixel followed by white.
        QCOMPARE(png.size(), QSize(8, 1));
        QCOMPARE(qGray(png.pixel(0, 0)), 0);
        QCOMPARE(qGray(png.pixel(1, 0)), 255);
        QCOMPARE(sim.quit(), 0);
        // Read only after the simulator has quit, when its log is complete.
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("1 init\n"));
    }

    // In the first row two 2-byte commands put the bad byte at offset 4. In the second the raster
    // starts at 2 and has 1 of its 4 data bytes; the reader alone would call that pending, and
    // only closing the connection makes it an error.
    void parseErrorsExitOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("report");
        QTest::newRow("unknown byte")
            << QByteArray::fromHex("1b40 1b40 7f") << "^1 error at offset 4: unknown byte 0x7f$";
        QTest::newRow("cut raster") << QByteArray::fromHex("1b40 1d76300004000100 ff")
                                    << "^1 error at offset 2: the connection closed inside a command$";
    }

    void parseErrorsExitOne()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, report);
        MivaroTest::PrinterSimProcess sim;
        QVERIFY(sim.start(QStringLiteral(PRINTER_SIM), MivaroTest::loopbackAddress(3)));
        QVERIFY(sendAndClose(MivaroTest::loopbackAddress(3), bytes));
        // Waits for the close because a cut command can only be reported then. The byte count is
        // left out of the pattern as it differs between rows.
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("^1 closed after"), 1, 5000);
        QCOMPARE(sim.count(report), 1);
        // The simulator keeps running after a parse error and remembers it until it is told to
        // quit.
        QCOMPARE(sim.quit(), 1);
    }
};

MIVARO_TEST_MAIN(TestPrinterSim)
#include "tst_printersim.moc"
