// Journals uploaded by the timing program becoming the runs of the next race load.
#include "racecontrolfixture.h"
#include "raceimportfiles.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace RaceControlTest;
using namespace RaceFiles;

namespace {

const QString journalPath = QStringLiteral("/journals/process_tarsel_journal.php");

// Text that does not parse gives an empty object, so a slip in a literal shows up as a failed
// comparison, not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A closed run's journal item as the console's run log writes it.
QJsonObject closedRun(const QString &raceUuid, const QString &runUuid,
                      const QString &start = "2026-05-01T10:00:00.500")
{
    // The unmeasured values are sent as explicit nulls, nearly the whole right lane among them.
    // Together with storedRun() this shows which keys the server drops.
    QJsonObject item = json(R"({"action":"addNewRun","data":{
        "runKind":0,"runName":"Заезд № 1","raceName":"Гонка","startUTC":"2026-05-01T07:00:00Z",
        "classUuid":"","winner":0,"finalBracketData":{},
        "left":{"resultUuid":"res-l","racerUuid":"racer-1","carUuid":null,"regUuid":"reg-1","startNum":"101",
                "rt":450,"_60ft":1800,"et":9000,"_18Mile":null,"limitSwitch":null,"partialFinish":null,
                "dialInDelta":null,"dialInTime":0,"etRt":9450,"spd":2880,"resultState":3,
                "resultTimestamp":"2026-05-01T07:00:09.950"},
        "right":{"resultUuid":"res-r","racerUuid":null,"carUuid":null,"regUuid":null,"startNum":"",
                 "rt":null,"_60ft":null,"et":null,"_18Mile":null,"limitSwitch":null,"partialFinish":null,
                 "dialInDelta":null,"dialInTime":0,"etRt":null,"spd":null,"resultState":1}}})");
    // The fields that vary are set on a copy of the data, which is then put back into the item.
    QJsonObject data = item.value("data").toObject();
    data.insert("raceUuid", raceUuid);
    data.insert("runUuid", runUuid);
    data.insert("start", start);
    item.insert("data", data);
    return item;
}

// The server run the item above becomes, written out by hand.
QJsonObject storedRun(const QString &raceUuid, const QString &runUuid, const QString &start,
                      const QString &runStarted, int isDeleted)
{
    // Differs from the uploaded item in three ways: left and right are now leftResult and
    // rightResult, the null keys are gone, and runStarted and isDeleted are added. The empty
    // startNum and the zero dialInTime stay, as just nulls are left out.
    QJsonObject run = json(R"({
        "runKind":0,"runName":"Заезд № 1","raceName":"Гонка","startUTC":"2026-05-01T07:00:00Z",
        "classUuid":"","winner":0,"finalBracketData":{},
        "leftResult":{"resultUuid":"res-l","racerUuid":"racer-1","regUuid":"reg-1","startNum":"101",
                      "rt":450,"_60ft":1800,"et":9000,"dialInTime":0,"etRt":9450,"spd":2880,"resultState":3,
                      "resultTimestamp":"2026-05-01T07:00:09.950"},
        "rightResult":{"resultUuid":"res-r","startNum":"","dialInTime":0,"resultState":1}})");
    run.insert("raceUuid", raceUuid);
    run.insert("runUuid", runUuid);
    run.insert("start", start);
    // The caller spells out the expected time instead of deriving it from start, so the server's
    // conversion is checked against a fixed text.
    run.insert("runStarted", runStarted);
    run.insert("isDeleted", isDeleted);
    return run;
}

// The item names no race outside the bracket; the race comes from the upload around it. The
// defaults describe a run that belongs to no final pair.
QJsonObject deletedMark(const QString &runUuid, int isDeleted, const QJsonObject &bracket = QJsonObject(),
                        int runKind = 0)
{
    return QJsonObject{{"action", "markRunDeleted"},
                       {"data", QJsonObject{{"runUuid", runUuid},
                                            {"isDeleted", isDeleted},
                                            {"finalBracketData", bracket},
                                            {"runKind", runKind}}}};
}

