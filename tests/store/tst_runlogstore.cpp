/*
 * Checks how a log of drag-race runs stays in step with the database store behind it: runs are
 * saved as JSON, loaded into the log, then deleted, recovered, edited or given new registrations.
 * The log belongs to a filtering view, and a store provider and a recorder of the store's answers
 * complete the fixture built anew for each test. Changes go out as requests and come back as
 * signals, so a test waits for an answer or polls the database before it compares. Results are
 * checked on both sides, in the log's rows and by direct SQL. The view has to be destroyed before
 * the store, because its log may still have a re-save to finish.
 */
#include "databaseprovider.h"
#include "registrationlistmodel.h"
#include "reglisttestsupport.h"
#include "runlogfiltermodel.h"
#include "runlogmodel.h"
#include "runlogtestsupport.h"
#include "runmodelinterface.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

using namespace StoreTest;

namespace {

// Races and registrations are given as text ids, so the same constants serve as JSON values, as
// arguments of a load and as expected database cells.
const QString raceA = QLatin1String(RegListTest::raceA);
const QString raceB = QLatin1String(RegListTest::raceB);
// The fixture's registrations in race A: 12 and 7.
const QString reg12 = QStringLiteral("a0000001-0000-4000-8000-000000000001");
// Both ids differ from the registration ids inside the closed-run fixture, so a registration list
// built from them changes the racers of a loaded run, and that change is what sets off a re-save.
const QString reg7 = QStringLiteral("a0000007-0000-4000-8000-000000000007");

// Sorting by uuid fixes the row positions, so that tests can compare rows by index before and
// after a change. A new run id in such a test can shift those indexes.
const QString runsSql = QStringLiteral(
    "SELECT uuid, name, raceUuid, start, runKind, classUuid, leftResultUuid, rightResultUuid, winner, "
    "roundIndex, pairIndex, breakOutET, isDeleted FROM runs ORDER BY uuid");
const QString lanesSql = QStringLiteral(
    "SELECT uuid, raceUuid, racerUuid, carUuid, regUuid, startNum, classUuid, runKind, rt, et, resultState "
    "FROM drag_result ORDER BY uuid");

// A closed run of the fixture, for one race, with its own run and lane identities.
QJsonObject storedDocument(const QString &raceUuid, const QString &runUuid, qint64 start)
{
    // The fixture is read anew on each call, so changes made for one run do not leak into the
    // next. Fields not replaced here, such as names, times and start numbers, are the same in all
    // the runs built from it.
    QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
    run.insert("raceUuid", raceUuid);
    run.insert("runUuid", runUuid);
    run.insert("runStartedTs", start);
    for (const QString &side : {QStringLiteral("left"), QStringLiteral("right")}) {
        QJsonObject lane = run.value(side).toObject();
        // The lane id is derived from the run id: run "run-a" gets "run-a-left" and "run-a-right".
        // The SQL in the tests looks lanes up by these names, and two runs of one fixture would
        // otherwise share their lane ids.
        lane.insert("resultUuid", runUuid + '-' + side);
        // toObject() gives a copy, so the changed lane has to be put back into the run.
        run.insert(side, lane);
    }
    return run;
}

QJsonObject regList(std::initializer_list<RunLogTest::Registration> registrations)
{
    return RunLogTest::regListOf(registrations);
}

// The server link's side of start-up: it announces a loaded race document.
class ServerLinkStandIn : public QObject
{
    Q_OBJECT

signals:
    // One signal fans out to several receivers. With direct connections Qt calls them in the order
    // they were connected, which lets a test reproduce a start-up order.
    void raceLoaded(QJsonObject race);
};

} // namespace

