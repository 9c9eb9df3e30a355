// The start-up's objects as the program makes them: a hit that reaches the timing
// link on loopback goes to the current run and to no other run, and the current run
// stores what it closes.
#include "databaseprovider.h"
#include "loopbacksim.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "runlogfiltermodel.h"
#include "runlogmodel.h"
#include "runmodelinterface.h"
#include "startup.h"
#include "storetestsupport.h"
#include "tarselsysteminterface.h"
#include "testharness.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUdpSocket>

#include <memory>

namespace {

// An XBee Receive Packet as a controller sends it, written out by hand: 7E, fourteen
// bytes the console does not read, the 15-byte payload (AA 55, node 2, console 0,
// command 4, signal 0, 1700000000 s, 123 ms, DE AD) and a checksum byte.
QByteArray finishHitFrame()
{
    return QByteArray::fromHex("7E001B901112131415161718123401"
                               "AA550200040000"
                               "00F15365"
                               "7B00DEAD"
                               "00");
}

int hitCount(const QJsonObject &run)
{
    return run.value("left").toObject().value("hitsList").toArray().size() +
           run.value("right").toObject().value("hitsList").toArray().size();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void hitsReachTheCurrentRunOnly()
    {
        const QHostAddress console = LoopbackSim::ownLoopbackAddress(1);
        const QHostAddress controller = LoopbackSim::ownLoopbackAddress(2);
        LoopbackSim::writeSettings(console, controller.toString());
        Startup startup;
        QVERIFY(startup.isWired());

        QUdpSocket node;
        QVERIFY(node.bind(controller, 1309));
        QSignalSpy published(&startup.currentRun(), &RunModelInterface::runResultsUpdated);
        QSignalSpy nextPublished(&startup.nextRun(), &RunModelInterface::runResultsUpdated);
        // The link binds its port on its own thread; send until the echo shows it took the hit.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                node.writeDatagram(finishHitFrame(), console, 1309);
                return !published.isEmpty() && hitCount(startup.currentRun().runResults()) > 0;
            }(),
            10000);
        const QJsonArray hits =
            startup.currentRun().runResults().value("left").toObject().value("hitsList").toArray();
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits.first().toObject().value("nodeId").toInt(), 2);
        QCOMPARE(hits.first().toObject().value("signalId").toInt(), 0);
        QCOMPARE(hits.first().toObject().value("hitTimestamp").toDouble(), 1700000000123.0);
        QCOMPARE(hitCount(startup.nextRun().runResults()), 0);
        QVERIFY(nextPublished.isEmpty() || hitCount(nextPublished.last().first().toJsonObject()) == 0);
    }

    void theCurrentRunStoresWhatItCloses()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(3), QString());
        Startup startup;
        const QString race = QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70");
        startup.currentRun().raceLoaded(
            QJsonObject{{"races", QJsonObject{{race, QJsonObject{{"raceName", "Кубок"}}}}}});
        QSignalSpy saved(&startup.store(), &DatabaseProvider::runSaved);
        startup.currentRun().close();
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        QVERIFY(!saved.first().first().toJsonObject().contains("error"));
    }

    // The run log takes the store's run log, numbers the current run, lists what it closes
    // and follows the registration list.
    void theRunLogFollowsTheStoreAndTheCurrentRun()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(5), QString());
        Startup startup;
        QVERIFY(startup.isWired());
        RunLogModel &runLog = startup.runLog().runLog();
        QSignalSpy reloaded(&runLog, &RunLogModel::maxRunNumChanged);
        QVERIFY(QMetaObject::invokeMethod(&startup.store(), "loadRaceFromDb", Qt::QueuedConnection,
                                          Q_ARG(QJsonArray, QJsonArray())));
        QTRY_VERIFY_WITH_TIMEOUT(!reloaded.isEmpty(), 10000);
        QCOMPARE(startup.runLog().maxRunNum(), 1);

        const QString race = QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70");
        startup.currentRun().raceLoaded(
            QJsonObject{{"races", QJsonObject{{race, QJsonObject{{"raceName", "Кубок"}}}}}});
        startup.currentRun().close();
        QTRY_COMPARE_WITH_TIMEOUT(runLog.rowCount(), 1, 10000);
        QCOMPARE(runLog.item(0).value("raceUuid").toString(), race);

        QSignalSpy refreshed(&runLog, &RunLogModel::dataChanged);
        startup.registrationList().reloadRegistrationList(
            QJsonObject{{"races", QJsonObject{{race, QJsonObject{{"regItems", QJsonObject{}}}}}}});
        QCOMPARE(refreshed.count(), 1);
    }

    void registrationViewsShowTheOneList()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(4), QString());
        Startup startup;
        const QStringList names{"leftRacersListModel",        "rightRacersListModel",
                                "leftArchiveRacersListModel", "rightArchiveRacersListModel",
                                "leftNextRacersListModel",    "rightNextRacersListModel"};
        const QJsonObject item{
            {"regUuid", "reg-1"}, {"startNum", "12"}, {"racer", QJsonObject{{"lastName", "Иванов"}}}};
        startup.registrationList().reloadRegistrationList(QJsonObject{
            {"races", QJsonObject{{"race-1", QJsonObject{{"regItems", QJsonObject{{"reg-1", item}}}}}}}});
        for (int i = 0; i < Startup::RegistrationViewCount; ++i) {
            const auto view = Startup::RegistrationView(i);
            QCOMPARE(QString::fromLatin1(Startup::registrationViewName(view)), names[i]);
            QCOMPARE(startup.registrationView(view).sourceModel(), &startup.registrationList());
            QCOMPARE(startup.registrationView(view).get(0).value("num").toString(), QStringLiteral("12"));
        }
        // One view's filter is its own.
        startup.registrationView(Startup::LeftRacers).setSearchText("9");
        QCOMPARE(startup.registrationView(Startup::LeftRacers).rowCount(), 0);
        QCOMPARE(startup.registrationView(Startup::RightRacers).rowCount(), 1);
    }

    // Another program holds the database locked while a run is being saved: closing
    // tells the store to stop first, so that it answers the save with its error and
    // the run model, which waits for that answer, closes without giving it up.
    void closingWithALockedDatabase()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(4), QString());
        auto startup = std::make_unique<Startup>();
        StoreTest::LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("immediate")));
        QSignalSpy saved(&startup->store(), &DatabaseProvider::runSaved);
        startup->currentRun().updateRunToDb(QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saving run .* failed"));
        startup.reset();
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toJsonObject().contains("error"));
        QVERIFY(lock.release());
    }
};

MIVARO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
