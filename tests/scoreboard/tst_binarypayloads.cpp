/*
 * Compares built scoreboard frames with literal bytes, from the number of a racer up to the
 * finished radio frame. A builder turns run data, board type, node and lane swap into a payload,
 * and wrapXbeeTransmitFrame puts a header with length and frame id before it and a checksum after
 * it. The frame id comes from a global counter shared by all builders, so it is reset before each
 * test; otherwise the expected bytes would depend on the order of the tests. Multi-byte payload
 * fields are low byte first, while the frame length is high byte first.
 */
#include "binarypayloads.h"
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QJsonObject>
#include <QtTest>

#include <climits>
#include <thread>
#include <vector>

// Frames of the radio scoreboards (types 152 and 154) in literal bytes, the frame
// id counter, and the payload limit.
class TestBinaryPayloads : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so the first frame built there has id 1.
    void init() { xbeeFrameCounter.store(0); }
    void clearFrameForNode10();
    void frameIdsRollOverSkippingZero();
    void counterIsSharedAcrossThreads();
    void results152();
    void results152WithoutElapsedTimes();
    void shownLane_data();
    void shownLane();
    void startNumbers_data();
    void startNumbers();
    void results154();
    void videoAndClear();
    void payloadLimit();

private:
    static QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
    // Cuts off the 17 bytes before the payload and the checksum byte after it, 18 in total. Tests
    // that look only at the payload thus don't depend on the frame id.
    static QByteArray payloadOf(const QByteArray &frame) { return frame.mid(17, frame.size() - 18); }
};

namespace {

// INT_MIN is passed for a time or speed that is not there.
QJsonObject lane(const QString &num, int rt, int sixtyFeet, int et, int spd)
{
    return {{"racerData", QJsonObject{{"num", num}}},
            {"rtValue", rt},
            {"_60ftValue", sixtyFeet},
            {"etValue", et},
            {"spdValue", spd}};
}

// The sum starts after the start byte and the two length bytes and includes the checksum, which
// must bring the low 8 bits to FF. For the empty payload with id 2 the bytes before the checksum
// add up to 40D, and F2 makes it 4FF.
bool checksumHolds(const QByteArray &frame)
{
    unsigned sum = 0;
    for (int k = 3; k < frame.size(); ++k)
        sum += quint8(frame.at(k));
    return (sum & 0xFF) == 0xFF;
}

} // namespace

void TestBinaryPayloads::clearFrameForNode10()
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = 10;
    // The length 001D is 29: 14 header bytes counted after the length field plus 15 of payload.
    // The node 10 appears as 0A.
    QCOMPARE(builder.videoControlCommand(154, QJsonObject()),
             hex("7E 001D 10 01 0000000000 00FFFF FFFE 00 00 AA55 00 0A 28 0000 00000000 0000 DEAD 37"));
    QVERIFY(builder.videoMode);
}

void TestBinaryPayloads::frameIdsRollOverSkippingZero()
{
    const QByteArray payload = hex("AA55000A28000000000000000000DEAD");
    QVector<int> ids;
    // The id byte is the low 8 bits of the counter, so the 256th frame carries 0 and the 257th
    // carries 1 again. Zero is skipped only as a value of the whole counter, which the second half
    // checks.
    for (int k = 0; k < 257; ++k)
        ids << quint8(wrapXbeeTransmitFrame(payload).at(4));
    QCOMPARE(ids.first(), 1);
    QCOMPARE(ids.at(254), 255);
    QCOMPARE(ids.at(255), 0);
    QCOMPARE(ids.at(256), 1);

    // At the end of the 32-bit counter the step goes past 0 to 1.
    xbeeFrameCounter.store(0xFFFFFFFEu);
    QCOMPARE(quint8(wrapXbeeTransmitFrame(payload).at(4)), quint8(0xFF));
    QCOMPARE(quint8(wrapXbeeTransmitFrame(payload).at(4)), quint8(0x01));
    QCOMPARE(xbeeFrameCounter.load(), 1u);
}

void TestBinaryPayloads::counterIsSharedAcrossThreads()
{
    const QByteArray payload(15, '\0');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&payload] {
            for (int k = 0; k < 2000; ++k)
                wrapXbeeTransmitFrame(payload);
        });
    for (std::thread &thread : threads)
        thread.join();
    // Four threads with 2000 frames each; a lost update would leave the counter below 8000.
    QCOMPARE(xbeeFrameCounter.load(), 8000u);
}

