/*
 * Runs timed hits through a moto gymkhana lane, and through the run model around it, to check
 * which finish status, elapsed time and used marks come out. The lane tests call processHit
 * directly and read the getters straight after; the model tests feed a list of hits and read the
 * lane objects of the resulting JSON document. A hit is a node, a signal and a timestamp counted
 * from T0, and processHit also takes a flag that forces the hit. The order of hits matters: a
 * limit switch or partial finish event counts only once the lane has its finish.
 */
#include "motogymkhanalaneprocessor.h"
#include "motogymkhanarunmodel.h"
#include "resultstate.h"
#include "runmodelcalls.h"
#include "testharness.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace RunModelCalls;
using ResultText::MissingValue;

namespace {

// Tells finishLineWindows to send no hit for that column. Zero could not do this job, because an
// offset of 0 is a real hit at the very moment of the finish.
const qint64 NoHit = -1;
// With the start at T0 + 300 this leaves 20300 - 300 = 20000 ms on course, the round number that
// the expected times below are built from.
const qint64 Finish = T0 + 20300;

// A lane with start lights at T0, a start 300 ms later and a finish at Finish.
void startAndFinish(MotoGymkhanaLaneProcessor &lane)
{
    // A failing QVERIFY returns from this helper alone, so the calling test carries on and fails
    // again at its own checks.
    QVERIFY(lane.processHit(1, 7, T0, false));
    QVERIFY(lane.processHit(1, 0, T0 + 300, false));
    QVERIFY(lane.processHit(2, 0, Finish, false));
}

} // namespace

