/*
 * Checks the byte formats of the timing controllers without a link or a socket: bytes written as
 * hex go through the readers, and built frames are compared with hex. ControllerDatagram::scan
 * finds where frames lie in a datagram, ControllerPacket and QvtxFrame turn the bytes at such
 * places into fields, and XbeeFrame and QvtxFrame build what is sent. The sample frames at the top
 * are shared, and a test that alters one works on its own copy, so no test depends on another
 * having run.
 */
#include "controllerdatagram.h"
#include "controllerpacket.h"
#include "qvtxframe.h"
#include "testharness.h"
#include "xbeeframe.h"

using Frame = ControllerDatagram::Frame;
// Lets QVector<Frame> be a column type for addColumn and QFETCH in the scan test. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(QVector<Frame>)

namespace {

// fromHex skips characters that are not hex digits instead of failing, so a typing error in a
// sample gives a shorter array, not an error here.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The test's own checksum of a QVTX frame: the byte that makes all 26 add up to 0.
QByteArray withQvtxChecksum(QByteArray first25)
{
    // For qvtxStatus25 the sum is 599, which leaves 87 modulo 256, so the byte added is 169
    // (0xA9).
    int sum = 0;
    for (char c : qAsConst(first25))
        sum += static_cast<unsigned char>(c);
    // The outer mask matters when the sum is a multiple of 256: 256 - 0 would not fit in a byte,
    // and the checksum has to be 0.
    first25.append(char((256 - (sum & 0xFF)) & 0xFF));
    return first25;
}

// A hit of node 2 (p1 2, p2 1600000000, p3 123) in a Receive Packet frame.
const char *const hitFrame = "7E 00 1B 90 00 13 A2 00 40 A1 B2 C3 FF FE 01"
                             " AA 55 02 00 04 02 00 00 10 5E 5F 7B 00 DE AD 8C";
// A status of node 1 (p1 0x0040) in a Receive Packet frame with a wrong checksum byte.
const char *const statusFrame = "7E 00 1B 90 00 13 A2 00 40 A1 B2 C3 FF FE 01"
                                " AA 55 01 00 03 40 00 00 00 00 00 00 00 DE AD 00";
// Holds 25 bytes and is not a valid frame until withQvtxChecksum has added the last one. Bytes 15
// to 18 carry beams, byte 19 the left lamps and byte 23 the synchronised and auto start bits.
const char *const qvtxStatus25 = "54 AB 00 00 00 00 00 00 00 00 00 00 00 00 00 3A 30 3A 30 7F 00 00 00 05 00";
// Complete with its checksum. Bytes 7 to 14 are the time, lowest byte first: 1700000000123456
// microseconds. Byte 15 is the lane, byte 16 the kind (0x0D is 13, a finish) and bytes 19 to 22
// the id that the acknowledgement returns.
const char *const qvtxEvent = "54 AB 12 34 00 00 02 40 22 20 18 24 0A 06 00 01 0D 00 01 DE C0 AD 0B 00 00 86";

} // namespace

class TestControllerFrames : public QObject
{
    Q_OBJECT

private slots:
    void payloadBytes()
    {
        ControllerPacket packet;
        packet.sourceNode = 0;
        packet.destinationNode = 1;
        packet.command = 25;
        packet.p1 = 20;
        // The length 0x1D is 29: 14 bytes of frame header after the length field plus the 15
        // payload bytes. The last byte is 0xFF minus the low byte of the sum of those 29, here
        // 0xFF - 0xC3 = 0x3C.
        QCOMPARE(XbeeFrame::transmitRequest(packet), hex("7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00"
                                                         " AA 55 00 01 19 14 00 00 00 00 00 00 00 DE AD 3C"));

        // A received frame has 15 bytes before its payload, so the payload is bytes 15 to 29 and
        // the checksum byte 30 is left out.
        const QByteArray received = hex(hitFrame).mid(15, 15);
        const ControllerPacket hit = ControllerPacket::fromBytes(received.constData());
        QCOMPARE(int(hit.sourceNode), 2);
        QCOMPARE(int(hit.destinationNode), 0);
        QCOMPARE(int(hit.command), 4);
        QCOMPARE(int(hit.p1), 2);
        QCOMPARE(hit.p2, quint32(1600000000));
        QCOMPARE(int(hit.p3), 123);
        QCOMPARE(hit.toByteArray(), received);

        // Values with the top bit set show up sign extension and cut-off fields, and the four
        // different bytes of p2 show that it is written lowest byte first.
        ControllerPacket large;
        large.destinationNode = 1;
        large.command = 15;
        large.p1 = 0xFFFF;
        large.p2 = 0xFEDCBA98;
        large.p3 = 0x8001;
        QCOMPARE(large.toByteArray(), hex("AA 55 00 01 0F FF FF 98 BA DC FE 01 80 DE AD"));
    }

