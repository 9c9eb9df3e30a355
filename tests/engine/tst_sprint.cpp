/*
 * Checks how sprint runs turn sensor hits into a start, a finish and an elapsed time, for a
 * start-finish track and for two lap variants. Lane tests join two processors as partners and hand
 * hits straight to processHit, while model tests feed node and signal pairs and read the published
 * document back. Times are offsets from the shared base T0, and a timestamp of 0 means not set.
 * Model tests that need racers write a last-run document before they construct the model, because
 * the model takes its racers from it. The final test carries one run through saving, a restart and
 * an archive load.
 */
#include "resultstate.h"
#include "runmodelcalls.h"
#include "sprintlaneprocessorsyncafter.h"
#include "sprintlaneprocessorsyncbefore.h"
#include "sprintrunmodelstartfin.h"
#include "sprintrunmodelsynclapafter.h"
#include "sprintrunmodelsynclapbefore.h"
#include "testharness.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

using namespace RunModelCalls;
using ResultText::MissingValue;

namespace {

// Stands for "not set" in the expected columns. Zero would not do, since offset 0 is the valid
// time T0.
const qint64 None = -1;

// How a lane is seated: with a racer, left without one, or with a racer whose result is forced to
// TechFail. The lap rules differ between a partner that still races and one that does not.
enum class Racer { Present, Absent, TechFail };

QJsonObject racer(const QString &num)
{
    return QJsonObject{{"num", num}, {"regUuid", "reg-" + num}, {"name", "Racer " + num}};
}

// An absent racer leaves the lane as constructed. A retired one gets racer data first and then the
// forced state, so the lane differs from an empty one only by its result.
void seat(DragLaneProcessor &lane, Racer who, const QString &num)
{
    if (who == Racer::Absent)
        return;
    lane.replaceRacerData(racer(num));
    if (who == Racer::TechFail) {
        lane.setResultState(ResultState::TechFail);
        lane.setForceResultState(true);
    }
}

// Two open lap lanes of one kind, partners of each other.
template <typename Lane>
struct LanePair
{
    // Each lane is given the address of the other member, so a pair has to stay where it was
    // built. Both lanes are opened here because passages of a locked lane are stored without being
    // used.
    LanePair(Racer leftRacer, Racer rightRacer)
    {
        left.setPartner(&right);
        right.setPartner(&left);
        left.setLocked(false);
        right.setLocked(false);
        seat(left, leftRacer, "7");
        seat(right, rightRacer, "12");
    }
    Lane left;
    Lane right;
};

// Turns a table offset into the timestamp a lane reports: None becomes 0, and 1000 becomes T0 +
// 1000.
qint64 at(qint64 offset)
{
    return offset == None ? 0 : T0 + offset;
}

// A run document to start a model from, with a racer in each named lane, both lanes open.
QJsonObject seededRun(bool leftRacer, bool rightRacer)
{
    // A lane without a racer still carries a racerData object, but one with no number or
    // registration. Both lanes are written as unlocked, so the tests can feed passages without an
    // unlock hit first.
    const auto laneResult = [](bool present, const QString &num) {
        return QJsonObject{{"isLocked", false},
                           {"racerData", present ? racer(num) : QJsonObject{{"name", ""}}}};
    };
    return QJsonObject{{"left", laneResult(leftRacer, "7")}, {"right", laneResult(rightRacer, "12")}};
}

// JSON numbers are doubles, which hold whole numbers exactly up to 2^53, so the cast back loses
// nothing for millisecond times. A missing key reads as 0, the same as a timestamp that is not
// set.
qint64 laneTimestamp(const QJsonObject &laneResult, const char *key)
{
    return qint64(laneResult.value(QLatin1String(key)).toDouble());
}

} // namespace

// Lets QTest keep a Racer in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(Racer)

