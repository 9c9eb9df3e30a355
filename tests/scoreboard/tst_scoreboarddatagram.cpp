// The scoreboards' datagrams as the registry reads them: the three announcement
// forms with their ids, reply ports and states, answers that announce nothing, and
// numbers read as scanf reads them but none beyond int.
#include "scoreboarddatagram.h"
#include "testharness.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Turns a datagram into one JSON object, so that a single comparison covers its fields. An answer
// contributes its kind alone. The data bytes are left out; binaryAnnouncementIsForwardedAs154
// checks those.
QJsonObject described(const ScoreboardDatagram &datagram)
{
    // Indexed by the value of kind, so the order has to follow the enum, and a new kind needs its
    // text here.
    static const char *kinds[] = {"answer", "full", "short", "binary"};
    QJsonObject object{{"kind", kinds[datagram.kind]}};
    if (datagram.isAnnouncement()) {
        object.insert("id", datagram.id);
        object.insert("type", datagram.type);
        object.insert("node", datagram.node);
        object.insert("serial", datagram.serial);
        object.insert("replyPort", datagram.replyPort);
        object.insert("state", datagram.state);
    }
    return object;
}

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestScoreboardDatagram : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void binaryAnnouncementIsForwardedAs154();
    void scanfNumbers_data();
    void scanfNumbers();
};