// Each private slot is one test, run between init() and cleanup(). The members are shared by the
// helpers and the tests, but nothing in them lasts from one test to the next.
class TestRunLogStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseProvider> m_store;
    // Records the store's answers: transactions by their id, and loaded run logs as a growing
    // list. The helpers wait on it.
    std::unique_ptr<StoreReplies> m_replies;
    std::unique_ptr<RunLogFilterModel> m_view;

    // The log is reached through the view, so the reference is valid only while m_view is set.
    // Tests that reset the view must not call this afterwards.
    RunLogModel &log() { return m_view->runLog(); }

    void save(const QJsonObject &run)
    {
        // A fresh id for each request ties the answer to this save, so an answer to some other
        // request cannot be taken for it. When the helper returns normally, the run is stored and
        // a later load can find it.
        const QString id = newTransactionId();
        requestSave(m_store.get(), id, run, false);
        // A failed QVERIFY by default leaves this helper alone: the failure is recorded, but the
        // calling test goes on with its next line.
        QVERIFY(m_replies->waitFor(id));
        QVERIFY(!m_replies->reply(id).contains("error"));
    }

    // Loads the stored runs of the races into the log, as start-up and the race selection do.
    void load(const QJsonArray &races)
    {
        // The number of run logs is taken before the request, so an earlier load's answer cannot
        // satisfy the wait. With two logs already received, it waits for the third.
        const int logs = m_replies->runLogs.size();
        requestLoadRace(m_store.get(), races);
        QVERIFY(m_replies->waitForRunLogs(logs + 1));
        // The log's own connection was served before the test's.
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        // The old database has to be gone before a provider is created, or runs left by the
        // previous test would upset the row counts.
        removeDatabase();
        m_store = std::make_unique<DatabaseProvider>();
        m_replies = std::make_unique<StoreReplies>(m_store.get());
        m_view = std::make_unique<RunLogFilterModel>(nullptr, m_store.get());
        // This makes a load reach the log: the store's answer is handed to reloadRunLog without a
        // call from the test.
        connect(m_store.get(), &DatabaseProvider::runLogLoaded, &log(), &RunLogModel::reloadRunLog);
    }

    void cleanup()
    {
        // Reverse order of creation. Destroying the view lets its log finish a pending re-save,
        // which needs the store alive. After a test that has already reset the view this does
        // nothing.
        m_view.reset();
        m_replies.reset();
        m_store.reset();
    }

    void storedRunsReachTheLog()
    {
        QAbstractItemModelTester tester(m_view.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Saved out of order on purpose: run-2 starts a minute after run-1. The log must sort by
        // start time, so run-1 is expected at row 0 and run-2 at row 1.
        save(storedDocument(raceA, "run-2", 1781342162123));
        save(storedDocument(raceB, "run-1", 1781342102123));
        save(storedDocument(QString(), "run-0", 1781342042123));
        QSignalSpy maxRunNum(m_view.get(), &RunLogFilterModel::maxRunNumChanged);
        // Naming two races leaves out run-0, which has none: three runs are stored, two are
        // loaded.
        load({raceA, raceB});
        QCOMPARE(log().rowCount(), 2);
        QCOMPARE(log().item(0).value("runUuid").toString(), "run-1");
        const QJsonObject run = log().item(1);
        QCOMPARE(run.value("raceUuid").toString(), raceA);
        QCOMPARE(run.value("winner").toString(), "left");
        // 1781342162123 ms is 09:16:02.123 UTC on that day. The expected text is three hours
        // ahead, so it is a local time and depends on the zone in force.
        QCOMPARE(run.value("startedDt").toString(), "2026-06-13T12:16:02.123");
        const QJsonObject left = run.value("left").toObject();
        QCOMPARE(left.value("et").toString(), "08.123");
        QCOMPARE(left.value("spd").toString(), "187.4");
        QCOMPARE(left.value("finishStatus").toString(), "OK");
        QCOMPARE(left.value("racerData").toObject().value("num").toString(), "12");
        // The fixture's runs are named "Заезд № 7": the latest numbers the next.
        QCOMPARE(m_view->maxRunNum(), 8);
        QCOMPARE(maxRunNum.last().at(0).toInt(), 8);
        QCOMPARE(m_view->uniqRunsCount(), 2);

        // The run without a race is stored with none, and found by the load of such runs.
        Reader reader;
        QVERIFY(reader.scalar("SELECT raceUuid IS NULL FROM runs WHERE uuid = 'run-0'").toBool());
        QVERIFY(reader.scalar("SELECT raceUuid IS NULL FROM drag_result WHERE uuid = 'run-0-left'").toBool());
        // The log is emptied first, so the single row that follows can come only from the second
        // load. An empty race list asks for the runs without a race, not for all runs.
        m_view->clearAll();
        load({});
        QCOMPARE(log().rowCount(), 1);
        QCOMPARE(log().item(0).value("runUuid").toString(), "run-0");
    }

    void deletionAndRecoveryWaitForTheStore()
    {
        QAbstractItemModelTester tester(m_view.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The final starts a minute before the qualifying run, so it is row 0 of the log
        // throughout. The kind and bracket data are set because the journal entry is expected to
        // carry them.
        QJsonObject final = storedDocument(raceA, "final-1", 1781342102123);
        final.insert("runKindIndex", 2);
        final.insert("finalBracketData", QJsonObject{{"roundIndex", 1}, {"pairIndex", 0}});
        save(final);
        save(storedDocument(raceA, "qualify-1", 1781342162123));
        load({raceA});
        QSignalSpy journal(&log(), &RunLogModel::journalAction);
        QSignalSpy counts(&log(), &RunLogModel::runsCountChanged);
        // Rows passed to markRunDeleted are rows of the filtered view, so the filter must be set
        // first. Kind 2 leaves just the final, at row 0.
        m_view->setRunKindFilter(2);
        QCOMPARE(m_view->rowCount(), 1);
        QCOMPARE(m_view->uniqRunsCount(), 1);

        // The last argument is the direction: false deletes, true recovers.
        m_view->markRunDeleted("final-1", 0, false);
        QCOMPARE(m_view->rowCount(), 1);
        // No event loop has run since the request, so the store's answer cannot have been handled
        // yet. The row must still be visible and both signals silent; marking the run at once
        // would show a deletion the store might refuse.
        QCOMPARE(journal.count() + counts.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(journal.count(), 1, 15000);
        QCOMPARE(m_view->rowCount(), 0);
        QCOMPARE(log().item(0).value("isDeleted").toInt(), 1);
        QCOMPARE(m_view->uniqRunsCount(), 0);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(journal.last().at(0).toString(), raceA);
        const QJsonObject action = journal.last().at(1).toJsonObject();
        QCOMPARE(action.value("action").toString(), "markRunDeleted");
        const QJsonObject data = action.value("data").toObject();
        QCOMPARE(data.value("isDeleted").toInt(), 1);
        QCOMPARE(data.value("runKind").toInt(), 2);
        // The journal entry names both racers by start number and registration, left lane first.
        // The array comparison is sensitive to that order.
        QCOMPARE(
            data.value("finalBracketData").toObject().value("racers").toArray(),
            QJsonDocument::fromJson(R"([{"startNum": "12", "regUuid": "2c9f3b7e-1d4a-4e8b-9a6c-3f2e1d0c9b8a"},
                                             {"startNum": "7", "regUuid": "4d3c2b1a-0f9e-4d8c-b7a6-5f4e3d2c1b0a"}])")
                .array());
        Reader reader;
        QCOMPARE(reader.scalar("SELECT isDeleted FROM runs WHERE uuid = 'final-1'").toInt(), 1);

        // Filter 3 lists deleted runs: the final appears here once marked and leaves after its
        // recovery, when filter 2 shows it again. The other run, not deleted, is in neither list.
        m_view->setRunKindFilter(3);
        QCOMPARE(m_view->rowCount(), 1);
        m_view->markRunDeleted("final-1", 0, true);
        QCOMPARE(log().item(0).value("isDeleted").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(journal.count(), 2, 15000);
        QCOMPARE(m_view->rowCount(), 0);
        m_view->setRunKindFilter(2);
        QCOMPARE(m_view->rowCount(), 1);
        QCOMPARE(m_view->uniqRunsCount(), 1);
        QCOMPARE(reader.scalar("SELECT isDeleted FROM runs WHERE uuid = 'final-1'").toInt(), 0);
        // The default of -1 tells an absent field from a real 0. With a plain toInt() an entry
        // without isDeleted would pass as a recovery.
        QCOMPARE(journal.last().at(1).toJsonObject().value("data").toObject().value("isDeleted").toInt(-1),
                 0);
    }

    // The edit window's path: the archive run opens a stored run, renames it and stores it;
    // the log replaces the row, keeps its deleted mark and tells the journal.
    void anEditReplacesItsRow()
    {
        save(storedDocument(raceA, "edited", 1781342102123));
        load({raceA});
        m_view->setRunKindFilter(3);
        m_view->markRunDeleted("edited", -1, false); // no such row: nothing
        // Filter 3 leaves out a run that is not deleted. Under -1 it is listed, and row 0 is a
        // valid target.
        m_view->setRunKindFilter(-1);
        m_view->markRunDeleted("edited", 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(log().item(0).value("isDeleted").toInt(), 1, 15000);
        // The spies start after the deletion has come through, so they count the edit's signals
        // alone: one journal entry and one dataChanged for the replaced row.
        QSignalSpy journal(&log(), &RunLogModel::journalAction);
        QSignalSpy changed(&log(), &RunLogModel::dataChanged);
        RunModelInterface &archive = m_view->archiveRun();
        archive.setRunData(log().item(0));
        archive.setRunName(QStringLiteral("Заезд № 70"));
        archive.updateRunToDb(raceA);
        QTRY_COMPARE_WITH_TIMEOUT(journal.count(), 1, 15000);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(log().rowCount(), 1);
        QCOMPARE(log().item(0).value("runName").toString(), "Заезд № 70");
        QCOMPARE(log().item(0).value("isDeleted").toInt(), 1);
        QCOMPARE(journal.last().at(0).toString(), raceA);
        const QJsonObject action = journal.last().at(1).toJsonObject();
        QCOMPARE(action.value("action").toString(), "runUpdated");
        QCOMPARE(action.value("data").toObject().value("runName").toString(), "Заезд № 70");
        QCOMPARE(action.value("data")
                     .toObject()
                     .value("finalBracketData")
                     .toObject()
                     .value("racers")
                     .toArray()
                     .size(),
                 2);
        Reader reader;
        QTRY_COMPARE_WITH_TIMEOUT(reader.scalar("SELECT name FROM runs WHERE uuid = 'edited'").toString(),
                                  "Заезд № 70", 15000);
        // The mark must survive in the database too: storing the edited run must not set isDeleted
        // back to 0.
        QCOMPARE(reader.scalar("SELECT isDeleted FROM runs WHERE uuid = 'edited'").toInt(), 1);
    }

    void serverCopyFirstIsNeverResaved()
    {
        save(storedDocument(raceA, "own-run", 1781342102123));
        save(storedDocument(raceA, "marker", 1781342162123));
        Reader reader;
        // A snapshot of the stored rows, to be compared whole. By uuid "marker" sorts before
        // "own-run", so the own run is at index 1 of the runs, and its lanes are at indexes 2 and
        // 3 after the two of the marker.
        const QList<QVariantList> runsBefore = reader.rows(runsSql);
        const QList<QVariantList> lanesBefore = reader.rows(lanesSql);
        // The server's copy of the console's own run arrives before the stored one.
        log().raceLoaded(
            QJsonDocument::fromJson(R"({"apiKey": "k", "races": {"a1a1a1a1-0000-4000-8000-00000000000a": {
            "raceName": "Кубок", "runs": [{"runUuid": "own-run", "runStarted": "2026-06-13 09:15:02", "runKind": 1,
                "runName": "server copy", "winner": 1,
                "leftResult": {"regUuid": "server-reg", "startNum": "12", "et": 1},
                "rightResult": {"regUuid": "server-reg-7", "startNum": "7"}}]}}})")
                .object());
        // The stored own-run has the same runUuid as the server's copy, so it adds no second row
        // and does not replace the copy: two rows in all, the first still named "server copy".
        load({raceA});
        QCOMPARE(log().rowCount(), 2);
        QCOMPARE(log().item(0).value("runName").toString(), "server copy");
        // The update concerns both runs, as both have numbers 12 and 7 in race A. The marker has
        // to be re-saved, while the server copy must leave the stored own-run as it was, since it
        // holds less than the stored one.
        log().regListUpdated(regList({{"12", raceA, reg12, "Иванов"}, {"7", raceA, reg7, "Петров"}}));
        // The stored run after it changes its racers: re-saves run in order, so the server copy's
        // would have come before.
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.scalar("SELECT regUuid FROM drag_result WHERE uuid = 'marker-left'").toString(), reg12,
            15000);
        const QList<QVariantList> runsAfter = reader.rows(runsSql);
        QCOMPARE(runsAfter.at(1), runsBefore.at(1));
        const QList<QVariantList> lanesAfter = reader.rows(lanesSql);
        QCOMPARE(lanesAfter.size(), 4);
        QCOMPARE(lanesAfter.at(2), lanesBefore.at(2));
        QCOMPARE(lanesAfter.at(3), lanesBefore.at(3));
    }

    void twoResavesCarryNothingOver()
    {
        // The first run's racers are registered; the second's left number is not, and its
        // right lane row is missing.
        QJsonObject first = storedDocument(raceA, "run-a", 1781342102123);
        QJsonObject second = storedDocument(raceA, "run-b", 1781342162123);
        QJsonObject left = second.value("left").toObject();
        QJsonObject racer = left.value("racerData").toObject();
        racer.insert("num", "55");
        left.insert("racerData", racer);
        second.insert("left", left);
        save(first);
        save(second);
        Reader reader;
        // The row is removed behind the store's back, so the run still loads but its right lane
        // comes without a result id.
        QVERIFY(reader.exec("DELETE FROM drag_result WHERE uuid = 'run-b-right'"));
        load({raceA});
        QCOMPARE(log().rowCount(), 2);
        QVERIFY(log().item(1).value("right").toObject().value("resultUuid").toString().isEmpty());

        log().regListUpdated(regList({{"12", raceA, reg12, "Иванов"}, {"7", raceA, reg7, "Петров"}}));
        // The wait is on run-b, the later of the two. Re-saves run in order, so run-a's lanes are
        // already written when this holds.
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.scalar("SELECT racerUuid FROM drag_result WHERE uuid = 'run-b-left'").toString(),
            QString(), 15000);
        // Reads one lane as texts. NULL and empty text both turn into an empty string, so carUuid
        // goes through IFNULL to show a real NULL as "none". If no row matches, value(0) gives an
        // empty row and the comparison fails without reading out of range.
        const auto lane = [&reader](const char *uuid) {
            const QVariantList row =
                reader
                    .rows("SELECT regUuid, racerUuid, IFNULL(carUuid, 'none'), startNum FROM drag_result "
                          "WHERE uuid = ?",
                          {QString::fromLatin1(uuid)})
                    .value(0);
            QStringList texts;
            for (const QVariant &cell : row)
                texts << cell.toString();
            return texts;
        };
        // The registered racer and car ids are built from the registration id with a "racer-" or
        // "car-" prefix, so a value taken from another lane would show up at once.
        QCOMPARE(lane("run-a-left"), (QStringList{reg12, "racer-" + reg12, "car-" + reg12, "12"}));
        QCOMPARE(lane("run-a-right"), (QStringList{reg7, "racer-" + reg7, "car-" + reg7, "7"}));
        // The unregistered number keeps no racer of the run before.
        QCOMPARE(lane("run-b-left"), (QStringList{"", "", "none", "55"}));
        // The missing lane row stays missing: no other run's row took its values.
        QCOMPARE(reader.scalar("SELECT COUNT(*) FROM drag_result").toInt(), 3);
        const QString newRight =
            reader.scalar("SELECT rightResultUuid FROM runs WHERE uuid = 'run-b'").toString();
        // The lane got a fresh id on re-save. It must not be run-a's, or a later save of run-b
        // could write into run-a's lane.
        QVERIFY(!newRight.isEmpty());
        QVERIFY(newRight != "run-a-right");
        // The log keeps the lane's new result, so that a later re-save uses the same one.
        QCOMPARE(log().item(1).value("right").toObject().value("resultUuid").toString(), newRight);
        QCOMPARE(reader.scalar("SELECT rightResultUuid FROM runs WHERE uuid = 'run-a'").toString(),
                 "run-a-right");

        // A second update in a row: the same racers, nothing to re-save.
        const int answers = m_replies->transactions.size();
        log().regListUpdated(regList({{"12", raceA, reg12, "Иванов"}, {"7", raceA, reg7, "Петров"}}));
        // Destroying the view lets a pending re-save finish, so the comparison comes after the
        // log's work has ended. log() cannot be used from here on.
        m_view.reset();
        QCOMPARE(m_replies->transactions.size(), answers);
    }

    void runWithoutRaceStaysOne()
    {
        save(storedDocument(QString(), "no-race", 1781342102123));
        Reader reader;
        // An earlier version's row: the empty race text.
        save(storedDocument(QString(), "old-empty", 1781342162123));
        QVERIFY(reader.exec("UPDATE runs SET raceUuid = '' WHERE uuid = 'old-empty'"));
        load({});
        QCOMPARE(log().rowCount(), 2);
        // No number is registered without a race: the racers are reduced and the runs re-saved.
        log().regListUpdated(regList({{"99", raceA, "reg-99", "Иванов"}}));
        // Two runs with two lanes each give four rows with an empty registration, so reaching 4
        // means both re-saves are done.
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.scalar("SELECT COUNT(*) FROM drag_result WHERE regUuid = ''").toInt(), 4, 15000);
        QVERIFY(reader.scalar("SELECT raceUuid IS NULL FROM runs WHERE uuid = 'no-race'").toBool());
        // The re-save turns the empty race text into NULL. Both forms were found by the load of
        // runs without a race, and both runs must still be found by the next one.
        QVERIFY(reader.scalar("SELECT raceUuid IS NULL FROM runs WHERE uuid = 'old-empty'").toBool());
        m_view->clearAll();
        load({});
        QCOMPARE(log().rowCount(), 2);
        QCOMPARE(
            log().item(0).value("left").toObject().value("racerData").toObject().value("regUuid").toString(),
            QString());
    }

    void destructionWaitsForThePendingResave()
    {
        save(storedDocument(raceA, "run-a", 1781342102123));
        load({raceA});
        log().regListUpdated(regList({{"12", raceA, reg12, "Иванов"}, {"7", raceA, reg7, "Петров"}}));
        m_view.reset();
        // No polling here: the reader is opened straight after the view is gone. The checks hold
        // only if the destructor blocked until the re-save of both lanes was written.
        Reader reader;
        QCOMPARE(reader.scalar("SELECT regUuid FROM drag_result WHERE uuid = 'run-a-left'").toString(),
                 reg12);
        QCOMPARE(reader.scalar("SELECT regUuid FROM drag_result WHERE uuid = 'run-a-right'").toString(),
                 reg7);
    }

    void wiredAsTheStartupWiresIt()
    {
        // The registration list after the run log on the server link's raceLoaded, as start-up orders them.
        RegistrationListModel registrations;
        ServerLinkStandIn serverLink;
        // Declared inside the test, the run and the models here are destroyed before cleanup()
        // resets the view and the store they are connected to.
        RunModelInterface currentRun(false);
        currentRun.setDatabaseProvider(m_store.get());
        QSignalSpy journal(&log(), &RunLogModel::journalAction);
        QAbstractItemModelTester tester(&log(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        connect(&currentRun, &RunModelInterface::runClosed, &log(), &RunLogModel::addNewRun);
        connect(&log(), &RunLogModel::maxRunNumChanged, &currentRun, &RunModelInterface::maxRunNumChanged);
        connect(&registrations, &RegistrationListModel::registrationListUpdated, &log(),
                &RunLogModel::regListUpdated);

        connect(&serverLink, &ServerLinkStandIn::raceLoaded, &currentRun, &RunModelInterface::raceLoaded);
        connect(&serverLink, &ServerLinkStandIn::raceLoaded, &log(), &RunLogModel::raceLoaded);
        connect(&serverLink, &ServerLinkStandIn::raceLoaded, &registrations,
                &RegistrationListModel::reloadRegistrationList);

        save(storedDocument(raceA, "stored-a", 1781342102123));
        load({raceA, raceB});
        // The direct calls run in order: current run, log, registrations. The last emits
        // registrationListUpdated, which goes back into the log, so the log already has the race
        // data when the racers change.
        emit serverLink.raceLoaded(RegListTest::loadedRaces());
        QCOMPARE(log().rowCount(), 1);
        QCOMPARE(log().item(0).value("raceName").toString(), "Кубок города");
        // The registration list's update reached the stored run and re-saved it.
        Reader reader;
        QTRY_COMPARE_WITH_TIMEOUT(
            reader.scalar("SELECT regUuid FROM drag_result WHERE uuid = 'stored-a-left'").toString(), reg12,
            15000);
        // A re-save caused by registrations is not a user action and must leave the journal empty.
        QCOMPARE(journal.count(), 0);

        currentRun.close();
        // Two races are loaded, so closing the current run adds a copy for each: one stored row
        // plus two makes three, with a journal entry per race, A before B.
        QTRY_COMPARE_WITH_TIMEOUT(log().rowCount(), 3, 15000);
        QCOMPARE(journal.count(), 2);
        QCOMPARE(journal.at(0).at(0).toString(), raceA);
        QCOMPARE(journal.at(1).at(0).toString(), raceB);
        QCOMPARE(journal.at(0).at(1).toJsonObject().value("action").toString(), "addNewRun");
        // One start time for both copies.
        QCOMPARE(m_view->uniqRunsCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(reader.scalar("SELECT COUNT(*) FROM runs").toInt(), 3, 15000);
    }
};

// The moc output is included below because the Q_OBJECT classes are declared in this source file,
// not in a header.
MIVARO_TEST_MAIN(TestRunLogStore)
#include "tst_runlogstore.moc"