void TestBinaryPayloads::results152()
{
    ScoreboardCommandBuilder builder;
    const QJsonObject run{{"left", lane("A12", 35, 900, 7123, 1585)},
                          {"right", lane("3", 40, 950, 7400, 1500)}};
    // Node 10 shows the left lane. "A12" gives 12, stored shifted left by 6 as 768, or 0300, and
    // so sent as 00 03. Then follow 35 as 2300, 7123 as D31B and 1585 as 3106.
    QCOMPARE(builder.resultsCommand(run, 152, 0, 10, false),
             hex("7E 001D 10 01 0000000000 00FFFF FFFE 00 00 AA55 00 0A 29 0003 2300 D31B 3106 DEAD EB"));
}

void TestBinaryPayloads::results152WithoutElapsedTimes()
{
    ScoreboardCommandBuilder builder;
    const QJsonObject run{{"left", lane("7", -20, 1800, INT_MIN, 1585)},
                          {"right", lane("8", 30, 900, INT_MIN, 0)}};
    const QByteArray frame = builder.resultsCommand(run, 152, 0, 10, false);
    // Bit 0 set, the 60 ft time in place of the elapsed time, no speed; a negative
    // reaction time in two's complement.
    QCOMPARE(payloadOf(frame), hex("AA55 00 0A 29 C101 ECFF 0807 0000 DEAD"));
    QVERIFY(checksumHolds(frame));

    // One lane with an elapsed time is enough to clear bit 0.
    const QJsonObject oneFinished{{"left", lane("7", 30, 1800, INT_MIN, INT_MIN)},
                                  {"right", lane("8", 30, 900, 7000, 1500)}};
    // The left lane itself has no elapsed time, so its time field stays zero instead of taking the
    // 60 ft time. The number word is now 7 shifted by 6, 448 or 01C0, without the 1 added above.
    QCOMPARE(payloadOf(builder.resultsCommand(oneFinished, 152, 0, 10, false)),
             hex("AA55 00 0A 29 C001 1E00 0000 0000 DEAD"));
}

// Node 10 shows the left lane and node 11 the right one; swapping exchanges them. The start
// numbers 1 and 2 tell which lane was taken.
void TestBinaryPayloads::shownLane_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<int>("startNumber");

    QTest::newRow("node 10") << 10 << false << 1;
    QTest::newRow("node 10 swapped") << 10 << true << 2;
    QTest::newRow("node 11") << 11 << false << 2;
    QTest::newRow("node 11 swapped") << 11 << true << 1;
}

void TestBinaryPayloads::shownLane()
{
    QFETCH(int, node);
    QFETCH(bool, swapped);
    QFETCH(int, startNumber);
    ScoreboardCommandBuilder builder;
    const QJsonObject run{{"left", lane("1", 10, 0, 5000, 100)}, {"right", lane("2", 20, 0, 6000, 200)}};
    for (const int type : {152, 154}) {
        const QByteArray payload = payloadOf(builder.resultsCommand(run, type, 0, node, swapped));
        QCOMPARE(int(quint8(payload.at(3))), node);
        const int p1 = quint8(payload.at(5)) | quint8(payload.at(6)) << 8;
        // Type 152 keeps the number above six low bits, so these are shifted out; type 154 sends
        // it as a plain 16-bit value.
        QCOMPARE(type == 152 ? p1 >> 6 : p1, startNumber);
    }
}

// The rows agree with one rule: keep only the digits, then take the longest leading part that is
// at most 1000. So 12345 gives 123, since 1234 is too large, and 1001 gives 100. The 22 nines
// don't fit into 64 bits and must still give 999.
void TestBinaryPayloads::startNumbers_data()
{
    QTest::addColumn<QString>("num");
    QTest::addColumn<int>("expected");

    QTest::newRow("12345") << "12345" << 123;
    QTest::newRow("1000") << "1000" << 1000;
    QTest::newRow("1001") << "1001" << 100;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("leading zeros") << "00012" << 12;
    QTest::newRow("digits among others") << "1-2-3" << 123;
    QTest::newRow("22 nines") << "9999999999999999999999" << 999;
    QTest::newRow("1 then 21 zeros and 1") << "10000000000000000000001" << 1000;
    QTest::newRow("long, leading 1001") << "100199999999999" << 100;
}