class TestMotoGymkhana : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. A run model picks up the
    // last run from the data folder when it is built, so a leftover file would leak one test's
    // hits into the next.
    void init() { freshDataFolder(); }

    void finishLineWindows_data()
    {
        QTest::addColumn<qint64>("limitSwitchAfter");
        QTest::addColumn<qint64>("partialFinishAfter");
        QTest::addColumn<int>("limitSwitch");
        QTest::addColumn<int>("partialFinish");
        QTest::addColumn<QString>("status");

        // Both windows open at the finish itself but end differently: the limit switch still
        // counts at exactly 3000 ms, while the partial finish counts up to 4999 ms and is late at
        // 5000. A hit that comes too late leaves its value at 0 and the status at OK.
        QTest::newRow("clean") << NoHit << NoHit << 0 << 0 << "OK";
        QTest::newRow("zone at the finish") << qint64(0) << NoHit << 1 << 0 << "EF";
        QTest::newRow("zone 3000 ms after") << qint64(3000) << NoHit << 1 << 0 << "EF";
        QTest::newRow("zone 3001 ms after") << qint64(3001) << NoHit << 0 << 0 << "OK";
        QTest::newRow("zone before the finish") << qint64(-1) << NoHit << 0 << 0 << "OK";
        QTest::newRow("partial at the finish") << NoHit << qint64(0) << 0 << 1 << "IE";
        QTest::newRow("partial 4999 ms after") << NoHit << qint64(4999) << 0 << 1 << "IE";
        QTest::newRow("partial 5000 ms after") << NoHit << qint64(5000) << 0 << 0 << "OK";
        QTest::newRow("partial before the finish") << NoHit << qint64(-1) << 0 << 0 << "OK";
        // Both events are recorded side by side, so both values are 1; only the status has to
        // choose, and IE takes precedence over EF.
        QTest::newRow("partial wins over zone") << qint64(100) << qint64(200) << 1 << 1 << "IE";
    }

    void finishLineWindows()
    {
        QFETCH(qint64, limitSwitchAfter);
        QFETCH(qint64, partialFinishAfter);
        QFETCH(int, limitSwitch);
        QFETCH(int, partialFinish);
        QFETCH(QString, status);

        MotoGymkhanaLaneProcessor lane;
        startAndFinish(lane);
        if (limitSwitchAfter != NoHit)
            QVERIFY(lane.processHit(2, 1, Finish + limitSwitchAfter, false));
        if (partialFinishAfter != NoHit)
            QVERIFY(lane.processHit(2, 4, Finish + partialFinishAfter, false));

        // Once a finish is in, "no event" reads as 0. Before a finish the same getter gives
        // MissingValue, as limitSwitchBeforeTheFinishIsReplaced shows.
        QCOMPARE(lane.limitSwitch(), limitSwitch);
        QCOMPARE(lane.partialFinish(), partialFinish);
        QCOMPARE(lane.finishStatus(), status);
        QCOMPARE(lane.resultState(), int(ResultState::Finished));
        // The events are timed, never turned into the drag values.
        QCOMPARE(lane.sixtyFeet(), MissingValue);
        QCOMPARE(lane.eighthMile(), MissingValue);
        QCOMPARE(lane.speed(), MissingValue);
    }

    // The reaction is added by its size, whatever its sign: a start 100 ms early adds 100 ms just
    // as a start 100 ms late would. A perfect reaction adds 0 to the 20300 ms on course.
    void elapsedTime_data()
    {
        QTest::addColumn<qint64>("lightStart"); // 0: the lane is opened by an unlock instead
        QTest::addColumn<qint64>("start");      // 0: none
        QTest::addColumn<int>("rt");
        QTest::addColumn<int>("et");
        QTest::addColumn<bool>("foulStart");
        QTest::addColumn<int>("state");

        // A late reaction costs time: 20000 ms on course + 300 ms reaction.
        QTest::newRow("late reaction")
            << T0 << T0 + 300 << 300 << 20300 << false << int(ResultState::Finished);
        // So does a jumped start: 20400 ms on course + 100 ms.
        QTest::newRow("jumped start")
            << T0 << T0 - 100 << -100 << 20500 << true << int(ResultState::Finished);
        QTest::newRow("perfect reaction") << T0 << T0 << 0 << 20300 << false << int(ResultState::Finished);
        // Without start lights the run is timed from its start hit.
        QTest::newRow("no start lights")
            << qint64(0) << T0 + 300 << int(MissingValue) << 20000 << false << int(ResultState::Finished);
        QTest::newRow("no start") << T0 << qint64(0) << int(MissingValue) << int(MissingValue) << false
                                  << int(ResultState::WrongStart);
    }

    void elapsedTime()
    {
        QFETCH(qint64, lightStart);
        QFETCH(qint64, start);
        QFETCH(int, rt);
        QFETCH(int, et);
        QFETCH(bool, foulStart);
        QFETCH(int, state);

        MotoGymkhanaLaneProcessor lane;
        // Signal 7 brings the time of the start lights, from which the reaction is measured.
        // Signal 15 opens the lane without such a time, so rt stays missing and et is the bare
        // time on course.
        QVERIFY(lane.processHit(1, lightStart != 0 ? 7 : 15, lightStart != 0 ? lightStart : T0, false));
        if (start != 0)
            QVERIFY(lane.processHit(1, 0, start, false));
        QVERIFY(lane.processHit(2, 0, Finish, false));

        QCOMPARE(lane.rt(), rt);
        QCOMPARE(lane.et(), et);
        QCOMPARE(lane.isFoulStart(), foulStart);
        QCOMPARE(lane.resultState(), state);
        // Without a start there is no elapsed time, and the status then stays empty even though a
        // finish hit was sent.
        QCOMPARE(lane.finishStatus(), et == MissingValue ? QString() : QStringLiteral("OK"));
    }

    void limitSwitchBeforeTheFinishIsReplaced()
    {
        MotoGymkhanaLaneProcessor lane;
        QVERIFY(lane.processHit(1, 7, T0, false));
        QVERIFY(lane.processHit(1, 0, T0 + 300, false));
        // processHit returns true for a hit that was stored, whether or not the lane uses it, so
        // these returns do not tell which zone hit was taken. The timestamp and the used marks do.
        QVERIFY(lane.processHit(2, 1, T0 + 10000, false));
        // Before any finish a second zone hit is refused.
        QVERIFY(lane.processHit(2, 1, T0 + 11000, false));
        QCOMPARE(lane.limitSwitchTimestamp(), T0 + 10000);
        QCOMPARE(lane.limitSwitch(), MissingValue);
        QCOMPARE(lane.finishStatus(), QString());

        // Once the finish is in, the earlier zone hit gives way to a later one.
        QVERIFY(lane.processHit(2, 0, Finish, false));
        // The zone hit at T0 + 10000 lies before the finish at T0 + 20300, so it is outside the
        // window and counts as 0 rather than as missing.
        QCOMPARE(lane.limitSwitch(), 0);
        QVERIFY(lane.processHit(2, 1, Finish + 1500, false));
        QCOMPARE(lane.limitSwitchTimestamp(), Finish + 1500);
        QCOMPARE(lane.limitSwitch(), 1);
        QCOMPARE(lane.finishStatus(), QStringLiteral("EF"));
        // ... and that one stays.
        QVERIFY(lane.processHit(2, 1, Finish + 2000, false));
        QCOMPARE(lane.limitSwitchTimestamp(), Finish + 1500);
        // In order of arrival: lights and start are used, the first zone hit lost its mark when it
        // was replaced, the second was refused, the finish and the zone hit at 1500 ms are used,
        // and the one at 2000 ms is not.
        QCOMPARE(usedMarks(lane), QVector<bool>({true, true, false, false, true, true, false}));
    }

    void lockedLaneTakesOnlyForcedFinishLineHits()
    {
        MotoGymkhanaLaneProcessor lane;
        // Neither lights nor an unlock came first, so the lane is still locked: both hits enter
        // the list, but no timestamp is set.
        QVERIFY(lane.processHit(2, 0, Finish, false));
        QVERIFY(lane.processHit(2, 4, Finish + 10, false));
        QCOMPARE(lane.finishTimestamp(), qint64(0));
        QCOMPARE(lane.partialFinishTimestamp(), qint64(0));
        QCOMPARE(usedMarks(lane), QVector<bool>({false, false}));

        // Forcing a hit that is already stored marks the stored entry instead of adding another,
        // so the list keeps its two entries. With no start behind it, the finish gives WrongStart.
        QVERIFY(lane.processHit(2, 0, Finish, true));
        QCOMPARE(lane.finishTimestamp(), Finish);
        QCOMPARE(lane.resultState(), int(ResultState::WrongStart));
        QCOMPARE(usedMarks(lane), QVector<bool>({true, false}));
        // A repeat without force changes nothing.
        QVERIFY(!lane.processHit(2, 4, Finish + 10, false));
        // A finish-line signal the lane does not know is stored and refused, even forced.
        QVERIFY(lane.processHit(2, 9, Finish + 20, true));
        QCOMPARE(usedMarks(lane), QVector<bool>({true, false, false}));
    }

    void secondFinishNeedsForce()
    {
        MotoGymkhanaLaneProcessor lane;
        startAndFinish(lane);
        QVERIFY(lane.processHit(2, 0, Finish + 500, false));
        QCOMPARE(lane.finishTimestamp(), Finish);
        QVERIFY(lane.processHit(2, 0, Finish + 500, true));
        QCOMPARE(lane.finishTimestamp(), Finish + 500);
        // The forced finish moves the end by 500 ms: 20500 ms on course plus 300 ms reaction. The
        // refused and the forced hit have the same timestamp but stay two entries, and the earlier
        // finish loses its mark.
        QCOMPARE(lane.et(), 20800);
        QCOMPARE(usedMarks(lane), QVector<bool>({true, true, false, true}));
    }

    void runDocumentCarriesFinishStatus()
    {
        MotoGymkhanaRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // Both lanes: start lights, starts, finishes; the right rider touches the zone,
        // the left one finishes only partly.
        feed(&model, {{1, 6, T0},
                      {1, 0, T0 + 310},
                      {1, 2, T0 + 290},
                      {2, 0, T0 + 20310},
                      {2, 2, T0 + 20500},
                      {2, 3, T0 + 21500},
                      {2, 4, T0 + 20310 + 4999}});

        // The right lane's zone hit comes 21500 - 20500 = 1000 ms after its finish, and the left
        // lane's partial finish comes 4999 ms after its own, so both fall inside their windows.
        const QJsonObject published = results.last().first().toJsonObject();
        const QJsonObject left = published.value("left").toObject();
        const QJsonObject right = published.value("right").toObject();
        QCOMPARE(left.value("finishStatus").toString(), QStringLiteral("IE"));
        QCOMPARE(left.value("partialFinish").toString(), QStringLiteral("FOUL!"));
        QCOMPARE(left.value("limitSwitch").toString(), QStringLiteral("- - -"));
        // The text for 0 is the same "- - -" as for a missing value, so the numeric field is what
        // tells a finish without a zone hit from no finish at all.
        QCOMPARE(left.value("limitSwitchValue").toInt(), 0);
        QCOMPARE(left.value("etValue").toInt(), 20000 + 310);
        QCOMPARE(right.value("finishStatus").toString(), QStringLiteral("EF"));
        QCOMPARE(right.value("limitSwitch").toString(), QStringLiteral("FOUL!"));
        QCOMPARE(right.value("etValue").toInt(), 20210 + 290);
        QCOMPARE(right.value("et").toString(), QStringLiteral("20.500"));
        // In this discipline the reaction is already part of et, and the document has no separate
        // sum of the two.
        for (const QJsonObject &laneResult : {left, right}) {
            QVERIFY(!laneResult.contains("etRt"));
            QVERIFY(!laneResult.contains("etRtValue"));
        }
        // The earlier finish wins, whatever the finish status says.
        QCOMPARE(published.value("winner").toString(), QStringLiteral("left"));
        // The file holds the document as it was last published; only the update time may differ.
        QCOMPARE(withoutUpdateTs(readLastRun()), withoutUpdateTs(published));
    }

    void laneWithoutFinishHasNoStatus()
    {
        MotoGymkhanaRunModel model(false, nullptr);
        feed(&model, {{1, 6, T0}, {1, 0, T0 + 300}});
        // Signal 6 lights both lanes but only the left one starts, so the loop covers a started
        // lane and one that never started.
        for (const char *laneName : {"left", "right"}) {
            const QJsonObject laneResult = lane(&model, laneName);
            // The default "absent" appears only if the key is missing, so this proves that the key
            // is there with an empty text.
            QCOMPARE(laneResult.value("finishStatus").toString(QStringLiteral("absent")), QString());
            QCOMPARE(laneResult.value("limitSwitch").toString(), QStringLiteral("- - -"));
            QCOMPARE(laneResult.value("partialFinish").toString(), QStringLiteral("- - -"));
            QCOMPARE(laneResult.value("limitSwitchValue").toInt(), int(MissingValue));
            QCOMPARE(laneResult.value("partialFinishValue").toInt(), int(MissingValue));
            QVERIFY(!laneResult.contains("etRt"));
        }
    }

    void restartRestoresTheRun()
    {
        QJsonObject published;
        {
            // The inner scope destroys the first model before the second one is built on the same
            // data folder, which leaves the file as the only way for the run to carry over. The
            // zone hit sits on the last millisecond of its window.
            MotoGymkhanaRunModel first(false, nullptr);
            feed(&first, {{1, 7, T0}, {1, 0, T0 - 100}, {2, 0, Finish}, {2, 1, Finish + 3000}});
            published = document(&first);
        }
        MotoGymkhanaRunModel second(false, nullptr);
        const QJsonObject left = lane(&second, "left");
        QCOMPARE(left, published.value("left").toObject());
        QCOMPARE(left.value("finishStatus").toString(), QStringLiteral("EF"));
        QCOMPARE(left.value("etValue").toInt(), 20400 + 100);
        // A jumped start loses to nobody here, but it is still a foul start.
        QCOMPARE(left.value("resultCode").toInt(), int(ResultState::FoulStart));
    }
};

MIVARO_TEST_MAIN(TestMotoGymkhana)
#include "tst_motogymkhana.moc"
