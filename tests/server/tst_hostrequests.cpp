/*
 * Drives the link's worker against a scripted HTTP server on loopback and checks both directions:
 * the path, form body and cookies that reach the server, and the replies or errors that reach the
 * recorder. A test first prepares scripts, settings or the cookie file, then calls start(), sends
 * through request() or call(), and waits on the lists that server and recorder fill. Where silence
 * is the expected result, a slow probe request marks the moment from which a count of zero means
 * something. What the worker leaves on disk is read after worker.reset().
 */
#include "hostrequest.h"
#include "loopbackguard.h"
#include "serverlinkfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

#include <memory>

using namespace ServerLink;

namespace {

// Kept as bytes because the server's scripts and request lists are looked up by them; request()
// takes a QString, hence the fromLatin1 at the calls.
const QByteArray racesList = HostRequest::racesListPath;
const QByteArray probePath = "/probe";

// A reply that comes a little later than anything answered at once, so that once it
// is in, every earlier reply has been handled too.
TestRaceControlServer::Reply lateProbeReply()
{
    TestRaceControlServer::Reply reply;
    // probeAnswered() looks for this code, so the two have to change together.
    reply.body = R"({"status":"ok","code":"probe"})";
    // With no delay the probe's answer could overtake the reply under test, and a check for zero
    // errors or replies would pass before there was anything to see.
    reply.delayMs = 200;
    return reply;
}

QString cookiesPath()
{
    return DataFolder::filePath(QLatin1String(DataFolder::cookiesFile));
}

} // namespace