    // The expected offset of a Payload is that of its AA 55, 15 bytes into the XBee frame, while a
    // QVTX frame is reported at its own first byte.
    void scan_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QVector<Frame>>("frames");

        const QByteArray hit = hex(hitFrame);
        const QByteArray status = hex(statusFrame);
        const QByteArray qvtxStatus = withQvtxChecksum(hex(qvtxStatus25));
        const QByteArray event = hex(qvtxEvent);

        QTest::newRow("one frame") << hit << QVector<Frame>{{Frame::Payload, 15}};
        // The status frame has a wrong checksum and is still expected, so the scan must not depend
        // on the XBee checksum. It is 31 bytes long, which puts the second payload at 31 + 15 =
        // 46.
        QTest::newRow("two frames back to back")
            << status + hit << QVector<Frame>{{Frame::Payload, 15}, {Frame::Payload, 46}};
        // The junk holds a 7E of its own, so a false start byte must not hide the real frame 2
        // bytes further on.
        QTest::newRow("leading junk") << hex("00 7E 11") + hit << QVector<Frame>{{Frame::Payload, 18}};
        QTest::newRow("cut after DE") << hit.left(29) << QVector<Frame>{};
        QTest::newRow("only the checksum missing") << hit.left(30) << QVector<Frame>{{Frame::Payload, 15}};
        QTest::newRow("14 bytes") << hit.left(14) << QVector<Frame>{};
        QTest::newRow("empty") << QByteArray() << QVector<Frame>{};
        QByteArray badEnd = hit;
        badEnd[29] = char(0xAE);
        QTest::newRow("wrong end marker") << badEnd << QVector<Frame>{};
        QTest::newRow("two QVTX frames")
            << qvtxStatus + event << QVector<Frame>{{Frame::QvtxStatus, 0}, {Frame::QvtxEvent, 26}};
        QTest::newRow("QVTX after XBee")
            << hit + hex("FF") + event << QVector<Frame>{{Frame::Payload, 15}, {Frame::QvtxEvent, 32}};
        QByteArray wrongSum = event;
        wrongSum[25] = char(0x87);
        QTest::newRow("QVTX wrong checksum") << wrongSum << QVector<Frame>{};
        QTest::newRow("QVTX cut") << event.left(25) << QVector<Frame>{};
        // The checksum is valid and bytes 4 and 5 are 0, which leaves the type in byte 6 as the
        // reason for ignoring the frame.
        QTest::newRow("QVTX time sync type ignored")
            << hex("54 AB 00 00 00 00 01 78 20 20 18 24 0A 06 00 00 00 00 00 00 00 00 00 00 00 FC")
            << QVector<Frame>{};

