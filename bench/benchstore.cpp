// Benchmarks of the run store against the same statements run through the
// SQLite C API on the same file system with the same settings: saving a closed
// run, loading one race's runs and one run by UUID from a large database.
#include "benchstats.h"
#include "benchsupport.h"
#include "databaseprovider.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

namespace {

// Has to be even, because each lane gets half: 20 hits left and 20 right.
constexpr int hitsPerSavedRun = 40;
constexpr int largeRaces = 100;
constexpr int runsPerRace = 500;    // 50,000 runs
constexpr int hitsPerLargeRun = 20; // 1,000,000 hits

// The same kind and number always give the same id, so the load benchmark can name a stored run
// from its number alone. The kind fills the first group and keeps runs, races and results apart;
// the number fills the rest around the fixed digits 4 and 8. Kind 0xACE with number 1 gives
// "00000ace-0000-4000-8000-000000000001".
QString uuidText(quint32 kind, quint64 number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-8%03x-%012llx", kind, unsigned(number >> 48) & 0xFFFF,
                  unsigned(number >> 36) & 0xFFF, unsigned(number >> 24) & 0xFFF,
                  static_cast<unsigned long long>(number & 0xFFFFFFFFFFFFull));
    return QString::fromLatin1(text);
}

// How the store's driver writes a UTC time: ISO text with milliseconds and "Z"
// (formatted by hand: the large database needs a million of them).
QByteArray utcText(qint64 ms)
{
    // Whole seconds go through gmtime_r and the remainder is printed as milliseconds: 1500 becomes
    // "1970-01-01T00:00:01.500Z". ms must not be negative, or the remainder would be too.
    const time_t seconds = time_t(ms / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char text[32];
    const int size = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, int(ms % 1000));
    return QByteArray(text, size);
}

// A closed run of the console's run document, 20 hits a lane.
QJsonObject closedRun(quint64 number, const QString &raceUuid, qint64 startMs)
{
    // The values repeat those of BareRunWriter, so that both sides store the same run; a change
    // here has to be made in rows() and write() as well. The right lane's etRt shows the pattern:
    // rt 451 plus et 9120 is 9571, which is 9450 + 121.
    const auto lane = [&](int side) {
        QJsonArray hits;
        static const int nodes[] = {1, 5, 4, 2};
        // The nodes repeat in fours, and only the first four hits, one for each node, are marked
        // as used. The left lane's fourth hit is at startMs + 450 + 3 * 37, which is 561 ms after
        // the start.
        for (int k = 0; k < hitsPerSavedRun / 2; ++k)
            hits.append(QJsonObject{{QStringLiteral("nodeId"), nodes[k % 4]},
                                    {QStringLiteral("signalId"), side == 0 ? 0 : 2},
                                    {QStringLiteral("hitTimestamp"), startMs + 450 + k * 37 + side},
                                    {QStringLiteral("isUsed"), k < 4}});
        // The ids of racer, car and registration take number * 2 + side, so no two lanes share
        // one: run 7 uses 14 and 15. The two results of a run differ in the kind instead.
        return QJsonObject{{QStringLiteral("resultUuid"), uuidText(0x2e5u + side, number)},
                           {QStringLiteral("racerData"),
                            QJsonObject{{QStringLiteral("name"), QStringLiteral("Иван Петров")},
                                        {QStringLiteral("num"), QString::number(10 + side)},
                                        {QStringLiteral("regUuid"), uuidText(0x7e9, number * 2 + side)},
                                        {QStringLiteral("racerUuid"), uuidText(0x7ace, number * 2 + side)},
                                        {QStringLiteral("carUuid"), uuidText(0xca7, number * 2 + side)}}},
                           {QStringLiteral("rtValue"), 450 + side},
                           {QStringLiteral("_60ftValue"), 1800},
                           {QStringLiteral("_18MileValue"), 0},
                           {QStringLiteral("etValue"), 9000 + side * 120},
                           {QStringLiteral("etRtValue"), 9450 + side * 121},
                           {QStringLiteral("spdValue"), 2050},
                           {QStringLiteral("dialInTime"), QJsonValue(QJsonValue::Null)},
                           {QStringLiteral("limitSwitchValue"), 0},
                           {QStringLiteral("partialFinishValue"), 0},
                           {QStringLiteral("resultCode"), side == 0 ? 3 : 4},
                           {QStringLiteral("hitsList"), hits}};
    };
    return {{QStringLiteral("runUuid"), uuidText(0x5a1e, number)},
            {QStringLiteral("raceUuid"), raceUuid},
            {QStringLiteral("runName"), QStringLiteral("Заезд № %1").arg(number)},
            {QStringLiteral("runStartedTs"), startMs},
            {QStringLiteral("runKindIndex"), 1},
            {QStringLiteral("winner"), QStringLiteral("left")},
            {QStringLiteral("finalBracketData"), QJsonObject()},
            {QStringLiteral("left"), lane(0)},
            {QStringLiteral("right"), lane(1)}};
}

