/*
 * Drives the drag run model through the life of a run: racers, dial-ins and hits go in, results
 * are forced or removed, and the run is closed, reset or restored. Calls reach the model by slot
 * name, and the tests then compare three views of the outcome: the signals caught by QSignalSpy,
 * the document fetched from the model, and the last-run file in the data folder. Setup has to
 * precede the spies whose counts are checked, since a spy records from its creation on. The file
 * also carries state from one model to the next, so the folder is emptied before each test.
 */
#include "dragrunmodel.h"
#include "resultstate.h"
#include "runmodelcalls.h"
#include "testharness.h"
#include "timedhit.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <functional>

using RunModelCalls::call;
using RunModelCalls::verifyLastRunMatches;

namespace {

// Light start of both lanes, both starts, both finishes: the left lane wins.
const QVector<TimedHit> dragRun = {
    {1, 6, T0}, {1, 0, T0 + 412}, {1, 2, T0 + 389}, {2, 0, T0 + 6812}, {2, 2, T0 + 6901},
};

// Sends the hits in list order and lets the model settle after each, so a hit meets the state left
// by the one before it. None of them is forced: the last argument is false throughout.
void feed(QObject *model, const QVector<TimedHit> &hits)
{
    for (const TimedHit &hit : hits) {
        call(model, "processHitLane", hit.nodeId, hit.signalId, qlonglong(hit.timestamp), false);
        RunModelCalls::settle(model);
    }
}

// Fetches the document in the model's own thread. The blocking connection waits for the answer,
// and calls queued earlier from this thread are handled first, so the document reflects them.
// Calling it from the model's thread would deadlock.
QJsonObject currentDocument(QObject *model, bool full = true)
{
    QJsonObject document;
    // QVERIFY returns without a value, which does not compile in a function that returns a
    // document, so it sits in a void lambda. If the invocation fails, the test is marked as failed
    // and an empty document is returned.
    [&] {
        QVERIFY(QMetaObject::invokeMethod(model, "runResultsJson", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(QJsonObject, document), Q_ARG(bool, full)));
    }();
    return document;
}

QJsonObject lastDocument(const QSignalSpy &spy)
{
    // last() must not be called on an empty list. With an empty object instead, a test that
    // expected a publication fails at its comparison and does not crash.
    return spy.isEmpty() ? QJsonObject() : spy.last().first().toJsonObject();
}

// A lane name that the document does not have gives an empty object.
QJsonObject lane(const QJsonObject &document, const char *name)
{
    return document.value(QLatin1String(name)).toObject();
}

QJsonObject racerData(const QJsonObject &document, const char *laneName)
{
    return lane(document, laneName).value("racerData").toObject();
}

QString lastRunPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/lastrun.json");
}