void TestBinaryPayloads::startNumbers()
{
    QFETCH(QString, num);
    QFETCH(int, expected);
    ScoreboardCommandBuilder builder;
    // Only the left lane is present, which is enough for node 10.
    const QJsonObject run{{"left", lane(num, 0, 0, 0, 0)}};
    const QByteArray payload = payloadOf(builder.resultsCommand(run, 154, 0, 10, false));
    QCOMPARE(quint8(payload.at(5)) | quint8(payload.at(6)) << 8, expected);
}

void TestBinaryPayloads::results154()
{
    ScoreboardCommandBuilder builder;
    const QJsonObject run{{"left", lane("5", 35, 900, 70000, 2000)},
                          {"right", lane("6", 35, 900, INT_MIN, INT_MIN)}};
    // Type 154 sends no reaction time but has 32 bits for the elapsed time: 70000 is 11170 in hex,
    // sent as 70110100, and would not fit into the 16 bits of type 152.
    QCOMPARE(payloadOf(builder.resultsCommand(run, 154, 0, 10, false)),
             hex("AA55 00 0A 29 0500 70110100 D007 DEAD"));
    // Node 11 shows the right lane, whose missing time and speed are sent as zeros.
    QCOMPARE(payloadOf(builder.resultsCommand(run, 154, 0, 11, false)),
             hex("AA55 00 0B 29 0600 00000000 0000 DEAD"));
    // Node 11 with an elapsed time below zero: the 32 bits as they are.
    const QJsonObject odd{{"right", lane("6", 35, 900, -2, -1)}};
    QCOMPARE(payloadOf(builder.resultsCommand(odd, 154, 0, 11, false)),
             hex("AA55 00 0B 29 0600 FEFFFFFF FFFF DEAD"));
}

void TestBinaryPayloads::videoAndClear()
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = 11;
    QCOMPARE(payloadOf(builder.videoControlCommand(152, QJsonObject())),
             hex("AA55 00 0B 2B 0000 00000000 0000 DEAD"));
    QVERIFY(builder.videoMode);

    ScoreboardCommandBuilder closing;
    closing.nodeId = 300; // only the low 8 bits address the board
    const QByteArray frame = closing.runClosedCommand(154);
    // 300 less 256 is 44, which is 2C in hex.
    QCOMPARE(payloadOf(frame), hex("AA55 00 2C 28 0000 00000000 0000 DEAD"));
    QVERIFY(checksumHolds(frame));
    QVERIFY(closing.videoMode);
    // For type 152 a closed run gives an empty array instead of a frame.
    QCOMPARE(closing.runClosedCommand(152), QByteArray());
}

void TestBinaryPayloads::payloadLimit()
{
    const QByteArray largest(238, char(0x5A));
    const QByteArray frame = wrapXbeeTransmitFrame(largest);
    // 238 bytes of payload and 18 around them. The length field counts 14 bytes less than the
    // payload's share of it: 252, or 00FC.
    QCOMPARE(frame.size(), 256);
    QCOMPARE(frame.mid(0, 5), hex("7E 00FC 10 01"));
    QCOMPARE(frame.mid(17, 238), largest);
    QVERIFY(checksumHolds(frame));

    // An empty payload is accepted and gives a frame of header and checksum only; being the second
    // frame of this test, it has id 2.
    QCOMPARE(wrapXbeeTransmitFrame(QByteArray()), hex("7E 000E 10 02 0000000000 00FFFF FFFE 00 00 F2"));

    // Has to be set before the call that warns. The test also fails if this exact message doesn't
    // come.
    QTest::ignoreMessage(QtWarningMsg, "Scoreboard payload of 239 bytes is above 238 and is not sent");
    QCOMPARE(wrapXbeeTransmitFrame(QByteArray(239, '\0')), QByteArray());
    // A refused payload takes no frame id.
    QCOMPARE(xbeeFrameCounter.load(), 2u);
}

MIVARO_TEST_MAIN(TestBinaryPayloads)
#include "tst_binarypayloads.moc"