// A connection of the C API with its statements prepared once.
class Bare
{
public:
    // Opens without the create flag, so the file and its schema must already exist; a missing file
    // ends the bench instead of giving an empty database.
    explicit Bare(const QString &path, int extraFlags = 0)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | extraFlags, nullptr) !=
            SQLITE_OK)
            fail("open");
    }
    // Finalizes first, because sqlite3_close() refuses to close a connection that still has
    // statements. Only those from prepare() are in the list; whoever calls sqlite3_prepare_v2
    // directly finalizes the statement too.
    ~Bare()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    // A copy would finalize the same statements and close the same connection a second time.
    Bare(const Bare &) = delete;
    Bare &operator=(const Bare &) = delete;

    sqlite3 *db() const { return m_db; }

    void exec(const QByteArray &sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql.constData());
    }
    // The first column of every row of a query.
    QVector<QByteArray> texts(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        QVector<QByteArray> values;
        // Each text is copied into the list at once, as SQLite's pointer holds only until the next
        // step.
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.append(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return values;
    }
    // The statement stays the connection's property and lives as long as it does, so callers keep
    // the bare pointer and never finalize it.
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail(sql);
        m_statements.append(statement);
        return statement;
    }
    // For statements that return no rows: anything but SQLITE_DONE, even a row, ends the bench.
    // The reset makes the statement ready for new values, which SQLite would refuse to bind while
    // it is still active.
    void step(sqlite3_stmt *statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail(sqlite3_sql(statement));
        sqlite3_reset(statement);
    }
    // Steps through every row and reads every column, as a reader of the rows would.
    qint64 readAll(sqlite3_stmt *statement)
    {
        // The sum gives the values read a use. It is no proof of equal content: a text adds only
        // its first character and its length.
        qint64 checksum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    checksum += sqlite3_column_int64(statement, c);
                    break;
                case SQLITE_FLOAT:
                    checksum += qint64(sqlite3_column_double(statement, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    // The text is fetched before its size, the order in which SQLite's size is
                    // sure to belong to the converted text.
                    checksum += reinterpret_cast<const char *>(sqlite3_column_text(statement, c))[0];
                    checksum += sqlite3_column_bytes(statement, c);
                }
            }
        }
        sqlite3_reset(statement);
        return checksum;
    }
    // The name is joined into the statement because SQLite takes no bound parameter there. Without
    // a result row the answer is an empty string.
    QString pragma(const char *name)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, (QByteArray("PRAGMA ") + name).constData(), -1, &statement, nullptr);
        QString value;
        if (sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return value;
    }

private:
    // Ends the whole process, which is why the callers go on without looking at a result.
    void fail(const char *what)
    {
        std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(m_db));
        std::exit(1);
    }

    sqlite3 *m_db = nullptr;
    QVector<sqlite3_stmt *> m_statements;
};

void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy before the call returns. The QString
    // overload depends on it, as its UTF-8 array is gone by the time the statement is stepped.
    sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    bindText(statement, index, text.toUtf8());
}

