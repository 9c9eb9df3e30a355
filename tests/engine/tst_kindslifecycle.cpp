// The run operations (close, reset, forced hits, removed values) on the run models of
// moto gymkhana and sprint: they go through each kind's own hit routing, lanes and run
// document, and every change reaches the last run file.
#include "motogymkhanarunmodel.h"
#include "resultstate.h"
#include "runmodelcalls.h"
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

// Picks the run model under test. As a test data column it lets one test body run against several
// model classes.
enum class Kind { MotoGymkhana, StartFinish, LapBefore, LapAfter };

// Hands each kind out as its DragRunModel base, so the tests reach the kind's own behaviour
// through the shared interface. The caller owns the model.
std::unique_ptr<DragRunModel> makeModel(Kind kind, bool isArchive = false)
{
    switch (kind) {
    case Kind::MotoGymkhana:
        return std::make_unique<MotoGymkhanaRunModel>(isArchive, nullptr);
    case Kind::StartFinish:
        return std::make_unique<SprintRunModelStartFin>(isArchive, nullptr);
    case Kind::LapBefore:
        return std::make_unique<SprintRunModelSyncLapBefore>(isArchive, nullptr);
    case Kind::LapAfter:
        return std::make_unique<SprintRunModelSyncLapAfter>(isArchive, nullptr);
    }
    // Reached only by a value outside the enumerators; it gives every path a return value.
    return nullptr;
}

// A model of the kind with racer 7 in the left lane (and 12 in the right one when asked),
// both lanes open for passages, as the operator prepares a run.
std::unique_ptr<DragRunModel> preparedModel(Kind kind, bool rightRacer = false)
{
    // The racers are entered first and the lanes unlocked last, so the hits a test feeds
    // afterwards meet a run that is ready. Racer numbers are passed as text.
    std::unique_ptr<DragRunModel> model = makeModel(kind);
    call(model.get(), "updateRacerNum", QString("left"), QString("7"), false);
    if (rightRacer)
        call(model.get(), "updateRacerNum", QString("right"), QString("12"), false);
    call(model.get(), "unlock");
    return model;
}

QJsonObject lastDocument(const QSignalSpy &spy)
{
    // Without a signal this gives an empty object, because last() must not be called on an empty
    // list.
    return spy.isEmpty() ? QJsonObject() : spy.last().first().toJsonObject();
}

qint64 timestampOf(const QJsonObject &laneResult, const char *key)
{
    // Read as a double because a time near 1.78e12 does not fit the int of toInt(). A missing key
    // gives 0, the same value as a time that is not set.
    return qint64(laneResult.value(QLatin1String(key)).toDouble());
}

// Offset from T0, or 0 (not set) for a negative offset.
qint64 at(qint64 offset)
{
    // at(1000) is T0 + 1000 and at(-1) is 0. Offset 0 is a real time, T0 itself, so "none" has to
    // be negative.
    return offset < 0 ? 0 : T0 + offset;
}

QVector<bool> marksOf(const QJsonObject &laneResult)
{
    // The marks keep the order of hitsList, so a position here is the hit index that
    // forceHitProcess takes. A hit without isUsed counts as unused.
    QVector<bool> marks;
    for (const QJsonValue &hit : laneResult.value("hitsList").toArray())
        marks.append(hit.toObject().value("isUsed").toBool());
    return marks;
}

// The left lane's start and finish (offsets from T0, -1 for none) and the lap time they give.
void verifyLeftLap(const QJsonObject &document, qint64 start, qint64 finish, const QString &step)
{
    // The step text goes into the failure message, since a test calls this helper at several
    // stages.
    const QJsonObject left = document.value("left").toObject();
    QVERIFY2(timestampOf(left, "startLaneTimestamp") == at(start), qPrintable(step));
    QVERIFY2(timestampOf(left, "finLaneTimestamp") == at(finish), qPrintable(step));
    // The expected lap time is worked out from the offsets: 1000 and 31000 give 30000 ms. If
    // either end is missing, the document must hold MissingValue and not a difference from 0.
    const int et = start >= 0 && finish >= 0 ? int(finish - start) : MissingValue;
    QVERIFY2(left.value("etValue").toInt() == et, qPrintable(step));
}

