/*
 * Checks the tables, columns and indexes that DatabaseProvider leaves in its SQLite file, and that
 * runs stored in older formats survive. The expected format is held in static tables; the helpers
 * turn both these and SQLite's own description of the file into text of one shape, so a check is a
 * plain comparison. Tests start from a missing file or from one built by an SQL script in a helper
 * process, then construct a store, which has to create or upgrade the tables without any request.
 * Results are read directly through Reader or asked of the store through StoreReplies.
 */
#include "databaseprovider.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QProcess>
#include <QRegularExpression>

using namespace StoreTest;

namespace {

struct ExpectedColumn
{
    const char *name;
    const char *type;
    const char *defaultValue; // nullptr: no default clause
};

// The order of the columns counts, since a fresh file is compared in list order. ALTER TABLE ADD
// COLUMN appends, so a column added by a migration belongs at the end.
struct ExpectedTable
{
    const char *name;
    QVector<ExpectedColumn> columns;
};

// The store's file format, column by column: created columns first, then the
// added ones in the order the migration adds them.
const QVector<ExpectedTable> expectedTables = {
    {"hits",
     {{"id", "INTEGER", nullptr},
      {"raceUuid", "TEXT", "NULL"},
      {"runUuid", "TEXT", "NULL"},
      {"timestamp", "DATETIME", "NULL"},
      {"nodeId", "INTEGER", "NULL"},
      {"signalId", "INTEGER", "NULL"},
      {"isUsed", "INTEGER", "0"}}},
    {"runs",
     {{"id", "INTEGER", nullptr},
      {"uuid", "TEXT", "NULL"},
      {"name", "TEXT", "NULL"},
      {"raceUuid", "TEXT", "NULL"},
      {"isDeleted", "INTEGER", "0"},
      {"start", "DATETIME", "NULL"},
      {"runKind", "INTEGER", "-1"},
      {"classUuid", "TEXT", "NULL"},
      {"bracketId", "INTEGER", "-1"},
      {"leftResultUuid", "TEXT", "NULL"},
      {"rightResultUuid", "TEXT", "NULL"},
      {"winner", "INTEGER", "-1"},
      {"roundIndex", "INTEGER", "NULL"},
      {"pairIndex", "INTEGER", "NULL"},
      {"breakOutET", "INTEGER", "NULL"}}},
    {"drag_result",
     {{"id", "INTEGER", nullptr},
      {"raceUuid", "TEXT", "NULL"},
      {"uuid", "TEXT", "NULL"},
      {"racerUuid", "TEXT", "NULL"},
      {"carUuid", "TEXT", "NULL"},
      {"regUuid", "TEXT", "NULL"},
      {"startNum", "TEXT", "NULL"},
      {"classUuid", "TEXT", "NULL"},
      {"runKind", "INTEGER", "-1"},
      {"rt", "INTEGER", "NULL"},
      {"_60ft", "INTEGER", "NULL"},
      {"spd", "INTEGER", "NULL"},
      {"et", "INTEGER", "NULL"},
      {"etRt", "INTEGER", "NULL"},
      {"resultState", "INTEGER", "NULL"},
      {"dialInTime", "INTEGER", "NULL"},
      {"_18Mile", "INTEGER", "NULL"},
      {"limitSwitch", "INTEGER", "NULL"},
      {"partialFinish", "INTEGER", "NULL"}}},
    {"race_reg",
     {{"id", "INTEGER", nullptr},
      {"raceUuid", "TEXT", "NULL"},
      {"regUuid", "TEXT", "NULL"},
      {"classesList", "TEXT", "NULL"},
      {"racerUuid", "TEXT", "NULL"},
      {"startNum", "TEXT", "NULL"},
      {"racerName", "TEXT", "NULL"},
      {"racerLicNum", "TEXT", "NULL"},
      {"racerCity", "TEXT", "NULL"},
      {"racerCountry", "TEXT", "NULL"},
      {"carModel", "TEXT", "NULL"},
      {"carUuid", "TEXT", "NULL"},
      {"racerPresent", "INTEGER", "0"},
      {"racerAccepted", "INTEGER", "0"}}},
    {"classes",
     {{"id", "INTEGER", nullptr},
      {"uuid", "TEXT", "NULL"},
      {"raceUuid", "TEXT", "NULL"},
      {"name", "TEXT", "NULL"},
      {"minimalLimit", "INTEGER", "NULL"},
      {"maximalLimit", "INTEGER", "NULL"},
      {"breakOutLimit", "INTEGER", "NULL"}}},
};

// index name -> "table(column, ...)"
const QMap<QString, QString> expectedIndexes = {
    {"hits_index", "hits(id,raceUuid,runUuid,timestamp)"},
    {"runs_index", "runs(id,raceUuid,uuid,start)"},
    {"results_index", "drag_result(id,raceUuid,uuid,et,rt,spd)"},
    {"reg_index", "race_reg(id,raceUuid,regUuid)"},
    {"class_index", "classes(id,uuid,raceUuid)"},
    {"runs_uuid_index", "runs(uuid)"},
    {"results_uuid_index", "drag_result(uuid)"},
    {"hits_run_index", "hits(runUuid)"},
};

// Gives one line per column in table order, for example "isUsed INTEGER 0 notnull=0 pk=0". The
// format must stay identical to that of expectedColumns, because the two results are compared as
// text.
QStringList describeColumns(const Reader &reader, const QString &table)
{
    QStringList lines;
    for (const QVariantList &row : reader.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        // cid, name, type, notnull, dflt_value, pk
        lines << QStringLiteral("%1 %2 %3 notnull=%4 pk=%5")
                     .arg(row[1].toString(), row[2].toString(),
                          row[4].isNull() ? QStringLiteral("<none>") : row[4].toString(), row[3].toString(),
                          row[5].toString());
    }
    return lines;
}

QStringList expectedColumns(const ExpectedTable &table)
{
    QStringList lines;
    for (const ExpectedColumn &column : table.columns) {
        const bool isId = qstrcmp(column.name, "id") == 0;
        lines << QStringLiteral("%1 %2 %3 notnull=0 pk=%4")
                     .arg(QLatin1String(column.name), QLatin1String(column.type),
                          column.defaultValue ? QLatin1String(column.defaultValue) : QLatin1String("<none>"),
                          isId ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return lines;
}

// Maps each index name to its table and columns, such as "hits_run_index" to "hits(runUuid)".
// Since the whole map is compared, a missing index, an extra one or a changed column order fails
// the check.
QMap<QString, QString> indexesOf(const Reader &reader)
{
    QMap<QString, QString> indexes;
    // Indexes that SQLite makes by itself for UNIQUE or PRIMARY KEY constraints have no SQL text,
    // so this condition leaves only those made by CREATE INDEX.
    const auto rows = reader.rows(
        QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"));
    for (const QVariantList &row : rows) {
        QStringList columns;
        // index_info returns seqno, cid and name, in the order of the columns within the index;
        // the name is at position 2.
        for (const QVariantList &info :
             reader.rows(QStringLiteral("PRAGMA index_info(%1)").arg(row[0].toString())))
            columns << info[2].toString();
        indexes.insert(row[0].toString(),
                       QStringLiteral("%1(%2)").arg(row[1].toString(), columns.join(QLatin1Char(','))));
    }
    return indexes;
}

// Creates the database file from a test script before any store opens it. A failed QVERIFY returns
// from this function only, so a caller has to check QTest::currentTestFailed() before it goes on.
void buildFromScript(const QString &script)
{
    // No store has run yet in these tests, so the folder may not exist, and SQLite does not create
    // missing folders.
    QDir().mkpath(MivaroTest::dataFolder());
    QProcess helper;
    helper.start(helperPath(), {QStringLiteral("exec"), databasePath(), MivaroTest::testDataPath(script)});
    QVERIFY(helper.waitForFinished(20000));
    QVERIFY2(helper.exitCode() == 0, helper.readAllStandardError().constData());
}

} // namespace

// Qt Test runs the private slots as tests, so the verify helpers stand in plain private sections,
// where they are not taken for tests.
class TestStoreSchema : public QObject
{
    Q_OBJECT

private:
    // A file migrated from a partial format has every column, but the added
    // ones in the order they arrived; the store reads columns by name.
    void verifyFormat(bool inOrder = true)
    {
        Reader reader;
        QStringList tables;
        for (const QVariantList &row :
             reader.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
            tables << row[0].toString();
        // AUTOINCREMENT makes SQLite keep its own sqlite_sequence table.
        QCOMPARE(tables,
                 QStringList({"classes", "drag_result", "hits", "race_reg", "runs", "sqlite_sequence"}));
        for (const ExpectedTable &table : expectedTables) {
            QStringList actual = describeColumns(reader, QLatin1String(table.name));
            QStringList expected = expectedColumns(table);
            // Sorting both sides drops the column order from the comparison, while a missing,
            // extra or differently declared column still shows.
            if (!inOrder) {
                actual.sort();
                expected.sort();
            }
            QCOMPARE(actual.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
        }
        QCOMPARE(indexesOf(reader), expectedIndexes);
    }

private slots:
    // Runs before each test and before each data row, so none of them sees the file of the one
    // before.
    void init() { removeDatabase(); }

    void freshDatabaseHasTheFullFormat()
    {
        {
            DatabaseProvider store;
        }
        verifyFormat();
    }

    // The sql column holds the full CREATE text, which SQLite rewrites when a column is added, so
    // even a repeated ALTER TABLE would show up here.
    void secondStartChangesNothing()
    {
        {
            DatabaseProvider store;
        }
        const QString query =
            QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name");
        // The temporary Reader is gone at the end of this statement, before the second store
        // starts.
        const auto before = Reader().rows(query);
        {
            DatabaseProvider store;
        }
        QCOMPARE(Reader().rows(query), before);
    }

    // The three QVariant columns are the values expected after the migration. An empty QVariant
    // stands for NULL, as the old format has no such column to keep a value from.
    void migration_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("inOrder");
        QTest::addColumn<QVariant>("roundIndex");
        QTest::addColumn<QVariant>("dialInTime");
        QTest::addColumn<QVariant>("limitSwitch");
        QTest::newRow("no added columns")
            << "store/old-schema.sql" << true << QVariant() << QVariant() << QVariant();
        // roundIndex, dialInTime and limitSwitch must keep their values, while their partners
        // pairIndex, _18Mile and partialFinish are expected as NULL. The LL suffix is needed
        // because 2147483648 does not fit a 32-bit int.
        QTest::newRow("first column of each pair") << "store/partial-schema.sql" << false << QVariant(4)
                                                   << QVariant(9000) << QVariant(-2147483648LL);
    }

    void migration()
    {
        QFETCH(QString, script);
        QFETCH(bool, inOrder);
        QFETCH(QVariant, roundIndex);
        QFETCH(QVariant, dialInTime);
        QFETCH(QVariant, limitSwitch);
        buildFromScript(script);
        if (QTest::currentTestFailed())
            return;

        // Constructing the store upgrades the file, so the script has to be finished by now. The
        // store stays alive for the read-back at the end.
        DatabaseProvider store;
        verifyFormat(inOrder);
        {
            Reader reader;
            // The stored rows stay, the columns they did not have read NULL.
            QCOMPARE(
                reader.rows(QStringLiteral("SELECT uuid, name, roundIndex, pairIndex, breakOutET FROM runs")),
                QList<QVariantList>({{"3f2e1d0c-0000-4000-8000-000000000001", QStringLiteral("Заезд № 3"),
                                      roundIndex, QVariant(), QVariant()}}));
            const auto results =
                reader.rows(QStringLiteral("SELECT uuid, et, dialInTime, _18Mile, limitSwitch, partialFinish "
                                           "FROM drag_result ORDER BY id"));
            QCOMPARE(results.size(), 2);
            QCOMPARE(results[0],
                     QVariantList({"old-left", 9120, dialInTime, QVariant(), limitSwitch, QVariant()}));
            QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM hits")).toInt(), 3);
        }

        verifyOldRunReadsBack(&store);
    }

    // The first store brings the file up to date, so the second one has nothing to change and can
    // start while the lock is held.
    void currentFileTakesNoWriteLock()
    {
        {
            DatabaseProvider store;
        }
        // Another program holds the write lock: a start-up must neither wait for it nor fail.
        LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("immediate")));
        DatabaseProvider store;
        StoreReplies replies(&store);
        requestLoadRace(&store, {});
        QVERIFY(replies.waitForRunLogs(1));
        // Exactly one reply with an empty error text: the load succeeded under the lock, which is
        // released only afterwards.
        QCOMPARE(replies.runLogReplyErrors, QStringList({QString()}));
        QVERIFY(lock.release());
    }

    // An old file on a medium that cannot be written: its runs are read on the columns it
    // has, and a save answers with the error.
    void oldFileThatCannotBeWrittenIsRead()
    {
        buildFromScript(QStringLiteral("store/old-schema.sql"));
        if (QTest::currentTestFailed())
            return;
        // Comes after the script, which has to write the file, and before the store, so that the
        // store meets a file it cannot change. Being declared first, it also outlives the store.
        UnwritableFile unwritable(databasePath());
        QVERIFY2(unwritable.problem().isEmpty(), qPrintable(unwritable.problem()));
        // Has to be registered before the store is constructed. It is also a check, since Qt Test
        // fails the test if the expected warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot bring the tables of .* up to date"));
        DatabaseProvider store;
        verifyOldRunReadsBack(&store);

        StoreReplies replies(&store);
        requestLoadRace(&store, {QStringLiteral("race-old")});
        QVERIFY(replies.waitForRunLogs(1));
        QCOMPARE(replies.runLogs.first().size(), 1);
        QCOMPARE(replies.runLogReplyErrors, QStringList({QString()}));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("saving run .* failed: cannot create the tables"));
        // The id ties the reply to this request. The save must be answered, not dropped: the reply
        // carries an error text and -1 as runDbId.
        const QString saveId = newTransactionId();
        requestSave(&store, saveId, readFixture(QStringLiteral("run-closed.json")), false);
        QVERIFY(replies.waitFor(saveId));
        QVERIFY(!replies.reply(saveId).value(QStringLiteral("error")).toString().isEmpty());
        QCOMPARE(replies.reply(saveId).value(QStringLiteral("runDbId")).toInt(), -1);
    }

private:
    // The old run reads back through the store with its hits.
    void verifyOldRunReadsBack(DatabaseProvider *store)
    {
        // Created before the request is sent, so that it is there when the answer comes.
        StoreReplies replies(store);
        const QString id = newTransactionId();
        requestLoadRun(store, id, QStringLiteral("3f2e1d0c-0000-4000-8000-000000000001"));
        QVERIFY(replies.waitFor(id));
        QVERIFY(!replies.reply(id).contains(QStringLiteral("error")));
        const QJsonObject run = replies.reply(id).value(QStringLiteral("runData")).toObject();
        QCOMPARE(run.value(QStringLiteral("winner")).toString(), QStringLiteral("right"));
        QCOMPARE(run.value(QStringLiteral("startedDt")).toString(),
                 QStringLiteral("2025-08-30T10:40:11.250"));
        const QJsonObject left = run.value(QStringLiteral("left")).toObject();
        QCOMPARE(left.value(QStringLiteral("etValue")).toInt(), 9120);
        // A NULL in the _18Mile column arrives as an empty JSON string, not as a JSON null or a
        // missing key.
        QCOMPARE(left.value(QStringLiteral("_18MileValue")), QJsonValue(QString()));
        // Both sides have 2 hits, 4 in all, while migration counts 3 rows in the hits table, so
        // the lists are not a plain split of the stored rows.
        QCOMPARE(left.value(QStringLiteral("hitsList")).toArray().size(), 2);
        QCOMPARE(
            run.value(QStringLiteral("right")).toObject().value(QStringLiteral("hitsList")).toArray().size(),
            2);
    }
};

// The Q_OBJECT class is defined in a .cpp, so the code moc generates for it has to be included
// below, after the class definition.
MIVARO_TEST_MAIN(TestStoreSchema)
#include "tst_storeschema.moc"