// The rows the store writes for one run, with the C API.
class BareRunWriter
{
public:
    // The three statements are prepared once and belong to the connection, so the writer must not
    // outlive it. Columns that are the same in every run stand in the SQL as literals and take no
    // parameter number.
    explicit BareRunWriter(Bare &db)
        : m_db(db),
          m_hit(db.prepare("INSERT INTO hits (raceUuid, runUuid, timestamp, nodeId, signalId, isUsed) "
                           "VALUES (?, ?, ?, ?, ?, ?)")),
          m_run(db.prepare("INSERT INTO runs (uuid, name, raceUuid, start, runKind, classUuid, bracketId, "
                           "leftResultUuid, rightResultUuid, winner, roundIndex, pairIndex, breakOutET) "
                           "VALUES (?, ?, ?, ?, ?, NULL, -1, ?, ?, ?, NULL, NULL, NULL)")),
          m_result(db.prepare("INSERT INTO drag_result (uuid, raceUuid, racerUuid, carUuid, regUuid, "
                              "startNum, classUuid, runKind, rt, _60ft, spd, et, etRt, resultState, "
                              "dialInTime, _18Mile, limitSwitch, partialFinish) VALUES (?, ?, ?, ?, ?, ?, "
                              "NULL, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)"))
    {
    }

    // The values of one run, ready to bind.
    struct Rows
    {
        // In the pairs, index 0 is the left lane and 1 the right. The four hit lists run in
        // parallel, one entry of each making up a row.
        QByteArray runUuid, raceUuid, name, start;
        QByteArray resultUuid[2], racerUuid[2], carUuid[2], regUuid[2], startNum[2];
        QVector<QByteArray> hitTimes;
        QVector<int> hitNodes, hitSignals, hitUsed;
    };

    // Does all the formatting ahead of time, so that the timed write() only binds and steps. hits
    // should be even, as half of them go to each lane.
    static Rows rows(quint64 number, const QString &raceUuid, qint64 startMs, int hits)
    {
        Rows rows;
        rows.runUuid = uuidText(0x5a1e, number).toUtf8();
        rows.raceUuid = raceUuid.toUtf8();
        rows.name = QStringLiteral("Заезд № %1").arg(number).toUtf8();
        rows.start = utcText(startMs);
        static const int nodes[] = {1, 5, 4, 2};
        for (int side = 0; side < 2; ++side) {
            rows.resultUuid[side] = uuidText(0x2e5u + side, number).toUtf8();
            rows.racerUuid[side] = uuidText(0x7ace, number * 2 + side).toUtf8();
            rows.carUuid[side] = uuidText(0xca7, number * 2 + side).toUtf8();
            rows.regUuid[side] = uuidText(0x7e9, number * 2 + side).toUtf8();
            rows.startNum[side] = QByteArray::number(10 + side);
        }
        for (int k = 0; k < hits; ++k) {
            // The first half of the hits is the left lane's and i starts again for the right. With
            // 40 hits, k = 23 is side 1 and i = 3: node 2, signal 2, used, 562 ms after the start.
            const int side = k < hits / 2 ? 0 : 1;
            const int i = k % (hits / 2);
            rows.hitTimes.append(utcText(startMs + 450 + i * 37 + side));
            rows.hitNodes.append(nodes[i % 4]);
            rows.hitSignals.append(side == 0 ? 0 : 2);
            rows.hitUsed.append(i < 4 ? 1 : 0);
        }
        return rows;
    }