// An edit sends the whole run again under its old runUuid, here with a new name, and not just the
// changed keys.
QJsonObject updatedRun(const QString &raceUuid, const QString &runUuid)
{
    QJsonObject item = closedRun(raceUuid, runUuid);
    item.insert("action", "runUpdated");
    QJsonObject data = item.value("data").toObject();
    data.insert("runName", "Заезд № 1 (исправлен)");
    item.insert("data", data);
    return item;
}

// Zero-padded to twelve digits, so row 3 ends in 000000000003; initTestCase() imports the races 0
// to 19 that the tests pick from.
QString raceOfRow(int row)
{
    return QStringLiteral("44444444-4444-4444-8444-%1").arg(row, 12, 10, QLatin1Char('0'));
}

} // namespace

// Uploads go over HTTP to one shared server, and the results are read back through the race load,
// while the tables a client cannot see are counted directly in the SQLite file. The tests do not
// clean up, so races are shared out by number: 0 to 10 for the item table, 15 for the resend, 16
// and 17 for the faults, 18 for the finals.
class TestRaceControlJournal : public QObject
{
    Q_OBJECT

private:
    Server server{1};

    // The answer's newLogPos is expected to be the logSize given here, so the two numbers matter
    // to tests that check it.
    HttpAnswer upload(const QString &raceUuid, const QJsonArray &items, int logPos = 0, int logSize = 1000)
    {
        return server.post(
            journalPath,
            {{"raceUuid", raceUuid}, {"logPos", logPos}, {"logSize", logSize}, {"logItems", items}});
    }

    QJsonObject loaded(const QString &raceUuid)
    {
        return server.post("/racecontrol/loadrace.php", {{"racesList", QJsonArray{raceUuid}}}).json;
    }

    // A race without runs and a load without the race both give an empty array.
    QJsonArray runsOf(const QString &raceUuid)
    {
        return loaded(raceUuid).value("runs").toObject().value(raceUuid).toArray();
    }

