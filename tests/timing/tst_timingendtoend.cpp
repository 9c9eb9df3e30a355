// The console's timing path end to end on loopback: the store, the timing link's
// facade and the current run's facade created and wired by the start-up, against
// controller-sim as a separate process. A start, a whole drag run timed by the real
// run model, its winner back on the controllers, the run stored when it is closed,
// and the start watcher on the screens.
#include "databaseprovider.h"
#include "loopbacksim.h"
#include "runmodelinterface.h"
#include "startup.h"
#include "tarselsysteminterface.h"
#include "testharness.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

using namespace LoopbackSim;

namespace {

const QString raceUuid = QStringLiteral("6b1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f");

struct LaneTimes
{
    int rt;
    int sixtyFt;
    int et;
};

// The console's objects as the start-up makes them, and the simulator on this process's addresses.
struct Console : SimulatedTrack
{
    std::unique_ptr<Startup> startup;
    DatabaseProvider *store = nullptr;
    TarselSystemInterface *timing = nullptr;
    RunModelInterface *currentRun = nullptr;

    bool start(const QString &family)
    {
        writeSettings(consoleAddress, simAddress.toString());
        startup = std::make_unique<Startup>();
        store = &startup->store();
        timing = &startup->timingLink();
        currentRun = &startup->currentRun();
        if (!startup->isWired())
            return false;
        currentRun->raceLoaded(QJsonObject{
            {"races", QJsonObject{{raceUuid, QJsonObject{{"raceName", "Кубок трассы<br>Казань"}}}}}});
        currentRun->updateRacerNum(QStringLiteral("left"), QStringLiteral("12"), true);
        currentRun->updateRacerNum(QStringLiteral("right"), QStringLiteral("34"), true);
        return startSim(QStringLiteral(CONTROLLER_SIM), family);
    }

    bool synchronised() const
    {
        return timing->property("mainController").toJsonObject().value("syncState").toBool();
    }
};

void compareLane(const QJsonObject &lane, const LaneTimes &times, const QString &num)
{
    QCOMPARE(lane.value("racerData").toObject().value("num").toString(), num);
    QCOMPARE(lane.value("rtValue").toInt(), times.rt);
    QCOMPARE(lane.value("_60ftValue").toInt(), times.sixtyFt);
    QCOMPARE(lane.value("etValue").toInt(), times.et);
    // 20 m of speed trap crossed in the simulator's 250 ms: 288.0 km/h.
    QCOMPARE(lane.value("spdValue").toInt(), 2880);
}

} // namespace

Q_DECLARE_METATYPE(LaneTimes)

class TestTimingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each family on a fresh data folder: no last run, no stored runs.
        QDir(MivaroTest::dataFolder()).removeRecursively();
    }

    void wholeDragRun_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QByteArray>("runLine");
        QTest::addColumn<LaneTimes>("left");
        QTest::addColumn<LaneTimes>("right");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<QString>("winnerFrame");
        QTest::addColumn<QByteArray>("watcherText");
        QTest::addColumn<QJsonObject>("watcherEvent");

        // Started by lights: the simulator answers the 24 with 11, plays the tree and the
        // run follows its green light.
        QTest::newRow("xbee") << "xbee" << QByteArray("tree full 500\nrun 450 1800 9000 470 1850 9100\n")
                              << LaneTimes{450, 1800, 9000} << LaneTimes{470, 1850, 9100} << "left"
                              << "^frame xbee node=1 command=27 p1=0 p2=0 p3=0$"
                              << QByteArray("1:staying:A12")
                              << QJsonObject{{"laneId", "1"},
                                             {"state", "staying"},
                                             {"direction", ""},
                                             {"action", ""},
                                             {"num", "12"}};
        // These controllers start on the tree's own hits; the winner goes out as a type-4
        // frame: 54 AB, 01 00 from the console, type 4, the time, lane 1, zeros, checksum.
        QTest::newRow("qvtx") << "qvtx" << QByteArray("drag 470 1850 9100 450 1800 9000\n")
                              << LaneTimes{470, 1850, 9100} << LaneTimes{450, 1800, 9000} << "right"
                              << "^frame qvtx type=4 54 AB 00 00 01 00 04( ..){8} 01( 00){9} ..$"
                              << QByteArray("2:moving:X:entering:77")
                              << QJsonObject{{"laneId", "2"},
                                             {"state", "moving"},
                                             {"direction", "X"},
                                             {"action", "entering"},
                                             {"num", "77"}};
    }

    void wholeDragRun()
    {
        QFETCH(QString, family);
        QFETCH(QByteArray, runLine);
        QFETCH(LaneTimes, left);
        QFETCH(LaneTimes, right);
        QFETCH(QString, winner);
        QFETCH(QString, winnerFrame);
        QFETCH(QByteArray, watcherText);
        QFETCH(QJsonObject, watcherEvent);

        Console console;
        QVERIFY(console.start(family));
        console.script("sync 8000\n");
        QTRY_VERIFY_WITH_TIMEOUT(console.synchronised(), 8000);
        QSignalSpy published(console.currentRun, &RunModelInterface::runResultsUpdated);

        // The operator's start, with the run as the screens hold it.
        console.timing->doStartByLights(false, false, console.currentRun->runResults());
        console.script(runLine + "answers 5000\n");

        // Finished once both lanes have crossed the finish line.
        QTRY_VERIFY_WITH_TIMEOUT(
            console.currentRun->property("runResults").toJsonObject().value("isFinished").toBool(), 10000);
        const QJsonObject results = console.currentRun->property("runResults").toJsonObject();
        QVERIFY(!published.isEmpty());
        QCOMPARE(published.last().first().toJsonObject().value("winner"), results.value("winner"));
        QCOMPARE(results.value("winner").toString(), winner);
        compareLane(results.value("left").toObject(), left, QStringLiteral("12"));
        compareLane(results.value("right").toObject(), right, QStringLiteral("34"));
        QCOMPARE(results.value(winner).toObject().value("resultString").toString(), QStringLiteral("win"));

        // The run's winner reaches the controllers once.
        const int winnerLane = winner == QLatin1String("left") ? 0 : 1;
        QTRY_VERIFY_WITH_TIMEOUT(console.logged(QStringLiteral("^winner lane=%1$").arg(winnerLane)) == 1,
                                 3000);
        QCOMPARE(console.logged(winnerFrame), 1);
        if (family == QLatin1String("xbee")) {
            QCOMPARE(console.logged(QStringLiteral("^frame xbee node=1 command=24 p1=1 p2=0 p3=1$")), 1);
            QCOMPARE(console.logged(QStringLiteral("^answer 11$")), 1);
        }

        // Closed, the run is stored for its race with its winner and times.
        QSignalSpy saved(console.store, &DatabaseProvider::runSaved);
        console.currentRun->close();
        // The store's signals come from its own thread, possibly before a wait would begin.
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        QSignalSpy runLog(console.store, &DatabaseProvider::runLogLoaded);
        QVERIFY(QMetaObject::invokeMethod(console.store, "loadRaceFromDb", Qt::QueuedConnection,
                                          Q_ARG(QJsonArray, QJsonArray{raceUuid})));
        QTRY_VERIFY_WITH_TIMEOUT(!runLog.isEmpty(), 10000);
        const QJsonArray runs = runLog.first().first().toJsonArray();
        QCOMPARE(runs.size(), 1);
        const QJsonObject stored = runs.first().toObject();
        QCOMPARE(stored.value("runUuid"), results.value("runUuid"));
        QCOMPARE(stored.value("winnerIndex").toInt(), winnerLane);
        compareLane(stored.value("left").toObject(), left, QStringLiteral("12"));
        compareLane(stored.value("right").toObject(), right, QStringLiteral("34"));

        QSignalSpy watcher(console.timing, &TarselSystemInterface::startWatcherUpdated);
        console.script("watcher " + watcherText + "\n");
        QVERIFY(watcher.wait(5000));
        QCOMPARE(watcher.first().first().toJsonObject(), watcherEvent);

        console.script("quit\n");
        QVERIFY(console.sim.process.waitForFinished(10000));
        QVERIFY2(console.sim.process.exitCode() == 0, qPrintable(console.log()));
        QCOMPARE(console.logged(QStringLiteral("^fail ")), 0);
    }
};

MIVARO_TEST_MAIN(TestTimingEndToEnd)
#include "tst_timingendtoend.moc"