    // Writes the hits, then the run, then its two results: 43 rows for a run of 40 hits. It opens
    // no transaction, so the caller has to; otherwise each row would be committed by itself.
    void write(const Rows &rows)
    {
        for (int k = 0; k < rows.hitTimes.size(); ++k) {
            bindText(m_hit, 1, rows.raceUuid);
            bindText(m_hit, 2, rows.runUuid);
            bindText(m_hit, 3, rows.hitTimes.at(k));
            sqlite3_bind_int64(m_hit, 4, rows.hitNodes.at(k));
            sqlite3_bind_int64(m_hit, 5, rows.hitSignals.at(k));
            sqlite3_bind_int64(m_hit, 6, rows.hitUsed.at(k));
            m_db.step(m_hit);
        }
        bindText(m_run, 1, rows.runUuid);
        bindText(m_run, 2, rows.name);
        bindText(m_run, 3, rows.raceUuid);
        bindText(m_run, 4, rows.start);
        sqlite3_bind_int64(m_run, 5, 1);
        bindText(m_run, 6, rows.resultUuid[0]);
        bindText(m_run, 7, rows.resultUuid[1]);
        sqlite3_bind_int64(m_run, 8, 0);
        m_db.step(m_run);
        for (int side = 0; side < 2; ++side) {
            bindText(m_result, 1, rows.resultUuid[side]);
            bindText(m_result, 2, rows.raceUuid);
            bindText(m_result, 3, rows.racerUuid[side]);
            bindText(m_result, 4, rows.carUuid[side]);
            bindText(m_result, 5, rows.regUuid[side]);
            bindText(m_result, 6, rows.startNum[side]);
            // In the order of the parameters from 7 on: runKind, rt, _60ft, spd, et, etRt,
            // resultState. The NULL for classUuid before them has no number. The right lane binds
            // 1, 451, 1800, 2050, 9120, 9571 and 4.
            const qint64 values[] = {1,       450 + side, 1800, 2050, 9000 + side * 120, 9450 + side * 121,
                                     3 + side};
            for (int v = 0; v < 7; ++v)
                sqlite3_bind_int64(m_result, 7 + v, values[v]);
            m_db.step(m_result);
        }
    }

private:
    Bare &m_db;
    sqlite3_stmt *m_hit;
    sqlite3_stmt *m_run;
    sqlite3_stmt *m_result;
};

// The left joins keep a run whose result row is missing, with nulls in its place. The TBL_SEP
// columns mark where the next table begins, since names such as uuid occur in more than one. The
// closing space lets a WHERE be added directly.
const char joinedRunsSql[] = "SELECT r.*, '' AS TBL_SEP, lr.*, '' AS TBL_SEP, rr.* FROM runs r "
                             "LEFT JOIN drag_result lr ON lr.uuid = r.leftResultUuid "
                             "LEFT JOIN drag_result rr ON rr.uuid = r.rightResultUuid ";

class StoreBench
{
public:
    // Must succeed before the other steps. It makes the folder for the large database, because
    // saves() copies a file into it before a store is opened there.
    bool setUp()
    {
        if (!m_folder.isValid())
            return false;
        m_saveFolder = m_folder.filePath(QStringLiteral("save"));
        m_largeFolder = m_folder.filePath(QStringLiteral("large"));
        QDir().mkpath(m_largeFolder);
        return true;
    }