void TestScoreboardDatagram::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("port");
    QTest::addColumn<QJsonObject>("expected");

    // The state members common to the full form rows, without braces: each row opens the state
    // object itself and closes it with "}}".
    const char *fullState =
        R"("connected":true,"scoreboardType":143,"scoreboardNodeId":2,"scoreboardSerialNum":15,)"
        R"("scoreboardId":"143:2:15","scoreboardIPAddress":"127.0.0.9")";
    QTest::newRow("full form from port 5000")
        << QByteArray("SCOREBOARD:143:2:15") << 5000
        << json(QByteArray(R"({"kind":"full","id":"143:2:15","type":143,)"
                           R"("node":2,"serial":15,"replyPort":5000,"state":{)") +
                fullState + "}}");
    QTest::newRow("full form with port 7000")
        << QByteArray("SCOREBOARD:143:2:15:7000") << 5000
        << json(QByteArray(
                    R"({"kind":"full","id":"143:2:15","type":143,"node":2,"serial":15,"replyPort":7000,)"
                    R"("state":{)") +
                fullState + "}}");
    // 70000 does not fit in 16 bits. The number is dropped, and the announcement itself still
    // counts.
    QTest::newRow("full form with a port beyond 65535 answers the sender")
        << QByteArray("SCOREBOARD:143:2:15:70000") << 5000
        << json(QByteArray(
                    R"({"kind":"full","id":"143:2:15","type":143,"node":2,"serial":15,"replyPort":5000,)"
                    R"("state":{)") +
                fullState + "}}");
    QTest::newRow("temperatures and video")
        << QByteArray(R"(SCOREBOARD:143:2:15:TEMPS:{"cpu":41.5,"led":[30,31]}:PLAYVIDEO:)") << 5000
        << json(QByteArray(
                    R"({"kind":"full","id":"143:2:15","type":143,"node":2,"serial":15,"replyPort":5000,)"
                    R"("state":{"temperatures":{"cpu":41.5,"led":[30,31]},"canPlayVideo":true,)") +
                fullState + "}}");
    // The list is dropped, but reading goes on behind it, so PLAYVIDEO still sets canPlayVideo.
    QTest::newRow("temperatures that are no object")
        << QByteArray("SCOREBOARD:143:2:15:TEMPS:[1,2]:PLAYVIDEO:") << 5000
        << json(QByteArray(
                    R"({"kind":"full","id":"143:2:15","type":143,"node":2,"serial":15,"replyPort":5000,)"
                    R"("state":{"canPlayVideo":true,)") +
                fullState + "}}");
    // A type alone leaves node and serial at 0, hence the id 147:0:0, and the state gets no entry
    // for either.
    QTest::newRow("short form through the timing link")
        << QByteArray("SCOREBOARD:147") << 1309
        << json(
               R"({"kind":"short","id":"147:0:0","type":147,"node":0,"serial":0,"replyPort":1309,"state":{)"
               R"("connected":true,"scoreboardType":147,"scoreboardId":"147:0:0","scoreboardIPAddress":"127.0.0.9"}})");
    // Here the reply port is 2309 and not the sender's 5000, which the full form would use. The
    // rows sent from 1309 and 17309 keep the sender's port.
    QTest::newRow("short form on 4309 from 5000")
        << QByteArray("SCOREBOARD:147") << 5000
        << json(
               R"({"kind":"short","id":"147:0:0","type":147,"node":0,"serial":0,"replyPort":2309,"state":{)"
               R"("connected":true,"scoreboardType":147,"scoreboardId":"147:0:0","scoreboardIPAddress":"127.0.0.9"}})");
    QTest::newRow("short form from 17309")
        << QByteArray("SCOREBOARD:108:PLAYVIDEO:") << 17309
        << json(R"({"kind":"short","id":"108:0:0","type":108,"node":0,"serial":0,)"
                R"("replyPort":17309,"state":{"connected":true,"canPlayVideo":true,)"
                R"("scoreboardType":108,"scoreboardId":"108:0:0",)"
                R"("scoreboardIPAddress":"127.0.0.9"}})");
    // The 3 becomes the node, the last part of the id and scoreboardSerialNum in the state, while
    // serial stays 0.
    QTest::newRow("_ form")
        << QByteArray("SCOREBOARD:117:_:3") << 5000
        << json(R"({"kind":"short","id":"117:0:3","type":117,"node":3,"serial":0,"replyPort":2309,)"
                R"("state":{"scoreboardSerialNum":3,"connected":true,"scoreboardType":117,)"
                R"("scoreboardId":"117:0:3","scoreboardIPAddress":"127.0.0.9"}})");
    // The third byte, 0B, is node 11; the sixth, 64, is type 100, reported as 154. The id and the
    // state carry the changed type too.
    QTest::newRow("binary, type 100 becomes 154")
        << QByteArray::fromHex("AA550B00036400000000000000DEAD") << 1309
        << json(
               R"({"kind":"binary","id":"154:11:0","type":154,"node":11,"serial":0,"replyPort":1309,"state":{)"
               R"("connected":true,"scoreboardType":154,"scoreboardId":"154:11:0","scoreboardIPAddress":"127.0.0.9"}})");
    QTest::newRow("binary 152") << QByteArray::fromHex("AA550A00039800000000000000DEAD") << 1309
                                << json(R"({"kind":"binary","id":"152:10:0","type":152,"node":10,"serial":0,)"
                                        R"("replyPort":1309,"state":{"connected":true,"scoreboardType":152,)"
                                        R"("scoreboardId":"152:10:0","scoreboardIPAddress":"127.0.0.9"}})");
    // Differs from the row above in the fifth byte alone, 29 in place of 03, which is enough to
    // make it an answer.
    QTest::newRow("binary answer, command 0x29")
        << QByteArray::fromHex("AA550A00299800000000000000DEAD") << 1309 << json(R"({"kind":"answer"})");
    QTest::newRow("binary without DE AD")
        << QByteArray::fromHex("AA550A00039800000000000000DEAE") << 1309 << json(R"({"kind":"answer"})");
    QTest::newRow("plain ACK") << QByteArray("SCOREBOARD:ACK") << 5000 << json(R"({"kind":"answer"})");
    // The text begins with a number, like a short announcement of type 2. The ACK behind it has to
    // be noticed, or an answer would pass for a scoreboard.
    QTest::newRow("node ACK") << QByteArray("SCOREBOARD:2:ACK") << 5000 << json(R"({"kind":"answer"})");
    // One above the largest int; wrapping it would produce a negative type.
    QTest::newRow("type beyond int") << QByteArray("SCOREBOARD:2147483648:1:1") << 5000
                                     << json(R"({"kind":"answer"})");
    // The full form needs all three numbers. When the serial fails, the node read before it is
    // given up too, and the reply port is that of the short form.
    QTest::newRow("serial beyond int falls back to the short form")
        << QByteArray("SCOREBOARD:143:2:2147483648") << 5000
        << json(
               R"({"kind":"short","id":"143:0:0","type":143,"node":0,"serial":0,"replyPort":2309,"state":{)"
               R"("connected":true,"scoreboardType":143,"scoreboardId":"143:0:0","scoreboardIPAddress":"127.0.0.9"}})");
    // %d skips white space before a number and accepts a sign, so +143 gives 143. The id is
    // written from the numbers, not copied from the text.
    QTest::newRow("blanks and signs as scanf takes them")
        << QByteArray("SCOREBOARD: +143:\t2:-15") << 5000
        << json(
               R"({"kind":"full","id":"143:2:-15","type":143,"node":2,"serial":-15,"replyPort":5000,"state":{)"
               R"("connected":true,"scoreboardType":143,"scoreboardNodeId":2,"scoreboardSerialNum":-15,)"
               R"("scoreboardId":"143:2:-15","scoreboardIPAddress":"127.0.0.9"}})");
    QTest::newRow("no number") << QByteArray("SCOREBOARD:CLEAR") << 5000 << json(R"({"kind":"answer"})");
}

