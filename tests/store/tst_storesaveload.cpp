/*
 * Tests what the store writes for a run and what it gives back, with the tables in between read
 * directly. A run document goes in through save, Reader checks the rows, and loadRun or loadRace
 * turns them into documents again. init gives each test a fresh database, store and set of
 * replies, so row ids start at 1 and can be expected as fixed numbers. Most tests begin from
 * run-closed.json and change only the keys they are about. Expected local times assume a process
 * running in Moscow time.
 */
#include "databaseprovider.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QJsonDocument>

#include <memory>

using namespace StoreTest;

namespace {

// raceA, runX, leftX and rightX repeat identities from run-closed.json, so rows saved from the
// unchanged fixture can be compared with them. raceB and runY are for a second run beside it.
const QString raceA = QStringLiteral("0c6a1d2e-7b54-4f3a-9e21-5d8c4b7a6f10");
const QString raceB = QStringLiteral("f4e3d2c1-b0a9-4876-9543-21fedcba9876");
const QString runX = QStringLiteral("5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31");
const QString runY = QStringLiteral("9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a");
const QString leftX = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000001");
const QString rightX = QStringLiteral("22222222-bbbb-4ccc-8ddd-000000000002");
const qint64 lightStart = 1781342102123; // 2026-06-13 09:15:02.123 UTC
// The lowest 32-bit integer. It is stored and loaded like any other number and not turned into
// null: the fixture's right lane has it as spd and gets it back as spdValue.
const qint64 missing = -2147483648LL;

// Text that does not parse gives an empty object without a word, so a typing error in an expected
// value shows up as a comparison with {}.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// The run document for one race of the run, with that race's own run and
// lane result identities, as the engine sends one save per race.
QJsonObject runForRace(const QString &raceUuid, const QString &runUuid, const QString &resultSuffix)
{
    QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
    run.insert(QStringLiteral("raceUuid"), raceUuid);
    run.insert(QStringLiteral("runUuid"), runUuid);
    for (const QString &side : {QStringLiteral("left"), QStringLiteral("right")}) {
        QJsonObject lane = run.value(side).toObject();
        // The side's name comes first: the suffix -a gives left-a and right-a, so the results of
        // two runs never share an identity as long as their suffixes differ.
        lane.insert(QStringLiteral("resultUuid"), side + resultSuffix);
        run.insert(side, lane);
    }
    return run;
}

QJsonObject withStart(QJsonObject run, qint64 start)
{
    run.insert(QStringLiteral("runStartedTs"), start);
    return run;
}

// Gives a copy, empty if the run has no such side. Changes to it count only once it is inserted
// into the run again.
QJsonObject lane(const QJsonObject &run, const char *side)
{
    return run.value(QLatin1String(side)).toObject();
}

// Only loaded hits have a dbId, so it is taken off before they are compared with the hits that
// were saved. The order is kept, so the comparison covers that too.
QJsonArray hitsWithoutIds(const QJsonArray &hits)
{
    QJsonArray result;
    for (const QJsonValue &hit : hits) {
        QJsonObject h = hit.toObject();
        h.remove(QStringLiteral("dbId"));
        result.append(h);
    }
    return result;
}

} // namespace

class TestStoreSaveLoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseProvider> m_store;
    std::unique_ptr<StoreReplies> m_replies;

    // Returns false when no answer comes in time or when the answer has an error. In the second
    // case reply is still filled in; after a timeout it keeps its old content.
    bool save(const QJsonObject &run, bool doUpdate, QJsonObject *reply = nullptr)
    {
        const QString id = newTransactionId();
        requestSave(m_store.get(), id, run, doUpdate);
        if (!m_replies->waitFor(id))
            return false;
        if (reply)
            *reply = m_replies->reply(id);
        return !m_replies->reply(id).contains(QStringLiteral("error"));
    }

    // runData is overwritten with any answer, even one with an error. A run that is not stored is
    // no error: the result is then true, with an empty object.
    bool loadRun(const QString &runUuid, QJsonObject *runData)
    {
        const QString id = newTransactionId();
        requestLoadRun(m_store.get(), id, runUuid);
        if (!m_replies->waitFor(id))
            return false;
        const QJsonObject reply = m_replies->reply(id);
        *runData = reply.value(QStringLiteral("runData")).toObject();
        return reply.value(QStringLiteral("action")).toString() == QLatin1String("loadRunFromDb") &&
               !reply.contains(QStringLiteral("error"));
    }

    // A race list request has no transaction id, so its answer is found by position: it is the
    // next entry after those counted beforehand. This works only if no other race list is being
    // awaited. The errors are collected over the whole test, so after one failure every later call
    // returns false too.
    bool loadRace(const QJsonArray &raceUuidList, QJsonArray *runs)
    {
        const int before = m_replies->runLogs.size();
        requestLoadRace(m_store.get(), raceUuidList);
        if (!m_replies->waitForRunLogs(before + 1))
            return false;
        *runs = m_replies->runLogs.at(before);
        return m_replies->runLogErrors.isEmpty();
    }

