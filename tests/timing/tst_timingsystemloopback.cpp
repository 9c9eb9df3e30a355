// The timing link's facade and worker on real UDP sockets against controller-sim, a
// separate process, with this test playing the run being timed as start-up wires it:
// a start by lights, a whole drag run, the winner back to the controllers, the start
// watcher on the screens.
#include "loopbacksim.h"
#include "runmodelstandin.h"
#include "startup.h"
#include "tarselsysteminterface.h"
#include "testharness.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <set>
#include <tuple>

using namespace LoopbackSim;

namespace {

QJsonObject lane(const QString &num)
{
    return QJsonObject{{"racerData", QJsonObject{{"num", num}}}, {"dialInTime", 0}, {"resultCode", 0}};
}

// Hits without the simulator's resends.
int distinctHits(const RunModelStandIn &run)
{
    std::set<std::tuple<int, int, qlonglong>> distinct;
    for (const RunModelStandIn::Hit &hit : run.hits())
        distinct.insert({hit.nodeId, hit.signalId, hit.timestamp});
    return int(distinct.size());
}

// The console (facade, worker, the run's wiring) and the simulator, both on this process's addresses.
struct Installation : SimulatedTrack
{
    std::unique_ptr<TarselSystemInterface> timing;
    RunModelStandIn run;

    bool start(const QString &family)
    {
        writeSettings(consoleAddress, simAddress.toString());
        timing = std::make_unique<TarselSystemInterface>();
        if (!Startup::connectCurrentRun(timing.get(), &run))
            return false;
        return startSim(QStringLiteral(CONTROLLER_SIM), family);
    }

    bool synchronised() const
    {
        return timing->property("mainController").toJsonObject().value("syncState").toBool();
    }
};

} // namespace

class TestTimingSystemLoopback : public QObject
{
    Q_OBJECT

private slots:
    void startByLightsRunAndWinner()
    {
        Installation track;
        QVERIFY(track.start(QStringLiteral("xbee")));
        track.script("sync 8000\ntree full 500\nreplies off\n");
        QTRY_VERIFY_WITH_TIMEOUT(track.synchronised(), 8000);

        // Right after a ping, so that no ping ends the repeating before the test does.
        const int pings = track.logged(QStringLiteral("^frame xbee node=1 command=25 "));
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^frame xbee node=1 command=25 ")) > pings,
                                 6000);
        track.timing->doStartByLights(false, false, QJsonObject{{"left", lane("12")}, {"right", lane("34")}});

        // Unanswered, the 24 comes again every 500 ms on the repeat port.
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^rx 9309 \\S+ 7E 00 1D 10 ")) >= 2, 3000);
        QCOMPARE(track.logged(QStringLiteral("^frame xbee node=1 command=38 p1=1 p2=0 p3=1$")), 1);
        QVERIFY(track.logged(QStringLiteral("^frame xbee node=1 command=24 p1=1 p2=0 p3=1$")) >= 3);
        track.script("replies on\nrun 450 1800 9000 470 1850 9100\nanswers 5000\n");

        // The answer ends the repeating; the tree plays FULL and the run follows its green light.
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^answer 11$")) == 1, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(distinctHits(track.run), 9, 10000);
        const QJsonObject lights =
            track.timing->property("mainController").toJsonObject().value("lights").toObject();
        const QJsonArray greenWhileStaged{true, true, false, false, false, true, false};
        QCOMPARE(lights.value("left").toArray(), greenWhileStaged);
        QCOMPARE(lights.value("right").toArray(), greenWhileStaged);
        QCOMPARE(track.logged(QStringLiteral("^lights left=(07|0b|13|23) ")), 4);
        const RunModelStandIn::Hit lightStart = track.run.hits().first();
        QCOMPARE(lightStart.nodeId, 1);
        QCOMPARE(lightStart.signalId, 6);
        for (const RunModelStandIn::Hit &hit : track.run.hits()) {
            QVERIFY(hit.onOwnThread);
            QVERIFY(hit.timestamp >= lightStart.timestamp);
        }

        // The run decides: the left lane finishes first; its winner reaches the controllers.
        QCOMPARE(track.run.firstFinisher(), 0);
        emit track.run.displayWinner(track.run.firstFinisher());
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^winner lane=0$")) == 1, 3000);
        QCOMPARE(track.logged(QStringLiteral("^frame xbee node=1 command=27 p1=0 p2=0 p3=0$")), 1);

        // The run prepares the next start; a stop is answered by the controllers.
        emit track.run.prepareStart(QJsonObject{{"left", lane("5")}, {"right", lane("")}});
        track.timing->stopRace();
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^answer 37$")) == 1, 3000);
        QCOMPARE(track.logged(QStringLiteral("^frame xbee node=1 command=38 p1=1 p2=0 p3=32769$")), 2);
        QCOMPARE(track.logged(QStringLiteral("^frame xbee node=1 command=51 p1=600 p2=11000 p3=1100$")), 1);

        QSignalSpy watcher(track.timing.get(), &TarselSystemInterface::startWatcherUpdated);
        track.script("watcher 1:staying:A12\n");
        QVERIFY(watcher.wait(5000));
        QCOMPARE(
            watcher.first().first().toJsonObject(),
            (QJsonObject{
                {"laneId", "1"}, {"state", "staying"}, {"direction", ""}, {"action", ""}, {"num", "12"}}));

        track.script("quit\n");
        QVERIFY(track.sim.process.waitForFinished(10000));
        QVERIFY2(track.sim.process.exitCode() == 0, qPrintable(track.log()));
        QCOMPARE(track.logged(QStringLiteral("^fail ")), 0);
        // Answered at once, the stop is never repeated.
        QCOMPARE(track.logged(QStringLiteral("^frame xbee node=1 command=37 ")), 1);
    }

    void qvtxWinnerFrame()
    {
        Installation track;
        QVERIFY(track.start(QStringLiteral("qvtx")));
        track.script("sync 8000\n");
        QTRY_VERIFY_WITH_TIMEOUT(track.synchronised(), 8000);
        // No start by lights for these controllers: the run starts on the tree's own hits.
        track.timing->doStartByLights(false, false, QJsonObject{{"left", lane("12")}, {"right", lane("34")}});
        track.script("drag 470 1850 9100 450 1800 9000\nanswers 5000\n");
        QTRY_COMPARE_WITH_TIMEOUT(distinctHits(track.run), 10, 10000);

        QCOMPARE(track.run.firstFinisher(), 1);
        emit track.run.displayWinner(track.run.firstFinisher());
        QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^winner lane=1$")) == 1, 3000);
        // 54 AB, 01 00 from the console, type 4, the time, lane 1, zeros, checksum.
        QCOMPARE(
            track.logged(QStringLiteral("^frame qvtx type=4 54 AB 00 00 01 00 04( ..){8} 01( 00){9} ..$")),
            1);

        QSignalSpy watcher(track.timing.get(), &TarselSystemInterface::startWatcherUpdated);
        track.script("watcher 2:moving:X:entering:77\n");
        QVERIFY(watcher.wait(5000));
        QCOMPARE(watcher.first().first().toJsonObject().value("action"), QJsonValue("entering"));

        track.script("quit\n");
        QVERIFY(track.sim.process.waitForFinished(10000));
        QVERIFY2(track.sim.process.exitCode() == 0, qPrintable(track.log()));
        QCOMPARE(track.logged(QStringLiteral("command=(24|38) ")), 0);
    }
};

MIVARO_TEST_MAIN(TestTimingSystemLoopback)
#include "tst_timingsystemloopback.moc"