void TestScoreboardDatagram::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(int, port);
    QFETCH(QJsonObject, expected);
    // Expected JSON that does not parse becomes an empty object. This check reports it as a bad
    // row and not as a decoding difference.
    QVERIFY(!expected.isEmpty());
    // Received on a socket bound to every IPv4 address: IPv4-mapped.
    const QJsonObject actual =
        described(ScoreboardDatagram::decode(data, QHostAddress("::ffff:127.0.0.9"), quint16(port)));
    // QJsonObject keeps its keys sorted, so the order in which a row writes them does not matter,
    // and as text a mismatch can be read in the log.
    QCOMPARE(QJsonDocument(actual).toJson(QJsonDocument::Compact),
             QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

void TestScoreboardDatagram::binaryAnnouncementIsForwardedAs154()
{
    const QByteArray announced = QByteArray::fromHex("AA550B00036400000000000000DEAD");
    const ScoreboardDatagram datagram =
        ScoreboardDatagram::decode(announced, QHostAddress("127.0.0.9"), 1309);
    // The type is rewritten in the bytes as well, 64 to 9A, and the rest stays as received, so
    // data and the decoded type agree.
    QCOMPARE(datagram.data.toHex(), QByteArray("aa550b00039a00000000000000dead"));
}

void TestScoreboardDatagram::scanfNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("four") << QByteArray("SCOREBOARD:1:2:3:4") << QByteArray("SCOREBOARD:%d:%d:%d:%d")
                          << QList<int>{1, 2, 3, 4};
    QTest::newRow("stops at the first mismatch")
        << QByteArray("SCOREBOARD:1:2:x:4") << QByteArray("SCOREBOARD:%d:%d:%d:%d") << QList<int>{1, 2};
    // %*d reads a number without storing or counting it, so the 3 lands in the first slot.
    QTest::newRow("skipped number") << QByteArray("SCOREBOARD:117:_:3") << QByteArray("SCOREBOARD:%*d:_:%d")
                                    << QList<int>{3};
    QTest::newRow("int limits") << QByteArray("SCOREBOARD:2147483647:-2147483648")
                                << QByteArray("SCOREBOARD:%d:%d") << QList<int>{2147483647, -2147483648};
    // The number beyond int ends the reading; the 1 before it stays valid.
    QTest::newRow("one beyond") << QByteArray("SCOREBOARD:1:-2147483649") << QByteArray("SCOREBOARD:%d:%d")
                                << QList<int>{1};
    QTest::newRow("many digits") << QByteArray("SCOREBOARD:99999999999999999999999")
                                 << QByteArray("SCOREBOARD:%d") << QList<int>{};
    // The length of 15 is given because the array would otherwise end at the zero byte while being
    // built, and the reader would not meet it.
    QTest::newRow("a zero byte ends the text")
        << QByteArray("SCOREBOARD:1\0:2", 15) << QByteArray("SCOREBOARD:%d:%d") << QList<int>{1};
    QTest::newRow("sign without digits")
        << QByteArray("SCOREBOARD:-") << QByteArray("SCOREBOARD:%d") << QList<int>{};
}

void TestScoreboardDatagram::scanfNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, format);
    QFETCH(QList<int>, numbers);
    // Four slots match the longest format above. count says how many were filled, and the
    // comparison takes just those.
    int read[4] = {0, 0, 0, 0};
    const int count = scanScoreboardNumbers(text, format.constData(), read);
    QCOMPARE(QList<int>(read, read + count), numbers);
}

MIVARO_TEST_MAIN(TestScoreboardDatagram)
#include "tst_scoreboarddatagram.moc"