    void saves(int samples)
    {
        auto store = std::make_unique<DatabaseProvider>(m_saveFolder);
        // The same schema, empty, for the C API, beside the store's file.
        const QString barePath = m_folder.filePath(QStringLiteral("bare.sqlite"));
        // Both copies are taken before the first save, while the store still holds no runs. The
        // second is the file that buildLargeDatabase() fills, so saves() has to run before it.
        QFile::copy(store->databasePath(), barePath);
        QFile::copy(store->databasePath(),
                    m_largeFolder + QLatin1Char('/') + QLatin1String(DatabaseProvider::databaseFileName));
        Bare bare(barePath);
        BareRunWriter writer(bare);
        printBenchNote("4 store settings (C API connection)",
                       QStringLiteral("synchronous=%1 journal_mode=%2 (SQLite defaults, as the store's)")
                           .arg(bare.pragma("synchronous"), bare.pragma("journal_mode")));

        // Holds the id of the last finished transaction. Each wait compares it with its own id, so
        // an answer to an earlier save can't end it.
        QString answered;
        QObject::connect(store.get(), &DatabaseProvider::transactionComplete, &m_replies,
                         [&answered](const QString &transactionId) { answered = transactionId; });
        const QString raceUuid = uuidText(0xACE, 1);
        BenchSamples storeTimes, bareTimes;
        qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        // The fixed seed gives the same order of the two sides in every run of the bench.
        std::mt19937 coin(4242);
        // The ten passes below zero warm both sides up and are not counted. Adding 100 keeps the
        // run numbers positive: they start at 90, and each run begins 30 seconds after the last.
        for (int i = -10; i < samples; ++i) {
            const quint64 number = quint64(i + 100);
            startMs += 30000;
            const QJsonObject run = closedRun(number, raceUuid, startMs);
            const QString transactionId = QStringLiteral("save-%1").arg(number);
            const BareRunWriter::Rows rows = BareRunWriter::rows(number, raceUuid, startMs, hitsPerSavedRun);
            const auto viaStore = [&] {
                // The clock covers the hop to the store, the save and the signal back, while the
                // document and the bare rows were built before it.
                const qint64 t = Bench::nowNs();
                QMetaObject::invokeMethod(store.get(), "saveRun", Qt::QueuedConnection,
                                          Q_ARG(QString, transactionId), Q_ARG(QJsonObject, run),
                                          Q_ARG(bool, false));
                MivaroTest::waitUntil([&] { return answered == transactionId; }, 10000);
                if (i >= 0)
                    storeTimes.add(Bench::nowNs() - t);
            };
            const auto viaCApi = [&] {
                const qint64 t = Bench::nowNs();
                // Takes the write lock at once instead of at the first insert. With all rows in
                // one transaction, the bare side pays for a single commit.
                bare.exec("BEGIN IMMEDIATE");
                writer.write(rows);
                bare.exec("COMMIT");
                if (i >= 0)
                    bareTimes.add(Bench::nowNs() - t);
            };
            // Each commit's flush also carries what the file system still holds of the
            // other's; which of the two goes first is drawn so that neither always pays.
            if (coin() % 2) {
                viaStore();
                viaCApi();
            } else {
                viaCApi();
                viaStore();
            }
        }
        printBenchRow("4 store: save a closed run, 40 hits", storeTimes, bareTimes, 2, 0);
        printBenchRow("  baseline: same rows, C API, 1 transaction", bareTimes, bareTimes, 0, 0);
    }