        // A frame with byte 4 or 5 set is skipped whole: a valid frame that starts inside it is
        // not found, while the frame after it is.
        const QByteArray inner = qvtxStatus;
        // The outer frame is these 12 bytes, one balancing byte and the first 13 bytes of the
        // inner one. Its sum without the balancing byte is 511, so that byte becomes 1. After the
        // skip 13 bytes remain, too few for a frame.
        QByteArray nested = hex("54 AB 00 00 01 00 00 00 00 00 00 00");
        // Byte 12 makes the outer frame, whose last 13 bytes are the inner frame's first 13, sum to zero.
        int sum = 0;
        for (char c : nested + inner.left(13))
            sum += static_cast<unsigned char>(c);
        nested.append(char((256 - (sum & 0xFF)) & 0xFF));
        nested += inner;
        QCOMPARE(nested.size(), 13 + 26);
        QTest::newRow("QVTX byte 4 set, skipped whole") << nested << QVector<Frame>{};
        QByteArray byte5 = withQvtxChecksum(
            hex("54 AB 00 00 00 01 00 00 00 00 00 00 00 00 00 3A 30 3A 30 7F 00 00 00 05 00"));
        QTest::newRow("QVTX byte 5 set, next frame found")
            << byte5 + event << QVector<Frame>{{Frame::QvtxEvent, 26}};
    }

    void scan()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QVector<Frame>, frames);
        QVERIFY(!ControllerDatagram::isScoreboardText(datagram.constData(), datagram.size()));
        // Comparing the whole list checks the number of frames, their order, their kinds and their
        // offsets at once.
        QCOMPARE(ControllerDatagram::scan(datagram.constData(), datagram.size()), frames);
    }

    void scoreboardText()
    {
        // The prefix includes the colon and is case-sensitive. With nothing after the colon the
        // text still counts.
        QVERIFY(ControllerDatagram::isScoreboardText("SCOREBOARD:", 11));
        QVERIFY(ControllerDatagram::isScoreboardText("SCOREBOARD:42:1:ok", 18));
        QVERIFY(!ControllerDatagram::isScoreboardText("SCOREBOARD", 10));
        QVERIFY(!ControllerDatagram::isScoreboardText("scoreboard:1", 12));
    }

    void qvtxFramesSent()
    {
        // In hex this is 0x00060A2418202078, which appears in the frames as 78 20 20 18 24 0A 06
        // 00. Byte 4 is 1 in the frames built here, and the scan skips frames with that byte set.
        const qint64 us = 1700000000123000;
        QCOMPARE(QvtxFrame::timeSync(us),
                 hex("54 AB 00 00 01 00 01 78 20 20 18 24 0A 06 00 00 00 00 00 00 00 00 00 00 00 FB"));
        QCOMPARE(QvtxFrame::eventAck(hex(qvtxEvent).constData()),
                 hex("54 AB 00 00 01 00 03 00 00 00 00 00 00 00 00 00 00 00 00 DE C0 AD 0B 00 00 A7"));
        QCOMPARE(QvtxFrame::displayWinner(us, 1),
                 hex("54 AB 00 00 01 00 04 78 20 20 18 24 0A 06 00 01 00 00 00 00 00 00 00 00 00 F7"));
    }

    void qvtxStatusFields()
    {
        const QByteArray frame = withQvtxChecksum(hex(qvtxStatus25));
        const QvtxFrame::StatusFields status = QvtxFrame::readStatus(frame.constData());
        QVERIFY(status.synchronised);
        QVERIFY(status.autoStartEngaged);
        // 0x3A: bits 1, 3, 4 and 5 set; 0x30: bits 4 and 5.
        QCOMPARE(status.leftPreStage + status.leftStage + status.leftStart + status.sixtyFtLeft, 4);
        QCOMPARE(status.rightPreStage + status.rightStage + status.rightStart + status.sixtyFtRight, 4);
        QCOMPARE(status.speedLeft + status.finishLeft + status.speedRight + status.finishRight, 4);
        QCOMPARE(int(status.leftLamps), 0x7F);
        QCOMPARE(int(status.rightLamps), 0);

        // Byte 25 keeps its old value and no longer matches, so readStatus has to read the fields
        // without checking the sum. That check belongs to the scan.
        QByteArray quiet = frame;
        quiet[15] = quiet[16] = quiet[17] = quiet[18] = 0;
        quiet[23] = 0x04;
        const QvtxFrame::StatusFields idle = QvtxFrame::readStatus(quiet.constData());
        QVERIFY(!idle.synchronised);
        QVERIFY(idle.autoStartEngaged);
        QCOMPARE(idle.leftStart + idle.rightStart + idle.finishLeft + idle.speedRight, 0);
    }

    void qvtxEventKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("lane");
        QTest::addColumn<int>("byte17");
        QTest::addColumn<int>("byte18");
        QTest::addColumn<bool>("isHit");
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("signal");

        QTest::newRow("60 ft left") << 5 << 0 << 0 << 1 << true << 5 << 0;
        QTest::newRow("60 ft right") << 5 << 1 << 0 << 1 << true << 5 << 2;
        // Lane 7 has to count as right, so a lane other than 0 is enough. Byte 18 is 3 to show
        // that bit 0 is tested by itself and not the whole byte.
        QTest::newRow("speed right") << 12 << 7 << 0 << 3 << true << 4 << 2;
        QTest::newRow("finish right") << 13 << 1 << 0 << 1 << true << 2 << 2;
        QTest::newRow("finish, bit 0 clear") << 13 << 1 << 0 << 0 << false << 0 << 0;
        QTest::newRow("finish, byte 17 set") << 13 << 0 << 1 << 1 << false << 0 << 0;
        QTest::newRow("start left") << 16 << 0 << 0 << 1 << true << 1 << 0;
        QTest::newRow("tree left") << 17 << 0 << 5 << 0 << true << 1 << 7;
        QTest::newRow("tree right") << 17 << 1 << 0 << 0 << true << 1 << 8;
        QTest::newRow("violation right") << 20 << 1 << 0 << 0 << true << 1 << 31;
        QTest::newRow("pre-stage left") << 21 << 0 << 0 << 0 << true << 1 << 4;
        QTest::newRow("stage left") << 22 << 0 << 0 << 0 << true << 1 << 1;
        QTest::newRow("stage right") << 22 << 1 << 0 << 0 << true << 1 << 3;
        QTest::newRow("yellow left") << 23 << 0 << 0 << 0 << true << 1 << 9;
        QTest::newRow("yellow right") << 23 << 1 << 0 << 0 << true << 1 << 9;
        // Bytes 17 and 18 hold the values that let a finish through, so these rows fail on their
        // kind alone.
        QTest::newRow("kind 6") << 6 << 0 << 0 << 1 << false << 0 << 0;
        QTest::newRow("kind 14") << 14 << 0 << 0 << 1 << false << 0 << 0;
        QTest::newRow("kind 19") << 19 << 0 << 0 << 1 << false << 0 << 0;
        QTest::newRow("kind 4") << 4 << 0 << 0 << 1 << false << 0 << 0;
        QTest::newRow("kind 24") << 24 << 0 << 0 << 1 << false << 0 << 0;
    }

    void qvtxEventKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, lane);
        QFETCH(int, byte17);
        QFETCH(int, byte18);
        QFETCH(bool, isHit);
        QFETCH(int, node);
        QFETCH(int, signal);
        QByteArray frame = hex(qvtxEvent);
        frame[15] = char(lane);
        frame[16] = char(kind);
        frame[17] = char(byte17);
        frame[18] = char(byte18);
        const QvtxFrame::Hit hit = QvtxFrame::readEventHit(frame.constData());
        QCOMPARE(hit.valid, isHit);
        if (isHit) {
            QCOMPARE(hit.nodeId, node);
            QCOMPARE(hit.signalId, signal);
            QCOMPARE(hit.timestampMs, qint64(1700000000123));
        }
    }

    void qvtxEventTime()
    {
        QByteArray frame = hex(qvtxEvent);
        // 0x03E7 is 999 microseconds, which must be cut to 0 ms and not rounded up to 1.
        const QByteArray us999 = hex("E7 03 00 00 00 00 00 00");
        frame.replace(7, 8, us999);
        QCOMPARE(QvtxFrame::readEventHit(frame.constData()).timestampMs, qint64(0));
        // The highest times still fit: microseconds are unsigned 64-bit.
        frame.replace(7, 8, hex("FF FF FF FF FF FF FF FF"));
        // A signed reading would take eight FF bytes as -1 and give 0 ms. Unsigned,
        // 18446744073709551615 / 1000 still fits in a qint64.
        QCOMPARE(QvtxFrame::readEventHit(frame.constData()).timestampMs, qint64(18446744073709551ULL));
    }
};

MIVARO_TEST_MAIN(TestControllerFrames)
#include "tst_controllerframes.moc"
