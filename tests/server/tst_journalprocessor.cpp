// The journal on real files in the data folder, uploaded to the test server on
// loopback: what an action writes, the chunks of ten lines, the deletion when all is
// confirmed, the backlog after a failure, a restart, and the faults a server or a
// crash can bring.
#include "journalprocessor.h"
#include "serverlinkfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

using namespace ServerLink;

namespace {

// Both names have the form a journal accepts: 36 characters, no braces.
// namesOutsideTheFormAreDropped() builds its bad names from the first.
const QString raceA = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
const QString raceB = QStringLiteral("8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f");

QJsonObject action(int n)
{
    return QJsonObject{{"action", "addNewRun"}, {"data", QJsonObject{{"runUuid", QString("run-%1").arg(n)}}}};
}

// The exact bytes the processor must write for action(n): compact JSON, keys in order, one
// newline. It is spelled out by hand so that a change of format fails the comparisons. The tests
// count on its size: 50 bytes for a one-digit n, 51 for a two-digit n.
QByteArray line(int n)
{
    return "{\"action\":\"addNewRun\",\"data\":{\"runUuid\":\"run-" + QByteArray::number(n) + "\"}}\n";
}

QString journalFile(const QString &race)
{
    return JournalProcessor::journalsPath() + "/" + race + ".tlog";
}

QString positionFile(const QString &race)
{
    return JournalProcessor::journalsPath() + "/" + race + ".slog";
}

// A file that can't be opened reads as empty, so a missing journal shows up as a failed comparison
// with the expected bytes.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. The QFile closes on return, so the bytes are on disk before a
// test goes on to start().
void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QStringList runUuids(const QJsonObject &chunk)
{
    QStringList uuids;
    for (const QJsonValue &item : chunk.value("logItems").toArray())
        uuids.append(item.toObject().value("data").toObject().value("runUuid").toString());
    return uuids;
}

} // namespace

// Each test drives a JournalProcessor through queued calls, as it works on a thread of its own,
// and judges it by the two files of a race and by the requests the test server recorded. The usual
// order is files or settings first, then start(), then giveKey() and act(), with sync() before the
// files are read.
class TestJournalProcessor : public QObject
{
    Q_OBJECT

private slots:
    // The processor is not made here: several tests must first put journals, settings or a
    // scripted reply in place, and call start() themselves.
    void init()
    {
        freshDataFolder();
        server = std::make_unique<TestRaceControlServer>();
        QVERIFY(server->listen(MivaroTest::loopbackAddress(1), 0, 0));
    }

    // The processor goes first, so the server it posts to outlives it. A test that failed before
    // start() leaves a null pointer, which reset() accepts.
    void cleanup()
    {
        processor.reset();
        server.reset();
    }

