/*
 * Checks the worker's WebSocket from its first opening to its reconnections, with a loopback
 * server that records connections, frames and close codes. A key or a list of loaded races opens
 * the socket, and each connection begins with a hello frame naming the link, the key and the
 * races. Tests therefore count frames with the hellos included and tell the others by their
 * "action" field. Many of them also wait a little over the 3 s reconnect pause to show that
 * nothing more happens.
 */
#include "hostrequest.h"
#include "serverlinkfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

using namespace ServerLink;

namespace {

// Begins with '3' and so sorts before raceB, which begins with '8'; the order of races checked
// below rests on that.
const QString raceA = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
const QString raceB = QStringLiteral("8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f");

QJsonObject runTwoRaces()
{
    return readJson(QStringLiteral("run_two_races.json")).object();
}

} // namespace

// The server is up before each test, but the worker starts only on start() or connectWithKey(), so
// a test can still refuse connections or change the address.
class TestHostWebSocket : public LinkTestCase
{
    Q_OBJECT

private slots:
    void init() { serve(); }

    void cleanup()
    {
        stopAll();
        // Released after stopAll(), so the worker is gone before a server it may be connected to.
        other.reset();
    }

    void helloOnTheFirstKey()
    {
        start();
        // Nothing is opened before a key or a race.
        QSignalSpy connected(server.get(), &TestRaceControlServer::webSocketConnected);
        // wait() returns false when the signal did not come within the time, here half a second
        // without a key.
        QVERIFY(!connected.wait(500));
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
        QCOMPARE(server->webSocketUrls.first().toString(),
                 QStringLiteral("ws://%1:3709/").arg(MivaroTest::loopbackAddress(1).toString()));
        // Compares the complete hello: with no races loaded, raceUuid is an empty array and not
        // left out.
        QCOMPARE(server->frames.first().json(), (QJsonObject{{"linkId", worker->getLinkId()},
                                                             {"apiKey", "key-1"},
                                                             {"appKind", "tarselApp"},
                                                             {"raceUuid", QJsonArray()}}));
    }