// A file that is absent or cannot be opened reads as an empty object, so the comparison that
// follows fails on its values.
QJsonObject lastRunFile()
{
    QFile file(lastRunPath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool isUuid(const QJsonValue &value)
{
    // QUuid reads the text with or without braces, so the form without braces has to be checked
    // separately. An unreadable text gives the null UUID and is rejected as well.
    return !QUuid::fromString(value.toString()).isNull() && !value.toString().startsWith(QLatin1Char('{'));
}

// Works on its own copy. Two documents of the same state that were built at different moments
// differ in this key, so it has to go before they are compared.
QJsonObject withoutUpdateTs(QJsonObject document)
{
    document.remove(QStringLiteral("updateTs"));
    return document;
}

// This racer is entered in both races under different registrations. The top-level regUuid is the
// one of race-a, which lets the tests see when the model switches to reg-12b for race-b.
const QJsonObject leftRegistration{
    {"num", "12"},
    {"name", "Иван Петров"},
    {"city", "Тверь"},
    {"regUuid", "reg-12a"},
    {"additionalRegistrations", QJsonArray{QJsonObject{{"raceUuid", "race-a"}, {"regUuid", "reg-12a"}},
                                           QJsonObject{{"raceUuid", "race-b"}, {"regUuid", "reg-12b"}}}},
};
// This racer is entered in race-a alone, so storing the run for race-b has to treat them as not
// registered there.
const QJsonObject rightRegistration{
    {"num", "7"},
    {"name", "Олег Сидоров"},
    {"regUuid", "reg-7a"},
    {"additionalRegistrations", QJsonArray{QJsonObject{{"raceUuid", "race-a"}, {"regUuid", "reg-7a"}}}},
};

// The race document of the server: races keyed by UUID, names with the place after "<br>".
const QJsonObject twoRaces{
    {"races", QJsonObject{{"race-b", QJsonObject{{"raceName", "Кубок Б<br>Казань"}}},
                          {"race-a", QJsonObject{{"raceName", "Кубок А"}}}}},
};

// Gives a test the run race, which only a run opened from the run log carries.
class RunLogRunModel : public DragRunModel
{
public:
    // With DeferredStart the subclass starts the thread itself, after its base has been
    // constructed.
    RunLogRunModel() : DragRunModel(false, nullptr, DeferredStart{}) { startThread(); }
    void setRunRace(const QString &raceUuid)
    {
        // The member belongs to the model's thread, so it is written there. The blocking call
        // makes sure that the race is set before the test sends its next operation.
        QVERIFY(QMetaObject::invokeMethod(
            this, [this, raceUuid] { m_runRace = raceUuid; }, Qt::BlockingQueuedConnection));
    }
};

} // namespace

// Most counts depend on when a spy is created: one made after the setup counts the operation under
// test, one made before it counts the setup as well.
class TestRunLifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The folder is removed as a whole because a model built on it would restore the last run
        // found there. mkpath then recreates the folder together with the logs directory in one
        // go.
        QDir(MivaroTest::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + QStringLiteral("/logs")));
    }

    void closeStoresOneRunPerRace()
    {
        DragRunModel model(false, nullptr);
        call(&model, "raceLoaded", twoRaces);
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        call(&model, "updateRegisteredRacer", QString("right"), rightRegistration, false);
        call(&model, "setRunName", QString("Заезд № 12"));
        feed(&model, dragRun);
        // Taken before closing, as the reference for the stored runs. The first race in the list
        // shares the run's own UUID, and the second race has one of its own.
        const QJsonObject before = currentDocument(&model);
        const QJsonObject runUuids = before.value("runUuidsByRaceUuids").toObject();
        QCOMPARE(runUuids.keys(), QStringList({"race-a", "race-b"}));
        QCOMPARE(runUuids.value("race-a"), before.value("runUuid"));

        // Two separate spies could not show how the two signals interleave. The direct connections
        // run the lambdas inside each emission, so the list holds the true sequence: each race is
        // logged before it is saved, and race-a is finished before race-b begins.
        QStringList order;
        connect(
            &model, &DragRunModel::runClosed, &model,
            [&order](const QJsonObject &d) { order << "runClosed " + d.value("raceUuid").toString(); },
            Qt::DirectConnection);
        connect(
            &model, &DragRunModel::saveRun, &model,
            [&order](const QString &, const QJsonObject &d, bool) {
                order << "saveRun " + d.value("raceUuid").toString();
            },
            Qt::DirectConnection);
        QSignalSpy closed(&model, &DragRunModel::runClosed);
        QSignalSpy saved(&model, &DragRunModel::saveRun);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "close");

        QCOMPARE(order,
                 QStringList({"runClosed race-a", "saveRun race-a", "runClosed race-b", "saveRun race-b"}));
        // Closing publishes no results, although it changes the run; the new state is visible in
        // the fetched document and in the file.
        QCOMPARE(results.count(), 0);
        // The first argument identifies the stored record, so two races must not share it, or one
        // run would take the place of the other.
        QVERIFY(saved.at(0).at(0) != saved.at(1).at(0));
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(isUuid(saved.at(pass).at(0).toString()));
            QCOMPARE(saved.at(pass).at(2).toBool(), false);
            // The logged and the saved document of a race have to be the same, or the run log and
            // the storage would disagree.
            QCOMPARE(saved.at(pass).at(1).toJsonObject(), closed.at(pass).at(0).toJsonObject());
        }
        const QJsonObject raceA = closed.at(0).at(0).toJsonObject();
        const QJsonObject raceB = closed.at(1).at(0).toJsonObject();

        // Each stored run carries the identity of its race and keeps the closed run's name and start.
        QCOMPARE(raceA.value("runUuid"), runUuids.value("race-a"));
        QCOMPARE(raceB.value("runUuid"), runUuids.value("race-b"));
        QCOMPARE(raceA.value("raceName").toString(), QStringLiteral("Кубок А"));
        QCOMPARE(raceB.value("raceName").toString(), QStringLiteral("Кубок Б"));
        for (const QJsonObject &document : {raceA, raceB}) {
            QCOMPARE(document.value("runName").toString(), QStringLiteral("Заезд № 12"));
            QCOMPARE(document.value("runStartedTs").toDouble(), double(T0));
            QCOMPARE(document.value("isFull").toBool(), true);
            QCOMPARE(document.value("winner").toString(), QStringLiteral("left"));
            QCOMPARE(lane(document, "left").value("hitsList"), lane(before, "left").value("hitsList"));
            QCOMPARE(lane(document, "left").value("resultString").toString(), QStringLiteral("win"));
        }

        // A racer registered in the race is stored whole under that race's registration,
        // one that is not registered there by start number only.
        QCOMPARE(racerData(raceA, "left"), leftRegistration);
        // Only the top-level regUuid changes for race-b. The list of additional registrations
        // stays complete, so the rest can be compared with the constant.
        QJsonObject leftInB = leftRegistration;
        leftInB.insert("regUuid", "reg-12b");
        QCOMPARE(racerData(raceB, "left"), leftInB);
        QCOMPARE(racerData(raceA, "right"), rightRegistration);
        QCOMPARE(racerData(raceB, "right"), QJsonObject({{"num", "7"}}));

        // The first race keeps the lane results' identities, the second gets its own.
        for (const char *side : {"left", "right"}) {
            QCOMPARE(lane(raceA, side).value("resultUuid"), lane(before, side).value("resultUuid"));
            QVERIFY(isUuid(lane(raceB, side).value("resultUuid")));
            QVERIFY(lane(raceB, side).value("resultUuid") != lane(raceA, side).value("resultUuid"));
        }
        // The two lanes of the second race need separate identities too; one new UUID per race
        // would not be enough.
        QVERIFY(lane(raceB, "left").value("resultUuid") != lane(raceB, "right").value("resultUuid"));

        // The next run: numbered from the caption, a new identity for every race, lanes
        // cleared of their states but still holding their hits until the reset.
        const QJsonObject after = currentDocument(&model);
        // The 12 is read from the caption "Заезд № 12", and the next run gets 13 as both name and
        // counter.
        QCOMPARE(after.value("runName").toString(), QStringLiteral("Заезд № 13"));
        QCOMPARE(after.value("maxRunNum").toInt(), 13);
        QVERIFY(isUuid(after.value("runUuid")));
        QVERIFY(after.value("runUuid") != before.value("runUuid"));
        const QJsonObject nextRunUuids = after.value("runUuidsByRaceUuids").toObject();
        // As before the close, the first race takes the run's UUID. Race-b gets a new one that
        // matches neither its old one nor the run's.
        QCOMPARE(nextRunUuids.value("race-a"), after.value("runUuid"));
        QVERIFY(isUuid(nextRunUuids.value("race-b")));
        QVERIFY(nextRunUuids.value("race-b") != runUuids.value("race-b"));
        QVERIFY(nextRunUuids.value("race-b") != after.value("runUuid"));
        for (const char *side : {"left", "right"}) {
            const QJsonObject result = lane(after, side);
            QCOMPARE(result.value("forceResultState").toBool(), false);
            QCOMPARE(result.value("isInitialState").toBool(), true);
            QCOMPARE(result.value("hitsList"), lane(before, side).value("hitsList"));
            QVERIFY(result.value("resultUuid") != lane(raceA, side).value("resultUuid"));
            QVERIFY(result.value("resultUuid") != lane(raceB, side).value("resultUuid"));
        }
        // An empty document is passed because closing published none that could be compared with
        // the file.
        verifyLastRunMatches(&model, QJsonObject(), "close");

        QFile log(MivaroTest::dataFolder() + QStringLiteral("/logs/") +
                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Trimming drops the final newline; without that the last element of the split would be an
        // empty line and not the entry written by closing.
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QVERIFY(lines.last().endsWith(" Run closed"));

        // Closing the same lanes again stores new runs with lane results of their own.
        call(&model, "close");
        QCOMPARE(closed.count(), 4);
        const QJsonObject againA = closed.at(2).at(0).toJsonObject();
        QCOMPARE(againA.value("runUuid"), after.value("runUuid"));
        QCOMPARE(againA.value("runName").toString(), QStringLiteral("Заезд № 13"));
        // Four stored documents with two lanes each have to give eight different identities. A
        // single reused one would shrink the set to seven.
        QSet<QString> resultUuids;
        for (int pass = 0; pass < 4; ++pass) {
            const QJsonObject document = closed.at(pass).at(0).toJsonObject();
            resultUuids << lane(document, "left").value("resultUuid").toString()
                        << lane(document, "right").value("resultUuid").toString();
        }
        QCOMPARE(resultUuids.size(), 8);
    }

    // The number in the caption decides, even when it is lower than the counter: 3 with a counter
    // of 40 gives 4. Only a caption without a readable number falls back to the counter plus one,
    // so "Показательный" with 5 gives 6.
    void closeNumbersTheNextRun_data()
    {
        QTest::addColumn<QString>("runName");
        QTest::addColumn<int>("maxRunNum");
        QTest::addColumn<QString>("nextName");
        QTest::addColumn<int>("nextRunNum");
        QTest::newRow("caption wins over the counter") << "Заезд № 12" << 5 << "Заезд № 13" << 13;
        QTest::newRow("lower caption") << "Заезд № 3" << 40 << "Заезд № 4" << 4;
        QTest::newRow("caption of the operator") << "Показательный" << 5 << "Заезд № 6" << 6;
        QTest::newRow("caption without a number") << "Заезд № " << 8 << "Заезд № 9" << 9;
        // 99999999999 does not fit into a 32-bit int, so the caption counts as having no number
        // and the counter 2 leads to 3.
        QTest::newRow("number too long to read") << "Заезд № 99999999999" << 2 << "Заезд № 3" << 3;
    }
    void closeNumbersTheNextRun()
    {
        QFETCH(QString, runName);
        QFETCH(int, maxRunNum);
        QFETCH(QString, nextName);
        QFETCH(int, nextRunNum);
        DragRunModel model(false, nullptr);
        // The counter goes first because maxRunNumChanged can rename the run by itself; the
        // caption under test has to be the last word on the name.
        call(&model, "maxRunNumChanged", maxRunNum);
        feed(&model, dragRun);
        call(&model, "setRunName", runName);
        const QString runUuid = currentDocument(&model).value("runUuid").toString();

        // A run that belongs to no race is neither logged nor stored.
        QSignalSpy closed(&model, &DragRunModel::runClosed);
        QSignalSpy saved(&model, &DragRunModel::saveRun);
        call(&model, "close");
        QCOMPARE(closed.count(), 0);
        QCOMPARE(saved.count(), 0);
        // The run still moves on to a new number and a new UUID even though nothing was stored.
        // With no race loaded, the map from races to runs stays empty.
        const QJsonObject after = currentDocument(&model);
        QCOMPARE(after.value("runName").toString(), nextName);
        QCOMPARE(after.value("maxRunNum").toInt(), nextRunNum);
        QVERIFY(isUuid(after.value("runUuid")));
        QVERIFY(after.value("runUuid").toString() != runUuid);
        QCOMPARE(after.value("runUuidsByRaceUuids").toObject(), QJsonObject());
        verifyLastRunMatches(&model, QJsonObject(), "close");
    }

    void closeStampsARunWithoutStart()
    {
        DragRunModel model(false, nullptr);
        call(&model, "raceLoaded", twoRaces);
        // One racer and no hits: the run has something to store but no start time, so closing has
        // to supply one.
        call(&model, "updateRacerNum", QString("left"), QString("12"), false);
        QSignalSpy saved(&model, &DragRunModel::saveRun);
        // The two clock readings enclose the close, so the stamp can be checked without knowing
        // the exact moment. The timestamp passes through a JSON double, which holds millisecond
        // times of this size exactly.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        call(&model, "close");
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(saved.count(), 2);
        const QJsonObject document = saved.first().at(1).toJsonObject();
        const qint64 startedTs = qint64(document.value("runStartedTs").toDouble());
        QVERIFY(startedTs >= before && startedTs <= after);
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(startedTs);
        // Both texts are built from the same stamp in local time, one with milliseconds and one
        // for display.
        QCOMPARE(document.value("startedDt").toString(), started.toString("yyyy-MM-ddThh:mm:ss.zzz"));
        QCOMPARE(document.value("startedAt").toString(), started.toString("dd.MM.yyyy hh:mm:ss"));
        // The stamp is taken once for the close, not once per race, so both stored runs start at
        // the same millisecond.
        QCOMPARE(saved.last().at(1).toJsonObject().value("runStartedTs"), document.value("runStartedTs"));
        // Both lanes empty and not started: the caption was refreshed before closing.
        QCOMPARE(document.value("runName").toString(), QStringLiteral("Заезд № 1"));
        // The run itself still has no start.
        QCOMPARE(currentDocument(&model).value("runStartedTs").toDouble(), 0.0);
        QVERIFY(currentDocument(&model).value("startedDt").isNull());
    }

    // The first constructor argument makes the model an archive. Closing it emits neither signal,
    // and its hits are not written to the last-run file, which belongs to the live run.
    void closeOfAnArchiveDoesNothing()
    {
        DragRunModel archive(true, nullptr);
        call(&archive, "raceLoaded", twoRaces);
        feed(&archive, dragRun);
        const QJsonObject before = currentDocument(&archive);
        QSignalSpy closed(&archive, &DragRunModel::runClosed);
        QSignalSpy saved(&archive, &DragRunModel::saveRun);
        call(&archive, "close");
        QCOMPARE(closed.count() + saved.count(), 0);
        // Only the update time may change, so the lanes, the name and the UUID of an archive are
        // untouched by a close.
        QCOMPARE(withoutUpdateTs(currentDocument(&archive)), withoutUpdateTs(before));
        QVERIFY(!QFile::exists(lastRunPath()));
    }

    void resetClearsTheRun_data()
    {
        QTest::addColumn<bool>("onlyResults");
        QTest::newRow("results only") << true;
        QTest::newRow("full") << false;
    }
    void resetClearsTheRun()
    {
        QFETCH(bool, onlyResults);
        DragRunModel model(false, nullptr);
        // The run is made a final with a pair, a racer and a dial-in so that each thing the two
        // kinds of reset keep or drop is there to be seen.
        call(&model, "setRunKindIndex", 2);
        call(&model, "setFinalBracketData",
             QJsonObject{{"runUuid", "currentRun"}, {"raceUuid", "race-a"}, {"pairCaption", "Финал"}});
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        call(&model, "setDialIn", QString("left"), QString("6.45"));
        feed(&model, dragRun);
        const QJsonObject before = currentDocument(&model);

        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // The full reset is called without an argument, which also checks that this is the
        // default.
        if (onlyResults)
            call(&model, "reset", true);
        else
            call(&model, "reset");
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("isEmpty").toBool(), true);
        QCOMPARE(document.value("isFull").toBool(), true);
        QCOMPARE(document.value("winner").toString(), QStringLiteral("none"));
        QCOMPARE(document.value("runStartedTs").toDouble(), 0.0);
        // A reset stays within the same run, so the run's UUID is kept, while close gives a new
        // one. The lane result does get a new identity, because it will hold a new measurement.
        QCOMPARE(document.value("runUuid"), before.value("runUuid"));
        const QJsonObject left = lane(document, "left");
        // The lane is locked again, so it needs lights or an unlock before it takes hits.
        QCOMPARE(left.value("isLocked").toBool(), true);
        QCOMPARE(left.value("etValue").toInt(), ResultText::MissingValue);
        QVERIFY(left.value("resultUuid") != lane(before, "left").value("resultUuid"));
        if (onlyResults) {
            QCOMPARE(left.value("racerData").toObject(), racerData(before, "left"));
            QCOMPARE(left.value("dialInTime").toInt(), 6450);
            // The left lane keeps its three hits, the shared light start, its start and its
            // finish, although none of their results remain.
            QCOMPARE(left.value("hitsList").toArray().size(), 3);
            QCOMPARE(document.value("finalBracketData"), before.value("finalBracketData"));
        } else {
            QCOMPARE(left.value("racerData").toObject(), QJsonObject());
            QVERIFY(left.value("dialInTime").isNull());
            QCOMPARE(left.value("hitsList").toArray(), QJsonArray());
            QCOMPARE(document.value("finalBracketData").toObject(), QJsonObject());
        }
        verifyLastRunMatches(&model, document, "reset");
    }

    void lockAndUnlock()
    {
        DragRunModel model(false, nullptr);
        // One call opens both lanes. The left lane is checked in the model and the right one in
        // the file, which shows that the change is saved at once.
        call(&model, "unlock");
        QCOMPARE(lane(currentDocument(&model), "left").value("isLocked").toBool(), false);
        QCOMPARE(lane(lastRunFile(), "right").value("isLocked").toBool(), false);
        // An unlocked lane takes a start without the lights.
        feed(&model, {{1, 2, T0}});
        QCOMPARE(lane(currentDocument(&model), "right").value("startLaneTimestamp").toDouble(), double(T0));
        call(&model, "lock");
        // The lane has a start but was locked again, so this finish is not taken and the timestamp
        // stays at 0.
        feed(&model, {{2, 2, T0 + 6000}});
        QCOMPARE(lane(currentDocument(&model), "right").value("finLaneTimestamp").toDouble(), 0.0);
        // Locking, too, covers both lanes, including the left one that had no hit at all.
        QCOMPARE(lane(lastRunFile(), "left").value("isLocked").toBool(), true);
        verifyLastRunMatches(&model, QJsonObject(), "lock");
    }

    void forcedStatesDecideTheWinner_data()
    {
        QTest::addColumn<bool>("withHits");
        QTest::addColumn<QStringList>("forcedLanes");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<bool>("preForced");
        using States = QList<int>;
        // A state forced before any hit decides the winner straight away, so the left lane wins a
        // run that has not been timed.
        QTest::newRow("win on the left before the run")
            << false << QStringList{"left"} << States{ResultState::Win} << "left" << true;
        QTest::newRow("win on both lanes") << false << QStringList{"left", "right"}
                                           << States{ResultState::Win, ResultState::Win} << "none" << true;
        // The left lane has already won by its time, and a forced win on the right does not take
        // that away. Two winners cancel out to "none".
        QTest::newRow("win forced on the losing lane leaves two winners, so none")
            << true << QStringList{"right"} << States{ResultState::Win} << "none" << false;
        // Order of the two calls: the win on the right first gives two winners, then the loss on
        // the left leaves the right lane as the only one.
        QTest::newRow("win and loss forced after the run")
            << true << QStringList{"right", "left"} << States{ResultState::Win, ResultState::Loose} << "right"
            << false;
        // Disqualifying the winner does not hand the win to the other lane.
        QTest::newRow("disqualified winner leaves no winner")
            << true << QStringList{"left"} << States{ResultState::Disqual} << "none" << false;
        // The name matches no lane, so the winner stays left, yet the call still publishes a
        // document.
        QTest::newRow("unknown lane changes no lane")
            << true << QStringList{"centre"} << States{ResultState::Win} << "left" << false;
    }
    void forcedStatesDecideTheWinner()
    {
        QFETCH(bool, withHits);
        QFETCH(QStringList, forcedLanes);
        QFETCH(QList<int>, states);
        QFETCH(QString, winner);
        QFETCH(bool, preForced);
        DragRunModel model(false, nullptr);
        if (withHits)
            feed(&model, dragRun);
        const QJsonObject before = currentDocument(&model);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // resultStatePreForced is expected once per call when there were no hits, and not at all
        // once the run has been timed.
        QSignalSpy preForcedSpy(&model, &DragRunModel::resultStatePreForced);
        for (int i = 0; i < forcedLanes.size(); ++i)
            call(&model, "forceResultState", forcedLanes.at(i), states.at(i));

        QCOMPARE(results.count(), forcedLanes.size());
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("winner").toString(), winner);
        QCOMPARE(document.value("isFull").toBool(), true);
        for (int i = 0; i < forcedLanes.size(); ++i) {
            const QJsonObject result = document.value(forcedLanes.at(i)).toObject();
            // The document has no object for an unknown lane, so the check turns around: both real
            // lanes have to keep the codes they had before.
            if (result.isEmpty()) {
                QCOMPARE(lane(document, "left").value("resultCode"),
                         lane(before, "left").value("resultCode"));
                QCOMPARE(lane(document, "right").value("resultCode"),
                         lane(before, "right").value("resultCode"));
                continue;
            }
            QCOMPARE(result.value("resultCode").toInt(), states.at(i));
            QCOMPARE(result.value("forceResultState").toBool(), true);
        }
        QCOMPARE(preForcedSpy.count(), preForced ? forcedLanes.size() : 0);
        // The document in this signal must be the one just published, so that receivers of either
        // signal see the same run.
        if (preForced)
            QCOMPARE(preForcedSpy.last().first().toJsonObject(), document);
        verifyLastRunMatches(&model, document, "forceResultState");
    }

    void forcedStateSurvivesTheRun()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // The state is forced before the lights. The hits that follow still give times, 6901 - 389
        // = 6512 ms, but they do not replace the state.
        call(&model, "forceResultState", QString("right"), int(ResultState::TechFail));
        feed(&model, dragRun);
        const QJsonObject right = lane(lastDocument(results), "right");
        QCOMPARE(right.value("resultString").toString(), QStringLiteral("techFail"));
        QCOMPARE(right.value("etValue").toInt(), 6512);
        QCOMPARE(lastDocument(results).value("winner").toString(), QStringLiteral("left"));
    }

    // Indexes count from 0 within the lane's own list, which includes the light start shared by
    // both lanes. Index 3 is therefore the last valid one, and 4 and -1 must change nothing. The
    // ids of the next pair are not accepted here, unlike in updateRacerNum.
    void forceHitProcessReappliesAHit_data()
    {
        QTest::addColumn<QString>("laneName");
        QTest::addColumn<int>("hitIndex");
        QTest::addColumn<double>("rightFinish");
        // The right lane's hits: light start, start, finish, later finish.
        QTest::newRow("later finish forced") << "right" << 3 << double(T0 + 7100);
        QTest::newRow("index past the list") << "right" << 4 << double(T0 + 6901);
        QTest::newRow("negative index") << "right" << -1 << double(T0 + 6901);
        QTest::newRow("unknown lane") << "nextRight" << 3 << double(T0 + 6901);
    }
    void forceHitProcessReappliesAHit()
    {
        QFETCH(QString, laneName);
        QFETCH(int, hitIndex);
        QFETCH(double, rightFinish);
        DragRunModel model(false, nullptr);
        feed(&model, dragRun);
        // A second finish of the right lane is stored but not used.
        feed(&model, {{2, 2, T0 + 7100}});
        QCOMPARE(lane(currentDocument(&model), "right").value("hitsList").toArray().size(), 4);
        call(&model, "forceHitProcess", laneName, hitIndex);
        const QJsonObject right = lane(currentDocument(&model), "right");
        QCOMPARE(right.value("finLaneTimestamp").toDouble(), rightFinish);
        const QJsonArray hits = right.value("hitsList").toArray();
        QCOMPARE(hits.size(), 4);
        // Exactly one finish may be marked used. Forcing index 3 takes the mark from index 2, and
        // in the rows that change nothing the marks stay as they were.
        QCOMPARE(hits.at(2).toObject().value("isUsed").toBool(), rightFinish != double(T0 + 7100));
        QCOMPARE(hits.at(3).toObject().value("isUsed").toBool(), rightFinish == double(T0 + 7100));
        verifyLastRunMatches(&model, QJsonObject(), "forceHitProcess");
    }

    void removeResultClearsOneValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<int>("published");
        // Removing the elapsed time also removes the sum built from it, and without a time the
        // left lane loses the win to the right.
        QTest::newRow("left elapsed time") << "left:etValue"
                                           << "left" << QStringList{"etValue", "etRtValue"} << "right" << 1;
        // The elapsed time cannot stand without the start, so removing the reaction takes et and
        // the sum with it. The winner was the left lane anyway.
        QTest::newRow("right reaction time")
            << "right:rtValue"
            << "right" << QStringList{"rtValue", "etValue", "etRtValue"} << "left" << 1;
        // The text must be a lane and a value separated by one colon. An unknown value in a known
        // lane changes nothing but still publishes, while a wrong shape or an unknown lane is
        // dropped without a publication.
        QTest::newRow("unknown value name") << "left:colour"
                                            << "" << QStringList{} << "left" << 1;
        QTest::newRow("no colon") << "left"
                                  << "" << QStringList{} << "left" << 0;
        QTest::newRow("three parts") << "left:etValue:x"
                                     << "" << QStringList{} << "left" << 0;
        QTest::newRow("unknown lane") << "centre:etValue"
                                      << "" << QStringList{} << "left" << 0;
    }
    void removeResultClearsOneValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, side);
        QFETCH(QStringList, missing);
        QFETCH(QString, winner);
        QFETCH(int, published);
        DragRunModel model(false, nullptr);
        QSignalSpy winners(&model, &DragRunModel::displayWinner);
        feed(&model, dragRun);
        const QJsonObject before = currentDocument(&model);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "removeResult", value);

        QCOMPARE(results.count(), published);
        const QJsonObject after = currentDocument(&model);
        QCOMPARE(after.value("winner").toString(), winner);
        for (const char *laneName : {"left", "right"}) {
            const QJsonObject result = lane(after, laneName);
            // An empty side matches neither lane, so in those rows each lane is compared with its
            // earlier values.
            const bool cleared = side == QLatin1String(laneName);
            for (const QString key : {"rtValue", "etValue", "etRtValue", "_60ftValue"}) {
                if (cleared && missing.contains(key))
                    QCOMPARE(result.value(key).toInt(), ResultText::MissingValue);
                else
                    QCOMPARE(result.value(key), lane(before, laneName).value(key));
            }
            // The hit behind a removed value is no longer marked used; the others keep their marks.
            const QJsonArray hitsBefore = lane(before, laneName).value("hitsList").toArray();
            const QJsonArray hitsAfter = result.value("hitsList").toArray();
            QCOMPARE(hitsAfter.size(), hitsBefore.size());
            // Counts the marks that differ before and after. One removed value gives back exactly
            // one hit, even when, as with the reaction, several values disappear with it.
            int unmarked = 0;
            for (int i = 0; i < hitsAfter.size(); ++i)
                unmarked += hitsBefore.at(i).toObject().value("isUsed").toBool() !=
                            hitsAfter.at(i).toObject().value("isUsed").toBool();
            QCOMPARE(unmarked, cleared ? 1 : 0);
        }
        // The operation recalculates quietly: a new winner is shown by the next hit, not here.
        QCOMPARE(winners.count(), 1);
        verifyLastRunMatches(&model, lastDocument(results), "removeResult");
    }

    void dialInText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QJsonValue>("leftDialIn");
        QTest::addColumn<QJsonValue>("rightDialIn");
        // A lane without a dial-in shows JSON null, which differs from a dial-in of 0 and from an
        // absent key.
        const QJsonValue none(QJsonValue::Null);
        QTest::newRow("seconds with a point") << "left"
                                              << "6.45" << QJsonValue(6450) << none;
        QTest::newRow("masked field") << "right"
                                      << "07.123" << none << QJsonValue(7123);
        QTest::newRow("blanks removed") << "left"
                                        << " 6 .450 " << QJsonValue(6450) << none;
        // 6.4506 s is 6450.6 ms and rounds up to 6451; cutting it off would give 6450.
        QTest::newRow("rounded to whole ms") << "left"
                                             << "6.4506" << QJsonValue(6451) << none;
        QTest::newRow("comma is no number") << "left"
                                            << "6,45" << none << none;
        QTest::newRow("empty") << "left"
                               << "" << none << none;
        // An unfilled mask is just a point once the blanks are gone. That is no number, so it
        // counts as no dial-in, as does zero in the next row.
        QTest::newRow("empty mask") << "left"
                                    << "  .   " << none << none;
        QTest::newRow("zero") << "left"
                              << "00.000" << none << none;
        // The text is a valid number but far beyond the range of a time in milliseconds, so it has
        // to be dropped and not converted.
        QTest::newRow("beyond any time") << "left"
                                         << "1e300" << none << none;
        QTest::newRow("next pair lane is not this run's") << "nextLeft"
                                                          << "6.45" << none << none;
    }
    void dialInText()
    {
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QJsonValue, leftDialIn);
        QFETCH(QJsonValue, rightDialIn);
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        QSignalSpy prepare(&model, &DragRunModel::prepareStart);
        call(&model, "setDialIn", id, text);
        // Both signals come once in each row, even when the text is refused or the id belongs to
        // no lane of this run.
        QCOMPARE(results.count(), 1);
        QCOMPARE(prepare.count(), 1);
        const QJsonObject document = prepare.last().first().toJsonObject();
        // prepareStart carries the short form of the document, and the dial-ins are already in it.
        QCOMPARE(document.value("isFull").toBool(), false);
        QCOMPARE(lane(document, "left").value("dialInTime"), leftDialIn);
        QCOMPARE(lane(document, "right").value("dialInTime"), rightDialIn);
        verifyLastRunMatches(&model, lastDocument(results), "setDialIn");
    }

    void dialInOfAFinishedLane()
    {
        DragRunModel model(false, nullptr);
        feed(&model, dragRun);
        // An elapsed time of 6.400 against a dial-in of 6.450 breaks out, and the right lane wins.
        call(&model, "setDialIn", QString("left"), QString("6.45"));
        const QJsonObject document = currentDocument(&model);
        QCOMPARE(lane(document, "left").value("etValue").toInt(), 6400);
        // The delta is elapsed time minus dial-in, 6400 - 6450 = -50; a negative value means the
        // lane ran faster than announced. The change is applied to the finished run without a new
        // hit.
        QCOMPARE(lane(document, "left").value("dialInDeltaValue").toInt(), -50);
        QCOMPARE(lane(document, "left").value("resultString").toString(), QStringLiteral("breakOut"));
        QCOMPARE(document.value("winner").toString(), QStringLiteral("right"));
    }

    void archiveDialInPreparesNoStart()
    {
        // The dial-in is set on the left and then swapped to the right. An archive takes both
        // changes but must not announce a start, because its run is already over.
        DragRunModel archive(true, nullptr);
        QSignalSpy prepare(&archive, &DragRunModel::prepareStart);
        call(&archive, "setDialIn", QString("left"), QString("6.45"));
        call(&archive, "switchRacers");
        QCOMPARE(prepare.count(), 0);
        QCOMPARE(lane(currentDocument(&archive), "right").value("dialInTime").toInt(), 6450);
    }

    void switchRacersCarriesDialIns()
    {
        DragRunModel model(false, nullptr);
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        // The right lane has just a number and the left one a whole registration, so the swap has
        // to move racer objects of different shape unchanged.
        call(&model, "updateRacerNum", QString("right"), QString("7"), false);
        call(&model, "setDialIn", QString("left"), QString("6.45"));
        call(&model, "setDialIn", QString("right"), QString("7.1"));
        feed(&model, dragRun);
        QSignalSpy prepare(&model, &DragRunModel::prepareStart);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "switchRacers");

        // Swapping sets two racers and two dial-ins, yet prepareStart and the results each come
        // once, when both lanes are in place.
        QCOMPARE(prepare.count(), 1);
        const QJsonObject prepared = prepare.last().first().toJsonObject();
        QCOMPARE(racerData(prepared, "left"), QJsonObject({{"num", "7"}}));
        QCOMPARE(racerData(prepared, "right"), leftRegistration);
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        // The dial-ins move with their racers, while the times stay with the lanes in which they
        // were measured.
        QCOMPARE(lane(document, "left").value("dialInTime").toInt(), 7100);
        QCOMPARE(lane(document, "right").value("dialInTime").toInt(), 6450);
        // The deltas follow the dial-ins: 6.400 - 7.100 and 6.512 - 6.450.
        QCOMPARE(lane(document, "left").value("dialInDeltaValue").toInt(), -700);
        QCOMPARE(lane(document, "right").value("dialInDeltaValue").toInt(), 62);
        QCOMPARE(racerData(document, "right"), leftRegistration);
        verifyLastRunMatches(&model, document, "switchRacers");
    }

    // A start number can be in one lane at a time. Typing 7 on the left while the right lane holds
    // it empties the right lane, so the number moves and the lanes do not swap.
    void racerNumbers_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("numText");
        QTest::addColumn<QString>("leftNum");
        QTest::addColumn<QString>("rightNum");
        // The lanes start with 12 on the left and 7 on the right.
        QTest::newRow("right's number typed on the left") << "left"
                                                          << "7"
                                                          << "7"
                                                          << "";
        QTest::newRow("left's number typed on the right") << "right"
                                                          << "12"
                                                          << ""
                                                          << "12";
        QTest::newRow("next pair ids name the same lanes") << "nextRight"
                                                           << "12"
                                                           << ""
                                                           << "12";
        QTest::newRow("new number") << "nextLeft"
                                    << "33"
                                    << "33"
                                    << "7";
        QTest::newRow("emptied lane") << "left"
                                      << ""
                                      << ""
                                      << "7";
        // An unknown id changes neither lane, but the document is still published.
        QTest::newRow("unknown id") << "centre"
                                    << "7"
                                    << "12"
                                    << "7";
    }
    void racerNumbers()
    {
        QFETCH(QString, id);
        QFETCH(QString, numText);
        QFETCH(QString, leftNum);
        QFETCH(QString, rightNum);
        DragRunModel model(false, nullptr);
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        call(&model, "updateRacerNum", QString("right"), QString("7"), false, true);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        QSignalSpy pairRequests(&model, &DragRunModel::requestFinalBracketPair);
        call(&model, "updateRacerNum", id, numText, true, false);

        QCOMPARE(results.count(), 1);
        // The run is not set to a final, so changing a racer does not ask for a pair.
        QCOMPARE(pairRequests.count(), 0);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("forceScoreboardUpdate").toBool(), true);
        QCOMPARE(document.value("isFull").toBool(), false);
        // A lane given a number holds that number alone.
        QCOMPARE(racerData(document, "left").value("num").toString(), leftNum);
        QCOMPARE(racerData(document, "right").value("num").toString(), rightNum);
        // The left lane ends with 12 only in the unknown id row, where its registration must be
        // intact. In the other rows it was overwritten or emptied, and an emptied lane keeps a
        // "num" key with an empty text.
        if (leftNum == QLatin1String("12"))
            QCOMPARE(racerData(document, "left"), leftRegistration);
        else
            QCOMPARE(racerData(document, "left"), QJsonObject({{"num", leftNum}}));
        verifyLastRunMatches(&model, document, "updateRacerNum");
    }

    // Two separate reasons keep the model quiet: the caller passed false, or the model is an
    // archive, which does not publish even when asked. The number is taken in both cases.
    void racerNumberWithoutPublishing_data()
    {
        QTest::addColumn<bool>("isArchive");
        QTest::addColumn<bool>("doUpdateResults");
        QTest::newRow("quiet") << false << false;
        QTest::newRow("archive") << true << true;
    }
    void racerNumberWithoutPublishing()
    {
        QFETCH(bool, isArchive);
        QFETCH(bool, doUpdateResults);
        DragRunModel model(isArchive, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "updateRacerNum", QString("left"), QString("5"), doUpdateResults);
        QCOMPARE(results.count(), 0);
        QCOMPARE(racerData(currentDocument(&model), "left"), QJsonObject({{"num", "5"}}));
    }

    void registeredRacer()
    {
        RunLogRunModel model;
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // The last argument is left out here, and the call publishes; with false, as elsewhere, it
        // does so silently.
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration);
        QCOMPARE(results.count(), 1);
        QCOMPARE(racerData(lastDocument(results), "left"), leftRegistration);

        // The same racer again, or an empty choice, changes nothing.
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration);
        call(&model, "updateRegisteredRacer", QString("left"), QJsonObject());
        call(&model, "updateRegisteredRacer", QString("centre"), rightRegistration);
        QCOMPARE(results.count(), 1);

        // Keys of the registration are written over the lane's; the others stay.
        call(&model, "updateRegisteredRacer", QString("nextLeft"), QJsonObject{{"city", "Клин"}});
        QJsonObject expected = leftRegistration;
        expected.insert("city", "Клин");
        QCOMPARE(racerData(currentDocument(&model), "left"), expected);

        // The racer chosen for the right lane leaves the left one.
        call(&model, "updateRegisteredRacer", QString("right"), leftRegistration);
        QJsonObject document = lastDocument(results);
        // The racer cannot be in both lanes. The lane left behind keeps an empty number and
        // nothing else of the registration.
        QCOMPARE(racerData(document, "left"), QJsonObject({{"num", ""}}));
        QCOMPARE(racerData(document, "right").value("regUuid").toString(), QStringLiteral("reg-12a"));
        verifyLastRunMatches(&model, document, "updateRegisteredRacer");

        // A run opened from the run log takes the racer's registration in its own race.
        model.setRunRace("race-b");
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        document = currentDocument(&model);
        QCOMPARE(racerData(document, "left").value("regUuid").toString(), QStringLiteral("reg-12b"));
        QCOMPARE(racerData(document, "right").value("regUuid").toString(), QStringLiteral("reg-12a"));
        verifyLastRunMatches(&model, QJsonObject(), "updateRegisteredRacer in a run race");
    }

    void finalRacerChangeAsksForThePair()
    {
        DragRunModel model(false, nullptr);
        call(&model, "setRunKindIndex", 2);
        call(&model, "setFinalBracketData",
             QJsonObject{{"runUuid", "currentRun"}, {"raceUuid", "race-a"}, {"pairCaption", "Финал"}});
        QSignalSpy pairRequests(&model, &DragRunModel::requestFinalBracketPair);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        call(&model, "updateRacerNum", QString("left"), QString("12"), false);
        call(&model, "updateRegisteredRacer", QString("right"), rightRegistration, false);
        // Both changes ask for a pair even though they were made with the publishing argument set
        // to false.
        QCOMPARE(pairRequests.count(), 2);
        for (const QList<QVariant> &request : pairRequests) {
            const QJsonObject document = request.first().toJsonObject();
            // The request carries its own time, which the answer returns as requestTs so that an
            // outdated answer can be told from the latest one.
            QVERIFY(qint64(document.value("requestTs").toDouble()) >= before);
            QCOMPARE(document.value("runKindIndex").toInt(), 2);
        }
        QCOMPARE(racerData(pairRequests.last().first().toJsonObject(), "right"), rightRegistration);
        // The pair held so far is dropped until the server answers.
        QCOMPARE(currentDocument(&model).value("finalBracketData").toObject(), QJsonObject());
        verifyLastRunMatches(&model, QJsonObject(), "racer change in a final");

        // prepareRun asks the same way; outside finals it asks nothing.
        call(&model, "prepareRun");
        QCOMPARE(pairRequests.count(), 3);
        verifyLastRunMatches(&model, QJsonObject(), "prepareRun");
        // From here on the run is a qualifying one, and neither prepareRun nor a new number raises
        // the count above 3.
        call(&model, "setRunKindIndex", 1);
        call(&model, "prepareRun");
        call(&model, "updateRacerNum", QString("left"), QString("13"), false);
        QCOMPARE(pairRequests.count(), 3);
    }

    void closeOfAFinalStoresItsPairsRace()
    {
        DragRunModel model(false, nullptr);
        call(&model, "raceLoaded", twoRaces);
        call(&model, "setRunKindIndex", 2);
        // Registered as reg-7b, unlike the constant above, so it is visible that the stored racer
        // comes from the pair's regData.
        const QJsonObject rightRacer{{"num", "7"}, {"regUuid", "reg-7b"}};
        call(&model, "setFinalBracketData",
             QJsonObject{{"runUuid", "currentRun"},
                         {"requestTs", 1000},
                         {"raceUuid", "race-b"},
                         {"className", "_"},
                         {"pairCaption", "Финал"},
                         {"regData", QJsonArray{leftRegistration, rightRacer}}},
             true);
        feed(&model, dragRun);
        const QString runUuid = currentDocument(&model).value("runUuid").toString();
        QSignalSpy closed(&model, &DragRunModel::runClosed);
        call(&model, "close");

        // One stored run, for the pair's race, whatever races are loaded.
        QCOMPARE(closed.count(), 1);
        const QJsonObject document = closed.first().first().toJsonObject();
        // Two races are loaded, but the pair names race-b, so the run is stored for that race
        // alone and under the run's own UUID.
        QCOMPARE(document.value("raceUuid").toString(), QStringLiteral("race-b"));
        QCOMPARE(document.value("runUuid").toString(), runUuid);
        QCOMPARE(document.value("runName").toString(), QStringLiteral("Финал"));
        QCOMPARE(racerData(document, "left").value("regUuid").toString(), QStringLiteral("reg-12a"));
        QCOMPARE(racerData(document, "right").value("regUuid").toString(), QStringLiteral("reg-7b"));
        // The caption holds no run number: the next run counts on from the number it had.
        QCOMPARE(currentDocument(&model).value("runName").toString(), QStringLiteral("Заезд № 2"));

        // The next run takes a pair again whatever time the last one was asked for.
        call(&model, "setFinalBracketData",
             QJsonObject{{"runUuid", "currentRun"},
                         {"requestTs", 500},
                         {"raceUuid", "race-b"},
                         {"className", "_"},
                         {"pairCaption", "Суперфинал"}});
        QCOMPARE(currentDocument(&model).value("runName").toString(), QStringLiteral("Суперфинал"));
    }

    // The caption joins class and pair with " - ", and the round fills in when the pair has no
    // caption. The class "_" drops the separator as well, while an absent class leaves it, giving
    // " - Финал". With neither pair nor round nor class, the caption is empty.
    void finalPairCaption_data()
    {
        QTest::addColumn<QJsonValue>("className");
        QTest::addColumn<QString>("pairCaption");
        QTest::addColumn<QString>("roundCaption");
        QTest::addColumn<QString>("caption");
        QTest::newRow("class and pair") << QJsonValue("Pro Stock") << "1/4 финала"
                                        << "Раунд 2"
                                        << "Pro Stock - 1/4 финала";
        QTest::newRow("round when the pair has no caption") << QJsonValue("Pro Stock") << ""
                                                            << "Раунд 2"
                                                            << "Pro Stock - Раунд 2";
        QTest::newRow("class \"_\" is no class") << QJsonValue("_") << "Финал"
                                                 << ""
                                                 << "Финал";
        QTest::newRow("no class") << QJsonValue(QJsonValue::Undefined) << "Финал"
                                  << ""
                                  << " - Финал";
        QTest::newRow("nothing to name") << QJsonValue(QJsonValue::Undefined) << ""
                                         << ""
                                         << "";
    }
    void finalPairCaption()
    {
        QFETCH(QJsonValue, className);
        QFETCH(QString, pairCaption);
        QFETCH(QString, roundCaption);
        QFETCH(QString, caption);
        DragRunModel model(false, nullptr);
        call(&model, "setRunKindIndex", 2);
        QJsonObject pair{{"runUuid", "currentRun"},
                         {"raceUuid", "race-a"},
                         {"pairCaption", pairCaption},
                         {"roundCaption", roundCaption}};
        // An absent class and a class of "_" give different captions, so the key must be left out
        // here and not filled with a placeholder.
        if (!className.isUndefined())
            pair.insert("className", className);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "setFinalBracketData", pair);
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("finalBracketData").toObject().value("caption").toString(), caption);
        // In a final the caption serves as the run's name, so the two must agree.
        QCOMPARE(document.value("runName").toString(), caption);
        // This key appears when the pair also sets the racers, as in finalPairSetsTheRun.
        QVERIFY(!document.contains("skipPairRequest"));
        verifyLastRunMatches(&model, document, "setFinalBracketData");
    }

    void finalPairSetsTheRun()
    {
        DragRunModel model(false, nullptr);
        call(&model, "raceLoaded", twoRaces);
        call(&model, "setRunKindIndex", 2);
        // The pair names the run by its real UUID here, where other tests use "currentRun"; the
        // model accepts both.
        const QString runUuid = currentDocument(&model).value("runUuid").toString();
        const QJsonArray racers{QJsonObject{{"regUuid", "reg-12a"}, {"startNum", "12"}},
                                QJsonObject{{"regUuid", "reg-7b"}, {"startNum", "7"}}};
        const QJsonObject rightRacer{{"num", "7"}, {"name", "Олег Сидоров"}, {"regUuid", "reg-7b"}};
        const QJsonObject pair{{"runUuid", runUuid},
                               {"requestTs", 1000},
                               {"raceUuid", "race-b"},
                               {"className", "Pro Stock"},
                               {"pairCaption", "Финал"},
                               {"classUuid", "class-pro"},
                               {"roundIndex", 3},
                               {"pairIndex", 0},
                               {"racers", racers},
                               {"breakOutET", 6500},
                               {"regData", QJsonArray{leftRegistration, rightRacer}}};
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // The second argument tells the model to put the pair's racers into the lanes, the first
        // entry of regData on the left and the second on the right.
        call(&model, "setFinalBracketData", pair, true);
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("skipPairRequest").toBool(), true);
        QCOMPARE(document.value("runName").toString(), QStringLiteral("Pro Stock - Финал"));
        // The published pair is reduced: the request time, the run UUID, the racers' registrations
        // and the caption parts are gone, and the joined caption takes the place of those parts.
        QCOMPARE(document.value("finalBracketData").toObject(), QJsonObject({{"raceUuid", "race-b"},
                                                                             {"caption", "Pro Stock - Финал"},
                                                                             {"classUuid", "class-pro"},
                                                                             {"roundIndex", 3},
                                                                             {"pairIndex", 0},
                                                                             {"racers", racers},
                                                                             {"breakOutET", 6500}}));
        // The racers come with their registration in the pair's race.
        QJsonObject left = leftRegistration;
        // The list from the constant is replaced by a single entry for the pair's race, which
        // pairs race-b with the regUuid that came with the racer.
        left.insert("additionalRegistrations",
                    QJsonArray{QJsonObject{{"raceUuid", "race-b"}, {"regUuid", "reg-12a"}}});
        QCOMPARE(racerData(document, "left"), left);
        QJsonObject right = rightRacer;
        right.insert("additionalRegistrations",
                     QJsonArray{QJsonObject{{"raceUuid", "race-b"}, {"regUuid", "reg-7b"}}});
        QCOMPARE(racerData(document, "right"), right);
        // The final is the pair's race alone.
        QCOMPARE(document.value("raceUuid").toString(), QStringLiteral("race-b"));
        QCOMPARE(document.value("raceName").toString(), QStringLiteral("Кубок Б"));
        // Two races are loaded, but race-a has no entry: a final counts for its pair's race alone,
        // under the run's own UUID.
        QCOMPARE(document.value("runUuidsByRaceUuids").toObject(), QJsonObject({{"race-b", runUuid}}));
        verifyLastRunMatches(&model, document, "setFinalBracketData with racers");

        // The pair's break-out index: 6.400 under 6.500 breaks out, so the right lane wins.
        feed(&model, dragRun);
        const QJsonObject run = lastDocument(results);
        QCOMPARE(lane(run, "left").value("resultString").toString(), QStringLiteral("breakOut"));
        QCOMPARE(run.value("winner").toString(), QStringLiteral("right"));

        // Without setRacers the lanes keep their racers.
        call(&model, "setFinalBracketData",
             QJsonObject{{"runUuid", "currentRun"},
                         {"requestTs", 2000},
                         {"raceUuid", "race-b"},
                         {"pairCaption", "Суперфинал"},
                         {"className", "_"},
                         {"regData", QJsonArray{rightRacer, leftRegistration}}});
        QCOMPARE(racerData(lastDocument(results), "left"), left);
        QCOMPARE(lastDocument(results).value("runName").toString(), QStringLiteral("Суперфинал"));
        // A pair without a break-out index takes the index away.
        QCOMPARE(lane(currentDocument(&model), "left").value("resultString").toString(),
                 QStringLiteral("breakOut"));
        // An unknown value name removes nothing but does make the model recalculate. Without a
        // break-out index, the 6.400 of the left lane is a plain win.
        call(&model, "removeResult", QString("left:colour"));
        QCOMPARE(lane(currentDocument(&model), "left").value("resultString").toString(),
                 QStringLiteral("win"));
    }

    // Each row follows a first pair with requestTs 1000. A later pair must name this run and must
    // not be as old as the last request or older: 1001 passes, 1000 and 999 do not. An answer
    // without a time passes as well.
    void finalPairAcceptance_data()
    {
        QTest::addColumn<bool>("isArchive");
        QTest::addColumn<QString>("runUuid");
        QTest::addColumn<QJsonValue>("requestTs");
        QTest::addColumn<bool>("accepted");
        const QJsonValue noTs(QJsonValue::Undefined);
        QTest::newRow("newer answer") << false << "own" << QJsonValue(1001) << true;
        QTest::newRow("answer without a time") << false << "own" << noTs << true;
        QTest::newRow("same request again") << false << "own" << QJsonValue(1000) << false;
        QTest::newRow("older request") << false << "own" << QJsonValue(999) << false;
        QTest::newRow("current run by name") << false << "currentRun" << QJsonValue(1001) << true;
        QTest::newRow("another run") << false << "another" << QJsonValue(1001) << false;
        QTest::newRow("no run named") << false << "" << QJsonValue(1001) << false;
        // An archive does not compare the run UUID, but the request time still counts, as the next
        // row shows.
        QTest::newRow("archive takes another run's pair") << true << "another" << QJsonValue(1001) << true;
        QTest::newRow("archive drops an older request") << true << "another" << QJsonValue(999) << false;
    }
    void finalPairAcceptance()
    {
        QFETCH(bool, isArchive);
        QFETCH(QString, runUuid);
        QFETCH(QJsonValue, requestTs);
        QFETCH(bool, accepted);
        DragRunModel model(isArchive, nullptr);
        call(&model, "setRunKindIndex", 2);
        const QString ownUuid = currentDocument(&model).value("runUuid").toString();
        // Builds a pair for a given run. The text "own" stands for the model's UUID, which is
        // known only once the model exists, so the data rows cannot hold it.
        const auto pair = [&](const QString &uuid, const QJsonValue &ts, const QString &caption) {
            QJsonObject data{{"runUuid", uuid == QLatin1String("own") ? ownUuid : uuid},
                             {"raceUuid", "race-a"},
                             {"pairCaption", caption},
                             {"className", "_"}};
            if (!ts.isUndefined())
                data.insert("requestTs", ts);
            return data;
        };
        // Sets the request time that the second pair is measured against.
        call(&model, "setFinalBracketData", pair("own", QJsonValue(1000), "Первая пара"));
        QCOMPARE(currentDocument(&model).value("runName").toString(), QStringLiteral("Первая пара"));

        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "setFinalBracketData", pair(runUuid, requestTs, "Вторая пара"));
        QCOMPARE(results.count(), accepted ? 1 : 0);
        const QJsonObject document = currentDocument(&model);
        QCOMPARE(document.value("runName").toString(),
                 accepted ? QStringLiteral("Вторая пара") : QStringLiteral("Первая пара"));
        // In each case the caption and the name must come from the same pair; a refused pair may
        // not leave a trace in either.
        QCOMPARE(document.value("finalBracketData").toObject().value("caption").toString(),
                 document.value("runName").toString());
    }

    void finalPairOfAnotherRunWithoutNumber()
    {
        DragRunModel model(false, nullptr);
        // A counter of 0 means there is no number to name the run after.
        call(&model, "maxRunNumChanged", 0);
        call(&model, "setRunName", QString("Показательный"));
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "setFinalBracketData", QJsonObject{{"runUuid", "another"}, {"pairCaption", "Финал"}});
        QCOMPARE(results.count(), 1);
        // The foreign pair is not taken, but the typed name does not stay: with a counter of 0 it
        // becomes empty, and that change is published.
        QCOMPARE(lastDocument(results).value("runName").toString(), QString());
        QCOMPARE(lastDocument(results).value("finalBracketData").toObject(), QJsonObject());
        verifyLastRunMatches(&model, lastDocument(results), "setFinalBracketData of another run");
    }

    void finalPairRequestTimeOnly()
    {
        // The next run model keeps the time of a request the operator still has to answer.
        DragRunModel next(true, nullptr);
        call(&next, "setRunKindIndex", 2);
        QSignalSpy results(&next, &DragRunModel::runResultsUpdated);
        // A document with nothing but a request time stores the time and changes neither the pair
        // nor the name, so there is nothing to publish.
        call(&next, "setFinalBracketData", QJsonObject{{"requestTs", 5000}});
        QCOMPARE(results.count(), 0);
        QCOMPARE(currentDocument(&next).value("runName").toString(), QString());
        // An answer to an earlier request is then out of date.
        call(&next, "setFinalBracketData", QJsonObject{{"requestTs", 4000}, {"raceUuid", "race-a"}});
        QCOMPARE(results.count(), 0);
        // 6000 is later than the stored 5000, so this answer is taken. It names no run, which an
        // archive accepts.
        call(&next, "setFinalBracketData", QJsonObject{{"requestTs", 6000}, {"raceUuid", "race-a"}});
        QCOMPARE(results.count(), 1);
    }

    void runNameAndKind()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // Runs one operation and checks three things: how many documents it published, the name
        // afterwards, and the file. The count is a difference, so the steps can share one spy and
        // build on each other's state.
        const auto step = [&](const char *name, const std::function<void()> &operation, int published,
                              const QString &runName) {
            const int before = results.count();
            operation();
            QVERIFY2(results.count() - before == published, name);
            QCOMPARE(currentDocument(&model).value("runName").toString(), runName);
            verifyLastRunMatches(&model, published ? lastDocument(results) : QJsonObject(), name);
        };
        step(
            "initial number", [&] { call(&model, "maxRunNumChanged", 7); }, 1, "Заезд № 7");
        // Repeating the current value publishes nothing, which keeps an unchanged run from being
        // sent out again.
        step(
            "same number", [&] { call(&model, "maxRunNumChanged", 7); }, 0, "Заезд № 7");
        step(
            "typed name", [&] { call(&model, "setRunName", QString("Показательный")); }, 1, "Показательный");
        step(
            "same name", [&] { call(&model, "setRunName", QString("Показательный")); }, 0, "Показательный");
        // The kind renames practice and qualifying runs after their number and publishes once more.
        step(
            "qualifying", [&] { call(&model, "setRunKindIndex", 1); }, 2, "Заезд № 7");
        // Without a number there is nothing to name the run after, so the name becomes empty. It
        // stays empty in the switch to a final, because no pair has given a caption yet.
        step(
            "no number", [&] { call(&model, "maxRunNumChanged", 0); }, 1, "");
        step(
            "final", [&] { call(&model, "setRunKindIndex", 2); }, 1, "");
        step(
            "pair",
            [&] {
                call(&model, "setFinalBracketData",
                     QJsonObject{{"runUuid", "currentRun"}, {"pairCaption", "Финал"}, {"className", "_"}});
            },
            1, "Финал");
        // A final keeps its caption whatever the number.
        step(
            "number in a final", [&] { call(&model, "maxRunNumChanged", 9); }, 0, "Финал");
        QCOMPARE(currentDocument(&model).value("finalBracketData").toObject().value("caption").toString(),
                 QStringLiteral("Финал"));
        step(
            "practice", [&] { call(&model, "setRunKindIndex", 0); }, 2, "Заезд № 9");
        // Leaving finals drops the pair, so its caption cannot come back in a practice run.
        QCOMPARE(currentDocument(&model).value("finalBracketData").toObject(), QJsonObject());
        QCOMPARE(currentDocument(&model).value("runKind").toString(), QStringLiteral("practice"));
    }

    void racesOfTheRun()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        call(&model, "raceLoaded", twoRaces);
        QCOMPARE(results.count(), 1);
        QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("isFull").toBool(), false);
        // JSON objects keep their keys sorted, so race-a comes first although the constant lists
        // race-b first. The names are cut at "<br>", which leaves "Кубок Б" without its place.
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray({"race-a", "race-b"}));
        QCOMPARE(document.value("currentRaceNames").toArray(), QJsonArray({"Кубок А", "Кубок Б"}));
        verifyLastRunMatches(&model, document, "raceLoaded");

        // A target race narrows the run to that race, which then takes the run's own UUID. An
        // empty target brings back the whole list.
        call(&model, "setTargetRace", QString("race-b"));
        QCOMPARE(results.count(), 2);
        document = lastDocument(results);
        QCOMPARE(document.value("raceUuid").toString(), QStringLiteral("race-b"));
        QCOMPARE(document.value("raceName").toString(), QStringLiteral("Кубок Б"));
        QCOMPARE(document.value("runUuidsByRaceUuids").toObject(),
                 QJsonObject({{"race-b", document.value("runUuid")}}));
        verifyLastRunMatches(&model, document, "setTargetRace");
        call(&model, "setTargetRace", QString());
        QCOMPARE(lastDocument(results).value("runUuidsByRaceUuids").toObject().keys(),
                 QStringList({"race-a", "race-b"}));

        // The races list alone publishes nothing; a new load replaces both names and list.
        call(&model, "setRacesList",
             QJsonArray{QJsonObject{{"raceUuid", "race-c"}, {"raceName", "Кубок В"}}, QJsonValue("race-x"),
                        QJsonObject{{"raceName", "Без UUID"}}, QJsonObject{{"raceUuid", "race-a"}}});
        QCOMPARE(results.count(), 3);
        document = currentDocument(&model);
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray({"race-c", "race-a"}));
        // The race that was first before gets an identity of its own.
        const QJsonObject reordered = document.value("runUuidsByRaceUuids").toObject();
        QCOMPARE(reordered.keys(), QStringList({"race-a", "race-c"}));
        QCOMPARE(reordered.value("race-c"), document.value("runUuid"));
        QVERIFY(isUuid(reordered.value("race-a")));
        QVERIFY(reordered.value("race-a") != document.value("runUuid"));
        verifyLastRunMatches(&model, QJsonObject(), "setRacesList");
        // With nothing in front of "<br>" the name is an empty text, but the race still counts and
        // stays in the list.
        call(&model, "raceLoaded",
             QJsonObject{{"races", QJsonObject{{"race-d", QJsonObject{{"raceName", "<br>без имени"}}}}}});
        document = lastDocument(results);
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray({"race-d"}));
        QCOMPARE(document.value("currentRaceNames").toArray(), QJsonArray({""}));
    }

    void updatesFromTheServer()
    {
        DragRunModel model(false, nullptr);
        call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
        call(&model, "updateRacerNum", QString("right"), QString("7"), false);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        QSignalSpy raceUpdates(&model, &DragRunModel::remoteRaceUpdated);
        const QJsonObject raceUpdate{{"raceName", "Кубок А"}, {"raceLocation", "Тверь"}};
        // The server's racerFullName is stored as name. The number 99 must not reach the lane,
        // because the start number is not changed by such an update.
        const QJsonObject update{{"racerFullName", "Иван Петров-Водкин"}, {"city", "Клин"}, {"num", "99"}};
        // The batch mixes a registration, a race and an unknown action. The first is applied to
        // the lane with that regUuid, the second is passed on as a signal, and the third is
        // ignored without stopping the others.
        call(&model, "updateFromRemote",
             QJsonArray{QJsonObject{{"action", "updateRegItem"},
                                    {"data", QJsonObject{{"regUuid", "reg-12a"}, {"updData", update}}}},
                        QJsonObject{{"action", "updateRace"}, {"data", raceUpdate}},
                        QJsonObject{{"action", "deleteEverything"}, {"data", QJsonObject()}}},
             QString("race-a"));
        QCOMPARE(raceUpdates.count(), 1);
        QCOMPARE(raceUpdates.first().first().toJsonObject(), raceUpdate);
        // One publication covers the whole batch, not one per entry.
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        QJsonObject expected = leftRegistration;
        expected.insert("name", "Иван Петров-Водкин");
        expected.insert("city", "Клин");
        QCOMPARE(racerData(document, "left"), expected);
        // The right lane has a number but no regUuid, so no update can be meant for it.
        QCOMPARE(racerData(document, "right"), QJsonObject({{"num", "7"}}));
        verifyLastRunMatches(&model, document, "updateFromRemote");

        // An update for nobody in the run, the same values again, or a registration
        // without a UUID changes nothing and publishes nothing.
        call(&model, "updateFromRemote",
             QJsonArray{QJsonObject{{"action", "updateRegItem"},
                                    {"data", QJsonObject{{"regUuid", "reg-99"}, {"updData", update}}}},
                        QJsonObject{{"action", "updateRegItem"},
                                    {"data", QJsonObject{{"regUuid", "reg-12a"}, {"updData", update}}}},
                        QJsonObject{{"action", "updateRegItem"}, {"data", QJsonObject{{"updData", update}}}}},
             QString("race-a"));
        QCOMPARE(results.count(), 1);
        // The update without a regUuid must not match the right lane merely because that lane has
        // none either.
        QCOMPARE(racerData(currentDocument(&model), "right"), QJsonObject({{"num", "7"}}));
    }

    void lastRunSurvivesARestart()
    {
        QJsonObject published;
        {
            // This model lives only in the inner scope, so it is gone before the next one reads
            // the same folder.
            DragRunModel model(false, nullptr);
            QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
            call(&model, "updateRegisteredRacer", QString("left"), leftRegistration, false);
            call(&model, "updateRacerNum", QString("right"), QString("7"), false);
            call(&model, "setDialIn", QString("right"), QString("6.5"));
            feed(&model, dragRun);
            // After the swap the left lane holds number 7 with the dial-in of 6.5. Removing its
            // elapsed time afterwards leaves a state that the hits alone would not give, so the
            // file has to carry the edits too.
            call(&model, "switchRacers");
            call(&model, "removeResult", QString("left:etValue"));
            published = lastDocument(results);
        }
        DragRunModel restarted(false, nullptr);
        const QJsonObject restored = currentDocument(&restarted);
        QCOMPARE(racerData(restored, "left"), racerData(published, "left"));
        QCOMPARE(lane(restored, "left").value("dialInTime").toInt(), 6500);
        // The left lane still has no elapsed time after the restart: the removed value is not
        // brought back from the stored hits, and the right lane remains the winner.
        QCOMPARE(lane(restored, "left").value("etValue").toInt(), ResultText::MissingValue);
        QCOMPARE(restored.value("winner").toString(), QStringLiteral("right"));
    }
};

MIVARO_TEST_MAIN(TestRunLifecycle)
#include "tst_runlifecycle.moc"