    void theFirstActionMakesBothFilesAndWaitsForTheKey()
    {
        start();
        act(raceA, action(1));
        sync();
        QCOMPARE(contentOf(journalFile(raceA)), line(1));
        // Until a reply is accepted the file has no "logPos"; with one line it reads
        // {"logSize":50}.
        QCOMPARE(contentOf(positionFile(raceA)),
                 QByteArray("{\"logSize\":") + QByteArray::number(line(1).size()) + "}");
        // No key yet: passes find the journal pending and post nothing.
        QTest::qWait(3500);
        QVERIFY(server->requests.isEmpty());

        giveKey();
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 5000);
        const TestRaceControlServer::Request request =
            server->requestsFor(TestRaceControlServer::journalPath).first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The whole object is compared, so an extra member would fail too. The key comes from the
        // raceLoaded document, but "linkId" stays empty although giveKey() passes one. The body is
        // JSON despite the form content type.
        QCOMPARE(request.json, (QJsonObject{{"raceUuid", raceA},
                                            {"logPos", 0},
                                            {"logSize", line(1).size()},
                                            {"logItems", QJsonArray{action(1)}},
                                            {"apiKey", "key-1"},
                                            {"linkId", ""}}));
        // Confirmed whole: the next pass deletes both files.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journalFile(raceA)) && !QFile::exists(positionFile(raceA)),
                                 5000);
        // The pass that deletes the files posts nothing more.
        QCOMPARE(server->journalChunks().size(), 1);
    }

    // Left by an earlier run, with a line that is not JSON among them.
    void aRestartSendsTheJournalInChunksOfTen()
    {
        QByteArray journal;
        for (int n = 1; n <= 25; ++n)
            journal += n == 7 ? QByteArray("not a journal line\n") : line(n);
        writeFile(journalFile(raceA), journal);
        writeFile(positionFile(raceA), "{\"logSize\":" + QByteArray::number(journal.size()) + "}");

        start();
        // The journal is pending from the start, yet nothing may go out before the key is there.
        QTest::qWait(500);
        QVERIFY(server->requests.isEmpty());
        giveKey();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(positionFile(raceA)), 10000);
        // Checked without waiting: the journal has to be gone by the time its position file is.
        QVERIFY(!QFile::exists(journalFile(raceA)));

        const QVector<QJsonObject> chunks = server->journalChunks();
        QCOMPARE(chunks.size(), 3);
        QStringList first;
        for (int n = 1; n <= 10; ++n) {
            if (n != 7)
                first.append(QString("run-%1").arg(n));
        }
        // The broken line takes one of the ten places but yields no item, so the first chunk
        // carries nine runs.
        QCOMPARE(runUuids(chunks.at(0)), first);
        QCOMPARE(runUuids(chunks.at(1)).size(), 10);
        QCOMPARE(runUuids(chunks.at(2)).size(), 5);
        QCOMPARE(runUuids(chunks.at(2)).last(), QStringLiteral("run-25"));
        // Each chunk starts where the last one ended, the line that is not JSON counted.
        QCOMPARE(chunks.at(0).value("logPos").toInt(), 0);
        // "logSize" in a request is the offset where the chunk ends, not the size of the journal:
        // 8 * 50 + 51 + 19 = 470. The second chunk then runs from 470 to 980 and the third from
        // 980 to 1235.
        QCOMPARE(chunks.at(0).value("logSize").toInt(), 8 * line(1).size() + line(10).size() + 19);
        QCOMPARE(chunks.at(1).value("logPos"), chunks.at(0).value("logSize"));
        QCOMPARE(chunks.at(2).value("logPos"), chunks.at(1).value("logSize"));
        QCOMPARE(chunks.at(2).value("logSize").toInt(), journal.size());
    }

    void actionsWaitWhileTheServerIsDown()
    {
        // Read before refuse(), so that start() need not ask the server for it while it is down.
        const QString address = server->httpAddress();
        server->refuse();
        start(address);
        giveKey();
        for (int n = 1; n <= 12; ++n)
            act(raceA, action(n));
        sync();
        // Appending does not depend on the upload: all twelve lines are on disk while the server
        // is down.
        QCOMPARE(contentOf(journalFile(raceA)).count('\n'), 12);
        // Down past the first retry, between two passes.
        QTest::qWait(4500);
        QVERIFY(server->requests.isEmpty());
        QVERIFY(server->resume());
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(positionFile(raceA)), 10000);
        const QVector<QJsonObject> chunks = server->journalChunks();
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(runUuids(chunks.at(0)).size(), 10);
        QCOMPARE(runUuids(chunks.at(1)), (QStringList{"run-11", "run-12"}));
        // The second follows the first's confirmation at once.
        const QVector<TestRaceControlServer::Request> requests =
            server->requestsFor(TestRaceControlServer::journalPath);
        QVERIFY(requests.at(1).atMs - requests.at(0).atMs < 1000);
    }

    // Both journals lie ready before the start, so the first pass after the key finds two races
    // pending.
    void twoRacesInOnePass()
    {
        writeFile(journalFile(raceA), line(1));
        writeFile(positionFile(raceA), "{\"logSize\":" + QByteArray::number(line(1).size()) + "}");
        writeFile(journalFile(raceB), line(2));
        writeFile(positionFile(raceB), "{\"logSize\":" + QByteArray::number(line(2).size()) + "}");
        start();
        giveKey();
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 2, 5000);
        const QVector<TestRaceControlServer::Request> requests =
            server->requestsFor(TestRaceControlServer::journalPath);
        QStringList races{requests.at(0).json.value("raceUuid").toString(),
                          requests.at(1).json.value("raceUuid").toString()};
        // The order in which a pass takes the races is not part of the contract, so both lists are
        // sorted.
        races.sort();
        QStringList expected{raceA, raceB};
        expected.sort();
        QCOMPARE(races, expected);
        // Far below the three seconds between tries: the second race does not wait for a later
        // pass.
        QVERIFY(requests.at(1).atMs - requests.at(0).atMs < 1000);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(JournalProcessor::journalsPath()).isEmpty(), 5000);
    }

    // The name becomes part of a file path. "../x" would lead out of the journal folder, and a
    // name that begins with a good UUID can still lead elsewhere. The braces are a form that QUuid
    // reads, and "trailing" has 37 characters.
    void namesOutsideTheFormAreDropped_data()
    {
        QTest::addColumn<QString>("raceUuid");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent") << QStringLiteral("../x");
        QTest::newRow("uuid then parent") << raceA + "/../x";
        QTest::newRow("braces") << "{" + raceA + "}";
        QTest::newRow("trailing") << raceA + "0";
    }

    void namesOutsideTheFormAreDropped()
    {
        QFETCH(QString, raceUuid);
        start();
        giveKey();
        // Must be set before the action is posted. It also makes the test fail if the warning does
        // not come.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString("Journal action dropped: race \"%1\" is not a race UUID").arg(raceUuid)));
        act(raceUuid, action(1));
        // Without this wait the folders could be empty just because the action had not been
        // handled yet.
        sync();
        QVERIFY(QDir(JournalProcessor::journalsPath()).isEmpty());
        // Looks one level above the journals, where "../x" would have put its files; the next
        // check looks one level higher still.
        QCOMPARE(QDir(MivaroTest::dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Journals"});
        QCOMPARE(QDir(QFileInfo(MivaroTest::dataFolder()).path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Mivaro"});
        QVERIFY(server->requests.isEmpty());
    }

    // The torn piece has 16 bytes, so the journal starts at 66. The next action must add a newline
    // first, giving 66 + 1 + 50 = 117 bytes. Without it the piece and the new action would form
    // one unreadable line and run-2 would be lost.
    void aTornLineIsClosedBeforeTheNextAction()
    {
        const QByteArray journal = line(1) + "{\"action\":\"addNe";
        writeFile(journalFile(raceA), journal);
        writeFile(positionFile(raceA), "{\"logSize\":" + QByteArray::number(journal.size()) + "}");
        start();
        act(raceA, action(2));
        sync();
        QCOMPARE(contentOf(journalFile(raceA)), journal + "\n" + line(2));
        giveKey();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(positionFile(raceA)), 5000);
        QCOMPARE(server->journalChunks().size(), 1);
        // The closed piece is passed over like any line that is not JSON.
        QCOMPARE(runUuids(server->journalChunks().first()), (QStringList{"run-1", "run-2"}));
    }

    // A crash after the append and before the position's update.
    void aSizeBehindTheJournalIsRaised()
    {
        const QByteArray journal = line(1) + line(2);
        writeFile(journalFile(raceA), journal);
        const QByteArray old = QByteArray::number(line(1).size());
        // Position and size are both 50 while the journal has 100 bytes. Taken at its word, the
        // file says that all is confirmed, and run-2 would be deleted unsent.
        writeFile(positionFile(raceA), "{\"logPos\":" + old + ",\"logSize\":" + old + "}");
        start();
        giveKey();
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 5000);
        QCOMPARE(server->journalChunks().first().value("logPos").toInt(), line(1).size());
        QCOMPARE(runUuids(server->journalChunks().first()), QStringList{"run-2"});
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journalFile(raceA)), 5000);
    }

    void aHangingUploadIsRetriedAfterTheTimeOut()
    {
        // Written before start() makes the processor. The temporary QSettings saves its file when
        // it is destroyed at the end of the statement.
        QSettings(settingsPath(), QSettings::IniFormat).setValue("JournalProcessor/transferTimeoutMs", 1000);
        TestRaceControlServer::Reply hang;
        hang.hang = true;
        server->script(TestRaceControlServer::journalPath, hang);
        start();
        giveKey();
        act(raceA, action(1));
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 5000);
        // The first request is already held by the hanging reply; from here on the retry gets the
        // server's normal answer.
        server->unscript(TestRaceControlServer::journalPath);
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 2, 10000);
        const QVector<TestRaceControlServer::Request> requests =
            server->requestsFor(TestRaceControlServer::journalPath);
        // The time-out, then the retry; a coarse timer may fire 5 % early.
        QVERIFY2(requests.at(1).atMs - requests.at(0).atMs >= 0.95 * (1000 + JournalProcessor::UploadRetryMs),
                 qPrintable(QString::number(requests.at(1).atMs - requests.at(0).atMs)));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journalFile(raceA)), 5000);
    }

    // The reply is well formed and names the right race, but moves nothing forward. If the next
    // chunk followed every accepted reply at once, this would become an endless burst of requests.
    void aServerRepeatingTheOldPositionIsAskedEveryThreeSeconds()
    {
        TestRaceControlServer::Reply stuck;
        stuck.body = "{\"status\":\"ok\",\"raceUuid\":\"" + raceA.toLatin1() + "\",\"newLogPos\":0}";
        server->script(TestRaceControlServer::journalPath, stuck);
        start();
        giveKey();
        act(raceA, action(1));
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 5000);
        QTest::qWait(10000);
        // At once, then at 3, 6 and 9 s.
        QVERIFY2(server->journalChunks().size() <= 5,
                 qPrintable(QString::number(server->journalChunks().size())));
        QVERIFY(server->journalChunks().size() >= 3);
        // Here "logPos" is written, as the reply was accepted, though its value is 0.
        QCOMPARE(contentOf(positionFile(raceA)),
                 "{\"logPos\":0,\"logSize\":" + QByteArray::number(line(1).size()) + "}");
    }

    // What the first reply leaves in the position file of a one-line journal.
    void repliesThatConfirmNothingNew_data()
    {
        const QByteArray size = QByteArray::number(line(1).size());
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("position");
        // Position 5 lies inside the 50-byte chunk, so the wrong race alone must make the reply
        // void. A refused reply leaves the file without "logPos"; an accepted one adds it.
        QTest::newRow("another race")
            << "{\"status\":\"ok\",\"raceUuid\":\"" + raceB.toLatin1() + "\",\"newLogPos\":5}"
            << "{\"logSize\":" + size + "}";
        QTest::newRow("no race") << QByteArray("{\"status\":\"ok\",\"newLogPos\":5}")
                                 << "{\"logSize\":" + size + "}";
        QTest::newRow("error status") << "{\"status\":\"error\",\"raceUuid\":\"" + raceA.toLatin1() + "\"}"
                                      << "{\"logSize\":" + size + "}";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "{\"logSize\":" + size + "}";
        // A position below zero is raised to 0. In the next row the text "12" is not read as a
        // number and also ends as 0.
        QTest::newRow("below zero") << "{\"status\":\"ok\",\"raceUuid\":\"" + raceA.toLatin1() +
                                           "\",\"newLogPos\":-40}"
                                    << "{\"logPos\":0,\"logSize\":" + size + "}";
        QTest::newRow("not a number")
            << "{\"status\":\"ok\",\"raceUuid\":\"" + raceA.toLatin1() + "\",\"newLogPos\":\"12\"}"
            << "{\"logPos\":0,\"logSize\":" + size + "}";
    }

    void repliesThatConfirmNothingNew()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, position);
        TestRaceControlServer::Reply reply;
        reply.body = body;
        server->script(TestRaceControlServer::journalPath, reply);
        start();
        giveKey();
        act(raceA, action(1));
        // The retry after 3 s comes only once the first reply was handled.
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 2, 8000);
        QCOMPARE(contentOf(positionFile(raceA)), position);
        const QVector<TestRaceControlServer::Request> requests =
            server->requestsFor(TestRaceControlServer::journalPath);
        // With a retry of 3 s the bound is 2850 ms: a reply that confirms nothing must not bring
        // the next request at once.
        QVERIFY(requests.at(1).atMs - requests.at(0).atMs >= 0.95 * JournalProcessor::UploadRetryMs);
    }

    // Two lines make 100 bytes, so 99999 has to be cut to 100. That equals the size, and the files
    // are deleted. The key is given after sync(), so that one chunk holds both lines.
    void aConfirmationBeyondTheChunkKeepsItsEnd()
    {
        TestRaceControlServer::Reply reply;
        reply.body = "{\"status\":\"ok\",\"raceUuid\":\"" + raceA.toLatin1() + "\",\"newLogPos\":99999}";
        server->script(TestRaceControlServer::journalPath, reply);
        start();
        act(raceA, action(1));
        act(raceA, action(2));
        sync();
        giveKey();
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(journalFile(raceA)), 5000);
        QCOMPARE(server->journalChunks().size(), 1);
    }

    void aConfirmationAfterTheFilesWereDeletedChangesNothing()
    {
        TestRaceControlServer::Reply late;
        late.delayMs = 1000;
        late.body = "{\"status\":\"ok\",\"raceUuid\":\"" + raceA.toLatin1() + "\",\"newLogPos\":10}";
        server->script(TestRaceControlServer::journalPath, late);
        start();
        giveKey();
        act(raceA, action(1));
        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 5000);
        // The request is out and its reply is a second away, so the files vanish between the
        // upload and its confirmation.
        QVERIFY(QFile::remove(positionFile(raceA)));
        QVERIFY(QFile::remove(journalFile(raceA)));
        // Longer than the delayed reply and the next pass together: neither may bring a position
        // file back or post again.
        QTest::qWait(4500);
        QVERIFY(QDir(JournalProcessor::journalsPath()).isEmpty());
        QCOMPARE(server->journalChunks().size(), 1);
    }