    // Newly loaded races do not go out over the open socket. It is closed and a new one opened,
    // whose hello carries the race list.
    void racesLoadedSubscribesAnew()
    {
        connectWithKey("key-1");
        QElapsedTimer sinceLoad;
        sinceLoad.start();
        // Given as B, A but expected as A, B: QJsonObject keeps its keys sorted, so the order of
        // insertion is lost.
        call(worker.get(), "racesLoaded",
             QJsonObject{{"races", QJsonObject{{raceB, QJsonObject()}, {raceA, QJsonObject()}}}});
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 5000);
        // Reconnected at once, not after the 3-s pause of a lost connection.
        QVERIFY2(sinceLoad.elapsed() < 2500, qPrintable(QString::number(sinceLoad.elapsed())));
        // 1000 is the WebSocket code for a normal closure, so the worker ended the connection
        // itself and did not just drop it.
        QCOMPARE(server->closeCodes, QVector<int>{1000});
        // Connections are numbered from 0, so this is the second one.
        QCOMPARE(server->frames.at(1).connection, 1);
        QCOMPARE(server->frames.at(1).json().value("raceUuid").toArray(), (QJsonArray{raceA, raceB}));
        QCOMPARE(server->frames.at(1).json().value("apiKey").toString(), QStringLiteral("key-1"));
    }

    // Races alone are enough to open the socket; the hello then goes out with an empty key.
    void racesLoadedBeforeAnyKeyOpensTheSocket()
    {
        start();
        call(worker.get(), "racesLoaded", QJsonObject{{"races", QJsonObject{{raceA, QJsonObject()}}}});
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
        QCOMPARE(server->frames.first().json().value("raceUuid").toArray(), QJsonArray{raceA});
        QCOMPARE(server->frames.first().json().value("apiKey").toString(), QString());
    }

    // Setting an unchanged key is not ignored: the second hello comes on a new connection,
    // numbered 1.
    void sameKeySendsTheHelloAgain()
    {
        connectWithKey("key-1");
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 5000);
        QCOMPARE(server->frames.at(1).connection, 1);
        QCOMPARE(server->frames.at(1).json().value("apiKey").toString(), QStringLiteral("key-1"));
        QSignalSpy connected(server.get(), &TestRaceControlServer::webSocketConnected);
        // Longer than the 3 s reconnect pause, so a timer left running from the close would show
        // up as a third connection.
        QVERIFY(!connected.wait(3500));
        QCOMPARE(server->webSocketConnections, 2);
    }

    void changedKeyMakesExactlyOneNewConnection()
    {
        connectWithKey("key-1");
        call(worker.get(), "setApiKey", QStringLiteral("key-2"));
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 5000);
        QCOMPARE(server->closeCodes, QVector<int>{1000});
        QCOMPARE(server->frames.at(1).json().value("apiKey").toString(), QStringLiteral("key-2"));
        // The close started the reconnect timer; the fresh connection must outlive it.
        QSignalSpy connected(server.get(), &TestRaceControlServer::webSocketConnected);
        QVERIFY(!connected.wait(3500));
        QCOMPARE(server->webSocketConnections, 2);
        // Two connections were made in all and one is open, so the old one did not linger beside
        // the new.
        QCOMPARE(server->openWebSockets(), 1);
        QCOMPARE(server->frames.size(), 2);
    }

    // Here the server ends the connection, so unlike a change of key or races the worker waits
    // before it tries again.
    void reconnectsThreeSecondsAfterADrop()
    {
        connectWithKey("key-1");
        // Taken from the server's clock, the same one that stamps atMs on frames, so the two can
        // be subtracted.
        const qint64 droppedAt = server->clockMs();
        server->dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 8000);
        const qint64 pause = server->frames.at(1).atMs - droppedAt;
        // 3 s, less the 5 % a coarse timer may fire early.
        QVERIFY2(pause >= 2850, qPrintable(QString::number(pause)));
        QCOMPARE(server->frames.at(1).json().value("linkId").toString(), worker->getLinkId());
        // The drop is the link's first WebSocket error, and reported as such.
        QCOMPARE(recorder->errors.size(), 1);
        QCOMPARE(recorder->errors.first().first, socketError);
    }

    // A run of failed connections gives one report, yet the attempts go on until the server is
    // back.
    void twoErrorsOneReport()
    {
        // Set before start(), so the very first attempt already fails.
        server->refuse();
        start();
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 1, 5000);
        QCOMPARE(recorder->errors.first().first, socketError);
        QVERIFY(!recorder->errors.first().second.isEmpty());
        // The second refusal, 3 s later, only reconnects.
        QSignalSpy errors(recorder.get(), &LinkRecorder::hostError);
        QVERIFY(!errors.wait(4000));
        QVERIFY(server->resume());
        // With attempts about 3 s apart, the next one falls well within this limit, and its hello
        // is the first frame the server gets.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 8000);
        QCOMPARE(recorder->errors.size(), 1);
    }

    // A run update sent without a connection is dropped, not kept for later.
    void framesWhileDownAreLost()
    {
        connectWithKey("key-1");
        // Refusing comes before dropping, or the worker could reconnect before the update is sent.
        server->refuse();
        server->dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(server->openWebSockets(), 0, 5000);
        // Lets the worker catch up before it gets the update; the sync after that makes sure the
        // update is dealt with before the server listens again.
        sync(worker.get());
        call(worker.get(), "updateCurrentRun", runTwoRaces());
        sync(worker.get());
        QVERIFY(server->resume());
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 10000);
        // The second frame is the new connection's hello, which has no action.
        QVERIFY(!server->frames.at(1).json().contains("action"));
        call(worker.get(), "updateCurrentRun", runTwoRaces());
        // Two hellos and the two updates of the second call. Had the first call been queued, there
        // would be six frames.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 4, 5000);
        QCOMPARE(server->framesWithAction("current_run_updated").size(), 2);
    }

    void runUpdatesCarryKeyAndLink()
    {
        connectWithKey("key-1");
        call(worker.get(), "updateCurrentRun", runTwoRaces());
        // One hello plus one update for each of the two races in the run.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 3, 5000);
        const QVector<TestRaceControlServer::Frame> updates = server->framesWithAction("current_run_updated");
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates.at(0).json().value("raceUuid").toString(), raceA);
        QCOMPARE(updates.at(1).json().value("raceUuid").toString(), raceB);
        for (const TestRaceControlServer::Frame &frame : updates) {
            QCOMPARE(frame.json().value("apiKey").toString(), QStringLiteral("key-1"));
            QCOMPARE(frame.json().value("linkId").toString(), worker->getLinkId());
        }
    }

    // Text is passed on unchanged and in order, even when it is not JSON, so reading it is left to
    // the receiver.
    void incomingTextReachesTheFacade()
    {
        connectWithKey("key-1");
        server->push(QStringLiteral("not json"));
        server->push(QStringLiteral(R"({"action":"update_reg_items","races":{}})"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->messages.size(), 2, 5000);
        QCOMPARE(recorder->messages.at(0), QStringLiteral("not json"));
        QCOMPARE(recorder->messages.at(1), QStringLiteral(R"({"action":"update_reg_items","races":{}})"));
    }

    // Moves the link to a second server while connected. WebSocket and HTTP requests must both
    // follow, and the key is kept without being set again.
    void serverAddressChangeReconnects()
    {
        other = std::make_unique<TestRaceControlServer>();
        // The second server listens on its own loopback address, since the WebSocket port is fixed
        // and two servers could not share it on one address.
        QVERIFY(other->listen(MivaroTest::loopbackAddress(2), 8000));
        connectWithKey("key-1");

        call(worker.get(), "setServerAddress", other->httpAddress());
        QTRY_COMPARE_WITH_TIMEOUT(recorder->addresses.size(), 1, 5000);
        QCOMPARE(recorder->addresses.first(), other->httpAddress());
        QTRY_COMPARE_WITH_TIMEOUT(server->closeCodes, QVector<int>{1000}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(other->frames.size(), 1, 8000);
        QCOMPARE(other->webSocketUrls.first().host(), MivaroTest::loopbackAddress(2).toString());
        QCOMPARE(other->frames.first().json().value("apiKey").toString(), QStringLiteral("key-1"));
        request(worker.get(), QString::fromLatin1(HostRequest::racesListPath));
        QTRY_COMPARE_WITH_TIMEOUT(other->requests.size(), 1, 5000);
        // The request went to the new address only.
        QCOMPARE(server->requests.size(), 0);

        // The same host on another HTTP port keeps the connection; the address is still announced.
        call(worker.get(), "setServerAddress",
             QStringLiteral("http://%1:8001").arg(MivaroTest::loopbackAddress(2).toString()));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->addresses.size(), 2, 5000);
        QSignalSpy connected(other.get(), &TestRaceControlServer::webSocketConnected);
        // Port 8001 changes just the HTTP side; the WebSocket address stays the same, so no second
        // connection may come even after the reconnect pause.
        QVERIFY(!connected.wait(3500));
        QCOMPARE(other->webSocketConnections, 1);
        QCOMPARE(other->openWebSockets(), 1);
    }

    // Changes the address while the WebSocket handshake is still open, a state in which there is
    // no finished connection to close.
    void serverAddressChangeWhileConnecting()
    {
        // A host that takes the connection but never answers the handshake.
        QTcpServer silent;
        // 3709 is the WebSocket port. The system completes the TCP connection for a listening
        // socket, but nobody here answers the handshake.
        QVERIFY(silent.listen(MivaroTest::loopbackAddress(3), 3709));
        writeServerAddress(QStringLiteral("http://%1:8000").arg(MivaroTest::loopbackAddress(3).toString()));
        start();
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        // From here on the worker is connected at TCP level and waits for an answer, the state
        // this test is about.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 5000);

        call(worker.get(), "setServerAddress", server->httpAddress());
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 8000);
        QCOMPARE(server->frames.first().json().value("apiKey").toString(), QStringLiteral("key-1"));
        // Giving up the unfinished attempt is the worker's own doing and must not be reported as a
        // socket error.
        QVERIFY(recorder->errors.isEmpty());
    }

    // Without an acknowledgement the same request goes out at 0, 3, 6, 9, 12 and 15 s, and then no
    // more.
    void printRequestSentSixTimesOverFifteenSeconds()
    {
        connectWithKey("key-1");
        const QJsonObject run{{"runName", "Заезд № 3"}};
        call(worker.get(), "printRemoteTicket", run, 2);
        QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("printTicket").size(), 6, 20000);
        const QVector<TestRaceControlServer::Frame> sends = server->framesWithAction("printTicket");
        QCOMPARE(sends.first().json(), (QJsonObject{{"linkId", worker->getLinkId()},
                                                    {"apiKey", "key-1"},
                                                    {"appKind", "tarselApp"},
                                                    {"action", "printTicket"},
                                                    {"data", run},
                                                    {"printCount", 2}}));
        // Every 3 s after the first; Qt's coarse timers may fire up to 5 % early, and the
        // times are taken where the frames arrive (50 ms for a first frame slower on its way).
        for (int i = 1; i < sends.size(); ++i) {
            QCOMPARE(sends.at(i).text, sends.first().text);
            // Measured from the first send, not from the one before, so the allowed spread grows
            // with i. For i = 5 the bounds are 14200 and 16500 ms.
            const qint64 since = sends.at(i).atMs - sends.first().atMs;
            QVERIFY2(since >= i * 2850 - 50 && since <= i * 3000 + 1500, qPrintable(QString::number(since)));
        }
        QSignalSpy frames(server.get(), &TestRaceControlServer::frameReceived);
        // The wait outlasts one more 3 s step, so a seventh send would be caught.
        QVERIFY(!frames.wait(3500));
    }

    // Only one print request is pending at a time. "A" is sent twice, then "B" takes its place at
    // once and is sent twice before the acknowledgement.
    void acknowledgementStopsAndNewRequestReplaces()
    {
        connectWithKey("key-1");
        call(worker.get(), "printRemoteTicket", QJsonObject{{"runName", "A"}}, 1);
        QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("printTicket").size(), 2, 8000);
        // A new request replaces the pending one and counts its own re-sends.
        call(worker.get(), "printRemoteTicket", QJsonObject{{"runName", "B"}}, 3);
        QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("printTicket").size(), 4, 8000);
        const QVector<TestRaceControlServer::Frame> sends = server->framesWithAction("printTicket");
        // Sends 0 and 1 were "A". Both later ones must be "B", which shows that the timer of "A"
        // no longer sends its old data.
        for (int i = 2; i < 4; ++i) {
            QCOMPARE(sends.at(i).json().value("data").toObject().value("runName").toString(),
                     QStringLiteral("B"));
            QCOMPARE(sends.at(i).json().value("printCount").toInt(), 3);
        }
        // Any acknowledgement stops the re-sends, whoever it answers.
        server->push(
            QStringLiteral(R"({"apiKey":"other","action":"ticketPrinted","appKind":"tarselTicketPrinter"})"));
        // Once the message is recorded, the worker has received the acknowledgement, so the
        // silence can be timed from here.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->messages.size(), 1, 5000);
        QSignalSpy frames(server.get(), &TestRaceControlServer::frameReceived);
        QVERIFY(!frames.wait(3500));
        QCOMPARE(server->framesWithAction("printTicket").size(), 4);
    }

private:
    // Brings the worker to its usual connected state. The hello it waits for is frame 0 on
    // connection 0, so the tests count on from there.
    void connectWithKey(const QString &key)
    {
        start();
        call(worker.get(), "setApiKey", key);
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
    }

    // A second server for the address change; tests that do not need it leave it null.
    std::unique_ptr<TestRaceControlServer> other;
};

MIVARO_TEST_MAIN(TestHostWebSocket)
#include "tst_hostwebsocket.moc"