private slots:
    void init()
    {
        // The old file must go before the new store opens its database, and the replies must be
        // attached before the first request.
        removeDatabase();
        m_store = std::make_unique<DatabaseProvider>();
        m_replies = std::make_unique<StoreReplies>(m_store.get());
    }

    void cleanup()
    {
        // The store goes first, so the replies object is still there for whatever the store
        // answers while it stops.
        m_store.reset();
        m_replies.reset();
    }

    void closedRunIsStoredOncePerRace()
    {
        QJsonObject replyA;
        QJsonObject replyB;
        QVERIFY(save(runForRace(raceA, runX, QStringLiteral("-a")), false, &replyA));
        QVERIFY(save(runForRace(raceB, runY, QStringLiteral("-b")), false, &replyB));
        // The left result is inserted before the right one, so the first run gets results 1 and 2
        // and the second 3 and 4.
        QCOMPARE(replyA, object(R"({"runDbId": 1, "leftResultDbId": 1, "rightResultDbId": 2,
                                    "runUuid": "5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31"})"));
        QCOMPARE(replyB, object(R"({"runDbId": 2, "leftResultDbId": 3, "rightResultDbId": 4,
                                    "runUuid": "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a"})"));
        // Each save is also announced once through the signal for saved runs, with the same
        // content as its reply.
        QCOMPARE(m_replies->savedRuns, QList<QJsonObject>({replyA, replyB}));

        Reader reader;
        QCOMPARE(
            reader.rows(QStringLiteral("SELECT uuid, raceUuid, leftResultUuid, rightResultUuid FROM runs")),
            QList<QVariantList>({{runX, raceA, "left-a", "right-a"}, {runY, raceB, "left-b", "right-b"}}));
        QCOMPARE(reader.rows(QStringLiteral("SELECT uuid, raceUuid FROM drag_result ORDER BY id")),
                 QList<QVariantList>(
                     {{"left-a", raceA}, {"right-a", raceA}, {"left-b", raceB}, {"right-b", raceB}}));
        // 8 left hits and 5 right ones, of which the start light and the unlock are the left ones again.
        QCOMPARE(reader.rows(QStringLiteral("SELECT runUuid, raceUuid, count(*) FROM hits GROUP BY runUuid, "
                                            "raceUuid ORDER BY min(id)")),
                 QList<QVariantList>({{runX, raceA, 11}, {runY, raceB, 11}}));

        QJsonArray runs;
        // Both runs are in the database, so the single run returned shows that the list is
        // filtered by race.
        QVERIFY(loadRace({raceA}, &runs));
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).toObject().value(QStringLiteral("runUuid")).toString(), runX);
    }

    void storedRows()
    {
        QVERIFY(save(readFixture(QStringLiteral("run-closed.json")), false));
        Reader reader;
        // SELECT * fixes the number and order of the columns as well as the values. This run has
        // no bracket data, so its class, round, pair and break-out limit are null, while bracketId
        // is -1.
        QCOMPARE(
            reader.rows(QStringLiteral("SELECT * FROM runs")),
            QList<QVariantList>({{1, runX, QStringLiteral("Заезд № 7"), raceA, 0, "2026-06-13T09:15:02.123Z",
                                  1, QVariant(), -1, leftX, rightX, 0, QVariant(), QVariant(), QVariant()}}));
        // The times are stored as they came, in milliseconds: 412 of reaction and 8123 of run make
        // the 8535 of etRt on the left, 530 and 9004 the 9534 on the right. Start numbers are
        // text.
        QCOMPARE(reader.rows(QStringLiteral("SELECT * FROM drag_result ORDER BY id")),
                 QList<QVariantList>(
                     {{1, raceA, leftX, "7e6d5c4b-3a29-4180-9f7e-6d5c4b3a2918",
                       "c0ffee00-1234-4abc-8def-0123456789ab", "2c9f3b7e-1d4a-4e8b-9a6c-3f2e1d0c9b8a", "12",
                       QVariant(), 1, 412, 1856, 1874, 8123, 8535, 3, 8000, 5321, missing, missing},
                      {2, raceA, rightX, "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
                       "deadbeef-0000-4111-8222-333344445555", "4d3c2b1a-0f9e-4d8c-b7a6-5f4e3d2c1b0a", "7",
                       QVariant(), 1, 530, 1990, missing, 9004, 9534, 2, 0, missing, missing, missing}}));
        // Ids follow the order of insertion and not time: all the left lane's hits first, then
        // those of the right lane that are not stored yet. That is why hit 9, at 09:15:02.653,
        // comes after hit 8, at 09:15:22.123. The times fit the results: the left start at 02.535
        // is the light at 02.123 plus 412 ms.
        QCOMPARE(
            reader.rows(QStringLiteral("SELECT id, raceUuid, runUuid, timestamp, nodeId, signalId, isUsed "
                                       "FROM hits ORDER BY id")),
            QList<QVariantList>({{1, raceA, runX, "2026-06-13T09:15:02.123Z", 1, 6, 1},
                                 {2, raceA, runX, "2026-06-13T09:15:02.535Z", 1, 1, 1},
                                 {3, raceA, runX, "2026-06-13T09:15:04.391Z", 5, 0, 1},
                                 {4, raceA, runX, "2026-06-13T09:15:07.856Z", 12, 0, 1},
                                 {5, raceA, runX, "2026-06-13T09:15:10.485Z", 4, 0, 1},
                                 {6, raceA, runX, "2026-06-13T09:15:10.658Z", 2, 1, 1},
                                 {7, raceA, runX, "2026-06-13T09:15:10.702Z", 2, 1, 0},
                                 {8, raceA, runX, "2026-06-13T09:15:22.123Z", 1, 15, 0},
                                 {9, raceA, runX, "2026-06-13T09:15:02.653Z", 1, 3, 1},
                                 {10, raceA, runX, "2026-06-13T09:15:04.643Z", 5, 2, 1},
                                 {11, raceA, runX, "2026-06-13T09:15:11.657Z", 2, 3, 1}}));
    }

    // Keys that are missing, or hold no integral number or no true flag, store their defaults.
    void missingKeysStoreTheirDefaults()
    {
        // rtValue 1.5 is no whole number and resultCode "3" is text, so both count as absent. For
        // isUsed only the JSON value true counts; 1 and "true" are stored as 0. The right lane has
        // no hitsList and adds no hits.
        const QJsonObject run = object(R"({
            "runUuid": "run-defaults", "raceUuid": "race-defaults",
            "left": {"resultUuid": "left-defaults", "rtValue": 1.5, "resultCode": "3", "hitsList": [
                {"hitTimestamp": 1781342102123, "isUsed": 1},
                {"nodeId": 2, "signalId": 0, "hitTimestamp": 1781342102124, "isUsed": "true"},
                {"nodeId": 2, "signalId": 2, "hitTimestamp": 1781342102125, "isUsed": true}]},
            "right": {"resultUuid": "right-defaults"}})");
        QVERIFY(save(run, false));
        Reader reader;
        QCOMPARE(reader.rows(QStringLiteral("SELECT runKind, winner, bracketId FROM runs")),
                 QList<QVariantList>({{-1, -1, -1}}));
        // The one -1 is resultState; the rest fall back to 0. The run kind therefore has two
        // defaults, 0 in the results and -1 in the run itself.
        const QVariantList laneDefaults{0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0};
        QCOMPARE(
            reader.rows(QStringLiteral("SELECT runKind, rt, _60ft, spd, et, etRt, resultState, dialInTime, "
                                       "_18Mile, limitSwitch, partialFinish FROM drag_result ORDER BY id")),
            QList<QVariantList>({laneDefaults, laneDefaults}));
        // The first hit has neither nodeId nor signalId and gets -1 for both, which keeps it apart
        // from the second one, whose signal 0 is a real value.
        QCOMPARE(reader.rows(QStringLiteral("SELECT nodeId, signalId, isUsed FROM hits ORDER BY id")),
                 QList<QVariantList>({{-1, -1, 0}, {2, 0, 0}, {2, 2, 1}}));
    }

    void fractionalTimeStamps_data()
    {
        QTest::addColumn<double>("timestamp");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole") << 1781342102123.0 << "2026-06-13T09:15:02.123Z";
        QTest::newRow("rounds down") << 1781342102123.4 << "2026-06-13T09:15:02.123Z";
        QTest::newRow("rounds up") << 1781342102123.6 << "2026-06-13T09:15:02.124Z";
        // 999.5 ms rounds up to 1000, which must carry into the seconds: 02.9995 becomes 03.000
        // and never a fraction of four digits.
        QTest::newRow("into the next second") << 1781342102999.5 << "2026-06-13T09:15:03.000Z";
    }

    // A time stamp that is not a whole number of milliseconds stands for the nearest one.
    void fractionalTimeStamps()
    {
        QFETCH(double, timestamp);
        QFETCH(QString, stored);
        QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
        run.insert(QStringLiteral("runStartedTs"), timestamp);
        QJsonObject left = lane(run, "left");
        // The same fractional value goes into the run's start and into a hit, so both columns are
        // tested for the same rounding.
        left.insert(QStringLiteral("hitsList"),
                    QJsonArray{QJsonObject{{"nodeId", 1}, {"signalId", 1}, {"hitTimestamp", timestamp}}});
        run.insert(QStringLiteral("left"), left);
        // With an empty right lane the hit above is the only one, so reading a single value from
        // hits is unambiguous.
        run.insert(QStringLiteral("right"), QJsonObject{});
        QVERIFY(save(run, false));
        Reader reader;
        QCOMPARE(reader.scalar(QStringLiteral("SELECT start FROM runs")).toString(), stored);
        QCOMPARE(reader.scalar(QStringLiteral("SELECT timestamp FROM hits")).toString(), stored);
    }

    void runColumns_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QVariantList>(
            "runRow"); // runKind classUuid bracketId winner roundIndex pairIndex breakOutET
        QTest::addColumn<QVariantList>("resultRow"); // classUuid runKind
        // A bracket object without keys leaves the same nulls as no bracket at all.
        QTest::newRow("empty bracket, no winner")
            << object(R"({"winner": "none", "finalBracketData": {}})")
            << QVariantList{1, QVariant(), -1, -1, QVariant(), QVariant(), QVariant()}
            << QVariantList{QVariant(), 1};
        // Without a pairIndex key that column is null, while the round beside it is stored. The
        // class goes into both lane results as well as the run.
        QTest::newRow("final, round without pair")
            << object(R"({"winner": "right", "runKindIndex": 2, "finalBracketData":
                          {"raceUuid": "0c6a1d2e-7b54-4f3a-9e21-5d8c4b7a6f10", "classUuid": "class-pro",
                           "roundIndex": 2, "breakOutET": 7500}})")
            << QVariantList{2, "class-pro", -1, 1, 2, QVariant(), 7500} << QVariantList{"class-pro", 2};
        // A key that is present but empty is not the same as an absent one: the class is stored as
        // an empty text and not null, and round and pair become -1. This matters when a run from a
        // race list is saved again.
        QTest::newRow("bracket as a race list load gives it")
            << object(R"({"finalBracketData": {"classUuid": "", "roundIndex": "", "pairIndex": ""}})")
            << QVariantList{1, "", -1, 0, -1, -1, QVariant()} << QVariantList{"", 1};
        // A break-out limit given as text is not converted; it becomes 0, where an absent one
        // would be null.
        QTest::newRow("break-out not a number, pair given")
            << object(R"({"finalBracketData": {"pairIndex": 3, "breakOutET": "7.5"}})")
            << QVariantList{1, QVariant(), -1, 0, QVariant(), 3, 0} << QVariantList{QVariant(), 1};
        // A null run kind is -1 in the run and 0 in the results, and a winner other than left or
        // right is stored as -1, just like none.
        QTest::newRow("no run kind, unknown winner")
            << object(R"({"runKindIndex": null, "winner": "both"})")
            << QVariantList{-1, QVariant(), -1, -1, QVariant(), QVariant(), QVariant()}
            << QVariantList{QVariant(), 0};
    }

    void runColumns()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QVariantList, runRow);
        QFETCH(QVariantList, resultRow);
        QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
        // insert replaces a top-level value as a whole, so a finalBracketData in the changes is
        // not merged with one already there.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            run.insert(it.key(), it.value());
        QVERIFY(save(run, false));
        Reader reader;
        QCOMPARE(
            reader.rows(QStringLiteral("SELECT runKind, classUuid, bracketId, winner, roundIndex, pairIndex, "
                                       "breakOutET FROM runs")),
            QList<QVariantList>({runRow}));
        // Both lanes are expected to hold the same row, since class and run kind come from the run
        // and not from the lane.
        QCOMPARE(reader.rows(QStringLiteral("SELECT classUuid, runKind FROM drag_result")),
                 QList<QVariantList>({resultRow, resultRow}));
    }

    void loadedRunMatchesSavedRun()
    {
        const QJsonObject saved = readFixture(QStringLiteral("run-closed.json"));
        QVERIFY(save(saved, false));
        QJsonObject run;
        QVERIFY(loadRun(runX, &run));

        // Lanes and hits are taken out so that each remaining object can be compared as a whole. A
        // key too many or too few then fails the test just like a wrong value.
        QJsonObject left = lane(run, "left");
        QJsonObject right = lane(run, "right");
        const QJsonArray leftHits = left.take(QStringLiteral("hitsList")).toArray();
        const QJsonArray rightHits = right.take(QStringLiteral("hitsList")).toArray();
        run.remove(QStringLiteral("left"));
        run.remove(QStringLiteral("right"));
        // Local texts of the stored UTC start, here in Moscow time (UTC+3).
        QCOMPARE(run, object(R"({"id": 1, "bracketId": -1, "runName": "Заезд № 7",
            "raceUuid": "0c6a1d2e-7b54-4f3a-9e21-5d8c4b7a6f10", "runKindIndex": 1,
            "startedDt": "2026-06-13T12:15:02.123", "startedAt": "13.06.2026 12:15:02",
            "runUuid": "5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31", "isDeleted": 0, "winnerIndex": 0, "winner": "left",
            "finalBracketData": {"classUuid": "", "roundIndex": "", "pairIndex": "", "breakOutET": ""}})"));
        // The integers come back as they were saved. resultString does not come from the table but
        // follows from the code: 3 reads as win here, 2 as finished in the right lane.
        QCOMPARE(left, object(R"({"id": 1, "resultUuid": "11111111-aaaa-4bbb-8ccc-000000000001",
            "carUuid": "c0ffee00-1234-4abc-8def-0123456789ab",
            "racerData": {"racerUuid": "7e6d5c4b-3a29-4180-9f7e-6d5c4b3a2918",
                          "regUuid": "2c9f3b7e-1d4a-4e8b-9a6c-3f2e1d0c9b8a", "num": "12",
                          "carUuid": "c0ffee00-1234-4abc-8def-0123456789ab"},
            "rtValue": 412, "_60ftValue": 1856, "_18MileValue": 5321, "spdValue": 1874, "etValue": 8123,
            "etRtValue": 8535, "dialInTime": 8000, "limitSwitchValue": -2147483648,
            "partialFinishValue": -2147483648, "resultCode": 3, "resultString": "win"})"));
        QCOMPARE(right, object(R"({"id": 2, "resultUuid": "22222222-bbbb-4ccc-8ddd-000000000002",
            "carUuid": "deadbeef-0000-4111-8222-333344445555",
            "racerData": {"racerUuid": "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
                          "regUuid": "4d3c2b1a-0f9e-4d8c-b7a6-5f4e3d2c1b0a", "num": "7",
                          "carUuid": "deadbeef-0000-4111-8222-333344445555"},
            "rtValue": 530, "_60ftValue": 1990, "_18MileValue": -2147483648, "spdValue": -2147483648,
            "etValue": 9004, "etRtValue": 9534, "dialInTime": 0, "limitSwitchValue": -2147483648,
            "partialFinishValue": -2147483648, "resultCode": 2, "resultString": "finished"})"));

        // Every hit comes back to the lanes it came from; the shared ones, stored once, to both.
        QCOMPARE(hitsWithoutIds(leftHits), lane(saved, "left").value(QStringLiteral("hitsList")).toArray());
        // The comparison includes the order of the hits, which must be that of the saved list.
        QCOMPARE(hitsWithoutIds(rightHits), lane(saved, "right").value(QStringLiteral("hitsList")).toArray());
        // The first hit, stored once, has row id 1 in both lanes.
        QCOMPARE(leftHits.at(0).toObject().value(QStringLiteral("dbId")).toInt(), 1);
        QCOMPARE(rightHits.at(0).toObject().value(QStringLiteral("dbId")).toInt(), 1);
        QCOMPARE(rightHits.at(1).toObject().value(QStringLiteral("dbId")).toInt(), 9);
        // The right lane's ids run 1, 9, 10, 11, 8: the last shared hit was stored early, with the
        // left lane, but happened last. A list sorted by id would put it second.
        QCOMPARE(rightHits.at(4).toObject().value(QStringLiteral("dbId")).toInt(), 8);
    }

    void hitDistribution_data()
    {
        QTest::addColumn<int>("nodeId");
        QTest::addColumn<int>("signalId");
        QTest::addColumn<bool>("toLeft");
        QTest::addColumn<bool>("toRight");
        struct Row
        {
            int node, signal;
            bool left, right;
        };
        // What is fixed here depends on the node. Hits of node 1 with a signal of neither lane,
        // such as 6, 15 or -1, go to both lanes. For the other nodes such a hit goes to neither,
        // as with signal 6 of node 2, and signals 1 and 3, which node 2 accepts, give nothing at
        // nodes 3, 4 and 12.
        const Row rows[] = {
            {4, 0, true, false},  {5, 0, true, false},   {12, 2, false, true}, {2, 0, true, false},
            {2, 2, false, true},  {1, 0, true, false},   {1, 2, false, true},  {1, 1, true, false},
            {1, 4, true, false},  {1, 7, true, false},   {1, 30, true, false}, {1, 3, false, true},
            {1, 5, false, true},  {1, 8, false, true},   {1, 31, false, true}, {1, 6, true, true},
            {1, 9, true, true},   {1, 15, true, true},   {1, 29, true, true},  {1, 32, true, true},
            {1, -1, true, true},  {2, 1, true, false},   {2, 4, true, false},  {2, 3, false, true},
            {2, 5, false, true},  {2, 6, false, false},  {3, 1, false, false}, {4, 3, false, false},
            {6, 7, false, false}, {12, 1, false, false},
        };
        for (const Row &row : rows)
            QTest::addRow("node %d signal %d", row.node, row.signal)
                << row.node << row.signal << row.left << row.right;
    }

    void hitDistribution()
    {
        QFETCH(int, nodeId);
        QFETCH(int, signalId);
        QFETCH(bool, toLeft);
        QFETCH(bool, toRight);
        QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
        // Stored once (from the left list), read back by the distribution table alone.
        QJsonObject left = lane(run, "left");
        // The hit is always saved in the left list, even in the rows that expect it on the right.
        left.insert(
            QStringLiteral("hitsList"),
            QJsonArray{QJsonObject{
                {"nodeId", nodeId}, {"signalId", signalId}, {"hitTimestamp", lightStart}, {"isUsed", true}}});
        run.insert(QStringLiteral("left"), left);
        QJsonObject right = lane(run, "right");
        // With the right list empty, a hit that is loaded there can only have been placed by its
        // node and signal, and not by the lane it was saved in.
        right.insert(QStringLiteral("hitsList"), QJsonArray());
        run.insert(QStringLiteral("right"), right);
        QVERIFY(save(run, false));
        QJsonObject loaded;
        QVERIFY(loadRun(runX, &loaded));
        const QJsonArray expected{QJsonObject{{"dbId", 1},
                                              {"nodeId", nodeId},
                                              {"signalId", signalId},
                                              {"hitTimestamp", lightStart},
                                              {"isUsed", true}}};
        // In the rows where both flags are false the hit is saved but appears in neither list, and
        // the load still succeeds.
        QCOMPARE(lane(loaded, "left").value(QStringLiteral("hitsList")).toArray(),
                 toLeft ? expected : QJsonArray());
        QCOMPARE(lane(loaded, "right").value(QStringLiteral("hitsList")).toArray(),
                 toRight ? expected : QJsonArray());
    }

    void updateTouchesOnlyWhatItMay()
    {
        QJsonObject run = readFixture(QStringLiteral("run-closed.json"));
        // The bracket is part of the first save, so a break-out limit of 7500 is stored for the
        // update below to leave alone.
        run.insert(QStringLiteral("finalBracketData"),
                   object(R"({"classUuid": "class-pro", "breakOutET": 7500})"));
        QVERIFY(save(run, false));
        QJsonObject stored;
        QVERIFY(loadRun(runX, &stored));
        Reader reader;
        // isUsed is left out on purpose: it is the one column of a hit that the update may change,
        // and it is checked separately.
        const QString hitsQuery =
            QStringLiteral("SELECT id, timestamp, nodeId, signalId FROM hits ORDER BY id");
        const auto hitsBefore = reader.rows(hitsQuery);

        // The run as the run log hands it back edited: hits carry their row ids.
        QJsonObject edited = run;
        edited.insert(QStringLiteral("runName"), QStringLiteral("Заезд № 7 (повтор)"));
        // A start of 0 stands for no light start. Written as a time it would put the run into
        // 1970.
        edited.insert(QStringLiteral("runStartedTs"), 0);
        edited.insert(QStringLiteral("finalBracketData"),
                      object(R"({"classUuid": "class-pro", "breakOutET": 9999})"));
        QJsonObject left = lane(stored, "left");
        QJsonArray leftHits = left.value(QStringLiteral("hitsList")).toArray();
        // Position 6 in the list is the hit with row id 7, the one stored as not used.
        QJsonObject unused = leftHits.at(6).toObject();
        unused.insert(QStringLiteral("isUsed"), true);
        unused.insert(QStringLiteral("hitTimestamp"), lightStart + 1); // not written by an update
        leftHits.replace(6, unused);
        leftHits.append(QJsonObject{{"nodeId", 2},
                                    {"signalId", 1},
                                    {"hitTimestamp", lightStart + 9000},
                                    {"isUsed", true}}); // never stored: not inserted
        left.insert(QStringLiteral("hitsList"), leftHits);
        QJsonObject racer = lane(run, "left").value(QStringLiteral("racerData")).toObject();
        racer.insert(QStringLiteral("num"), QStringLiteral("13"));
        left.insert(QStringLiteral("racerData"), racer);
        left.insert(QStringLiteral("resultUuid"), leftX);
        left.insert(QStringLiteral("etValue"), 8100);
        edited.insert(QStringLiteral("left"), left);
        // The right lane is taken from the loaded run and goes back unchanged, so its row must
        // come out as it was.
        edited.insert(QStringLiteral("right"), lane(stored, "right"));

        QJsonObject reply;
        QVERIFY(save(edited, true, &reply));
        // An update answers with the ids of the rows that are already there, so the caller cannot
        // tell it from a first save.
        QCOMPARE(reply, object(R"({"runDbId": 1, "leftResultDbId": 1, "rightResultDbId": 2,
                                   "runUuid": "5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31"})"));
        // One comparison covers two rules: the changed time stamp of hit 7 was not written, and
        // the hit without a row id was not added.
        QCOMPARE(reader.rows(hitsQuery), hitsBefore);
        // Row 7 went from 0 to 1. Row 8, which the edit did not touch, is still 0.
        QCOMPARE(reader.rows(QStringLiteral("SELECT isUsed FROM hits ORDER BY id")),
                 QList<QVariantList>({{1}, {1}, {1}, {1}, {1}, {1}, {1}, {0}, {1}, {1}, {1}}));
        // Without a light start the stored start stays; the break-out limit is never rewritten.
        QCOMPARE(reader.rows(QStringLiteral("SELECT name, start, classUuid, breakOutET FROM runs")),
                 QList<QVariantList>({{QStringLiteral("Заезд № 7 (повтор)"), "2026-06-13T09:15:02.123Z",
                                       "class-pro", 7500}}));
        QCOMPARE(reader.rows(QStringLiteral("SELECT startNum, et FROM drag_result ORDER BY id")),
                 QList<QVariantList>({{"13", 8100}, {"7", 9004}}));

        // A real start does replace the stored one: 60000 ms later is 09:16:02.123.
        edited.insert(QStringLiteral("runStartedTs"), lightStart + 60000);
        QVERIFY(save(edited, true));
        QCOMPARE(reader.scalar(QStringLiteral("SELECT start FROM runs")).toString(),
                 QStringLiteral("2026-06-13T09:16:02.123Z"));

        // An update of a run that is not stored changes nothing and still answers.
        const auto runsBefore = reader.rows(QStringLiteral("SELECT * FROM runs"));
        // Same race, but a run identity that was never saved. The update must not turn into an
        // insert, and -1 for all three ids is the only sign that nothing was found, as there is no
        // error.
        QJsonObject stranger = runForRace(raceA, runY, QStringLiteral("-y"));
        QVERIFY(save(stranger, true, &reply));
        QCOMPARE(reply, object(R"({"runDbId": -1, "leftResultDbId": -1, "rightResultDbId": -1,
                                   "runUuid": "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a"})"));
        QCOMPARE(reader.rows(QStringLiteral("SELECT * FROM runs")), runsBefore);
    }

    void deletedMark()
    {
        QVERIFY(save(readFixture(QStringLiteral("run-closed.json")), false));
        const QJsonObject item{{"runUuid", runX}, {"raceUuid", raceA}, {"isDeleted", 0}};
        Reader reader;
        // Marking twice checks that a second mark neither fails nor switches the first one off;
        // the third pass takes the mark away.
        for (bool doRecover : {false, false, true}) {
            const QString id = newTransactionId();
            requestMarkDeleted(m_store.get(), id, item, doRecover);
            QVERIFY(m_replies->waitFor(id));
            const int status = doRecover ? 0 : 1;
            // The item comes back as it was sent, with isDeleted still 0. The new state is only in
            // deletedStatus, so a caller has to read it there.
            QCOMPARE(
                m_replies->reply(id),
                QJsonObject({{"deletedStatus", status}, {"action", "markRunDeleted"}, {"runItem", item}}));
            QCOMPARE(reader.scalar(QStringLiteral("SELECT isDeleted FROM runs")).toInt(), status);
        }
        QCOMPARE(m_replies->savedRuns.size(), 1); // a mark answers with transactionComplete only
    }

    void raceListLoads()
    {
        // runForRace always sets a raceUuid, so the key is removed afterwards; an empty text would
        // be a different case from no race at all. The run's identity doubles as suffix to keep
        // the lane results apart.
        const auto withoutRace = [](qint64 start, const QString &runUuid) {
            QJsonObject run = withStart(runForRace(QString(), runUuid, runUuid), start);
            run.remove(QStringLiteral("raceUuid"));
            return run;
        };
        // The runs are saved out of the order of their start times, free-2 before free-1 and a-2
        // before b-1, so a list that came back in row order would be noticed.
        QVERIFY(save(withoutRace(lightStart + 5000, QStringLiteral("free-2")), false));
        QVERIFY(
            save(withStart(runForRace(raceA, QStringLiteral("a-2"), QStringLiteral("a2")), lightStart + 2000),
                 false));
        QVERIFY(save(withoutRace(lightStart + 1000, QStringLiteral("free-1")), false));
        QVERIFY(save(withStart(runForRace(raceB, QStringLiteral("b-1"), QStringLiteral("b1")), lightStart),
                     false));
        QVERIFY(
            save(withStart(runForRace(raceA, QStringLiteral("a-3"), QStringLiteral("a3")), lightStart + 3000),
                 false));
        // Nobody waits for this answer. The loads below are queued behind it, so they already see
        // the mark.
        requestMarkDeleted(m_store.get(), QStringLiteral("mark"), {{"runUuid", "a-3"}}, false);

        const auto uuids = [](const QJsonArray &runs) {
            QStringList list;
            for (const QJsonValue &run : runs)
                list << run.toObject().value(QStringLiteral("runUuid")).toString();
            return list;
        };
        QJsonArray runs;
        // An empty list asks for the runs that belong to no race, not for all runs.
        QVERIFY(loadRace({}, &runs));
        QCOMPARE(uuids(runs), QStringList({"free-1", "free-2"}));
        // The missing race is given back as an empty text, not as null and not as an absent key.
        QCOMPARE(runs.at(0).toObject().value(QStringLiteral("raceUuid")), QJsonValue(QString()));

        QVERIFY(loadRace({raceA, raceB}, &runs));
        // The order is by start over both races together: b-1 at +0, a-2 at +2000 ms, a-3 at +3000
        // ms. It follows neither the order of the races asked for nor that of the saves.
        QCOMPARE(uuids(runs), QStringList({"b-1", "a-2", "a-3"}));
        // A run marked as deleted stays in the list and only carries the mark, so leaving it out
        // is up to the receiver.
        QCOMPARE(runs.at(2).toObject().value(QStringLiteral("isDeleted")).toInt(), 1);
        // A race list load carries no winner name, break-out limit or hits.
        const QJsonObject first = runs.at(0).toObject();
        QStringList keys = first.keys();
        // QJsonObject gives its keys sorted, so this list has to be alphabetical. It names
        // winnerIndex but no winner, unlike the document of a single run.
        QCOMPARE(keys, QStringList({"bracketId", "finalBracketData", "id", "isDeleted", "left", "raceUuid",
                                    "right", "runKindIndex", "runName", "runUuid", "startedAt", "startedDt",
                                    "winnerIndex"}));
        QCOMPARE(first.value(QStringLiteral("finalBracketData")).toObject().keys(),
                 QStringList({"classUuid", "pairIndex", "roundIndex"}));
        QVERIFY(!lane(first, "left").contains(QStringLiteral("hitsList")));
        QCOMPARE(first.value(QStringLiteral("startedAt")).toString(), QStringLiteral("13.06.2026 12:15:02"));
    }

    void missingResultRowReadsEmpty()
    {
        QVERIFY(save(readFixture(QStringLiteral("run-closed.json")), false));
        // The row is removed behind the store's back to get a run that refers to a result which is
        // no longer there.
        QVERIFY(Reader().exec(QStringLiteral("DELETE FROM drag_result WHERE uuid = '%1'").arg(leftX)));
        QJsonObject run;
        QVERIFY(loadRun(runX, &run));
        QJsonObject left = lane(run, "left");
        // The hits belong to the run and not to the result row, so the lane keeps all 8 of them.
        QCOMPARE(left.take(QStringLiteral("hitsList")).toArray().size(), 8);
        // All keys are still present, with empty texts in place of numbers, so a reader of this
        // document must not count on numeric types. Without a code, resultString falls back to
        // notStarted.
        QCOMPARE(left, object(R"({"id": "", "resultUuid": "", "carUuid": "",
            "racerData": {"racerUuid": "", "regUuid": "", "num": "", "carUuid": ""},
            "rtValue": "", "_60ftValue": "", "_18MileValue": "", "spdValue": "", "etValue": "", "etRtValue": "",
            "dialInTime": "", "limitSwitchValue": "", "partialFinishValue": "", "resultCode": "",
            "resultString": "notStarted"})"));
        // The other lane is found by its own identity and loses nothing.
        QCOMPARE(lane(run, "right").value(QStringLiteral("etValue")).toInt(), 9004);
    }

    void unknownRunAnswersEmpty()
    {
        const QString id = newTransactionId();
        requestLoadRun(m_store.get(), id, QStringLiteral("no-such-run"));
        QVERIFY(m_replies->waitFor(id));
        // There is no error key: a run that is not found differs from a failed load only by that.
        QCOMPARE(m_replies->reply(id), object(R"({"action": "loadRunFromDb", "runData": {}})"));
    }

    void requestsAreServedInOrder()
    {
        const QString saveId = newTransactionId();
        const QString loadId = newTransactionId();
        // Neither request waits for the other, so the load finds the run only if the store has
        // finished the save by then.
        requestSave(m_store.get(), saveId, readFixture(QStringLiteral("run-closed.json")), false);
        requestLoadRun(m_store.get(), loadId, runX);
        QVERIFY(m_replies->waitFor(loadId));
        // The list holds the ids of the answers as they arrived, so it would also show an answer
        // given twice or too early.
        QCOMPARE(m_replies->answerOrder, QStringList({saveId, loadId}));
        QCOMPARE(m_replies->reply(loadId)
                     .value(QStringLiteral("runData"))
                     .toObject()
                     .value(QStringLiteral("runUuid")),
                 QJsonValue(runX));
    }
};

MIVARO_TEST_MAIN(TestStoreSaveLoad)
#include "tst_storesaveload.moc"
