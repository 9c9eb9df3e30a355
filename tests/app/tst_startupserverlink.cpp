// The server link and the journal as the start-up makes and wires them, against the
// test server on loopback: a race loaded through the link reaches the current run,
// whose publications reach the server once per loaded race, and the journal, whose
// pending journal starts uploading with the race's key; a remote change of a racer
// reaches the current run.
#include "hostdataexchangerinterface.h"
#include "hostrequest.h"
#include "journalprocessor.h"
#include "loopbacksim.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "reglisttestsupport.h"
#include "runmodelinterface.h"
#include "startup.h"
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace {

// This one uuid is the journal's file name, the key in the load reply and the race named in the
// frames, so the parts of a test match only while they all use it.
const QString raceA = QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70");

// Answers a load with one race and no registered racers, so the tests put their racer into the run
// themselves. The name "Кубок" comes back later in the run's currentRaceNames.
TestRaceControlServer::Reply raceLoadedReply()
{
    const QJsonObject reply{
        {"status", "ok"},
        {"code", "raceLoaded"},
        {"races", QJsonObject{{raceA, QJsonObject{{"raceUuid", raceA}, {"raceName", "Кубок"}}}}},
        {"regItems", QJsonObject{{raceA, QJsonObject()}}}};
    TestRaceControlServer::Reply scripted;
    scripted.body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    return scripted;
}

// The hello of a connection subscribed to these races has arrived.
bool subscribedTo(const TestRaceControlServer &server, const QJsonArray &races)
{
    for (const TestRaceControlServer::Frame &frame : server.frames) {
        // The whole array is compared, order included: a hello for [A, B] matches neither [A] nor
        // [B, A]. A frame that names its race as a plain string, as current_run_updated does, is
        // not taken for a hello.
        if (frame.json().value("raceUuid") == QJsonValue(races))
            return true;
    }
    return false;
}

bool subscribed(const TestRaceControlServer &server)
{
    return subscribedTo(server, QJsonArray{raceA});
}

// A failed QVERIFY returns from this helper only: the test is marked failed, but its caller runs
// on. The file is closed on return, so a Startup made afterwards finds its content on disk.
void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

} // namespace

