/*
 * Pins down what goes over the wire: form-encoded request bodies, reply parsing, live run updates,
 * the UTC start time, and the hello and print messages. Each test calls HostRequest or
 * SocketFrames directly and compares the result with a literal or with a JSON fixture, so no
 * server or socket takes part. Slots ending in _data fill a table, and Qt Test runs the slot of
 * the same name once per row; the column names there must match the QFETCH names. The tests share
 * no state and can run in any order.
 */
#include "formbody.h"
#include "hostrequest.h"
#include "serverlinkfixture.h"
#include "socketframes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QJsonDocument readGolden(const QString &name)
{
    return ServerLink::readJson(name);
}

// Undoes a request body in the reverse order of its making: the form is decoded first, then the
// JSON is parsed. A missing or malformed jsonParam ends as an empty object, so a broken body shows
// up as a failed comparison in the caller.
QJsonObject jsonParamOf(const QByteArray &body)
{
    const QMap<QString, QString> form = FormBody::decode(body);
    return QJsonDocument::fromJson(form.value(QStringLiteral("jsonParam")).toUtf8()).object();
}

} // namespace

class TestServerWire : public QObject
{
    Q_OBJECT

private slots:
    // Compares with a literal instead of decoding the body again, because a matching mistake in
    // encoder and decoder would cancel out. The plus of "k+1" has to arrive as %2B.
    void bodyBytesWorkedOutByHand()
    {
        // Compact JSON with sorted keys, every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
        QCOMPARE(HostRequest::body(QJsonObject{{"hideArchiveRaces", true}}, "k+1", "L"),
                 QByteArray("jsonParam=%7B%22apiKey%22%3A%22k%2B1%22%2C%22hideArchiveRaces%22%3Atrue%2C"
                            "%22linkId%22%3A%22L%22%7D"));
    }

    void bodyKeyAndLinkReplaceTheCallers()
    {
        // Both keys that the caller sets here are overwritten by the arguments of body(), while
        // raceUuid passes through untouched.
        const QJsonObject params{{"apiKey", "caller"}, {"linkId", "caller"}, {"raceUuid", "r-1"}};
        QCOMPARE(jsonParamOf(HostRequest::body(params, "secret", "link-7")),
                 (QJsonObject{{"apiKey", "secret"}, {"linkId", "link-7"}, {"raceUuid", "r-1"}}));
    }