class TestSprint : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before every test function and every data row, so a last run saved by one
    // row cannot seed the model of the next.
    void init() { freshDataFolder(); }

    // ---- start-finish ----

    void startFinishRunsOnTheLeftLane()
    {
        SprintRunModelStartFin model(false, nullptr);
        // The spy has to be connected before the hits are fed, or the reset request would go
        // uncounted.
        QSignalSpy resets(&model, &DragRunModel::externalResetRunRequest);
        // An unlock, the 60 ft sensor as the start line (on either side), two start
        // violations, the finish and a reset request.
        feed(&model, {{1, 15, T0},
                      {5, 2, T0 + 100},
                      {1, 30, T0 + 200},
                      {1, 31, T0 + 210},
                      {2, 0, T0 + 12345},
                      {3, 22, T0 + 13000}});
        QCOMPARE(resets.count(), 1);

        const QJsonObject published = document(&model);
        const QJsonObject left = published.value("left").toObject();
        // The start came in on signal 2, which the lap models route to the right lane. Here it
        // still starts the left lane.
        QCOMPARE(laneTimestamp(left, "startLaneTimestamp"), T0 + 100);
        QCOMPARE(laneTimestamp(left, "finLaneTimestamp"), T0 + 12345);
        QCOMPARE(laneTimestamp(left, "_60ftLaneTimestamp"), qint64(0));
        // The finish at 12345 less the start at 100 gives 12245 ms, published as a number and as
        // seconds with three decimals.
        QCOMPARE(left.value("etValue").toInt(), 12245);
        QCOMPARE(left.value("et").toString(), QStringLiteral("12.245"));
        // The model has compared the lanes by now, so the code is Win. A lane processor on its own
        // stops at Finished, as the lap tests below show.
        QCOMPARE(left.value("resultCode").toInt(), int(ResultState::Win));
        // The 60 ft hit is kept as the start it stood for; the start violations and the
        // reset request were not even stored.
        const QJsonArray hits = left.value("hitsList").toArray();
        // Of the six hits fed, the unlock, the start and the finish remain, so index 1 is the
        // start.
        QCOMPARE(hits.size(), 3);
        QCOMPARE(hits.at(1).toObject(),
                 QJsonObject(
                     {{"nodeId", 1}, {"signalId", 0}, {"hitTimestamp", double(T0 + 100)}, {"isUsed", true}}));

        const QJsonObject right = published.value("right").toObject();
        // The unlock reached only the left lane, so the right one is still locked, empty and
        // without hits.
        QCOMPARE(right.value("isEmpty").toBool(), true);
        QCOMPARE(right.value("isLocked").toBool(), true);
        QCOMPARE(right.value("hitsList").toArray(), QJsonArray());
        QCOMPARE(published.value("winner").toString(), QStringLiteral("left"));

        // The saved last run has to match what was published, apart from the update time, which is
        // stripped from both sides.
        QCOMPARE(withoutUpdateTs(readLastRun()), withoutUpdateTs(published));
        // This model keeps no daily log.
        QVERIFY(!QFile::exists(MivaroTest::dataFolder() + "/logs/" +
                               QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
    }

    void startFinishArchiveNeitherResetsNorSaves()
    {
        // The first argument marks an archive model. It still works out a start from the unlock at
        // 10 and the hit at 100, but signal 22 raises no reset request and no last run is written.
        SprintRunModelStartFin model(true, nullptr);
        QSignalSpy resets(&model, &DragRunModel::externalResetRunRequest);
        feed(&model, {{1, 22, T0}, {1, 15, T0 + 10}, {5, 0, T0 + 100}});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(laneTimestamp(lane(&model, "left"), "startLaneTimestamp"), T0 + 100);
        QVERIFY(!QFile::exists(lastRunPath()));
    }

    // ---- lap before: the lane's own passages ----

    void lapBefore_data()
    {
        QTest::addColumn<bool>("laneHasRacer");
        QTest::addColumn<Racer>("partner");
        QTest::addColumn<QVector<qint64>>("passages"); // offsets from T0, in arrival order
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("finish");
        // Marks follow time order while passages follow arrival order, so the two columns do not
        // line up by index in the late-passage row.
        QTest::addColumn<QVector<bool>>("marks"); // in time order
        QTest::addColumn<int>("state");

        // QTest checks the type streamed into each column, so the state is turned into an int to
        // fit the int column.
        const int finished = ResultState::Finished;
        // While the partner races, the lane needs two passages after its start: 1000 starts it,
        // 31000 is passed over unmarked and 61000 finishes it, for 60000 ms.
        QTest::newRow("two racers: second passage after the start finishes")
            << true << Racer::Present << QVector<qint64>{1000, 31000, 61000} << qint64(1000) << qint64(61000)
            << QVector<bool>{true, false, true} << finished;
        QTest::newRow("two racers: later passages stay unused")
            << true << Racer::Present << QVector<qint64>{1000, 31000, 61000, 91000} << qint64(1000)
            << qint64(61000) << QVector<bool>{true, false, true, false} << finished;
        QTest::newRow("two racers: one lap to go")
            << true << Racer::Present << QVector<qint64>{1000, 31000} << qint64(1000) << None
            << QVector<bool>{true, false} << int(ResultState::NotFinished);
        // With nobody in the partner lane one lap is enough: 1000 to 31000 gives 30000 ms, and the
        // passage at 61000 is left unmarked.
        QTest::newRow("partner empty: first passage after the start finishes")
            << true << Racer::Absent << QVector<qint64>{1000, 31000, 61000} << qint64(1000) << qint64(31000)
            << QVector<bool>{true, true, false} << finished;
        // A partner with a forced TechFail counts like an empty lane, although its racer data is
        // still there.
        QTest::newRow("partner retired: first passage after the start finishes")
            << true << Racer::TechFail << QVector<qint64>{1000, 31000} << qint64(1000) << qint64(31000)
            << QVector<bool>{true, true} << finished;
        // The hits are still accepted and stored, but none is marked, so the lane stays NotStarted
        // with neither timestamp set.
        QTest::newRow("no racer: passages are ignored")
            << false << Racer::Present << QVector<qint64>{1000, 31000} << None << None
            << QVector<bool>{false, false} << int(ResultState::NotStarted);
        // The passage at 31000 arrives last. Until then only one passage follows the start and
        // there is no finish; once it is sorted in, 61000 becomes the second one and finishes the
        // lane.
        QTest::newRow("late passage counts in time order")
            << true << Racer::Present << QVector<qint64>{1000, 61000, 31000} << qint64(1000) << qint64(61000)
            << QVector<bool>{true, false, true} << finished;
    }

    void lapBefore()
    {
        QFETCH(bool, laneHasRacer);
        QFETCH(Racer, partner);
        QFETCH(QVector<qint64>, passages);
        QFETCH(qint64, start);
        QFETCH(qint64, finish);
        QFETCH(QVector<bool>, marks);
        QFETCH(int, state);

        LanePair<SprintLaneProcessorSyncBefore> lanes(laneHasRacer ? Racer::Present : Racer::Absent, partner);
        for (qint64 offset : passages)
            QVERIFY(lanes.left.processHit(2, 0, T0 + offset, false));
        QCOMPARE(usedMarks(lanes.left), marks);
        QCOMPARE(lanes.left.startTimestamp(), at(start));
        QCOMPARE(lanes.left.finishTimestamp(), at(finish));
        QCOMPARE(lanes.left.resultState(), state);
        // The elapsed time exists only with a finish. The offsets can be subtracted directly
        // because T0 cancels out: 61000 - 1000 = 60000.
        QCOMPARE(lanes.left.et(), finish == None ? MissingValue : qint32(finish - start));
        QCOMPARE(lanes.left.isEmpty(), start == None);
        // The left lane's passages must not turn up in the partner's own hit list.
        QVERIFY(lanes.right.hits().isEmpty());
    }

    void lapBeforeCountsOnlyPassagesOfAnOpenLane()
    {
        LanePair<SprintLaneProcessorSyncBefore> lanes(Racer::Present, Racer::Present);
        // The pair opens its lanes on construction, so the lane is locked again to test the unlock
        // by hit.
        lanes.left.setLocked(true);
        QVERIFY(lanes.left.processHit(1, 0, T0 + 500, false)); // locked: stored only
        QVERIFY(lanes.left.processHit(1, 15, T0 + 800, false));
        QVERIFY(lanes.left.processHit(1, 0, T0 + 1000, false));
        // An unlock between two passages is no lap.
        QVERIFY(lanes.left.processHit(1, 15, T0 + 2000, false));
        QVERIFY(lanes.left.processHit(1, 0, T0 + 31000, false));
        // Had the unlock at 2000 counted as a passage, the one at 31000 would have been the second
        // after the start and set a finish here.
        QCOMPARE(lanes.left.finishTimestamp(), qint64(0));
        QVERIFY(lanes.left.processHit(1, 0, T0 + 61000, false));
        // In time order: the locked passage, the unlock, the start at 1000, the second unlock, the
        // lap at 31000 and the finish at 61000.
        QCOMPARE(usedMarks(lanes.left), QVector<bool>({false, false, true, false, false, true}));
        QCOMPARE(lanes.left.et(), 60000);
        // A repeat changes nothing and says so.
        QVERIFY(!lanes.left.processHit(1, 0, T0 + 61000, false));
    }

    void lapBeforeReactionFromTheStartLights()
    {
        LanePair<SprintLaneProcessorSyncBefore> lanes(Racer::Present, Racer::Absent);
        lanes.left.setLocked(true);
        // Signal 7 is the light start. The passage after it is used although the lane was locked
        // just before, so no separate unlock is needed.
        QVERIFY(lanes.left.processHit(1, 7, T0, false));
        QVERIFY(lanes.left.processHit(2, 0, T0 - 50, false));
        // Reaction is the lane's start minus the light start: (T0 - 50) - T0 = -50, and a negative
        // value is a foul start.
        QCOMPARE(lanes.left.rt(), -50);
        QVERIFY(lanes.left.isFoulStart());
        // The start lights do not end the lane's initial state in a sprint.
        QVERIFY(lanes.left.isInitialState());
        QCOMPARE(usedMarks(lanes.left), QVector<bool>({true, true}));

        // A forced light start moves the light start but leaves its hit unmarked.
        QVERIFY(lanes.left.processHit(1, 7, T0 - 100, true));
        QCOMPARE(lanes.left.lightStartTimestamp(), T0 - 100);
        // The passage stays at T0 - 50 while the light start moves to T0 - 100, which leaves +50
        // and clears the foul.
        QCOMPARE(lanes.left.rt(), 50);
        QVERIFY(!lanes.left.isFoulStart());
        // In time order these are the forced light start, the passage and the earlier light start,
        // which has lost its mark because it no longer sets the time.
        QCOMPARE(usedMarks(lanes.left), QVector<bool>({false, true, false}));
    }

    void forcingAPassageTogglesIt_data()
    {
        QTest::addColumn<bool>("lapAfter");
        QTest::newRow("lap before") << false;
        QTest::newRow("lap after") << true;
    }

    void forcingAPassageTogglesIt()
    {
        QFETCH(bool, lapAfter);
        std::unique_ptr<DragRunModel> model;
        // The document has to be on disk before the model is constructed. Only the left lane has a
        // racer, so in the lap-before case the second passage already finishes it.
        writeLastRun(seededRun(true, false));
        if (lapAfter)
            model = std::make_unique<SprintRunModelSyncLapAfter>(false, nullptr);
        else
            model = std::make_unique<SprintRunModelSyncLapBefore>(false, nullptr);
        feed(model.get(), 1, 0, T0 + 1000);
        feed(model.get(), 1, 0, T0 + 31000);
        // In the lap-after case the finish comes from the partner lane's passages, and none are
        // fed here, so it stays 0 throughout.
        const qint64 lapBeforeFinish = lapAfter ? 0 : T0 + 31000;
        QCOMPARE(laneTimestamp(lane(model.get(), "left"), "finLaneTimestamp"), lapBeforeFinish);

        // Forcing the used start passage takes it back: the next used passage starts the lane.
        feed(model.get(), 1, 0, T0 + 1000, true);
        QJsonObject left = lane(model.get(), "left");
        QCOMPARE(laneTimestamp(left, "startLaneTimestamp"), T0 + 31000);
        QCOMPARE(laneTimestamp(left, "finLaneTimestamp"), qint64(0));
        QCOMPARE(left.value("resultCode").toInt(), int(ResultState::NotFinished));
        // The hit taken back stays in the list with its mark cleared, which is what lets the
        // second force restore it.
        QCOMPARE(left.value("hitsList").toArray().at(0).toObject().value("isUsed").toBool(), false);
        QCOMPARE(withoutUpdateTs(readLastRun()), withoutUpdateTs(document(model.get())));

        // Forcing it again puts it back.
        feed(model.get(), 1, 0, T0 + 1000, true);
        left = lane(model.get(), "left");
        QCOMPARE(laneTimestamp(left, "startLaneTimestamp"), T0 + 1000);
        QCOMPARE(laneTimestamp(left, "finLaneTimestamp"), lapBeforeFinish);
        QCOMPARE(left.value("hitsList").toArray().at(0).toObject().value("isUsed").toBool(), true);
    }

    // ---- lap after: the partner's passages finish the lane ----

    void lapAfterWithTwoRacers()
    {
        struct Step
        {
            bool left;
            qint64 offset;
            bool force;
            qint64 leftStart, leftFinish, rightStart, rightFinish; // None: not set
        };
        // Both cars pass four times; each lane's finish is the other lane's fourth passage.
        const QVector<Step> steps = {
            {true, 1000, false, 1000, None, None, None},
            {false, 1500, false, 1000, None, 1500, None},
            {true, 31000, false, 1000, None, 1500, None},
            {false, 31500, false, 1000, None, 1500, None},
            {true, 61000, false, 1000, None, 1500, None},
            {false, 61500, false, 1000, None, 1500, None},
            {true, 91000, false, 1000, None, 1500, 91000},
            {true, 121000, false, 1000, None, 1500, 91000}, // fifth: stored, not used
            {false, 91500, false, 1000, 91500, 1500, 91000},
            {false, 121500, true, 1000, 121500, 1500, 91000}, // forced fifth: used
            {false, 121500, true, 1000, 91500, 1500, 91000},  // forced again: taken back
        };
        LanePair<SprintLaneProcessorSyncAfter> lanes(Racer::Present, Racer::Present);
        for (const Step &step : steps) {
            SprintLaneProcessorSyncAfter &lane = step.left ? lanes.left : lanes.right;
            QVERIFY(lane.processHit(2, step.left ? 0 : 2, T0 + step.offset, step.force));
            // The winner decision recalculates both lanes after every hit.
            lanes.left.calculate();
            lanes.right.calculate();
            // Names the failing step by its offset. The last two steps share 121500 and so give
            // the same message.
            const QByteArray where = QByteArray::number(step.offset);
            QVERIFY2(lanes.left.startTimestamp() == at(step.leftStart), where);
            QVERIFY2(lanes.left.finishTimestamp() == at(step.leftFinish), where);
            QVERIFY2(lanes.right.startTimestamp() == at(step.rightStart), where);
            QVERIFY2(lanes.right.finishTimestamp() == at(step.rightFinish), where);
        }
        // Unlike the lap-before rule, the passages between start and finish are marked too: the
        // first four of each lane are used and the fifth is not.
        QCOMPARE(usedMarks(lanes.left), QVector<bool>({true, true, true, true, false}));
        QCOMPARE(usedMarks(lanes.right), QVector<bool>({true, true, true, true, false}));
        // Each time spans two lanes' hits: 91500 - 1000 = 90500 for the left and 91000 - 1500 =
        // 89500 for the right.
        QCOMPARE(lanes.left.et(), 90500);
        QCOMPARE(lanes.right.et(), 89500);
        QCOMPARE(lanes.left.resultState(), int(ResultState::Finished));
    }

    void lapAfterWithAnEmptyPartnerLane()
    {
        LanePair<SprintLaneProcessorSyncAfter> lanes(Racer::Present, Racer::Absent);
        QVERIFY(lanes.left.processHit(2, 0, T0 + 1000, false));
        // The empty lane's passages are the racer's finish at once, the last one counting.
        QVERIFY(lanes.right.processHit(2, 2, T0 + 30000, false));
        // The partner's hit sets this finish at once, before the left lane recalculates. The
        // elapsed time below is read only after calculate().
        QCOMPARE(lanes.left.finishTimestamp(), T0 + 30000);
        QVERIFY(lanes.right.processHit(2, 2, T0 + 31000, false));
        QCOMPARE(lanes.left.finishTimestamp(), T0 + 31000);
        lanes.left.calculate();
        QCOMPARE(lanes.left.et(), 30000);
        // The lane without a racer is never started, and nobody finishes it.
        QCOMPARE(lanes.right.startTimestamp(), qint64(0));
        QCOMPARE(lanes.right.finishTimestamp(), qint64(0));
        // Both passages are marked although the lane has no racer, because they serve as the other
        // lane's finish. Under the lap-before rule a lane without a racer marks nothing.
        QCOMPARE(usedMarks(lanes.right), QVector<bool>({true, true}));
    }

    void lapAfterRetiredPartnerTakesNoFinish()
    {
        LanePair<SprintLaneProcessorSyncAfter> lanes(Racer::Present, Racer::TechFail);
        // Four passages would finish a racing partner at 91000, as in the two-racer test. A
        // retired one gets no finish, while the left lane keeps its own start.
        for (qint64 offset : {1000, 31000, 61000, 91000})
            QVERIFY(lanes.left.processHit(2, 0, T0 + offset, false));
        QCOMPARE(lanes.right.finishTimestamp(), qint64(0));
        QCOMPARE(lanes.left.startTimestamp(), T0 + 1000);
    }

    // ---- lap models: routing and restart ----

    void lapModelsRouteAndRestore_data()
    {
        QTest::addColumn<bool>("lapAfter");
        QTest::addColumn<int>("node");
        QTest::addColumn<qint64>("leftFinish");
        QTest::addColumn<qint64>("rightFinish");

        // Lap before: each lane's third passage. Lap after: the partner's fourth.
        QTest::newRow("lap before, main node") << false << 1 << T0 + 61000 << T0 + 61500;
        QTest::newRow("lap before, finish node") << false << 2 << T0 + 61000 << T0 + 61500;
        QTest::newRow("lap after, main node") << true << 1 << T0 + 91500 << T0 + 91000;
        QTest::newRow("lap after, finish node") << true << 2 << T0 + 91500 << T0 + 91000;
    }

    void lapModelsRouteAndRestore()
    {
        QFETCH(bool, lapAfter);
        QFETCH(int, node);
        QFETCH(qint64, leftFinish);
        QFETCH(qint64, rightFinish);

        // The return type is spelled out because the two branches build different unique_ptr
        // types, which a lambda could not deduce to one.
        const auto makeModel = [lapAfter](bool isArchive = false) -> std::unique_ptr<DragRunModel> {
            if (lapAfter)
                return std::make_unique<SprintRunModelSyncLapAfter>(isArchive, nullptr);
            return std::make_unique<SprintRunModelSyncLapBefore>(isArchive, nullptr);
        };
        writeLastRun(seededRun(true, true));
        QJsonObject published;
        {
            // The model lives only in this block, so it is gone before the restarted one is built
            // from the last run it saved.
            const std::unique_ptr<DragRunModel> model = makeModel();
            QSignalSpy results(model.get(), &DragRunModel::runResultsUpdated);
            for (qint64 offset : {1000, 31000, 61000, 91000}) {
                // The signal alone picks the lane, 0 for left and 2 for right. The node, 1 or 2 by
                // row, must make no difference to the result.
                feed(model.get(), node, 0, T0 + offset);
                feed(model.get(), node, 2, T0 + offset + 500);
            }
            published = results.last().first().toJsonObject();
            QCOMPARE(withoutUpdateTs(readLastRun()), withoutUpdateTs(published));
        }
        const QJsonObject left = published.value("left").toObject();
        const QJsonObject right = published.value("right").toObject();
        QCOMPARE(laneTimestamp(left, "startLaneTimestamp"), T0 + 1000);
        QCOMPARE(laneTimestamp(left, "finLaneTimestamp"), leftFinish);
        QCOMPARE(laneTimestamp(right, "startLaneTimestamp"), T0 + 1500);
        QCOMPARE(laneTimestamp(right, "finLaneTimestamp"), rightFinish);
        // T0 and the lane's start offset are taken off: the left lane gives 60000 for lap before
        // and 90500 for lap after.
        QCOMPARE(left.value("etValue").toInt(), int(leftFinish - T0 - 1000));
        QCOMPARE(right.value("etValue").toInt(), int(rightFinish - T0 - 1500));
        QVERIFY(left.contains("etRt"));
        QVERIFY(!left.contains("finishStatus"));
        QCOMPARE(published.value("isFinished").toBool(), true);

        // After a restart the lanes hold the same start and finish: their passages
        // are not read back as the drag lane's node timestamps.
        const std::unique_ptr<DragRunModel> restarted = makeModel();
        const QJsonObject restored = document(restarted.get());
        // Whole lane objects are compared, so hit marks, result codes and racer data have to
        // survive the restart as well as the times.
        QCOMPARE(restored.value("left").toObject(), left);
        QCOMPARE(restored.value("right").toObject(), right);
        QCOMPARE(restored.value("winner"), published.value("winner"));

        // A stored run has no lane timestamps, only the hits: the used passages tell.
        const QJsonObject stored = storedForm(published);
        const std::unique_ptr<DragRunModel> archive = makeModel(true);
        // The blocking queued call runs loadRunJson on the model's own thread and waits for it, so
        // the document read next already holds the loaded run. It would deadlock if the model
        // lived on the test's thread.
        QVERIFY(QMetaObject::invokeMethod(archive.get(), "loadRunJson", Qt::BlockingQueuedConnection,
                                          Q_ARG(QJsonObject, stored), Q_ARG(bool, true)));
        const QJsonObject loaded = document(archive.get());
        QCOMPARE(laneTimestamp(loaded.value("left").toObject(), "startLaneTimestamp"), T0 + 1000);
        // For lap after, this finish has to be found among the right lane's hits, so it also shows
        // that the lanes are linked again after loading.
        QCOMPARE(laneTimestamp(loaded.value("left").toObject(), "finLaneTimestamp"), leftFinish);
        QCOMPARE(laneTimestamp(loaded.value("right").toObject(), "startLaneTimestamp"), T0 + 1500);
        QCOMPARE(laneTimestamp(loaded.value("right").toObject(), "finLaneTimestamp"), rightFinish);
        QCOMPARE(loaded.value("left").toObject().value("etValue"), left.value("etValue"));
    }
};

// The test class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after
// it; without that the class's meta-object code would be missing at link time.
MIVARO_TEST_MAIN(TestSprint)
#include "tst_sprint.moc"