// The key race-a has to come back as the raceUuid of the closed run. The name carries a <br>
// because only the part before it, "Кубок А", is expected as the saved raceName.
const QJsonObject oneRace{{"races", QJsonObject{{"race-a", QJsonObject{{"raceName", "Кубок А<br>Тверь"}}}}}};

} // namespace

// Qt needs this declaration to carry the type in a QVariant, which is how addColumn and QFETCH
// pass it. It has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(TimedHit)

class TestKindsLifecycle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each data row as well as each plain test, so the files of one
    // row are not left for the next.
    void init() { freshDataFolder(); }

    // A row gives the left lap before the toggle and after it; putting the hit back must restore
    // the first pair. laneName and hitIndex say which stored hit is toggled, and that may be one
    // in the other lane.
    void forcingAPassageTogglesIt_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVector<TimedHit>>("hits");
        QTest::addColumn<QString>("laneName");
        QTest::addColumn<int>("hitIndex");
        QTest::addColumn<qint64>("start"); // left lane, offsets from T0; -1 none
        QTest::addColumn<qint64>("finish");
        QTest::addColumn<qint64>("toggledStart");
        QTest::addColumn<qint64>("toggledFinish");

        // Two passages of the same sensor: the first starts the lap and the second ends it, 30000
        // ms later.
        const QVector<TimedHit> ownLap = {{1, 0, T0 + 1000}, {1, 0, T0 + 31000}};
        QTest::newRow("lap before: finishing passage")
            << Kind::LapBefore << ownLap << "left" << 1 << qint64(1000) << qint64(31000) << qint64(1000)
            << qint64(-1);
        // With the start taken back, the passage at 31000 is the only one left. It becomes the
        // start, and the lap has no finish.
        QTest::newRow("lap before: start passage") << Kind::LapBefore << ownLap << "left" << 0 << qint64(1000)
                                                   << qint64(31000) << qint64(31000) << qint64(-1);
        // The empty right lane's passages finish the left racer, its last one counting.
        QTest::newRow("lap after: the partner's last passage")
            << Kind::LapAfter << QVector<TimedHit>{{1, 0, T0 + 1000}, {1, 2, T0 + 30000}, {1, 2, T0 + 31000}}
            << "right" << 1 << qint64(1000) << qint64(31000) << qint64(1000) << qint64(30000);
    }

    // Forces the same hit twice. The first call takes a used hit back and the second puts it in
    // again; after each one the published lap, the result code and the last run file must agree.
    void forcingAPassageTogglesIt()
    {
        QFETCH(Kind, kind);
        QFETCH(QVector<TimedHit>, hits);
        QFETCH(QString, laneName);
        QFETCH(int, hitIndex);
        QFETCH(qint64, start);
        QFETCH(qint64, finish);
        QFETCH(qint64, toggledStart);
        QFETCH(qint64, toggledFinish);

        const std::unique_ptr<DragRunModel> model = preparedModel(kind);
        feed(model.get(), hits);
        verifyLeftLap(document(model.get()), start, finish, "before");
        // Reads the lane from the model again on each call, so it shows the mark as it is now and
        // not as it was before the toggle.
        const auto hitIsUsed = [&] {
            const QJsonArray laneHits = lane(model.get(), qPrintable(laneName)).value("hitsList").toArray();
            return laneHits.at(hitIndex).toObject().value("isUsed").toBool();
        };
        QVERIFY(hitIsUsed());
        // Kept to show at the end that forcing only changes marks and does not append a hit.
        const int hitCount = lane(model.get(), qPrintable(laneName)).value("hitsList").toArray().size();

        // Created after the hits are fed, so what it records comes from the forced passages alone.
        QSignalSpy results(model.get(), &DragRunModel::runResultsUpdated);
        call(model.get(), "forceHitProcess", laneName, hitIndex);
        QVERIFY(!hitIsUsed());
        verifyLeftLap(lastDocument(results), toggledStart, toggledFinish, "taken back");
        // The lane still wins if another passage can finish it: in the "lap after" row the finish
        // falls back from 31000 to 30000. In the "lap before" rows no finish is left.
        QCOMPARE(lane(model.get(), "left").value("resultCode").toInt(),
                 int(toggledFinish < 0 ? ResultState::NotFinished : ResultState::Win));
        verifyLastRunMatches(model.get(), lastDocument(results), "taken back");

        call(model.get(), "forceHitProcess", laneName, hitIndex);
        QVERIFY(hitIsUsed());
        verifyLeftLap(lastDocument(results), start, finish, "put back");
        // The lone finisher wins again.
        QCOMPARE(lane(model.get(), "left").value("resultCode").toInt(), int(ResultState::Win));
        verifyLastRunMatches(model.get(), lastDocument(results), "put back");
        // Forcing files no hit of its own.
        QCOMPARE(lane(model.get(), qPrintable(laneName)).value("hitsList").toArray().size(), hitCount);
    }

    // The same operation with and without a partner, because a partner changes which passage ends
    // the lap: 31000 when alone, 61000 when both race.
    void passageTakenBackStaysBack_data()
    {
        QTest::addColumn<bool>("rightRacer");
        QTest::addColumn<QVector<TimedHit>>("hits");
        // With a racer in the right lane the second passage after the start finishes the lap.
        QTest::newRow("partner lane empty")
            << false << QVector<TimedHit>{{1, 0, T0 + 1000}, {1, 0, T0 + 31000}};
        QTest::newRow("partner racing")
            << true << QVector<TimedHit>{{1, 0, T0 + 1000}, {1, 0, T0 + 31000}, {1, 0, T0 + 61000}};
    }

    void passageTakenBackStaysBack()
    {
        QFETCH(bool, rightRacer);
        QFETCH(QVector<TimedHit>, hits);
        const std::unique_ptr<DragRunModel> model = preparedModel(Kind::LapBefore, rightRacer);
        feed(model.get(), hits);
        // In both rows the last hit fed is the finishing one, index 1 or 2. This holds only while
        // the data rows end with the finish.
        const int finishing = hits.size() - 1;
        verifyLeftLap(document(model.get()), 1000, hits.last().timestamp - T0, "lap");

        // The operator takes the finishing passage back; the next passage finishes the lap.
        call(model.get(), "forceHitProcess", QString("left"), finishing);
        // The lap now runs from 1000 to 91000, which is 90000 ms. The new passage must not bring
        // the one taken back into use again, as the mark checked below shows.
        feed(model.get(), 1, 0, T0 + 91000);
        const QJsonObject published = document(model.get());
        verifyLeftLap(published, 1000, 91000, "next passage");
        QCOMPARE(marksOf(published.value("left").toObject()).at(finishing), false);
        verifyLastRunMatches(model.get(), QJsonObject(), "next passage");
    }

    // In this kind a stored hit can differ from the one that came in, so forcing has to work from
    // the stored form. The test forces a spare finish first and then the start.
    void startFinishForcesTheStoredHit()
    {
        const std::unique_ptr<DragRunModel> model = preparedModel(Kind::StartFinish);
        // The 60 ft sensor starts the lane and is kept as node 1 signal 0; a second finish is stored unused.
        feed(model.get(), {{1, 15, T0}, {5, 2, T0 + 100}, {2, 0, T0 + 12345}, {2, 0, T0 + 12500}});
        // In order: the signal 15 hit is unused, the start and the first finish count, and the
        // second finish is spare.
        QCOMPARE(marksOf(lane(model.get(), "left")), QVector<bool>({false, true, true, false}));

        QSignalSpy results(model.get(), &DragRunModel::runResultsUpdated);
        // Index 3 is the spare finish at 12500. It replaces the one at 12345, so the lap becomes
        // 12500 - 100 = 12400 ms.
        call(model.get(), "forceHitProcess", QString("left"), 3);
        verifyLeftLap(lastDocument(results), 100, 12500, "later finish forced");
        // Forcing the stored start applies it as the start it stood for, not as a 60 ft time.
        call(model.get(), "forceHitProcess", QString("left"), 1);
        const QJsonObject left = lastDocument(results).value("left").toObject();
        verifyLeftLap(lastDocument(results), 100, 12500, "start forced");
        QCOMPARE(timestampOf(left, "_60ftLaneTimestamp"), qint64(0));
        // The start is still marked although it was already in use when forced: here forcing
        // applies the hit and does not toggle it. The two finishes have swapped their marks.
        QCOMPARE(marksOf(left), QVector<bool>({false, true, false, true}));
        QCOMPARE(lane(model.get(), "right").value("hitsList").toArray(), QJsonArray());
        verifyLastRunMatches(model.get(), lastDocument(results), "forceHitProcess");
        // This kind keeps no daily log, forced hits included.
        QVERIFY(!QFile::exists(MivaroTest::dataFolder() + "/logs/" +
                               QDate::currentDate().toString("yyyy-MM-dd") + ".log"));
    }

    // Each row removes one value, named as lane:key, and then feeds one more passage. The first
    // start and finish pair is the lap right after the removal, the second the lap after that
    // passage.
    void removingALapValue_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVector<TimedHit>>("hits");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("start"); // left lane after the removal, offsets from T0; -1 none
        QTest::addColumn<qint64>("finish");
        QTest::addColumn<TimedHit>("next");
        QTest::addColumn<qint64>("nextStart");
        QTest::addColumn<qint64>("nextFinish");

        // The two passages come from different nodes on purpose. Their order, not their node,
        // makes the first one the start and the second one the finish.
        const QVector<TimedHit> ownLap = {{1, 0, T0 + 1000}, {2, 0, T0 + 31000}};
        // Passages of the finish node stand for the finish in a drag lane, those of the
        // start node for the start: neither meaning may decide which passage goes.
        QTest::newRow("lap before: lap time")
            << Kind::LapBefore << ownLap << "left:etValue" << qint64(1000) << qint64(-1)
            << TimedHit{2, 0, T0 + 61000} << qint64(1000) << qint64(61000);
        QTest::newRow("lap before: lap time with reaction")
            << Kind::LapBefore << ownLap << "left:etRtValue" << qint64(1000) << qint64(-1)
            << TimedHit{1, 0, T0 + 61000} << qint64(1000) << qint64(61000);
        QTest::newRow("lap before: reaction time takes the lap")
            << Kind::LapBefore << ownLap << "left:rtValue" << qint64(-1) << qint64(-1)
            << TimedHit{2, 0, T0 + 61000} << qint64(61000) << qint64(-1);

        // The left racer starts at 1000 and the right lane's passages finish the lap, the last one
        // counting. Removing the lap time must drop both: with only 31000 gone, 30000 would take
        // over as the finish.
        const QVector<TimedHit> partnerFinish = {{1, 0, T0 + 1000}, {2, 2, T0 + 30000}, {1, 2, T0 + 31000}};
        QTest::newRow("lap after: lap time from the partner's passages")
            << Kind::LapAfter << partnerFinish << "left:etValue" << qint64(1000) << qint64(-1)
            << TimedHit{1, 2, T0 + 61000} << qint64(1000) << qint64(61000);
        // Start and finish come from different lanes here, so the finish at 31000 outlives the
        // removed start. The next left passage, at 2000, gives a lap of 29000 ms.
        QTest::newRow("lap after: reaction time")
            << Kind::LapAfter << partnerFinish << "left:rtValue" << qint64(-1) << qint64(31000)
            << TimedHit{1, 0, T0 + 2000} << qint64(2000) << qint64(31000);
    }

    // Checks a removal in three places: the published document, a second model that loads the
    // stored run, and the first model after one more passage. A value cleared without its hits
    // would come back in one of the later steps.
    void removingALapValue()
    {
        QFETCH(Kind, kind);
        QFETCH(QVector<TimedHit>, hits);
        QFETCH(QString, value);
        QFETCH(qint64, start);
        QFETCH(qint64, finish);
        QFETCH(TimedHit, next);
        QFETCH(qint64, nextStart);
        QFETCH(qint64, nextFinish);

        const std::unique_ptr<DragRunModel> model = preparedModel(kind);
        feed(model.get(), hits);
        QSignalSpy results(model.get(), &DragRunModel::runResultsUpdated);
        call(model.get(), "removeResult", value);
        const QJsonObject published = lastDocument(results);
        verifyLeftLap(published, start, finish, "removed");
        verifyLastRunMatches(model.get(), published, "removeResult");

        // The passages agree: the run read back from the store has the value removed too.
        const std::unique_ptr<DragRunModel> archive = makeModel(kind, true);
        // The blocking call returns once the model's thread has run loadRunJson, so the document
        // can be read right after it. Such a call deadlocks if the receiver lives in the calling
        // thread.
        QVERIFY(QMetaObject::invokeMethod(archive.get(), "loadRunJson", Qt::BlockingQueuedConnection,
                                          Q_ARG(QJsonObject, storedForm(published)), Q_ARG(bool, true)));
        verifyLeftLap(document(archive.get()), start, finish, "stored");

        // The next passage counts on from the passages left, and does not bring the value back.
        feed(model.get(), next.nodeId, next.signalId, next.timestamp);
        // For example, after the reaction time of a "lap before" run is removed, the passage at
        // 61000 is the new start although it comes from node 2.
        verifyLeftLap(document(model.get()), nextStart, nextFinish, "next passage");
        verifyLastRunMatches(model.get(), QJsonObject(), "next passage");
    }

    void resetAndRemovalReachTheLastRun_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVector<TimedHit>>("hits");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("statusAfterRemoval"); // moto gymkhana only

        // The last hit, node 2 signal 1, turns the status to "EF". Removing limitSwitchValue must
        // bring it back to "OK".
        QTest::newRow("moto gymkhana")
            << Kind::MotoGymkhana
            << QVector<TimedHit>{{1, 6, T0}, {1, 0, T0 + 300}, {2, 0, T0 + 20300}, {2, 1, T0 + 21000}}
            << "left:limitSwitchValue"
            << "OK";
        QTest::newRow("lap before") << Kind::LapBefore
                                    << QVector<TimedHit>{{1, 6, T0}, {1, 0, T0 + 1000}, {1, 0, T0 + 31000}}
                                    << "left:etValue" << QString();
        QTest::newRow("lap after") << Kind::LapAfter
                                   << QVector<TimedHit>{{1, 6, T0}, {1, 0, T0 + 1000}, {1, 2, T0 + 31000}}
                                   << "left:etValue" << QString();
    }

    // Takes one run through a removal, a reset of the results and a full reset, in that order,
    // since each step clears more than the one before. The last run file is compared after each.
    void resetAndRemovalReachTheLastRun()
    {
        QFETCH(Kind, kind);
        QFETCH(QVector<TimedHit>, hits);
        QFETCH(QString, value);
        QFETCH(QString, statusAfterRemoval);
        const bool moto = kind == Kind::MotoGymkhana;

        const std::unique_ptr<DragRunModel> model = preparedModel(kind);
        feed(model.get(), hits);
        if (moto)
            QCOMPARE(lane(model.get(), "left").value("finishStatus").toString(), QStringLiteral("EF"));
        QSignalSpy results(model.get(), &DragRunModel::runResultsUpdated);
        call(model.get(), "removeResult", value);
        // One removal publishes exactly one document, not one for each field it changes.
        QCOMPARE(results.count(), 1);
        if (moto)
            QCOMPARE(lastDocument(results).value("left").toObject().value("finishStatus").toString(),
                     statusAfterRemoval);
        verifyLastRunMatches(model.get(), lastDocument(results), "removeResult");

        // Results only: the hits stay, unused; the racer stays.
        call(model.get(), "reset", true);
        QJsonObject left = lastDocument(results).value("left").toObject();
        QVERIFY(!marksOf(left).isEmpty());
        QVERIFY(!marksOf(left).contains(true));
        QCOMPARE(left.value("racerData").toObject().value("num").toString(), QStringLiteral("7"));
        QCOMPARE(left.value("etValue").toInt(), int(MissingValue));
        if (moto) {
            // The default "absent" tells a missing key from an empty text: after the reset the
            // status must still be there, and be empty.
            QCOMPARE(left.value("finishStatus").toString(QStringLiteral("absent")), QString());
            QVERIFY(!left.contains("etRt"));
        }
        verifyLastRunMatches(model.get(), lastDocument(results), "reset(true)");

        // Without the argument the hits and the racer go too.
        call(model.get(), "reset");
        left = lastDocument(results).value("left").toObject();
        QCOMPARE(left.value("hitsList").toArray(), QJsonArray());
        QCOMPARE(left.value("racerData").toObject(), QJsonObject());
        verifyLastRunMatches(model.get(), lastDocument(results), "reset()");
    }

    void closeStoresTheKindsOwnLanes_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVector<TimedHit>>("hits");
        // The expected time depends on the kind. The moto gymkhana row counts from the first hit
        // at T0, giving 20300 and not 20000 from the start at 300; the sprint row counts from its
        // start, 12345 - 100 = 12245.
        QTest::addColumn<int>("et");
        QTest::newRow("moto gymkhana")
            << Kind::MotoGymkhana << QVector<TimedHit>{{1, 6, T0}, {1, 0, T0 + 300}, {2, 0, T0 + 20300}}
            << 20300;
        QTest::newRow("sprint start-finish")
            << Kind::StartFinish << QVector<TimedHit>{{1, 15, T0}, {5, 0, T0 + 100}, {2, 0, T0 + 12345}}
            << 12245;
    }

    // Closes a run that belongs to a race and checks both sides: the document handed out for
    // saving, and the fresh run the model holds afterwards.
    void closeStoresTheKindsOwnLanes()
    {
        QFETCH(Kind, kind);
        QFETCH(QVector<TimedHit>, hits);
        QFETCH(int, et);
        const bool moto = kind == Kind::MotoGymkhana;

        const std::unique_ptr<DragRunModel> model = preparedModel(kind);
        call(model.get(), "raceLoaded", oneRace);
        feed(model.get(), hits);
        // Taken before close(), because the model moves on to a new run and its old identifiers
        // could no longer be read from it.
        const QJsonObject before = document(model.get());
        QCOMPARE(before.value("runName").toString(), QStringLiteral("Заезд № 1"));

        QSignalSpy closed(model.get(), &DragRunModel::runClosed);
        QSignalSpy saves(model.get(), &DragRunModel::saveRun);
        call(model.get(), "close");
        QCOMPARE(closed.count(), 1);
        QCOMPARE(saves.count(), 1);
        // saveRun carries the document as its second argument and runClosed as its first; both
        // must be the same document.
        const QJsonObject saved = saves.first().at(1).toJsonObject();
        QCOMPARE(closed.first().first().toJsonObject(), saved);
        QCOMPARE(saved.value("raceUuid").toString(), QStringLiteral("race-a"));
        QCOMPARE(saved.value("raceName").toString(), QStringLiteral("Кубок А"));
        QCOMPARE(saved.value("runUuid"), before.value("runUuid"));
        QCOMPARE(saved.value("runName").toString(), QStringLiteral("Заезд № 1"));

        // Both lanes are checked although only the left one has a racer: an empty lane must have
        // its kind's fields too. finishStatus belongs to moto gymkhana, etRt and etRtValue to the
        // sprint kind.
        for (const char *laneName : {"left", "right"}) {
            const QJsonObject result = saved.value(laneName).toObject();
            QCOMPARE(result.contains("finishStatus"), moto);
            QCOMPARE(result.contains("etRt"), !moto);
            QCOMPARE(result.contains("etRtValue"), !moto);
            QVERIFY(result.contains("hitsList"));
        }
        const QJsonObject left = saved.value("left").toObject();
        QCOMPARE(left.value("etValue").toInt(), et);
        // Compares the whole object, so an extra key in the racer data would fail as well.
        QCOMPARE(left.value("racerData").toObject(), QJsonObject({{"num", "7"}}));
        if (moto)
            QCOMPARE(left.value("finishStatus").toString(), QStringLiteral("OK"));

        // The next run is numbered on and has an identity of its own for the race.
        const QJsonObject after = document(model.get());
        QCOMPARE(after.value("runName").toString(), QStringLiteral("Заезд № 2"));
        QVERIFY(after.value("runUuid") != before.value("runUuid"));
        // The map must hold the new run's identifier alone; an entry left from the closed run
        // would tie two runs to one identifier.
        QCOMPARE(after.value("runUuidsByRaceUuids").toObject(),
                 QJsonObject({{"race-a", after.value("runUuid")}}));
        QVERIFY(after.value("left").toObject().value("resultUuid") != left.value("resultUuid"));
        // After closing, the last run file has to match the new, empty run and no longer the one
        // just saved.
        verifyLastRunMatches(model.get(), QJsonObject(), "close");
    }
};

MIVARO_TEST_MAIN(TestKindsLifecycle)
#include "tst_kindslifecycle.moc"