    // 50,000 runs of 100 races with their results and 1,000,000 hits, written
    // straight into the store's schema.
    void buildLargeDatabase()
    {
        const qint64 started = Bench::nowNs();
        Bare bare(m_largeFolder + QLatin1Char('/') + QLatin1String(DatabaseProvider::databaseFileName),
                  SQLITE_OPEN_NOMUTEX);
        bare.exec("PRAGMA synchronous=OFF");
        bare.exec("PRAGMA journal_mode=OFF");
        // A negative cache size counts KiB rather than pages, so this allows 512 MiB.
        bare.exec("PRAGMA cache_size=-524288");
        // The indexes are made again after the rows: sorting once is quicker than a million updates.
        const QVector<QByteArray> indexes =
            bare.texts("SELECT sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
        // The SQL texts were read just above, before anything is dropped, as dropping an index
        // removes its row. Indexes without SQL are SQLite's own for key and unique constraints;
        // they can't be dropped and so are left out.
        const QVector<QByteArray> indexNames =
            bare.texts("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
        for (const QByteArray &name : indexNames)
            bare.exec("DROP INDEX " + name);
        BareRunWriter writer(bare);
        bare.exec("BEGIN");
        // Starts far enough back that the last run falls at the present moment. The product is
        // 3,000,000,000 ms, more than an int holds, hence the qint64 in front.
        qint64 startMs = QDateTime::currentMSecsSinceEpoch() - qint64(largeRaces) * runsPerRace * 60000;
        // The loop number is also the run's id number, and loads() relies on that when it draws
        // one from 0 to 49,999. Run 1234 belongs to race 2, because 1234 / 500 is 2.
        for (int run = 0; run < largeRaces * runsPerRace; ++run) {
            // Races follow one another, as the runs of one weekend after the next.
            const int race = run / runsPerRace;
            startMs += 60000;
            writer.write(
                BareRunWriter::rows(quint64(run), uuidText(0xACE, quint64(race)), startMs, hitsPerLargeRun));
        }
        // Still inside the transaction, so the rows and the rebuilt indexes are committed
        // together.
        for (const QByteArray &index : indexes)
            bare.exec(index);
        bare.exec("COMMIT");
        printBenchNote("4 large database built", QStringLiteral("%1 runs, %2 results, %3 hits in %4 s")
                                                     .arg(largeRaces * runsPerRace)
                                                     .arg(2 * largeRaces * runsPerRace)
                                                     .arg(largeRaces * runsPerRace * hitsPerLargeRun)
                                                     .arg((Bench::nowNs() - started) / 1e9, 0, 'f', 1));
    }

    // Needs the filled large database. The store and the bare connection read the same file in
    // turn, each waiting for the other to finish, so they are compared on the same rows.
    void loads(int raceSamples, int runSamples)
    {
        auto store = std::make_unique<DatabaseProvider>(m_largeFolder);
        Bare bare(store->databasePath());
        QString answered;
        int raceAnswers = 0;
        int raceRuns = 0;
        QObject::connect(store.get(), &DatabaseProvider::transactionComplete, &m_replies,
                         [&answered](const QString &transactionId) { answered = transactionId; });
        // This signal is matched by count, since it hands over only the runs and no transaction
        // id. The number of runs is kept for the note printed after the loop.
        QObject::connect(store.get(), &DatabaseProvider::runLogLoaded, &m_replies,
                         [&](const QJsonArray &runs) {
                             ++raceAnswers;
                             raceRuns = runs.size();
                         });
        // A fixed seed, so every run of the bench asks for the same races and runs in the same
        // order.
        std::mt19937 random(12345);
        const QByteArray raceSql = QByteArray(joinedRunsSql) + "WHERE r.raceUuid IN (?) ORDER BY r.start ASC";
        BenchSamples storeRace, bareRace;
        qint64 bareRows = 0;
        for (int i = -2; i < raceSamples; ++i) {
            const QString raceUuid = uuidText(0xACE, random() % largeRaces);
            // Read before the call is queued, so that only an answer still to come can end the
            // wait.
            const int expected = raceAnswers + 1;
            qint64 t = Bench::nowNs();
            QMetaObject::invokeMethod(store.get(), "loadRaceFromDb", Qt::QueuedConnection,
                                      Q_ARG(QJsonArray, QJsonArray{raceUuid}));
            MivaroTest::waitUntil([&] { return raceAnswers >= expected; }, 60000);
            if (i >= 0)
                storeRace.add(Bench::nowNs() - t);

            t = Bench::nowNs();
            bare.exec("BEGIN");
            // Compiled and finalized within the timed part, so this baseline includes the
            // preparation of the query. The two statements for single runs further down are
            // prepared once, outside the clock.
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(bare.db(), raceSql.constData(), -1, &statement, nullptr);
            bindText(statement, 1, raceUuid);
            bareRows += bare.readAll(statement);
            sqlite3_finalize(statement);
            bare.exec("COMMIT");
            if (i >= 0)
                bareRace.add(Bench::nowNs() - t);
        }
        printBenchRow("4 store: load one race's runs (500)", storeRace, bareRace, 2, 0);
        printBenchRow("  baseline: same query, C API", bareRace, bareRace, 0, 0);
        printBenchNote("  runs in the last race loaded", QString::number(raceRuns));

        // The joined text is a temporary that lasts to the end of the statement, long enough
        // because SQLite has compiled it by then.
        sqlite3_stmt *runByUuid = bare.prepare((QByteArray(joinedRunsSql) + "WHERE r.uuid = ?").constData());
        // The id decides between hits with the same timestamp, which keeps their order fixed.
        sqlite3_stmt *hitsOfRun =
            bare.prepare("SELECT * FROM hits WHERE runUuid = ? ORDER BY timestamp ASC, id ASC");
        BenchSamples storeRun, bareRun;
        // Twenty uncounted passes come first, for i from -20 to -1. The number is part of the
        // transaction id, so no two loads here share one.
        for (int i = -20; i < runSamples; ++i) {
            const QString runUuid = uuidText(0x5a1e, random() % (largeRaces * runsPerRace));
            const QString transactionId = QStringLiteral("load-%1").arg(i);
            qint64 t = Bench::nowNs();
            QMetaObject::invokeMethod(store.get(), "loadRunFromDb", Qt::QueuedConnection,
                                      Q_ARG(QString, transactionId), Q_ARG(QString, runUuid));
            MivaroTest::waitUntil([&] { return answered == transactionId; }, 10000);
            if (i >= 0)
                storeRun.add(Bench::nowNs() - t);

            t = Bench::nowNs();
            bare.exec("BEGIN");
            // Binding again is allowed because readAll() reset the statement after the last pass.
            bindText(runByUuid, 1, runUuid);
            bareRows += bare.readAll(runByUuid);
            bindText(hitsOfRun, 1, runUuid);
            bareRows += bare.readAll(hitsOfRun);
            bare.exec("COMMIT");
            if (i >= 0)
                bareRun.add(Bench::nowNs() - t);
        }
        // The store's own work on its thread, without the two hops: the same slot called there.
        BenchSamples storeWork;
        for (int i = 0; i < runSamples; ++i) {
            const QString runUuid = uuidText(0x5a1e, random() % (largeRaces * runsPerRace));
            qint64 spent = 0;
            // Blocks until the lambda has run on the store's thread, so its references to the
            // locals stay valid and spent is written before it is read. The clock runs inside the
            // lambda and leaves out the way there and back.
            QMetaObject::invokeMethod(
                store.get(),
                [&] {
                    const qint64 t = Bench::nowNs();
                    store->loadRunFromDb(QStringLiteral("work-%1").arg(i), runUuid);
                    spent = Bench::nowNs() - t;
                },
                Qt::BlockingQueuedConnection);
            storeWork.add(spent);
        }
        printBenchRow("4 store: load one run by UUID", storeRun, bareRun, 2, 0);
        printBenchRow("  baseline: same queries, C API", bareRun, bareRun, 0, 0);
        printBenchRow("  the store's thread alone (no hops)", storeWork, bareRun, 0, 0);
        // Uses the sum of all the bare reads and reports when it is zero, which would mean that
        // the baseline had found no data.
        if (bareRows == 0)
            printBenchNote("  C API read nothing", QString());
        threadHops(bareRun);
    }

    // What the two queued hops to the store's thread and back cost alone.
    void threadHops(const BenchSamples &bareRun)
    {
        // An idle thread with a plain object stands in for the store, so what is measured is
        // queueing and waking alone.
        QThread thread;
        QObject worker;
        worker.moveToThread(&thread);
        thread.start();
        BenchSamples hops;
        for (int i = 0; i < 1000; ++i) {
            bool back = false;
            const qint64 t = Bench::nowNs();
            QMetaObject::invokeMethod(
                &worker,
                [&] {
                    // Runs on the worker's thread and posts back to an object of the main thread.
                    // The flag is therefore set in the main thread, where the wait reads it.
                    QMetaObject::invokeMethod(
                        &m_replies, [&back] { back = true; }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
            MivaroTest::waitUntil([&back] { return back; }, 5000);
            hops.add(Bench::nowNs() - t);
        }
        // A QThread must not be destroyed while it runs, so it is stopped and waited for before
        // the locals go out of scope.
        thread.quit();
        thread.wait();
        printBenchRow("  thread hop there and back (alone)", hops, bareRun, 0, 0);
    }

private:
    // Removed with all databases in it when the bench object is destroyed. The stores and
    // connections are locals of the methods, so they are closed by then.
    QTemporaryDir m_folder;
    QString m_saveFolder;
    QString m_largeFolder;
    QObject m_replies; // context of the main thread's receivers
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application exists, so that whatever looks up the home folder finds the
    // temporary one.
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    StoreBench bench;
    if (!bench.setUp())
        return 1;
    // The order is fixed: saves() leaves the empty schema that buildLargeDatabase() fills, and
    // loads() reads the result. --quick lowers only the sample counts; the large database is built
    // at full size either way.
    bench.saves(quick ? 20 : 300);
    bench.buildLargeDatabase();
    bench.loads(quick ? 3 : 20, quick ? 50 : 500);
    return 0;
}
