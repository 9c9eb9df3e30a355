/*
 * Drives DragLaneProcessor, which turns the time-stamped sensor hits of one lane into reaction
 * time, elapsed time, speed and a result state. Hits enter through processHit, which stores them
 * in time order and marks those it applies as used; on a locked lane an ordinary hit is stored but
 * not applied until a light start or an unlock signal opens the lane. Other tests load a lane
 * through fromJson or change it with setters, and call calculate() where results have to be worked
 * out again.
 */
#include "draglaneprocessor.h"
#include "resultstate.h"
#include "runmodelcalls.h"
#include "testharness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

using ResultText::MissingValue;
using RunModelCalls::usedMarks;

namespace {

// A lane that has seen the start lights for the left side at T0.
void lightStart(DragLaneProcessor &lane, qint64 at = T0)
{
    // Signal 7 on node 1 opens the lane and sets the moment from which reaction time counts.
    // QVERIFY returns from this helper alone, so after a failure here the calling test is marked
    // as failed but runs on.
    QVERIFY(lane.processHit(1, 7, at, false));
}

} // namespace

// Each test builds its own lanes, so no lane state passes from one test to the next.
class TestDragLaneProcessor : public QObject
{
    Q_OBJECT

private slots:
    void newLaneIsLockedAndEmpty()
    {
        DragLaneProcessor lane;
        const QJsonObject json = lane.toJson(false);
        QCOMPARE(json.value("isLocked").toBool(), true);
        QCOMPARE(json.value("isEmpty").toBool(), true);
        QCOMPARE(json.value("isInitialState").toBool(), true);
        // The document has a name key even when no racer is set; racerData() itself is then an
        // empty object, as fullResetForgetsTheRacer shows.
        QCOMPARE(json.value("racerData").toObject(), QJsonObject({{"name", ""}}));
        QCOMPARE(json.value("resultCode").toInt(), 0);
        QCOMPARE(json.value("resultString").toString(), QStringLiteral("notStarted"));
        for (const char *key : {"rt", "_60ft", "_18Mile", "et", "dialInDelta", "etRt", "spd", "limitSwitch",
                                "partialFinish", "dialInQueryTime"}) {
            QCOMPARE(json.value(key).toString(), QStringLiteral("- - -"));
        }
        for (const char *key : {"rtValue", "_60ftValue", "_18MileValue", "etValue", "dialInDeltaValue",
                                "etRtValue", "spdValue", "limitSwitchValue", "partialFinishValue"}) {
            QCOMPARE(json.value(key).toInt(), int(MissingValue));
        }
        QVERIFY(json.value("dialInTime").isNull());
        QVERIFY(!json.contains("runStarted"));
        QVERIFY(!json.contains("additionalRegistrations"));
        QVERIFY(!json.contains("hitsList"));
        QVERIFY(!QUuid::fromString(json.value("resultUuid").toString()).isNull());
        // The exact count pins the set of keys, so a key added to or dropped from the document has
        // to be reflected here.
        QCOMPARE(json.size(), 28);

        const QJsonObject full = lane.toJson(true);
        // The full form adds eight timestamps and hitsList, which makes nine keys.
        QCOMPARE(full.size(), 28 + 9);
        for (const char *key :
             {"startLaneTimestamp", "_18MileLaneTimestamp", "_60ftLaneTimestamp", "spdLaneTimestamp",
              "finLaneTimestamp", "runStartedTimestamp", "limitSwitchTimestamp", "partialFinishTimestamp"}) {
            // The default of -1 tells a missing key from a timestamp that is present and 0.
            QCOMPARE(full.value(key).toDouble(-1), 0.0);
        }
        QCOMPARE(full.value("hitsList").toArray(), QJsonArray());
    }

    void lockedLaneStoresHitsUnused()
    {
        DragLaneProcessor lane;
        // On a locked lane true means that the hit was stored, not that it was applied: the marks
        // below stay false and the timestamps stay 0.
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        QVERIFY(lane.processHit(5, 0, T0 + 2200, false));
        QCOMPARE(lane.hits().size(), 3);
        QCOMPARE(usedMarks(lane), QVector<bool>({false, false, false}));
        QCOMPARE(lane.startTimestamp(), qint64(0));
        QCOMPARE(lane.finishTimestamp(), qint64(0));
        QVERIFY(lane.isLocked());

        // The light start opens the lane and is applied in the same call.
        lightStart(lane);
        QVERIFY(!lane.isLocked());
        QCOMPARE(lane.lightStartTimestamp(), T0);
        // T0 is earlier than the three stored hits, so the light start goes to the front of the
        // list although it came last.
        QCOMPARE(lane.hits().first().signalId, 7);
        QVERIFY(lane.hits().first().isUsed);
        QVERIFY(!lane.isInitialState());
    }