    // Opens a second connection to the running server's database for one statement. The result
    // stays -1 when the file does not open or the statement gives no row; no count is negative, so
    // the comparison then fails instead of passing as zero.
    int count(const QString &statement)
    {
        int result = -1;
        {
            // The handle and its query live in the inner block because Qt wants them gone before
            // removeDatabase() is called for the name.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "count");
            db.setDatabaseName(server.databasePath());
            if (db.open()) {
                QSqlQuery query(statement, db);
                if (query.next())
                    result = query.value(0).toInt();
            }
        }
        QSqlDatabase::removeDatabase("count");
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(), server.output.constData());
        QList<QPair<QJsonObject, QList<QJsonObject>>> races;
        // The races are made without registrations and without pending finals; the finals test
        // imports its race again with both.
        for (int row = 0; row < 20; ++row)
            races.append({race(raceOfRow(row), "Гонка", "2026-05-01", 1), {}});
        const CommandResult imported = server.import(file(races));
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
    }

    void itemsBecomeRuns_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QJsonArray>("runs");
        QTest::addColumn<int>("skipped");

        // Numbers the rows and with them their races. In each row r has to be set before row++
        // moves on, since the test rebuilds the UUID from the row column and would otherwise look
        // at another race.
        int row = 0;
        QString r = raceOfRow(row);
        // The start is kept as sent, while runStarted loses the fraction and has a blank for the
        // T: 2026-05-01T10:00:00.500 becomes 2026-05-01 10:00:00.
        QTest::newRow("closed run, nulls left out")
            << row++ << QJsonArray{closedRun(r, "run-1")}
            << QJsonArray{storedRun(r, "run-1", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0)} << 0;
        r = raceOfRow(row);
        QTest::newRow("start with a blank")
            << row++ << QJsonArray{closedRun(r, "run-1", "2026-05-01 23:59:59")}
            << QJsonArray{storedRun(r, "run-1", "2026-05-01 23:59:59", "2026-05-01 23:59:59", 0)} << 0;
        r = raceOfRow(row);
        // A start that cannot be read does not cost the run: it is stored with the text as sent
        // and an empty runStarted, and is not counted as skipped.
        QTest::newRow("unreadable start") << row++ << QJsonArray{closedRun(r, "run-1", "soon")}
                                          << QJsonArray{storedRun(r, "run-1", "soon", "", 0)} << 0;
        r = raceOfRow(row);
        // The test runs in Moscow time, three hours ahead of UTC.
        QTest::newRow("start in UTC")
            << row++ << QJsonArray{closedRun(r, "run-1", "2026-05-01T07:00:00Z")}
            << QJsonArray{storedRun(r, "run-1", "2026-05-01T07:00:00Z", "2026-05-01 10:00:00", 0)} << 0;
        r = raceOfRow(row);
        // A deleted run stays in the race load and is marked by isDeleted 1; the client has to
        // look at the mark.
        QTest::newRow("deleted") << row++ << QJsonArray{closedRun(r, "run-1"), deletedMark("run-1", 1)}
                                 << QJsonArray{storedRun(r, "run-1", "2026-05-01T10:00:00.500",
                                                         "2026-05-01 10:00:00", 1)}
                                 << 0;
        r = raceOfRow(row);
        // The marks are applied in the order of the items, so the last one, 0, decides.
        QTest::newRow("recovered")
            << row++ << QJsonArray{closedRun(r, "run-1"), deletedMark("run-1", 1), deletedMark("run-1", 0)}
            << QJsonArray{storedRun(r, "run-1", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0)} << 0;
        r = raceOfRow(row);
        // Expects the new name together with isDeleted 1: storing an edit must not bring a deleted
        // run back.
        QJsonObject edited = storedRun(r, "run-1", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 1);
        edited.insert("runName", "Заезд № 1 (исправлен)");
        QTest::newRow("an edit keeps the mark")
            << row++ << QJsonArray{closedRun(r, "run-1"), deletedMark("run-1", 1), updatedRun(r, "run-1")}
            << QJsonArray{edited} << 0;
        r = raceOfRow(row);
        // An edit may arrive for a run the server has not seen. It carries the complete run, so it
        // is stored as a new one with isDeleted 0.
        QJsonObject firstEdit = storedRun(r, "run-1", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0);
        firstEdit.insert("runName", "Заезд № 1 (исправлен)");
        QTest::newRow("an edit of a run never stored")
            << row++ << QJsonArray{updatedRun(r, "run-1")} << QJsonArray{firstEdit} << 0;
        r = raceOfRow(row);
        // A mark carries no run data, so there is nothing to store when its run is unknown; it
        // counts as one skipped item.
        QTest::newRow("mark of an unknown run")
            << row++ << QJsonArray{deletedMark("run-9", 1)} << QJsonArray() << 1;
        r = raceOfRow(row);
        // The names run against the alphabet and the start times are equal, so the expected order
        // can come from the upload alone.
        QTest::newRow("two runs in their order")
            << row++ << QJsonArray{closedRun(r, "run-b"), closedRun(r, "run-a")}
            << QJsonArray{storedRun(r, "run-b", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0),
                          storedRun(r, "run-a", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0)}
            << 0;
        r = raceOfRow(row);
        // Eight faulty items come before a sound one: three that are not objects, one without
        // data, one with an empty runUuid, one with a number for it, a mark whose isDeleted is a
        // text, and an unknown action. The last run must still be stored, so a bad item does not
        // end the chunk.
        QTest::newRow("bad items skipped")
            << row++
            << QJsonArray{"a text",
                          42,
                          QJsonArray{1},
                          json(R"({"action":"addNewRun"})"),
                          json(R"({"action":"addNewRun","data":{"runUuid":""}})"),
                          json(R"({"action":"runUpdated","data":{"runUuid":7}})"),
                          json(R"({"action":"markRunDeleted","data":{"runUuid":"run-1","isDeleted":"yes"}})"),
                          json(R"({"action":"somethingNew","data":{"runUuid":"run-1"}})"),
                          closedRun(r, "run-1")}
            << QJsonArray{storedRun(r, "run-1", "2026-05-01T10:00:00.500", "2026-05-01 10:00:00", 0)} << 8;
    }

    void itemsBecomeRuns()
    {
        QFETCH(int, row);
        QFETCH(QJsonArray, items);
        QFETCH(QJsonArray, runs);
        QFETCH(int, skipped);
        // The position 120 and the size 3456 are unlike each other, so the answer shows which one
        // comes back as newLogPos: the size.
        const HttpAnswer answer = upload(raceOfRow(row), items, 120, 3456);
        QCOMPARE(answer.status, 200);
        // Status 200 and "ok" are expected even when items were skipped; the number in the answer
        // is the sole sign of them.
        QCOMPARE(answer.json, QJsonObject({{"status", "ok"},
                                           {"code", "journalProcessed"},
                                           {"raceUuid", raceOfRow(row)},
                                           {"newLogPos", 3456},
                                           {"skippedItems", skipped}}));
        QCOMPARE(runsOf(raceOfRow(row)), runs);
        // Skipped items are not lost but kept in journal_items, one row per item, while items that
        // became runs leave no row there.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM journal_items WHERE race_uuid = '%1'")
                           .arg(raceOfRow(row))),
                 skipped);
    }

    // Ten closed runs are one chunk of the console's upload, well over the 8 KiB a
    // plain form reader takes; sent again it changes nothing.
    void tenRunChunkAndItsResend()
    {
        const QString raceUuid = raceOfRow(15);
        QJsonArray items;
        for (int i = 0; i < 10; ++i)
            items.append(closedRun(raceUuid, QStringLiteral("run-%1").arg(i)));
        // One item the server has to skip, so that the resend also shows whether skipped items are
        // stored twice.
        items.append(json(R"({"action":"somethingNew","data":{"runUuid":"x"}})"));
        // Makes sure the upload really is over the limit the test is about; a shorter run template
        // would otherwise let it pass without testing anything.
        QVERIFY(FormBody::jsonParamBody(QJsonObject{{"logItems", items}}).size() > 8192);
        const HttpAnswer first = upload(raceUuid, items, 0, 12000);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json.value("newLogPos").toInt(), 12000);
        QCOMPARE(first.json.value("skippedItems").toInt(), 1);
        const QJsonArray runs = runsOf(raceUuid);
        QCOMPARE(runs.size(), 10);
        // The last run sits at index 9, so the body was read to its end and the order kept.
        QCOMPARE(runs.at(9).toObject().value("runUuid").toString(), QStringLiteral("run-9"));

        const HttpAnswer again = upload(raceUuid, items, 0, 12000);
        // The resend gets the same answer, skippedItems 1 included, although the item is already
        // stored, so the console can treat a repeated chunk like the first.
        QCOMPARE(again.json, first.json);
        QCOMPARE(runsOf(raceUuid), runs);
        // Still one row after two uploads: the skipped item is recognised and not added again.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM journal_items WHERE race_uuid = '%1'").arg(raceUuid)),
            1);
        // These runs have an empty finalBracketData and touch no pending pair, so there is nothing
        // to tell the clients.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM update_log WHERE race_uuid = '%1'").arg(raceUuid)), 0);
    }

    // Two ways for the store to fail: the trigger refuses one insert in the middle of the chunk,
    // the lock keeps the server from writing at all.
    void storeFaultStoresNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("trigger") << "trigger";
        QTest::newRow("lock") << "lock";
    }

    // Makes the store fail from outside, expects a 500 with nothing kept, then lifts the fault and
    // sends the same chunk again.
    void storeFaultStoresNothing()
    {
        QFETCH(QString, fault);
        // A race per fault, since the chunk is stored in the end and would spoil the other row's
        // check for an empty race.
        const QString raceUuid = raceOfRow(fault == QLatin1String("trigger") ? 16 : 17);
        // The order matters for the trigger: the unknown item and run-1 come before the refused
        // run-2, so the check for nothing stored shows that work already done is undone.
        QJsonArray items{json(R"({"action":"somethingNew","data":{"runUuid":"x"}})"),
                         closedRun(raceUuid, "run-1"), closedRun(raceUuid, "run-2")};
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fault");
            db.setDatabaseName(server.databasePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            if (fault == QLatin1String("trigger")) {
                // ABORT makes SQLite fail the insert of run-2 with the message "refused", as a
                // real constraint would; run-1 passes the trigger.
                QVERIFY2(query.exec(
                             "CREATE TRIGGER refuse_second BEFORE INSERT ON runs WHEN NEW.run_uuid = 'run-2' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                         qPrintable(query.lastError().text()));
            } else {
                // Holds the database for this connection until the ROLLBACK below, so the server
                // cannot write while the upload is answered.
                QVERIFY(query.exec("BEGIN EXCLUSIVE"));
            }
            const HttpAnswer answer = upload(raceUuid, items);
            QCOMPARE(answer.status, 500);
            QCOMPARE(answer.json.value("code").toString(), QStringLiteral("storeFailure"));
            // The trigger's own message must not reach the client; the answer has the code
            // storeFailure and no database text.
            QVERIFY(!answer.body.contains("refused"));
            // The fault is lifted before the runs are read back, so an empty result means that
            // nothing was stored and not that the store still fails.
            QVERIFY(
                query.exec(fault == QLatin1String("trigger") ? "DROP TRIGGER refuse_second" : "ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("fault");
        QCOMPARE(runsOf(raceUuid), QJsonArray());
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM journal_items WHERE race_uuid = '%1'").arg(raceUuid)),
            0);
        // The same chunk once the store works again.
        QCOMPARE(upload(raceUuid, items).status, 200);
        // Both runs are there after the resend, so the failed attempt left nothing behind that
        // stands in the way.
        QCOMPARE(runsOf(raceUuid).size(), 2);
    }

    // A pending pair leaves the race load, the suggestions and the clients' lists
    // once its final is stored, and comes back when that run is deleted.
    void pairLeavesAfterItsFinal()
    {
        // Two pairs of one round, so the test can see that a final removes its own pair and leaves
        // the other.
        const QString raceUuid = raceOfRow(18);
        const QJsonArray pairs{pair(raceUuid, 0, 0, {pairRacer(1, "101"), pairRacer(2, "102")}),
                               pair(raceUuid, 0, 1, {pairRacer(3, "103"), pairRacer(4, "104")})};
        QList<QJsonObject> regs;
        // The start numbers 101 to 104 match those given to the pairs' racers above.
        for (int n = 1; n <= 4; ++n)
            regs << registration(n, QString::number(100 + n));
        QCOMPARE(server
                     .import(file(
                         {{race(raceUuid, "Финалы", "2026-05-01", 1, pendingFinals(raceUuid, pairs)), regs}}))
                     .exitCode,
                 0);
        // Goes down from race to class to pairs and collects the pair indexes in their order. A
        // missing race or class reads as an empty object and gives an empty list.
        const auto pendingIndexes = [&](const QJsonObject &pendingFinals) {
            QList<int> indexes;
            const QJsonObject cls = pendingFinals.value(raceUuid).toObject().value(classA).toObject();
            for (const QJsonValue &p : cls.value("pairs").toArray())
                indexes << p.toObject().value("finalPairData").toObject().value("pairIndex").toInt();
            return indexes;
        };
        const auto loadedPending = [&] {
            return pendingIndexes(loaded(raceUuid)
                                      .value("races")
                                      .toObject()
                                      .value(raceUuid)
                                      .toObject()
                                      .value("pendingFinals")
                                      .toObject());
        };
        // Asks with the racers the other way round, 102 before 101, while the pair has 101 first:
        // the suggestion must not depend on the order. The result is the number of suggestions.
        const auto suggested = [&] {
            return server
                .post("/raceprocessing/getfinalbracketpair.php",
                      {{"raceUuid", raceUuid},
                       {"racer1", QJsonObject{{"startNum", "102"}, {"regUuid", reg(2)}}},
                       {"racer2", QJsonObject{{"startNum", "101"}, {"regUuid", reg(1)}}}})
                .json.value("suggestions")
                .toArray()
                .size();
        };
        QCOMPARE(loadedPending(), QList<int>({0, 1}));
        QCOMPARE(suggested(), 1);
        // The import wrote lines of its own; the journal's come after them.
        const QJsonValue importedTo =
            server.post("/racecontrol/pullupdates.php", {{"raceUuid", raceUuid}}).json.value("logPos");

        const QJsonObject bracket{{"raceUuid", raceUuid}, {"caption", "Стрит - Пара 1"},
                                  {"classUuid", classA},  {"roundIndex", 0},
                                  {"pairIndex", 0},       {"breakOutET", 9000}};
        // Has the bracket of pair 0 but keeps the runKind 0 of closedRun(), so the pair must stay
        // pending: the bracket alone does not finish it.
        QJsonObject practice = closedRun(raceUuid, "practice");
        QJsonObject practiceData = practice.value("data").toObject();
        practiceData.insert("finalBracketData", bracket);
        practice.insert("data", practiceData);
        QJsonObject final = closedRun(raceUuid, "final-1");
        QJsonObject finalData = final.value("data").toObject();
        // Run kind 2 is the one thing besides the runUuid that sets this run apart from the
        // practice run, and it takes pair 0 off the list.
        finalData.insert("runKind", 2);
        finalData.insert("finalBracketData", bracket);
        final.insert("data", finalData);

        QCOMPARE(upload(raceUuid, {practice}).status, 200);
        QCOMPARE(loadedPending(), QList<int>({0, 1}));
        QCOMPARE(upload(raceUuid, {final}).status, 200);
        QCOMPARE(loadedPending(), QList<int>({1}));
        QCOMPARE(suggested(), 0);
        // Sent again, the final changes no pair and writes no line.
        QCOMPARE(upload(raceUuid, {final}).status, 200);

        // The mark's bracket lists the racers as well, which the final's did not; the pair must be
        // found all the same.
        QJsonObject withRacers = bracket;
        withRacers.insert("racers", QJsonArray{QJsonObject{{"startNum", "101"}, {"regUuid", reg(1)}},
                                               QJsonObject{{"startNum", "102"}, {"regUuid", reg(2)}}});
        QCOMPARE(upload(raceUuid, {deletedMark("final-1", 1, withRacers, 2)}).status, 200);
        QCOMPARE(loadedPending(), QList<int>({0, 1}));
        // The pair is offered again as soon as its final is deleted, with no new import.
        QCOMPARE(suggested(), 1);

        const QJsonObject updates =
            server.post("/racecontrol/seeklog.php", {{"raceUuid", raceUuid}, {"logPos", importedTo}}).json;
        const QJsonArray lines = updates.value("updateLines").toArray();
        // Four uploads, two lines: the practice run and the repeated final write none, the stored
        // final and its deletion one each.
        QCOMPARE(lines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject line = lines.at(i).toObject();
            QCOMPARE(line.value("action").toString(), QStringLiteral("updateFinalPairs"));
            const QJsonObject entry =
                line.value("data").toObject().value("races").toObject().value(raceUuid).toObject();
            QCOMPARE(entry.value("raceName").toString(), QStringLiteral("Финалы"));
            // A line carries the complete list of pending pairs at its time and not the
            // difference: first pair 1 alone, then pairs 0 and 1 again.
            const QList<int> expected = i == 0 ? QList<int>{1} : QList<int>{0, 1};
            QCOMPARE(pendingIndexes(entry.value("pendingFinals").toObject()), expected);
        }
    }
};

MIVARO_TEST_MAIN(TestRaceControlJournal)
#include "tst_racecontroljournal.moc"