// init() brings up the server and scripts the probe but starts no worker. That leaves each test
// room to change scripts, settings or files before its own start().
class TestHostRequests : public LinkTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        serve();
        // Scripted for the whole class, though only replies() asks for it.
        server->script(probePath, lateProbeReply());
    }

    void cleanup() { stopAll(); }

    // Each row is a path with the caller's own fields. The key and the link are left out of the
    // rows, since endpointBodies() adds them to what it expects.
    void endpointBodies_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("params");
        QTest::newRow("races list") << racesList << QJsonObject{{"hideArchiveRaces", true}};
        QTest::newRow("load race") << QByteArray(HostRequest::loadRacePath)
                                   << QJsonObject{{"racesList", QJsonArray{"r-1", "r-2"}},
                                                  {"setActiveRace", true},
                                                  {"src", "tarselApp"},
                                                  {"fullLoad", true}};
        QTest::newRow("pull updates")
            << QByteArray(HostRequest::pullUpdatesPath) << QJsonObject{{"raceUuid", "r-1"}};
        QTest::newRow("seek log") << QByteArray(HostRequest::seekLogPath)
                                  << QJsonObject{{"raceUuid", "r-1"}, {"logPos", 1234}};
        // Both "old" values have to give way to the worker's own, while hideArchiveRaces passes
        // through as false.
        QTest::newRow("caller's key and link replaced")
            << racesList << QJsonObject{{"hideArchiveRaces", false}, {"apiKey", "old"}, {"linkId", "old"}};
        // An empty object still goes out as a full body, holding just apiKey and linkId.
        QTest::newRow("no fields") << racesList << QJsonObject();
    }

    // Sends one request per row and compares the whole JSON object, so a field too many fails as
    // surely as a missing one.
    void endpointBodies()
    {
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, params);
        start();
        // The key is chosen to be hard on form encoding. A bare '+' decodes to a space, so "key+1
        // ключ" would arrive as "key 1 ключ"; the space and the Cyrillic letters need escaping
        // too.
        call(worker.get(), "setApiKey", QStringLiteral("key+1 ключ"));
        request(worker.get(), QString::fromLatin1(path), params);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(path).size(), 1, 5000);

        const TestRaceControlServer::Request sent = server->requestsFor(path).first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The form has a single field, and the JSON object travels as its text.
        QCOMPARE(sent.form.keys(), QStringList{"jsonParam"});
        QJsonObject expected = params;
        // insert() overwrites an existing value, which turns the "old" entries of the replacing
        // row into the expected ones.
        expected.insert("apiKey", QStringLiteral("key+1 ключ"));
        expected.insert("linkId", worker->getLinkId());
        QCOMPARE(sent.json, expected);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 1, 5000);
        // The inner parentheses keep the comma inside the braces from splitting the macro's
        // arguments. A path without a script is answered with this plain object.
        QCOMPARE(recorder->replies.first(), (QJsonObject{{"status", "ok"}}));
        QVERIFY(recorder->errors.isEmpty());
    }

    // The rows pin three outcomes. A 200 with a JSON object is a reply, whatever status the object
    // itself states; a 200 with another body, or a redirect, leaves no trace; 404 and 500 give an
    // error and no reply.
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("replies");
        QTest::newRow("ok") << 200 << QByteArray(R"({"status":"ok","code":"racesList","racesList":[]})") << 0
                            << 1;
        QTest::newRow("error status passed on")
            << 200 << QByteArray(R"({"status":"error","code":"x"})") << 0 << 1;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << 0 << 0;
        QTest::newRow("empty") << 200 << QByteArray() << 0 << 0;
        QTest::newRow("JSON array") << 200 << QByteArray("[]") << 0 << 0;
        QTest::newRow("302 not followed") << 302 << QByteArray("moved") << 0 << 0;
        // The body would be a valid reply under status 200, so the HTTP status alone makes the
        // difference here and in the next row.
        QTest::newRow("404") << 404 << QByteArray(R"({"status":"ok"})") << 1 << 0;
        QTest::newRow("500") << 500 << QByteArray(R"({"status":"ok"})") << 1 << 0;
    }

    // Sends the request under test, then the probe, and counts only when the probe's reply is in.
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, errors);
        QFETCH(int, replies);
        TestRaceControlServer::Reply reply;
        reply.status = status;
        reply.body = body;
        // The target lies on the same server, so a redirect that was followed would show up in its
        // request list.
        if (status == 302)
            reply.headers.append({"Location", server->httpAddress().toLatin1() + "/elsewhere"});
        server->script(racesList, reply);
        start();
        request(worker.get(), QString::fromLatin1(racesList));
        // The probe is sent only after the first request has arrived; sent together, they could
        // reach the server in either order, or both before the count of 1 was seen.
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 1, 5000);
        request(worker.get(), QString::fromLatin1(probePath));
        QTRY_VERIFY_WITH_TIMEOUT(probeAnswered(), 5000);

        QCOMPARE(recorder->errors.size(), errors);
        for (const auto &error : qAsConst(recorder->errors)) {
            QCOMPARE(error.first, requestError);
            QVERIFY(!error.second.isEmpty());
        }
        // One more for the probe: the "ok" row ends with 2 replies, the "404" row with 1.
        QCOMPARE(recorder->replies.size(), replies + 1);
        // The probe's answer is held back 200 ms, so the reply under test is the first in the
        // list.
        if (replies)
            QCOMPARE(recorder->replies.first(), QJsonDocument::fromJson(body).object());
        QCOMPARE(server->requestsFor("/elsewhere").size(), 0);
    }

    // Every refused request is reported on its own: two requests, two errors. The WebSocket
    // differs, reporting a run of failures once.
    void refusedServer()
    {
        server->refuse();
        start();
        request(worker.get(), QString::fromLatin1(racesList));
        request(worker.get(), QString::fromLatin1(HostRequest::pullUpdatesPath));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 2, 5000);
        QCOMPARE(recorder->errors.at(0).first, requestError);
        QVERIFY2(recorder->errors.at(0).second.contains("refused"),
                 qPrintable(recorder->errors.at(0).second));
        QVERIFY(recorder->replies.isEmpty());
    }

    // Both requests are left unanswered. With the first sent at 0 s and the second at 4 s, neither
    // may be given up before about 9 s.
    void hangAbortedFiveSecondsAfterTheLastRequest()
    {
        TestRaceControlServer::Reply hang;
        hang.hang = true;
        server->script(racesList, hang);
        server->script(HostRequest::pullUpdatesPath, hang);
        start();
        QElapsedTimer sinceFirst;
        // Started before the first request goes out, so the measured times include its sending.
        sinceFirst.start();
        request(worker.get(), QString::fromLatin1(racesList));
        // A second request 4 s later postpones the abort of both.
        QTimer::singleShot(
            4000, this, [this] { request(worker.get(), QString::fromLatin1(HostRequest::pullUpdatesPath)); });
        QVector<qint64> errorTimes;
        connect(recorder.get(), &LinkRecorder::hostError, this,
                [&errorTimes, &sinceFirst] { errorTimes.append(sinceFirst.elapsed()); });
        // The limit lies well above the 9 s expected, so a slow machine does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 2, 15000);
        QCOMPARE(server->requests.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(recorder->errors.at(i).first, requestError);
            // Qt's own text for a reply that was aborted, which tells this case from a refusal or
            // a connection closed by the server.
            QCOMPARE(recorder->errors.at(i).second, QStringLiteral("Operation canceled"));
            // 4 s + 5 s, less the 5 % a coarse timer may fire early; alone, the first would go at 5 s.
            QVERIFY2(errorTimes.at(i) >= 8750, qPrintable(QString::number(errorTimes.at(i))));
        }
        QVERIFY(recorder->replies.isEmpty());
    }

    // Starts the worker twice on one settings file: the session id must stay the same, the link id
    // must differ.
    void sessionIdWrittenOnceLinkIdNewPerStart()
    {
        // Without the file, the first start finds neither a session id nor a server address and
        // has to do with its defaults.
        QFile::remove(settingsPath());
        start();
        const QString firstLink = worker->getLinkId();
        // The worker is gone before the file is read, so everything it writes up to its end is in
        // there.
        worker.reset();
        QSettings first(settingsPath(), QSettings::IniFormat);
        const QString sessionId = first.value("hostExchanger/sessionId").toString();
        QVERIFY(!QUuid::fromString(sessionId).isNull());
        // QUuid reads an id with or without braces, so the form without them needs a check of its
        // own.
        QVERIFY(!sessionId.startsWith('{'));
        // The default address is not written.
        QVERIFY(!first.contains("ProcessingSettings/processingServerAddress"));

        start();
        const QString secondLink = worker->getLinkId();
        worker.reset();
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("hostExchanger/sessionId").toString(),
                 sessionId);
        QVERIFY(!QUuid::fromString(firstLink).isNull());
        QVERIFY(!firstLink.startsWith('{'));
        QVERIFY(firstLink != secondLink);
        QVERIFY(firstLink != sessionId);
    }

    // Follows cookies through two runs: read from the file, set by a reply, sent back, saved at
    // the stop and sent again after the next start.
    void cookiesKeptAcrossStarts()
    {
        // One cookie left from an earlier run has expired since.
        {
            // The inner block ends the QFile's life, which flushes and closes it before start().
            QFile file(cookiesPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("stale=1; expires=Thu, 01-Jan-2015 00:00:00 GMT; domain=" +
                       MivaroTest::loopbackAddress(1).toString().toLatin1() + "; path=/\n");
        }
        TestRaceControlServer::Reply login;
        // The first cookie has no expiry and so counts as a session cookie; the second has one far
        // ahead. Both must survive the restart.
        login.setCookies = {"PHPSESSID=s-1; path=/; HttpOnly",
                            "remember=r-1; path=/; expires=Fri, 02-Jan-2037 03:04:05 GMT"};
        server->script(HostRequest::loadRacePath, login);
        start();
        request(worker.get(), QString::fromLatin1(HostRequest::loadRacePath));
        // The next request waits for this reply, because its cookies are known only once it has
        // been handled.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 1, 5000);
        request(worker.get(), QString::fromLatin1(racesList));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 2, 5000);
        // The expired cookie from the file is not sent.
        QCOMPARE(server->requests.at(0).cookies(), (QMap<QByteArray, QByteArray>()));
        const QMap<QByteArray, QByteArray> both{{"PHPSESSID", "s-1"}, {"remember", "r-1"}};
        QCOMPARE(server->requests.at(1).cookies(), both);

        // An orderly stop saves them, session cookie included, for the owner only.
        worker.reset();
        QFile file(cookiesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Three cookies, each ended by a newline, split into four parts with the last one empty.
        // The expired cookie is still written back, although it is never sent.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.last().isEmpty());
        // Escaped because a dot in the address would otherwise match any character.
        const QString domain = QRegularExpression::escape(MivaroTest::loopbackAddress(1).toString());
        QVERIFY2(QRegularExpression("^stale=1; expires=Thu, 01-Jan-2015 00:00:00 GMT; domain=" + domain +
                                    "; path=/$")
                     .match(QString::fromLatin1(lines.at(0)))
                     .hasMatch(),
                 lines.at(0));
        QVERIFY2(QRegularExpression("^PHPSESSID=s-1; HttpOnly; domain=" + domain + "; path=/$")
                     .match(QString::fromLatin1(lines.at(1)))
                     .hasMatch(),
                 lines.at(1));
        QVERIFY2(lines.at(2).startsWith("remember=r-1; expires=Fri, 02-Jan-2037 03:04:05 GMT;"), lines.at(2));
        // The Owner flags stand for mode 600. The User flags tell what the current user may do,
        // and as that user owns the file, Qt reports them as well.
        QCOMPARE(file.permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        start();
        request(worker.get(), QString::fromLatin1(racesList));
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 3, 5000);
        QCOMPARE(server->requests.at(2).cookies(), both);
    }

    // Stops the worker while one request is unanswered. The cookie of the finished login must be
    // saved, and the broken-off request must not turn into an error report.
    void stopWithARequestPending()
    {
        TestRaceControlServer::Reply hang;
        hang.hang = true;
        hang.setCookies = {"late=1; path=/"};
        server->script(racesList, hang);
        TestRaceControlServer::Reply login;
        login.setCookies = {"PHPSESSID=s-1; path=/"};
        server->script(HostRequest::loadRacePath, login);
        start();
        request(worker.get(), QString::fromLatin1(HostRequest::loadRacePath));
        // The login has to be complete before the hanging request follows, or there would be no
        // cookie to save.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 1, 5000);
        request(worker.get(), QString::fromLatin1(racesList));
        QTRY_COMPARE_WITH_TIMEOUT(server->requests.size(), 2, 5000);
        // An orderly stop while the server still holds the request: no report, cookies kept.
        worker.reset();
        // Delivers what was queued during the stop, so a late error report would be recorded
        // before the next check.
        QCoreApplication::processEvents();
        QVERIFY(recorder->errors.isEmpty());
        QFile file(cookiesPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("PHPSESSID=s-1;"));
    }

    void guardDropsOutsideServer()
    {
        // Comes first, because without the guard the following lines would try to reach an address
        // outside loopback.
        QVERIFY(LoopbackGuard::isActive());
        writeServerAddress(QStringLiteral("http://192.168.66.50:8000"));
        start();
        request(worker.get(), QString::fromLatin1(racesList));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 1, 5000);
        QCOMPARE(recorder->errors.at(0).first, requestError);
        QVERIFY2(recorder->errors.at(0).second.contains("loopback only"),
                 qPrintable(recorder->errors.at(0).second));

        // The WebSocket of that host is not opened either; the drop counts as a refusal.
        call(worker.get(), "setApiKey", QStringLiteral("k"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 2, 5000);
        QCOMPARE(recorder->errors.at(1).first, socketError);
        QVERIFY2(recorder->errors.at(1).second.contains("loopback only"),
                 qPrintable(recorder->errors.at(1).second));
        // The fixture's own server must not have been contacted in place of the refused one.
        QCOMPARE(server->requests.size(), 0);
        QCOMPARE(server->webSocketConnections, 0);
    }

private:
    // Searches the whole list, since the probe's reply stands first or second depending on whether
    // the request before it gave one.
    bool probeAnswered() const
    {
        for (const QJsonObject &reply : qAsConst(recorder->replies)) {
            if (reply.value("code") == QLatin1String("probe"))
                return true;
        }
        return false;
    }
};

MIVARO_TEST_MAIN(TestHostRequests)
#include "tst_hostrequests.moc"