    void unlockSignalOnlyUnlocks()
    {
        DragLaneProcessor lane;
        // Signal 15 opens the lane but is no light start: its own hit stays unused and the state
        // stays NotStarted. The start hit that follows is applied at once.
        QVERIFY(lane.processHit(1, 15, T0, false));
        QVERIFY(!lane.isLocked());
        QCOMPARE(usedMarks(lane), QVector<bool>({false}));
        QCOMPARE(lane.resultState(), int(ResultState::NotStarted));
        QVERIFY(lane.processHit(1, 0, T0 + 10, false));
        QCOMPARE(lane.startTimestamp(), T0 + 10);
    }

    void repeatedHitIsRefusedUnlessForced()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        // Node, signal and timestamp together identify a hit; when all three match a stored one,
        // it is refused and the list does not grow.
        QVERIFY(!lane.processHit(1, 0, T0 + 400, false));
        QCOMPARE(lane.hits().size(), 2);

        // Forced, the stored hit is applied again and not stored twice.
        lane.setStartTimestamp(0);
        // The start was cleared just before, so only applying the hit again can bring back T0 +
        // 400 and the reaction time of 400.
        QVERIFY(lane.processHit(1, 0, T0 + 400, true));
        QCOMPARE(lane.hits().size(), 2);
        QCOMPARE(lane.startTimestamp(), T0 + 400);
        QCOMPARE(lane.rt(), 400);
    }

    void repeatIsFoundAmongHits_data()
    {
        QTest::addColumn<bool>("outOfOrder");
        QTest::newRow("hits in time order") << false;
        // A run document may bring its hits in any order.
        QTest::newRow("hits loaded out of order") << true;
    }

    void repeatIsFoundAmongHits()
    {
        // The six hits are distinct, although three of them share T0 + 6550 and two come from the
        // same sensor at different times.
        QFETCH(bool, outOfOrder);
        // Several hits share one timestamp; the repeat is the last of them.
        const QVector<Hit> stored = {{-1, 1, 7, T0, true},         {-1, 4, 0, T0 + 6550, false},
                                     {-1, 5, 0, T0 + 6550, false}, {-1, 12, 0, T0 + 6550, false},
                                     {-1, 2, 0, T0 + 6800, false}, {-1, 2, 0, T0 + 9000, false}};
        QJsonArray hitsList;
        for (const Hit &hit : stored)
            hitsList.append(hit.toJson());
        if (outOfOrder) {
            // Moves the hit at T0 + 9000 to the front, so a search that relies on sorted times
            // would miss a repeat.
            const QJsonValue last = hitsList.takeAt(hitsList.size() - 1);
            hitsList.prepend(last);
        }
        DragLaneProcessor lane;
        lane.fromJson(QJsonObject{{"hitsList", hitsList}});

        for (const Hit &hit : stored)
            QVERIFY2(!lane.processHit(hit.nodeId, hit.signalId, hit.hitTimestamp, false),
                     qPrintable(QString::number(hit.hitTimestamp - T0)));
        QCOMPARE(lane.hits().size(), stored.size());
        // The same moment on another sensor is a new hit.
        QVERIFY(lane.processHit(1, 0, T0 + 6550, false));
        QCOMPARE(lane.hits().size(), stored.size() + 1);
        // The hit that was just added has to be found as well, also when the list was loaded out
        // of order.
        QVERIFY(!lane.processHit(1, 0, T0 + 6550, false));
        QCOMPARE(lane.hits().size(), stored.size() + 1);
    }

    void laterStartIsStoredUntilForced()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        // Signal 10 is a start too, but the first start stands and the later one is kept as an
        // unused hit.
        QVERIFY(lane.processHit(1, 10, T0 + 450, false));
        QCOMPARE(lane.startTimestamp(), T0 + 400);
        QCOMPARE(usedMarks(lane), QVector<bool>({true, true, false}));

        QVERIFY(lane.processHit(1, 10, T0 + 450, true));
        QCOMPARE(lane.startTimestamp(), T0 + 450);
        QCOMPARE(lane.rt(), 450);
        // Forcing the later start moves the used mark along with it, so two start hits are not
        // marked as used at once.
        QCOMPARE(usedMarks(lane), QVector<bool>({true, false, true}));
    }

    void hitsAreKeptInTimeOrder()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        // The hits arrive as 6800, 2200, 400, 6550 after the light, so each has to be inserted at
        // its place rather than appended.
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        QVERIFY(lane.processHit(5, 0, T0 + 2200, false));
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(4, 0, T0 + 6550, false));
        QVector<qint64> times;
        for (const Hit &hit : lane.hits())
            times.append(hit.hitTimestamp);
        QCOMPARE(times, QVector<qint64>({T0, T0 + 400, T0 + 2200, T0 + 6550, T0 + 6800}));
        // Sensor hits that came before the start still count once the start is known.
        QCOMPARE(lane.et(), 6400);
        // The 60 ft time runs from the start and not from the light: 2200 - 400 = 1800.
        QCOMPARE(lane.sixtyFeet(), 1800);
        // The speed hit comes 250 ms before the finish, and 720000 / 250 = 2880.
        QCOMPARE(lane.speed(), 2880);
    }

    void hitsLoadedOutOfOrderAreSortedByTheNextHit()
    {
        QJsonArray hitsList;
        for (const Hit &hit :
             QVector<Hit>{{-1, 2, 0, T0 + 6800, false}, {-1, 1, 7, T0, true}, {-1, 5, 0, T0 + 2200, false}})
            hitsList.append(hit.toJson());
        DragLaneProcessor lane;
        lane.fromJson(QJsonObject{{"hitsList", hitsList}});
        // The document lists the hits as 6800, 0, 2200, and adding 400 must put all four in order.
        // The loaded light start is marked as used, so the reaction time can be worked out from it
        // straight away.
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVector<qint64> times;
        for (const Hit &hit : lane.hits())
            times.append(hit.hitTimestamp);
        QCOMPARE(times, QVector<qint64>({T0, T0 + 400, T0 + 2200, T0 + 6800}));
        QCOMPARE(lane.rt(), 400);
        // The list stays in order for the hits after it.
        QVERIFY(lane.processHit(4, 0, T0 + 6550, false));
        // T0 + 6550 belongs between 2200 and 6800, which is index 3.
        QCOMPARE(lane.hits().at(3).hitTimestamp, T0 + 6550);
    }

    void finishStates()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        // A finish without a start gives WrongStart and no elapsed time, yet the lane no longer
        // counts as empty.
        QCOMPARE(lane.resultState(), int(ResultState::WrongStart));
        QCOMPARE(lane.et(), int(MissingValue));
        QVERIFY(!lane.isEmpty());

        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        // The state is worked out anew with each applied hit, so a start that arrives after the
        // finish turns WrongStart into Finished.
        QCOMPARE(lane.resultState(), int(ResultState::Finished));
        QCOMPARE(lane.et(), 6400);

        DragLaneProcessor started;
        lightStart(started);
        QVERIFY(started.processHit(1, 0, T0 + 400, false));
        // A start without a finish is NotFinished.
        QCOMPARE(started.resultState(), int(ResultState::NotFinished));
    }

    void speed_data()
    {
        QTest::addColumn<qint64>("speedOffset");
        QTest::addColumn<int>("speed");
        // The offset is counted from the finish. 20 m in 250 ms is 80 m/s or 288 km/h, held as
        // 2880 in tenths, which makes the formula 720000 / milliseconds.
        QTest::newRow("20 m in 250 ms") << qint64(-250) << 2880;
        // 720000 / 272 = 2647.06, and the fraction is dropped.
        QTest::newRow("truncated toward zero") << qint64(-272) << 2647;
        // 2666.67: rounding would give 2667.
        QTest::newRow("truncated, not rounded") << qint64(-270) << 2666;
        QTest::newRow("1 ms") << qint64(-1) << 720000;
        // An interval of zero cannot be divided by and a negative one makes no sense, so both give
        // MissingValue instead of a speed.
        QTest::newRow("equal to the finish") << qint64(0) << int(MissingValue);
        QTest::newRow("after the finish") << qint64(10) << int(MissingValue);
    }
    void speed()
    {
        QFETCH(qint64, speedOffset);
        QFETCH(int, speed);
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        QVERIFY(lane.processHit(4, 0, T0 + 6800 + speedOffset, false));
        QCOMPARE(lane.speed(), speed);
    }

    void foulStart()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 - 1, false));
        // Reaction time is start minus light and keeps its sign: one millisecond early gives -1,
        // which is a foul.
        QCOMPARE(lane.rt(), -1);
        QVERIFY(lane.isFoulStart());
        QCOMPARE(lane.toJson(false).value("rt").toString(), QStringLiteral("-00.001"));

        // Without a light start there is no reaction time, and so no foul.
        DragLaneProcessor unlit;
        QVERIFY(unlit.processHit(1, 15, T0, false));
        QVERIFY(unlit.processHit(1, 0, T0 + 5, false));
        // The lane was opened by signal 15, so the light timestamp is still 0; subtracting that
        // from the start would give a meaningless reaction time.
        QCOMPARE(unlit.rt(), int(MissingValue));
        QVERIFY(!unlit.isFoulStart());
    }

    void startViolationMakesWrongStart()
    {
        DragLaneProcessor lane;
        // Applied even on a locked lane.
        QVERIFY(lane.processHit(1, 30, T0 - 500, false));
        QVERIFY(lane.hits().first().isUsed);
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        QCOMPARE(lane.et(), 6400);
        // The times are still worked out, but the violation outweighs a run that has light, start
        // and finish and would otherwise be Finished.
        QCOMPARE(lane.resultState(), int(ResultState::WrongStart));
    }

    void breakOut_data()
    {
        QTest::addColumn<int>("et");
        QTest::addColumn<int>("dialIn");
        // Two limits can cause a break-out: the racer's own dial-in and an index set for the lane.
        // A value of 0 means that the limit is not set.
        QTest::addColumn<int>("breakOutET");
        QTest::addColumn<bool>("breakOut");
        QTest::addColumn<int>("dialInDelta");
        // The delta is elapsed time minus dial-in, 6400 - 6450 = -50. The run must be under the
        // limit to break out; hitting it exactly does not count, as the next row shows.
        QTest::newRow("under the dial-in") << 6400 << 6450 << 0 << true << -50;
        QTest::newRow("on the dial-in") << 6450 << 6450 << 0 << false << 0;
        QTest::newRow("over the dial-in") << 6500 << 6450 << 0 << false << 50;
        // The index alone decides here. The delta refers to the dial-in, so without one it is
        // MissingValue.
        QTest::newRow("under the index") << 6499 << 0 << 6500 << true << int(MissingValue);
        QTest::newRow("on the index") << 6500 << 0 << 6500 << false << int(MissingValue);
        QTest::newRow("negative dial-in is none") << 6400 << -1 << 0 << false << int(MissingValue);
    }
    void breakOut()
    {
        QFETCH(int, et);
        QFETCH(int, dialIn);
        QFETCH(int, breakOutET);
        QFETCH(bool, breakOut);
        QFETCH(int, dialInDelta);
        DragLaneProcessor lane;
        lane.setDialIn(dialIn);
        lane.setBreakOutET(breakOutET);
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        // The finish is placed at start plus et, so that the elapsed time equals the row's value.
        QVERIFY(lane.processHit(2, 0, T0 + 400 + et, false));
        QCOMPARE(lane.isBreakOut(), breakOut);
        QCOMPARE(lane.dialInDelta(), dialInDelta);
        // The break-out state itself comes from the winner decision.
        QCOMPARE(lane.resultState(), int(ResultState::Finished));
        const QJsonObject json = lane.toJson(false);
        if (dialIn > 0) {
            QCOMPARE(json.value("dialInTime").toInt(), dialIn);
            QCOMPARE(json.value("dialInQueryTime").toString(), ResultText::formatResultTime(dialIn));
        } else {
            QVERIFY(json.value("dialInTime").isNull());
            QCOMPARE(json.value("dialInQueryTime").toString(), QStringLiteral("- - -"));
        }
    }

    void clearValue()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(5, 0, T0 + 2200, false));
        QVERIFY(lane.processHit(12, 0, T0 + 4500, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        // Names are those of the document's value keys, such as rtValue; an unknown one is refused
        // with false.
        QVERIFY(!lane.clearValue("speed"));
        // Clearing the reaction time takes the start away, and everything measured from the start
        // goes with it: elapsed time, 60 ft and eighth mile are missing after calculate(), and the
        // finish without a start makes the state WrongStart.
        QVERIFY(lane.clearValue("rtValue"));
        lane.calculate();
        QCOMPARE(lane.rt(), int(MissingValue));
        QCOMPARE(lane.et(), int(MissingValue));
        QCOMPARE(lane.sixtyFeet(), int(MissingValue));
        QCOMPARE(lane.eighthMile(), int(MissingValue));
        QCOMPARE(lane.resultState(), int(ResultState::WrongStart));
        // The hit marks stay as they were.
        QCOMPARE(usedMarks(lane), QVector<bool>({true, true, true, true, true}));

        QVERIFY(lane.clearValue("etRtValue"));
        // Clearing the total of elapsed and reaction time removes the finish itself.
        QCOMPARE(lane.finishTimestamp(), qint64(0));
    }

    void forcedStateSurvivesReset()
    {
        DragLaneProcessor lane;
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        lane.setResultState(ResultState::FoulStart);
        // Without this flag calculate() would replace the state with Finished, since the lane has
        // light, start and finish.
        lane.setForceResultState(true);
        lane.calculate();
        QCOMPARE(lane.resultState(), int(ResultState::FoulStart));
        // The reaction time is a valid 400, so the foul is reported because of the forced state
        // alone.
        QVERIFY(lane.isFoulStart());

        const QString uuidBefore = lane.resultUuid();
        // With true the lane keeps its hits and a forced state, but it is locked again, its marks
        // and results are cleared and it gets a new result id.
        lane.reset(true);
        QCOMPARE(lane.resultState(), int(ResultState::FoulStart));
        QVERIFY(lane.isForceResultState());
        QVERIFY(lane.isLocked());
        QVERIFY(lane.isEmpty());
        QVERIFY(lane.resultUuid() != uuidBefore);
        QCOMPARE(lane.hits().size(), 3);
        QCOMPARE(usedMarks(lane), QVector<bool>({false, false, false}));
        QCOMPARE(lane.startTimestamp(), qint64(0));
        QCOMPARE(lane.et(), int(MissingValue));

        // Drops the forced state together with its flag; the lane has no timestamps after the
        // reset, so NotStarted is what remains.
        lane.clearResultState();
        QCOMPARE(lane.resultState(), int(ResultState::NotStarted));
        QVERIFY(!lane.isForceResultState());
    }

    void fullResetForgetsTheRacer()
    {
        DragLaneProcessor lane;
        lane.replaceRacerData({{"num", "12"}, {"regUuid", "reg-1"}});
        lane.setDialIn(6450);
        lane.setBreakOutET(6500);
        lightStart(lane);
        // With false the hits go too, along with the racer, the dial-in and the index that were
        // set for the run.
        lane.reset(false);
        QCOMPARE(lane.racerData(), QJsonObject());
        QCOMPARE(lane.dialIn(), 0);
        QCOMPARE(lane.breakOutET(), 0);
        QVERIFY(lane.hits().isEmpty());
        QVERIFY(lane.isInitialState());
        QCOMPARE(lane.resultState(), int(ResultState::NotStarted));
    }

    void setRacerDataCopiesKnownKeys()
    {
        DragLaneProcessor lane;
        lane.replaceRacerData({{"num", "12"}, {"regUuid", "reg-1"}, {"name", "Old"}});
        // Two keys change their names on the way in: racerFullName becomes name and
        // carBrandAndModel becomes carModel. The incoming num and regUuid are ignored, so the lane
        // keeps its own 12 and reg-1.
        lane.setRacerData({{"racerFullName", "Иван Петров"},
                           {"carBrandAndModel", "ВАЗ 2101"},
                           {"carUuid", "car-1"},
                           {"city", "Тверь"},
                           {"classesList", QJsonArray{"Pro"}},
                           {"num", "99"},
                           {"regUuid", "other"}});
        QCOMPARE(lane.racerData(), QJsonObject({{"num", "12"},
                                                {"regUuid", "reg-1"},
                                                {"name", "Иван Петров"},
                                                {"carModel", "ВАЗ 2101"},
                                                {"carUuid", "car-1"},
                                                {"city", "Тверь"},
                                                {"classesList", QJsonArray{"Pro"}}}));
    }

    void laneResultRoundTrip()
    {
        DragLaneProcessor lane;
        lane.replaceRacerData({{"num", "12"},
                               {"regUuid", "reg-1"},
                               {"additionalRegistrations",
                                QJsonArray{QJsonObject{{"raceUuid", "race-a"}, {"regUuid", "reg-1"}}}}});
        lane.setDialIn(6300);
        lightStart(lane);
        QVERIFY(lane.processHit(1, 0, T0 + 400, false));
        QVERIFY(lane.processHit(5, 0, T0 + 2200, false));
        QVERIFY(lane.processHit(12, 0, T0 + 4500, false));
        QVERIFY(lane.processHit(4, 0, T0 + 6550, false));
        QVERIFY(lane.processHit(2, 0, T0 + 6800, false));
        // A second finish is stored unused, so the round trip also has to carry a hit that must
        // not replace the finish at T0 + 6800.
        QVERIFY(lane.processHit(2, 0, T0 + 7000, false));
        const QJsonObject written = lane.toJson(true);
        // The registrations sit inside the racer data and are repeated at the top level of the
        // lane result.
        QCOMPARE(written.value("additionalRegistrations"), lane.racerData().value("additionalRegistrations"));
        // The text carries no zone; it shows T0 as Moscow time.
        QCOMPARE(written.value("runStarted").toString(), QStringLiteral("2026-06-13T12:00:00.000"));
        // The elapsed time is 6800 - 400 = 6400, which is 100 over the dial-in of 6300.
        QCOMPARE(written.value("dialInDeltaValue").toInt(), 100);

        DragLaneProcessor restored;
        restored.fromJson(written);
        // Whether a light start was seen since the last full reset is not part of the lane result.
        QJsonObject expectedBeforeCalculate = written;
        expectedBeforeCalculate.insert("isInitialState", true);
        QCOMPARE(restored.toJson(true), expectedBeforeCalculate);
        restored.calculate();
        // calculate() clears the initial state again from the restored light start, and the rest
        // of the document must come out unchanged.
        QCOMPARE(restored.toJson(true), written);
    }

    void usedHitsWinOverTimestampKeys_data()
    {
        QTest::addColumn<int>("startSignal");
        QTest::newRow("signal 0") << 0;
        QTest::newRow("signal 2") << 2;
        QTest::newRow("signal 10") << 10;
        QTest::newRow("signal 11") << 11;
    }
    void usedHitsWinOverTimestampKeys()
    {
        // A start from any of the four start signals comes back from the hits alone.
        QFETCH(int, startSignal);
        // finLaneTimestamp contradicts the used finish hit on purpose: the hit has to win, or the
        // finish would be 1. The last hit has no isUsed key and must count as unused, or the
        // finish would be T0 + 6900. The light start comes from signal 8 here.
        const QJsonObject json{
            {"isLocked", false},
            {"finLaneTimestamp", 1},
            {"hitsList",
             QJsonArray{
                 QJsonObject{{"nodeId", 1}, {"signalId", 8}, {"hitTimestamp", T0}, {"isUsed", true}},
                 QJsonObject{
                     {"nodeId", 1}, {"signalId", startSignal}, {"hitTimestamp", T0 + 300}, {"isUsed", true}},
                 QJsonObject{{"nodeId", 2}, {"signalId", 2}, {"hitTimestamp", T0 + 6700}, {"isUsed", true}},
                 QJsonObject{{"nodeId", 2}, {"signalId", 2}, {"hitTimestamp", T0 + 6900}}}}};
        DragLaneProcessor lane;
        lane.fromJson(json);
        QCOMPARE(lane.lightStartTimestamp(), T0);
        QCOMPARE(lane.startTimestamp(), T0 + 300);
        QCOMPARE(lane.finishTimestamp(), T0 + 6700);
        QCOMPARE(lane.hits().size(), 4);
        lane.calculate();
        QCOMPARE(lane.resultState(), int(ResultState::Finished));
        QCOMPARE(lane.rt(), 300);
        // Measured from the restored start: 6700 - 300 = 6400.
        QCOMPARE(lane.et(), 6400);
    }

    void fromJsonKeepsOwnRacerOnlyForSameRegistration_data()
    {
        QTest::addColumn<QString>("ownRegUuid");
        QTest::addColumn<QString>("loadedRegUuid");
        QTest::addColumn<bool>("keepsOwn");
        QTest::newRow("same registration") << "reg-1"
                                           << "reg-1" << true;
        QTest::newRow("other registration") << "reg-1"
                                            << "reg-2" << false;
        QTest::newRow("loaded has none") << "reg-1"
                                         << "" << false;
        QTest::newRow("own has none") << ""
                                      << "reg-2" << false;
        // Two empty ids are equal as strings but do not name the same registration, so the loaded
        // racer is taken.
        QTest::newRow("neither has one") << ""
                                         << "" << false;
    }
    void fromJsonKeepsOwnRacerOnlyForSameRegistration()
    {
        QFETCH(QString, ownRegUuid);
        QFETCH(QString, loadedRegUuid);
        QFETCH(bool, keepsOwn);
        const QJsonObject own{{"num", "12"}, {"name", "Свой"}, {"regUuid", ownRegUuid}};
        const QJsonObject loaded{{"num", "7"}, {"name", "Загруженный"}, {"regUuid", loadedRegUuid}};
        DragLaneProcessor lane;
        lane.replaceRacerData(own);
        lane.fromJson({{"racerData", loaded}});
        // One of the two objects is taken whole; num and name differ between them, so a mixture
        // would fail.
        QCOMPARE(lane.racerData(), keepsOwn ? own : loaded);
    }

    void fromJsonReadsValuesAndDefaults()
    {
        DragLaneProcessor lane;
        // No hits and no timestamps are given, so the values have to come from the value keys
        // themselves.
        lane.fromJson({{"isEmpty", false},
                       {"isLocked", true},
                       {"resultUuid", "5c2f7a4e-1111-4222-8333-944455556666"},
                       {"rtValue", 412},
                       {"etValue", 6400},
                       {"spdValue", 2880},
                       {"dialInTime", 6300},
                       {"dialInDeltaValue", 5},
                       {"forceResultState", true},
                       {"resultCode", 9}});
        QCOMPARE(lane.resultUuid(), QStringLiteral("5c2f7a4e-1111-4222-8333-944455556666"));
        QCOMPARE(lane.rt(), 412);
        QCOMPARE(lane.et(), 6400);
        QCOMPARE(lane.speed(), 2880);
        // A value key that is absent from the document reads as MissingValue and not as 0.
        QCOMPARE(lane.sixtyFeet(), int(MissingValue));
        QCOMPARE(lane.dialIn(), 6300);
        // The stored delta of 5 is ignored: the result is worked out from the loaded values as
        // 6400 - 6300 = 100.
        QCOMPARE(lane.dialInDelta(), 100);
        QVERIFY(lane.isForceResultState());
        // Code 9 is taken from the document as it stands, though the lane has no hits that would
        // lead to it.
        QCOMPARE(lane.resultState(), int(ResultState::TechFail));
        QVERIFY(lane.isLocked());
        QVERIFY(!lane.isEmpty());

        DragLaneProcessor nullDialIn;
        nullDialIn.fromJson({{"dialInTime", QJsonValue::Null}, {"etValue", 6400}});
        // A JSON null is how toJson writes a missing dial-in, so it must read back as 0 and give
        // no delta.
        QCOMPARE(nullDialIn.dialIn(), 0);
        QCOMPARE(nullDialIn.dialInDelta(), int(MissingValue));
    }

    void timestampsFarApartDoNotWrap()
    {
        // A light start from a controller with a broken clock must not wrap into a plausible time.
        DragLaneProcessor lane;
        lightStart(lane, 1);
        QVERIFY(lane.processHit(1, 0, T0, false));
        // T0 - 1 is about 1.78 million million milliseconds, far beyond 32 bits, so the result
        // stops at the largest value. A wrapped one could come out negative and pass for a foul
        // start.
        QCOMPARE(lane.rt(), std::numeric_limits<qint32>::max());
        QVERIFY(!lane.isFoulStart());
        QVERIFY(lane.processHit(2, 0, std::numeric_limits<qint64>::max(), false));
        QCOMPARE(lane.et(), std::numeric_limits<qint32>::max());
        // The largest 64-bit value minus this timestamp does not fit into 64 bits, so the
        // subtraction itself must be limited too. The interval stays positive and huge, and the
        // division then gives a speed of 0 rather than MissingValue.
        QVERIFY(lane.processHit(4, 0, std::numeric_limits<qint64>::min() + 1, false));
        QCOMPARE(lane.speed(), 0);
        // Reaction and elapsed time are both at the 32-bit limit, so a plain 32-bit sum would
        // overflow; the total has to stop at the limit as well.
        QCOMPARE(lane.toJson(false).value("etRtValue").toInt(), std::numeric_limits<qint32>::max());
    }
};

MIVARO_TEST_MAIN(TestDragLaneProcessor)
#include "tst_draglaneprocessor.moc"