// Each test builds its own Startup after init() has written the server's address into the settings
// file. The server outlives it, since the Startup is a local of the test function and cleanup()
// runs after that has returned.
class TestStartupServerLink : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Emptying comes first: done later, it would take the settings written below with it. It
        // also keeps one test's journals out of the next.
        QDir(MivaroTest::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + "/logs"));
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(1), QString());
        server = std::make_unique<TestRaceControlServer>();
        QVERIFY(server->listen(MivaroTest::loopbackAddress(2), 8000));
        server->script(HostRequest::loadRacePath, raceLoadedReply());
        // The temporary QSettings is destroyed at the end of this statement and writes the file
        // then, before a test makes its Startup.
        QSettings(MivaroTest::dataFolder() + "/settings.ini", QSettings::IniFormat)
            .setValue("ProcessingSettings/processingServerAddress", server->httpAddress());
    }

    void cleanup() { server.reset(); }

    void aLoadedRaceReachesTheCurrentRunAndTheJournal()
    {
        // A journal left by an earlier run.
        const QByteArray line = "{\"action\":\"addNewRun\",\"data\":{\"runUuid\":\"run-1\"}}\n";
        writeFile(JournalProcessor::journalsPath() + "/" + raceA + ".tlog", line);
        // logSize is the journal's length in bytes, newline included: 50 for the line above.
        writeFile(JournalProcessor::journalsPath() + "/" + raceA + ".slog",
                  "{\"logSize\":" + QByteArray::number(line.size()) + "}");

        Startup startup;
        QVERIFY(startup.isWired());
        QSignalSpy published(&startup.currentRun(), &RunModelInterface::runResultsUpdated);
        // The settings screen's address reaches the journal through the worker.
        startup.serverLink().setServerAddress(server->httpAddress());
        startup.serverLink().setApiKey("key-1");
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);

        startup.serverLink().doLoadRace(QJsonArray{raceA});
        QTRY_VERIFY_WITH_TIMEOUT(
            !published.isEmpty() &&
                published.last().first().toJsonObject().value("racesUuidList").toArray() == QJsonArray{raceA},
            5000);
        // Once the new hello has subscribed to the race, a publication goes to it once.
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(*server), 5000);
        // Loading may already have sent updates, so the count is measured from here: with 2
        // before, exactly 3 are expected after one change of a racer.
        const int updatesBefore = server->framesWithAction("current_run_updated").size();
        startup.currentRun().updateRegisteredRacer("left",
                                                   QJsonObject{{"num", "7"}, {"name", "Иван Петров"}});
        QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("current_run_updated").size(), updatesBefore + 1,
                                  5000);
        // The wait above ends at the first match, when a second copy of the same update could
        // still be on its way; this pause gives it time to arrive and fail the repeated count.
        QTest::qWait(200);
        QCOMPARE(server->framesWithAction("current_run_updated").size(), updatesBefore + 1);
        const TestRaceControlServer::Frame update = server->framesWithAction("current_run_updated").last();
        QCOMPARE(update.json().value("raceUuid").toString(), raceA);
        QCOMPARE(update.json().value("data").toObject().value("currentRaceNames").toArray(),
                 QJsonArray{"Кубок"});

        QTRY_COMPARE_WITH_TIMEOUT(server->journalChunks().size(), 1, 10000);
        QCOMPARE(server->journalChunks().first().value("apiKey").toString(), QStringLiteral("key-1"));
        QCOMPARE(server->journalChunks().first().value("raceUuid").toString(), raceA);
        // Either of the two files left behind, .tlog or .slog, would keep the folder from being
        // empty.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(JournalProcessor::journalsPath()).isEmpty(), 5000);
    }

    void aRemoteChangeReachesTheCurrentRun()
    {
        Startup startup;
        QVERIFY(startup.isWired());
        QSignalSpy loaded(&startup.serverLink(), &HostDataExchangerInterface::raceLoaded);
        startup.serverLink().doLoadRace(QJsonArray{raceA});
        QVERIFY(loaded.wait(5000));
        // The regUuid ties this racer to the pushed change, which names reg-7 and neither the lane
        // nor the number.
        const QJsonObject racer{{"regUuid", "reg-7"}, {"num", "7"}, {"name", "Иван Петров"}};
        startup.currentRun().updateRegisteredRacer("left", racer);
        QTRY_VERIFY_WITH_TIMEOUT(subscribed(*server), 5000);

        // A late publication of the old name does no harm: the check below reads the newest one
        // and polls until it holds the new name.
        QSignalSpy published(&startup.currentRun(), &RunModelInterface::runResultsUpdated);
        // The server's registration update names the racer in its own key.
        const QJsonObject renamed{{"racerFullName", "Иван Сидоров"}};
        // There are two envelopes: the outer action marks a journal update for the race, the inner
        // one says what to do, and updData holds just the changed field.
        const QJsonObject frame{
            {"action", "backend_journal_updated"},
            {"raceUuid", raceA},
            {"data", QJsonObject{{"action", "updateRegItem"},
                                 {"data", QJsonObject{{"regUuid", "reg-7"}, {"updData", renamed}}}}}};
        server->push(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty() &&
                                     published.last()
                                             .first()
                                             .toJsonObject()
                                             .value("left")
                                             .toObject()
                                             .value("racerData")
                                             .toObject()
                                             .value("name")
                                             .toString() == QStringLiteral("Иван Сидоров"),
                                 5000);
    }

    // The registration list's fixtures served by the server: the list and its views
    // as the list shows them fed directly.
    void theRegistrationListFollowsTheLink()
    {
        QFile fixture(MivaroTest::testDataPath("reglist/raceloaded.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        TestRaceControlServer::Reply loaded;
        loaded.body = fixture.readAll();
        server->script(HostRequest::loadRacePath, loaded);
        const QJsonArray lines = RegListTest::readArray("updatelines.json");
        TestRaceControlServer::Reply updates;
        updates.body = QJsonDocument(QJsonObject{{"status", "ok"},
                                                 {"code", "logUpdates"},
                                                 {"raceUuid", RegListTest::raceB},
                                                 {"logPos", 3},
                                                 {"updateLines", lines}})
                           .toJson(QJsonDocument::Compact);
        server->script(HostRequest::pullUpdatesPath, updates);

        RegistrationListModel direct;
        direct.reloadRegistrationList(RegListTest::loadedRaces());
        Startup startup;
        QVERIFY(startup.isWired());
        // Compares the shown texts of the list and then of each view. A view is held against a new
        // filter model with nothing set but its source, so the match holds only while the
        // start-up's views show what that default shows. Captured by reference, both sides are
        // read anew at each poll.
        const auto sameAsDirect = [&] {
            if (RegListTest::displayTexts(&startup.registrationList()) != RegListTest::displayTexts(&direct))
                return false;
            for (int view = 0; view < Startup::RegistrationViewCount; ++view) {
                RegistrationListFilterModel reference;
                reference.setSourceModel(&direct);
                if (RegListTest::displayTexts(&startup.registrationView(Startup::RegistrationView(view))) !=
                    RegListTest::displayTexts(&reference))
                    return false;
            }
            return true;
        };
        startup.serverLink().doLoadRace(QJsonArray{RegListTest::raceA, RegListTest::raceB});
        QTRY_COMPARE_WITH_TIMEOUT(RegListTest::displayTexts(&startup.registrationList()).size(), 10, 5000);
        QVERIFY(sameAsDirect());

        // The reference moves on first. Where the lines change a shown text, the poll below then
        // succeeds only once the link's list has taken them in, not on the state before them.
        direct.updateFromRemote(lines, RegListTest::raceB);
        startup.serverLink().pullUpdates(RegListTest::raceB);
        QTRY_VERIFY_WITH_TIMEOUT(sameAsDirect(), 5000);

        const QJsonObject regItems = RegListTest::readObject("updateregitems.json");
        direct.reloadRegistrationList(regItems);
        // The push waits for a hello that lists both races in the order they were loaded in.
        QTRY_VERIFY_WITH_TIMEOUT(subscribedTo(*server, QJsonArray{RegListTest::raceA, RegListTest::raceB}),
                                 5000);
        server->push(QString::fromUtf8(QJsonDocument(regItems).toJson(QJsonDocument::Compact)));
        QTRY_VERIFY_WITH_TIMEOUT(sameAsDirect(), 5000);
    }

private:
    std::unique_ptr<TestRaceControlServer> server;
};

MIVARO_TEST_MAIN(TestStartupServerLink)
#include "tst_startupserverlink.moc"