    void bodyRoundTrip_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("plus") << QJsonValue("A+B");
        // Left unescaped, the ampersand would end the field and start a second jsonParam, so the
        // value would be cut at "a".
        QTest::newRow("ampersand and equals") << QJsonValue("a&jsonParam=b");
        // A bare percent sign would let the decoder turn %41 into "A" and stumble over the
        // incomplete %2; the sign itself has to travel as %25.
        QTest::newRow("percent escape") << QJsonValue("%41%2");
        QTest::newRow("non-ASCII") << QJsonValue("Ёлкин Ж. «Казань»");
        QTest::newRow("exponent") << QJsonValue(1.5e+20);
        QTest::newRow("blank") << QJsonValue("a b");
    }

    void bodyRoundTrip()
    {
        QFETCH(QJsonValue, value);
        // The value is tried under a plain key and under one with a plus and a blank, since keys
        // need the same escaping as values.
        const QJsonObject params{{"racerName", value}, {"A+B name", value}};
        const QByteArray body = HostRequest::body(params, "k", "l");
        // Form decoders read a raw plus as a blank, so none may appear after the prefix, not even
        // for the "blank" row. The body is passed as the failure message to show the offending
        // bytes.
        QVERIFY2(!body.mid(int(qstrlen("jsonParam="))).contains('+'), body);
        const QJsonObject decoded = jsonParamOf(body);
        QCOMPARE(decoded.value("racerName"), value);
        QCOMPARE(decoded.value("A+B name"), value);
    }

    void exponentTravelsAsWritten()
    {
        // Qt writes 1.5e+20 with its "+", which a form decoder would turn into a blank.
        QVERIFY(HostRequest::body(QJsonObject{{"v", 1.5e+20}}, "", "").contains("1.5e%2B20"));
    }

    // The right lane is filled in here and comes out as racer2, with "num" renamed to "startNum"
    // and the name dropped. Number 12 and the list of two races come from the fixture.
    void finalPairRequestFromTheRun()
    {
        QJsonObject run = readGolden("run_two_races.json").object();
        // A millisecond timestamp does not fit a 32-bit int. A double holds whole numbers exactly
        // up to 2^53, so the comparison below is still exact.
        run.insert("requestTs", 1781341206123.0);
        run.insert("raceUuid", "3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
        // toObject() returns a copy, so the changed lane has to be inserted into the run again.
        QJsonObject right = run.value("right").toObject();
        right.insert("racerData", QJsonObject{{"num", "7"}, {"regUuid", "reg-a-7"}, {"name", "Пётр"}});
        run.insert("right", right);

        const QJsonObject expected{{"racer1", QJsonObject{{"startNum", "12"}, {"regUuid", "reg-a-12"}}},
                                   {"racer2", QJsonObject{{"startNum", "7"}, {"regUuid", "reg-a-7"}}},
                                   {"raceUuid", "3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f"},
                                   {"racesList", QJsonArray{"3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f",
                                                            "8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f"}},
                                   {"requestTs", 1781341206123.0},
                                   {"runUuid", "5b0c6a8e-1d2f-4e3a-9b4c-5d6e7f8a9b0c"}};
        QCOMPARE(HostRequest::finalBracketPairRequest(run), expected);
        // A lane without a racer gives its keys as missing, not invented.
        QCOMPARE(HostRequest::finalBracketPairRequest(QJsonObject()),
                 (QJsonObject{{"racer1", QJsonObject()}, {"racer2", QJsonObject()}}));
    }

    // A body counts as a reply when it is a complete JSON object, whatever its status says: an
    // error status is still a reply, while an array, an HTML page, an empty body or a cut-off
    // object gives no value.
    void replyBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("isReply");
        QTest::newRow("ok") << QByteArray(R"({"status":"ok","code":"racesList"})") << true;
        QTest::newRow("error status") << QByteArray(R"({"status":"error"})") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("array") << QByteArray("[1,2]") << false;
        QTest::newRow("html") << QByteArray("<html>302 Found</html>") << false;
        QTest::newRow("truncated") << QByteArray(R"({"status":"ok")") << false;
    }

    void replyBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isReply);
        QCOMPARE(HostRequest::parseReply(body).has_value(), isReply);
    }

    void currentRunUpdatesOnePerRace()
    {
        const QJsonObject run = readGolden("run_two_races.json").object();
        const QJsonArray expected = readGolden("current_run_updated_two_races.json").array();
        const QVector<QJsonObject> frames = SocketFrames::currentRunUpdates(run, "key-1", "link-1");
        // A wrong count ends the test here, before the loop indexes both lists by the same i.
        QCOMPARE(frames.size(), expected.size());
        for (int i = 0; i < frames.size(); ++i)
            QCOMPARE(frames.at(i), expected.at(i).toObject());
    }

    void liveRunUpdateWithoutStartOrRaces()
    {
        QJsonObject run = readGolden("run_two_races.json").object();
        run.insert("startedDt", QJsonValue::Null);
        run.remove("runUuidsByRaceUuids");
        run.remove("winner");
        // With the race map removed and a race that the run does not know, fields fall into two
        // groups: "start", "startUTC" and "runUuid" stay present as null or empty text, while the
        // map, the winner and the lane's regUuid are left out altogether.
        const QJsonObject update = SocketFrames::liveRunUpdate(run, "unknown-race");
        QCOMPARE(update.value("start"), QJsonValue(QJsonValue::Null));
        QCOMPARE(update.value("startUTC"), QJsonValue(""));
        QCOMPARE(update.value("runUuid"), QJsonValue(""));
        QVERIFY(!update.contains("runUuidsByRaceUuids"));
        QVERIFY(!update.contains("winner"));
        QVERIFY(!update.value("left").toObject().contains("regUuid"));
        // Updates are made per race, so a run without races yields no frames at all.
        QVERIFY(SocketFrames::currentRunUpdates(QJsonObject(), "k", "l").isEmpty());
    }

    void startUtc_data()
    {
        QTest::addColumn<QJsonValue>("startedDt");
        QTest::addColumn<QString>("utc");
        // A time without an offset is read as Moscow time, three hours ahead of UTC, so 12:00
        // becomes 09:00Z.
        QTest::newRow("local, Moscow") << QJsonValue("2026-06-13T12:00:00.000") << "2026-06-13T09:00:00Z";
        // Taking three hours from 01:30 on 1 January crosses into the previous day and year. The
        // .999 is cut off, not rounded up to second 16.
        QTest::newRow("past midnight") << QJsonValue("2026-01-01T01:30:15.999") << "2025-12-31T22:30:15Z";
        // An offset in the text takes precedence over Moscow time: 12:00 at +01:00 is 11:00Z, not
        // 09:00Z.
        QTest::newRow("with offset") << QJsonValue("2026-06-13T12:00:00.000+01:00") << "2026-06-13T11:00:00Z";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("garbage") << QJsonValue("13.06.2026 12:00:00") << "";
    }

    void startUtc()
    {
        QFETCH(QJsonValue, startedDt);
        QFETCH(QString, utc);
        QCOMPARE(SocketFrames::startUtc(startedDt), utc);
    }

    void helloAndPrintFrames()
    {
        QCOMPARE(SocketFrames::text(SocketFrames::hello("link-1", "key-1", {})),
                 QByteArray(R"({"apiKey":"key-1","appKind":"tarselApp","linkId":"link-1","raceUuid":[]})"));
        // The race UUIDs keep the order they were given in, "b" before "a"; only object keys are
        // sorted.
        QCOMPARE(
            SocketFrames::text(SocketFrames::hello("link-1", "key-1", {"b", "a"})),
            QByteArray(R"({"apiKey":"key-1","appKind":"tarselApp","linkId":"link-1","raceUuid":["b","a"]})"));
        QCOMPARE(SocketFrames::text(
                     SocketFrames::printTicket("link-1", "key-1", QJsonObject{{"runName", "Заезд"}}, 2)),
                 QByteArray(R"({"action":"printTicket","apiKey":"key-1","appKind":"tarselApp",)"
                            R"("data":{"runName":"Заезд"},"linkId":"link-1","printCount":2})"));
    }

    // The action alone decides: the "bare" row has neither apiKey nor appKind and still
    // acknowledges. Text that is not a JSON object answers false, even when it contains the word
    // itself.
    void printAcknowledgement_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("acknowledges");
        QTest::newRow("ticket printer")
            << R"({"apiKey":"k","action":"ticketPrinted","appKind":"tarselTicketPrinter"})" << true;
        QTest::newRow("bare") << R"({"action":"ticketPrinted"})" << true;
        QTest::newRow("other action") << R"({"action":"printTicket"})" << false;
        QTest::newRow("not JSON") << "ticketPrinted" << false;
        QTest::newRow("array") << R"(["ticketPrinted"])" << false;
    }

    void printAcknowledgement()
    {
        QFETCH(QString, message);
        QFETCH(bool, acknowledges);
        QCOMPARE(SocketFrames::isPrintAcknowledgement(message), acknowledges);
    }
};

MIVARO_TEST_MAIN(TestServerWire)
#include "tst_serverwire.moc"
