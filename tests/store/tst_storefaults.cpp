/*
 * Tests how the store behaves when its database cannot be used as wanted: locked by another
 * process, failing in the middle of a save, not a database at all, cut off by a kill or by a file
 * size limit. Each test begins without a database, sends requests to a DatabaseProvider under
 * transaction ids and reads the answers from StoreReplies, while a Reader looks at the tables
 * without going through those requests. Saves that must die or hit a limit run in a helper
 * process. The common demand is that a run is stored whole or not at all, and that a failure is
 * answered within a bounded time.
 */
#include "databaseprovider.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

using namespace StoreTest;

namespace {

// Must equal the runUuid in run-closed.json: the tests save that fixture and then look it up by
// this constant. The warning pattern in failedStatementWritesNothing repeats it as text.
const QString runX = QStringLiteral("5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31");
const QString runY = QStringLiteral("9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a");
const QString rightX = QStringLiteral("22222222-bbbb-4ccc-8ddd-000000000002");
const qint64 lightStart = 1781342102123;

QJsonObject closedRun()
{
    return readFixture(QStringLiteral("run-closed.json"));
}

// The closed run under other identities, with lane results named left-y and right-y. It therefore
// escapes the triggers that failedStatementWritesNothing aims at runX and rightX.
QJsonObject otherRun()
{
    QJsonObject run = closedRun();
    run.insert(QStringLiteral("runUuid"), runY);
    for (const QString &side : {QStringLiteral("left"), QStringLiteral("right")}) {
        // QJsonObject::value returns a copy, so the changed lane has to be inserted back into the
        // run.
        QJsonObject lane = run.value(side).toObject();
        lane.insert(QStringLiteral("resultUuid"), side + QStringLiteral("-y"));
        run.insert(side, lane);
    }
    return run;
}

// A run with hitsPerLane hits in each lane: big enough that SQLite writes
// pages into the file before the commit.
QJsonObject largeRun(int hitsPerLane)
{
    // The run keeps the identity runX. The lanes differ in signalId and the time stamps rise by 1
    // ms, so no two hits are alike and 60000 per lane make 120000 different hits.
    QJsonObject run = closedRun();
    for (const QString &side : {QStringLiteral("left"), QStringLiteral("right")}) {
        QJsonArray hits;
        for (int i = 0; i < hitsPerLane; ++i)
            hits.append(QJsonObject{{"nodeId", 1},
                                    {"signalId", side == QLatin1String("left") ? 1 : 3},
                                    {"hitTimestamp", lightStart + i},
                                    {"isUsed", i % 2 == 0}});
        QJsonObject lane = run.value(side).toObject();
        lane.insert(QStringLiteral("hitsList"), hits);
        run.insert(side, lane);
    }
    return run;
}

// Returns the path only after the QFile has gone out of scope and closed, so the helper process
// finds the whole text. A failure ends the program through qFatal, since no test could go on
// without the file.
QString writeJson(const QTemporaryDir &dir, const QString &name, const QJsonObject &json)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// One ignoreMessage call covers one message, hence the loop. A message announced here that does
// not come fails the test, so these calls also check that the store warns, and they must stand
// before the code that causes the warning.
void ignoreWarnings(const char *pattern, int count = 1)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1String(pattern)));
}

// Everything the store keeps, to compare before and after a failed write.
QList<QVariantList> allRows(const Reader &reader)
{
    // Each row starts with its table's name, because arg() fills both places of %1, so rows of
    // different tables cannot be taken for each other. Sorting by id makes two snapshots
    // comparable as lists.
    QList<QVariantList> rows;
    for (const char *table : {"runs", "drag_result", "hits"})
        rows += reader.rows(QStringLiteral("SELECT '%1', * FROM %1 ORDER BY id").arg(QLatin1String(table)));
    return rows;
}

} // namespace

class TestStoreFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // Returns false both when no answer comes in time and when the answer carries an error. It
    // does not fail the test itself, so callers wrap it in QVERIFY.
    bool saved(StoreReplies &replies, DatabaseProvider *store, const QJsonObject &run)
    {
        const QString id = newTransactionId();
        requestSave(store, id, run, false);
        return replies.waitFor(id) && !replies.reply(id).contains(QStringLiteral("error"));
    }

    // Checks that the run is there with both lane results and some hits, or has left nothing
    // behind. The results are counted over the whole table, so this holds only for a database with
    // no other run. present stays untouched if the integrity check fails; callers start it at
    // true, so that they cannot mistake this for an absent run.
    void verifyIntact(const QString &runUuid, bool *present)
    {
        Reader reader;
        QCOMPARE(reader.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const int runs =
            reader.scalar(QStringLiteral("SELECT count(*) FROM runs WHERE uuid=?"), {runUuid}).toInt();
        const int results = reader.scalar(QStringLiteral("SELECT count(*) FROM drag_result")).toInt();
        const int hits =
            reader.scalar(QStringLiteral("SELECT count(*) FROM hits WHERE runUuid=?"), {runUuid}).toInt();
        *present = runs == 1;
        if (*present) {
            QCOMPARE(results, 2);
            QVERIFY(hits > 0);
        } else {
            // This branch is also reached with two or more rows for the run, and then fails here.
            QCOMPARE(runs, 0);
            QCOMPARE(results, 0);
            QCOMPARE(hits, 0);
        }
    }

private slots:
    void init() { removeDatabase(); }

    void lockedByAnotherProcess_data()
    {
        // Under SQLite's rollback journal an immediate lock stops other writers but not readers,
        // so in the first case the load waits only because the save queued before it waits. An
        // exclusive lock stops readers as well, so there the load waits by itself.
        QTest::addColumn<QString>("mode");
        QTest::newRow("write lock: a save waits, a load behind it too") << "immediate";
        QTest::newRow("exclusive lock: a load waits") << "exclusive";
    }

    void lockedByAnotherProcess()
    {
        QFETCH(QString, mode);
        DatabaseProvider store;
        StoreReplies replies(&store);
        const bool saveDuringLock = mode == QLatin1String("immediate");
        // The run has to be stored before the lock is taken, or the load would have nothing to
        // find after the release.
        if (!saveDuringLock)
            QVERIFY(saved(replies, &store, closedRun()));

        LockHolder lock;
        QVERIFY(lock.start(mode));
        const QString saveId = newTransactionId();
        const QString loadId = newTransactionId();
        if (saveDuringLock)
            requestSave(&store, saveId, closedRun(), false);
        requestLoadRun(&store, loadId, runX);
        // Nothing can be answered while the other process holds its lock.
        QTest::qWait(600);
        QVERIFY(!replies.answerOrder.contains(saveId));
        QVERIFY(!replies.answerOrder.contains(loadId));

        QVERIFY(lock.release());
        QVERIFY(replies.waitFor(loadId));
        if (saveDuringLock) {
            // The load was asked for second and must be answered second, although the write lock
            // alone would not have stopped it.
            QCOMPARE(replies.answerOrder.mid(0, 2), QStringList({saveId, loadId}));
            QCOMPARE(replies.reply(saveId).value(QStringLiteral("runDbId")).toInt(), 1);
        }
        const QJsonObject run = replies.reply(loadId).value(QStringLiteral("runData")).toObject();
        QCOMPARE(run.value(QStringLiteral("runUuid")).toString(), runX);
        QCOMPARE(
            run.value(QStringLiteral("left")).toObject().value(QStringLiteral("hitsList")).toArray().size(),
            8);
    }

    void constructorGivesUpOnLockedDatabase()
    {
        {
            // Creates the database and closes it again, so the lock is taken on a file that
            // already has its tables.
            DatabaseProvider first;
        }
        LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("exclusive")));
        ignoreWarnings("DatabaseProvider: cannot create the tables");
        QElapsedTimer timer;
        timer.start();
        DatabaseProvider store;
        QVERIFY2(timer.elapsed() < 10000, "the constructor waited too long");

        // The store tries again when served, and the save completes once the lock is gone.
        StoreReplies replies(&store);
        // Asked for while the other process still holds its lock; the release follows only
        // afterwards.
        const QString id = newTransactionId();
        requestSave(&store, id, closedRun(), false);
        QVERIFY(lock.release());
        QVERIFY(replies.waitFor(id));
        QCOMPARE(replies.reply(id).value(QStringLiteral("runDbId")).toInt(), 1);
    }

    void failedStatementWritesNothing_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("doUpdate");
        // {run} and {right} are filled in by the test. Signal 3 belongs to the right lane, whose
        // hits are written after those of the left, so this fault comes when a part of the run is
        // already inserted. The second case likewise fails after the left lane's result.
        QTest::newRow("hit insert") << "BEFORE INSERT ON hits WHEN NEW.runUuid = '{run}' AND NEW.signalId = 3"
                                    << false;
        QTest::newRow("right lane result insert")
            << "BEFORE INSERT ON drag_result WHEN NEW.uuid = '{right}'" << false;
        QTest::newRow("run update") << "BEFORE UPDATE ON runs WHEN OLD.uuid = '{run}'" << true;
    }

    void failedStatementWritesNothing()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, doUpdate);
        DatabaseProvider store;
        StoreReplies replies(&store);
        QJsonObject run = closedRun();
        if (doUpdate) {
            QVERIFY(saved(replies, &store, run));
            // An edit that flips a hit: it must not survive the failed run update.
            const QString loadId = newTransactionId();
            // The run is loaded back because the stored hits then carry their row ids, by which an
            // update finds them.
            requestLoadRun(&store, loadId, runX);
            QVERIFY(replies.waitFor(loadId));
            const QJsonObject stored = replies.reply(loadId).value(QStringLiteral("runData")).toObject();
            QJsonObject left = stored.value(QStringLiteral("left")).toObject();
            QJsonArray hits = left.value(QStringLiteral("hitsList")).toArray();
            // Hit 6 is the one the fixture stores as not used, so setting isUsed is a real change
            // that would show in the rows if it were kept.
            QJsonObject hit = hits.at(6).toObject();
            hit.insert(QStringLiteral("isUsed"), true);
            hits.replace(6, hit);
            left.insert(QStringLiteral("hitsList"), hits);
            run.insert(QStringLiteral("left"), left);
        }
        Reader reader;
        // RAISE(ABORT) undoes only the statement that fired the trigger; what earlier statements
        // of the same transaction wrote stays until the store rolls back. The comparison of all
        // rows below therefore tests the store's own rollback.
        QVERIFY(reader.exec(QStringLiteral("CREATE TRIGGER injected_fault %1 BEGIN SELECT RAISE(ABORT, "
                                           "'injected fault'); END")
                                .arg(trigger.replace(QLatin1String("{run}"), runX)
                                         .replace(QLatin1String("{right}"), rightX))));
        // Taken after the trigger is in place and, for the update case, after the first save, so
        // the failed save is all that lies between the two snapshots.
        const auto before = allRows(reader);

        ignoreWarnings(
            "DatabaseProvider: saving run 5b1f0c9e-3d2a-4c71-9e0f-7a8b6c5d4e31 failed:.*injected fault");
        const QString id = newTransactionId();
        requestSave(&store, id, run, doUpdate);
        QVERIFY(replies.waitFor(id));
        const QJsonObject reply = replies.reply(id);
        QVERIFY(reply.value(QStringLiteral("error")).toString().contains(QStringLiteral("injected fault")));
        QCOMPARE(reply.value(QStringLiteral("runDbId")).toInt(), -1);
        QCOMPARE(reply.value(QStringLiteral("leftResultDbId")).toInt(), -1);
        QCOMPARE(reply.value(QStringLiteral("rightResultDbId")).toInt(), -1);
        QCOMPARE(reply.value(QStringLiteral("runUuid")).toString(), runX);
        // A failed save is also reported through the signal for saved runs, with the same reply.
        QCOMPARE(replies.savedRuns.last(), reply);
        QCOMPARE(allRows(reader), before);

        // The trigger is still there but does not match this run. The save would not go through if
        // the failed one had left its transaction open.
        QVERIFY(saved(replies, &store, otherRun()));
        QCOMPARE(reader.scalar(QStringLiteral("SELECT count(*) FROM runs WHERE uuid=?"), {runY}).toInt(), 1);
    }

    void unusableDatabaseFile_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("startWarnings");
        QTest::addColumn<int>("startWarningCount");
        // SQLite looks at the file's content only when the first statement needs it, so garbage
        // opens and then fails at the tables, while a folder already fails to open.
        QTest::newRow("garbage file")
            << false << "DatabaseProvider: cannot create the tables.*not a database" << 1;
        // Once when constructing, once when the store's thread opens its connection.
        QTest::newRow("folder in its place") << true << "DatabaseProvider: cannot open" << 2;
    }

    void unusableDatabaseFile()
    {
        QFETCH(bool, folder);
        QFETCH(QString, startWarnings);
        QFETCH(int, startWarningCount);
        QDir().mkpath(MivaroTest::dataFolder());
        if (folder) {
            QVERIFY(QDir().mkpath(databasePath()));
        } else {
            QFile file(databasePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 25 bytes written 400 times make 10000 bytes, more than the 100-byte header by which
            // SQLite knows its files. The QFile closes at the end of this block, before the store
            // starts.
            file.write(QByteArray("this is not a store file\n").repeated(400));
        }
        ignoreWarnings(qPrintable(startWarnings), startWarningCount);
        // Each of the four requests below must give its own warning; the test fails if one is
        // missing.
        ignoreWarnings("DatabaseProvider: saving run .* failed:");
        ignoreWarnings("DatabaseProvider: loading run .* failed:");
        ignoreWarnings("DatabaseProvider: loading the runs of 1 race\\(s\\) failed:");
        ignoreWarnings("DatabaseProvider: marking run .* failed:");

        QElapsedTimer timer;
        timer.start();
        {
            // The store lives in an inner block so that the time measured covers its destructor
            // too.
            DatabaseProvider store;
            StoreReplies replies(&store);
            const QString saveId = newTransactionId();
            const QString loadId = newTransactionId();
            const QString markId = newTransactionId();
            const QJsonObject item{{"runUuid", runX}, {"isDeleted", 1}};
            requestSave(&store, saveId, closedRun(), false);
            requestLoadRun(&store, loadId, runX);
            requestLoadRace(&store, {QStringLiteral("race")});
            // The last argument asks to take the mark off, which would answer 0. The item still
            // says isDeleted 1, so the 1 expected below shows that the failed request left the
            // mark as it was.
            requestMarkDeleted(&store, markId, item, true);
            // Requests are answered in order, so the answer to the last one means that the three
            // before it have been answered as well.
            QVERIFY(replies.waitFor(markId));

            QJsonObject reply = replies.reply(saveId);
            QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());
            QCOMPARE(reply.value(QStringLiteral("runDbId")).toInt(), -1);
            reply = replies.reply(loadId);
            QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());
            QCOMPARE(reply.value(QStringLiteral("runData")).toObject(), QJsonObject());
            QCOMPARE(replies.runLogs, QList<QJsonArray>({QJsonArray()}));
            QCOMPARE(replies.runLogErrors.size(), 1);
            // The failure is told first, and the empty reply carries it too.
            QCOMPARE(replies.runLogReplyErrors, replies.runLogErrors);
            QVERIFY(!replies.runLogErrors.first().isEmpty());
            const int failedAt = replies.answerOrder.indexOf(QStringLiteral("runLogLoadFailed"));
            QVERIFY(failedAt >= 0);
            QCOMPARE(replies.answerOrder.indexOf(QStringLiteral("runLogLoaded")), failedAt + 1);
            // A failed mark answers with the mark the run log already has.
            reply = replies.reply(markId);
            QVERIFY(!reply.value(QStringLiteral("error")).toString().isEmpty());
            QCOMPARE(reply.value(QStringLiteral("deletedStatus")).toInt(), 1);
            QCOMPARE(reply.value(QStringLiteral("runItem")).toObject(), item);
        }
        QVERIFY2(timer.elapsed() < 10000, "the store took too long to give up and stop");
    }

    void queuedRequestsAreServedBeforeStopping()
    {
        const int count = 5;
        {
            // No event loop runs between the five requests and the end of this block, so the
            // destructor itself has to see the queue through. The identities run-0 to run-4 keep
            // the runs apart.
            DatabaseProvider store;
            for (int i = 0; i < count; ++i) {
                QJsonObject run = otherRun();
                run.insert(QStringLiteral("runUuid"), QStringLiteral("run-%1").arg(i));
                requestSave(&store, newTransactionId(), run, false);
            }
        }
        QCOMPARE(Reader().scalar(QStringLiteral("SELECT count(*) FROM runs")).toInt(), count);
    }

    void stopWhileLockedEndsWithinBound()
    {
        LockHolder lock;
        ignoreWarnings("DatabaseProvider: saving run .* failed:.*locked");
        QElapsedTimer timer;
        QString error;
        {
            DatabaseProvider store;
            // The lock is taken after the constructor has made the tables, so only the save meets
            // it.
            QVERIFY(lock.start(QStringLiteral("immediate")));
            // The direct connection runs the lambda at once in the thread that emits the signal. A
            // queued one would wait for an event loop that this test never enters and would be
            // lost with the store. error is declared outside the block because it is read after
            // the store is gone.
            QObject::connect(
                &store, &DatabaseProvider::transactionComplete, &store,
                [&error](QString, QJsonObject data) {
                    error = data.value(QStringLiteral("error")).toString();
                },
                Qt::DirectConnection);
            requestSave(&store, newTransactionId(), closedRun(), false);
            // Started just before the closing brace, so what is measured is the destructor with
            // the save still blocked.
            timer.start();
        }
        QVERIFY2(timer.elapsed() < 10000, "stopping waited too long for the locked database");
        QVERIFY(!error.isEmpty());
        QVERIFY(lock.release());
    }

    void killedDuringLargeSave_data()
    {
        QTest::addColumn<qint64>("growth");
        // With growth 0 the kill comes as soon as the journal exists. With 1 << 20 it waits until
        // the database has grown by 1 MiB, when uncommitted pages already stand in the file and
        // must be taken back.
        QTest::newRow("at the first write") << qint64(0);
        QTest::newRow("after pages reached the file") << qint64(1 << 20);
    }

    void killedDuringLargeSave()
    {
        QFETCH(qint64, growth);
        QVERIFY(m_work.isValid());
        {
            // The tables are made beforehand, so any growth over initialSize comes from the
            // helper's save.
            DatabaseProvider first;
        }
        const qint64 initialSize = QFileInfo(databasePath()).size();
        const QString runPath = writeJson(m_work, QStringLiteral("large.json"), largeRun(60000));
        // SQLite's rollback journal takes the database's name with this suffix and exists while a
        // write transaction is under way, so its presence shows that the save has begun writing.
        const QString journal = databasePath() + QStringLiteral("-journal");

        QProcess helper;
        helper.start(helperPath(), {QStringLiteral("save"), MivaroTest::dataFolder(), runPath});
        QVERIFY(helper.waitForStarted(10000));
        // The wait also ends when the helper has stopped by itself; the check that follows then
        // reports that there was nothing left to interrupt.
        QTRY_VERIFY_WITH_TIMEOUT(
            helper.state() != QProcess::Running ||
                (QFile::exists(journal) && QFileInfo(databasePath()).size() >= initialSize + growth),
            60000);
        QVERIFY2(helper.state() == QProcess::Running, "the save ended before it could be interrupted");
        ::kill(pid_t(helper.processId()), SIGKILL);
        // The system drops the locks of the killed process when it ends, so the database is opened
        // only after that.
        QVERIFY(helper.waitForFinished(10000));

        bool present = true;
        // Opening the database is what repairs it: SQLite finds the journal left behind and plays
        // the old pages back before the first read.
        verifyIntact(runX, &present);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!present);

        // The store starts on the file again and keeps working.
        DatabaseProvider store;
        StoreReplies replies(&store);
        QVERIFY(saved(replies, &store, closedRun()));
    }

    void fileSizeLimitIsReportedNotRetried_data()
    {
        QTest::addColumn<int>("hitsPerLane");
        // A run that fits SQLite's page cache meets the limit when the commit writes it out, a
        // larger one already while the hits are being inserted.
        QTest::newRow("run within the page cache") << 3000;
        QTest::newRow("run beyond the page cache") << 40000;
    }

    void fileSizeLimitIsReportedNotRetried()
    {
        QFETCH(int, hitsPerLane);
        QVERIFY(m_work.isValid());
        {
            DatabaseProvider first;
        }
        // 64 KiB over the empty database: room to begin writing, but not for the thousands of hits
        // of either run.
        const qint64 limit = QFileInfo(databasePath()).size() + 64 * 1024;
        const QString runPath = writeJson(m_work, QStringLiteral("limited.json"), largeRun(hitsPerLane));

        QProcess helper;
        helper.start(QStringLiteral("prlimit"), {QStringLiteral("--fsize=%1").arg(limit), helperPath(),
                                                 QStringLiteral("save"), MivaroTest::dataFolder(), runPath});
        QVERIFY(helper.waitForFinished(60000));
        // Writing past the limit raises SIGXFSZ, which ends a process by default. A normal exit
        // shows that the store saw a failed write instead, and exit code 0 that the helper reports
        // the failure only in its answer.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const QList<QByteArray> lines = helper.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2); // "saving", then the answer
        const QJsonObject reply = QJsonDocument::fromJson(lines.at(1)).object();
        QVERIFY2(!reply.value(QStringLiteral("error")).toString().isEmpty(), lines.at(1).constData());
        QCOMPARE(reply.value(QStringLiteral("runDbId")).toInt(), -1);

        bool present = true;
        verifyIntact(runX, &present);
        QVERIFY(!present);
    }
};

MIVARO_TEST_MAIN(TestStoreFaults)
#include "tst_storefaults.moc"