private:
    // An empty address stands for the running test server. The closing sync() makes sure the
    // address is set before the test goes on.
    void start(const QString &address = QString())
    {
        processor = std::make_unique<JournalProcessor>();
        QVERIFY(
            QMetaObject::invokeMethod(processor.get(), "setServerAddress", Qt::QueuedConnection,
                                      Q_ARG(QString, address.isEmpty() ? server->httpAddress() : address)));
        sync();
    }

    // Queued without waiting; a later sync() covers it. The parentheses around the QJsonObject
    // keep its commas from splitting the macro's arguments.
    void giveKey()
    {
        QVERIFY(
            QMetaObject::invokeMethod(processor.get(), "raceLoaded", Qt::QueuedConnection,
                                      Q_ARG(QJsonObject, (QJsonObject{{"races", QJsonObject()},
                                                                      {"apiKey", "key-1"},
                                                                      {"linkId", "link-of-the-facade"}}))));
    }

    // Queued calls from one thread reach the processor in the order they were posted, so the
    // journal's lines follow the order of the act() calls.
    void act(const QString &race, const QJsonObject &data)
    {
        QVERIFY(QMetaObject::invokeMethod(processor.get(), "journalAction", Qt::QueuedConnection,
                                          Q_ARG(QString, race), Q_ARG(QJsonObject, data)));
    }

    // The empty call runs after all calls queued before it, so their file writes are done on
    // return. Replies from the network are not waited for. It would deadlock if the processor
    // lived on the calling thread.
    void sync()
    {
        QVERIFY(QMetaObject::invokeMethod(
            processor.get(), [] {}, Qt::BlockingQueuedConnection));
    }

    std::unique_ptr<TestRaceControlServer> server;
    std::unique_ptr<JournalProcessor> processor;
};

MIVARO_TEST_MAIN(TestJournalProcessor)
#include "tst_journalprocessor.moc"
