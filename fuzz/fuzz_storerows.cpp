// The store reading rows it did not write: another program's rows in the
// store's own tables, with any type and value in every column, loaded as one
// race's runs and as one run by UUID. The store must answer every request.
#include "databaseprovider.h"
#include "fuzzsupport.h"
#include "waituntil.h"

#include <QJsonArray>

#include <sqlite3.h>

#include <cstdint>
#include <cstring>

namespace {

// Created once in LLVMFuzzerInitialize and kept for the life of the process, so successive inputs
// meet the same running store and differ in the rows they put before it.
DatabaseProvider *store = nullptr;
// A second SQLite connection to the store's own database file; rows written through it bypass the
// store's code altogether.
sqlite3 *writer = nullptr;
// Context object of the two reply lambdas. Qt runs them in the thread this object belongs to, even
// when the store signals from another one, so raceAnswers and answeredTransaction need no lock.
QObject *replies = nullptr;
int raceAnswers = 0;
QString answeredTransaction;

// The columns of the store's tables; a key column gets the value the loads look
// for unless the input says otherwise, so that the rows are found and read.
struct Column
{
    const char *name;
    // Null when the column has no key; bindValue then falls back to a small integer.
    const char *key;
};
// The order of the columns sets the placeholder numbers: column 0 is bound at SQLite index 1,
// column 1 at index 2.
struct Table
{
    const char *name;
    QVector<Column> columns;
};
// The keys tie the rows together: run U of race R names the results L and RR, drag_result rows
// carry those as their uuid, and hits point back to run U. LLVMFuzzerTestOneInput asks for R and
// U, so a key changed here must change there too.
const Table tables[] = {
    {"runs",
     {{"id", nullptr},
      {"uuid", "U"},
      {"name", nullptr},
      {"raceUuid", "R"},
      {"isDeleted", nullptr},
      {"start", nullptr},
      {"runKind", nullptr},
      {"classUuid", nullptr},
      {"bracketId", nullptr},
      {"leftResultUuid", "L"},
      {"rightResultUuid", "RR"},
      {"winner", nullptr},
      {"roundIndex", nullptr},
      {"pairIndex", nullptr},
      {"breakOutET", nullptr}}},
    {"drag_result",
     {{"id", nullptr},
      {"raceUuid", "R"},
      {"uuid", "L"},
      {"racerUuid", nullptr},
      {"carUuid", nullptr},
      {"regUuid", nullptr},
      {"startNum", nullptr},
      {"classUuid", nullptr},
      {"runKind", nullptr},
      {"rt", nullptr},
      {"_60ft", nullptr},
      {"spd", nullptr},
      {"et", nullptr},
      {"etRt", nullptr},
      {"resultState", nullptr},
      {"dialInTime", nullptr},
      {"_18Mile", nullptr},
      {"limitSwitch", nullptr},
      {"partialFinish", nullptr}}},
    {"hits",
     {{"id", nullptr},
      {"raceUuid", "R"},
      {"runUuid", "U"},
      {"timestamp", nullptr},
      {"nodeId", nullptr},
      {"signalId", nullptr},
      {"isUsed", nullptr}}},
};

// bindValue picks an entry with a byte modulo 8, so that modulus must follow the number of
// entries. The texts differ in zone, separator and range of years.
const char *const dateTexts[] = {"2026-06-13T12:15:02.123Z",
                                 "2026-06-13T12:15:02.123",
                                 "2026-06-13 12:15:02",
                                 "2026-06-13T12:15:02+03:00",
                                 "0000-00-00T00:00:00",
                                 "9999-12-31T23:59:59.999Z",
                                 "-292275055-05-16T16:47:04.192Z",
                                 ""};

// Reads the fuzz bytes front to back without copying them, so it must not outlive the data it was
// given. Past the end it yields zeros and empty arrays rather than failing, which lets any input,
// however short, complete a run.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_at++]; }
    QByteArray bytes(size_t count)
    {
        // Cuts the request to what is left: with 10 bytes of which 7 are read, asking for 8 gives
        // 3. The inner minimum keeps the unsigned subtraction from wrapping round.
        count = std::min(count, m_size - std::min(m_at, m_size));
        const QByteArray result(reinterpret_cast<const char *>(m_data + m_at), int(count));
        m_at += count;
        return result;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Binds one value the input chooses: NULL, an integer, a real, a text (any
// bytes, also invalid UTF-8), a blob, a date-like text, or the column's key.
void bindValue(sqlite3_stmt *statement, int index, const Column &column, Input &input, int row)
{
    // An exhausted input counts as kind 6, so a row it breaks off in is filled up with keys and
    // can still be found by the loads.
    const uint8_t kind = input.atEnd() ? 6 : input.byte();
    switch (kind % 8) {
    case 0:
        sqlite3_bind_null(statement, index);
        return;
    case 1: {
        // Starts at zero because raw may hold fewer than 8 bytes at the end of the input; the
        // bytes not copied over then stay zero.
        qint64 value = 0;
        const QByteArray raw = input.bytes(8);
        std::memcpy(&value, raw.constData(), size_t(raw.size()));
        sqlite3_bind_int64(statement, index, value);
        return;
    }
    case 2: {
        double value = 0;
        const QByteArray raw = input.bytes(8);
        std::memcpy(&value, raw.constData(), size_t(raw.size()));
        sqlite3_bind_double(statement, index, value);
        return;
    }
    case 3: {
        const QByteArray text = input.bytes(input.byte() % 48);
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because text is gone before the
        // statement is stepped. The length is passed, so zero bytes inside the text stay part of
        // it.
        sqlite3_bind_text(statement, index, text.constData(), text.size(), SQLITE_TRANSIENT);
        return;
    }
    case 4: {
        const QByteArray blob = input.bytes(input.byte() % 48);
        sqlite3_bind_blob(statement, index, blob.constData(), blob.size(), SQLITE_TRANSIENT);
        return;
    }
    case 5:
        // These texts live as long as the program, so SQLite may use them in place; the same holds
        // for the keys below.
        sqlite3_bind_text(statement, index, dateTexts[input.byte() % 8], -1, SQLITE_STATIC);
        return;
    case 6:
    default:
        // Kinds 6 and 7 both end here, so a quarter of the kind values give a key. Where the key
        // is L, rows 0 and 2 get L and rows 1 and 3 get RR.
        if (column.key) {
            // The second result row is the right lane's.
            const char *key = std::strcmp(column.key, "L") == 0 && row % 2 == 1 ? "RR" : column.key;
            sqlite3_bind_text(statement, index, key, -1, SQLITE_STATIC);
        } else {
            // Shifts the byte to -8 to 247, so small negative numbers turn up as well as plausible
            // ids and flags; an exhausted input gives -8.
            sqlite3_bind_int64(statement, index, qint64(input.byte()) - 8);
        }
        return;
    }
}

void writeRows(Input &input)
{
    // Clears the rows of the previous input, so that a finding depends on the current one alone.
    // The transaction lets the store see either the old rows or the complete new ones.
    sqlite3_exec(writer, "BEGIN; DELETE FROM runs; DELETE FROM drag_result; DELETE FROM hits;", nullptr,
                 nullptr, nullptr);
    for (const Table &table : tables) {
        QByteArray sql = QByteArray("INSERT INTO ") + table.name + " (";
        QByteArray values;
        for (const Column &column : table.columns) {
            // An empty values still marks the first column, so it has to be extended after this
            // line. For hits the statement begins "INSERT INTO hits (id, raceUuid" and ends in
            // seven question marks.
            sql += QByteArray(values.isEmpty() ? "" : ", ") + column.name;
            values += values.isEmpty() ? "?" : ", ?";
        }
        sql += ") VALUES (" + values + ")";
        sqlite3_stmt *statement = nullptr;
        // Preparing fails when a table or column listed above does not exist in the store's
        // schema, so a renamed column stops the target here instead of leaving a table silently
        // empty.
        if (sqlite3_prepare_v2(writer, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
            __builtin_trap();
        // Zero to four rows per table: a byte of 7 gives 2. Once the input is used up the byte is
        // 0, and the remaining tables stay empty.
        const int rows = input.byte() % 5;
        for (int row = 0; row < rows; ++row) {
            for (int c = 0; c < table.columns.size(); ++c)
                bindValue(statement, c + 1, table.columns.at(c), input, row);
            // A value the table refuses (text as row id, a repeated id) leaves the row out.
            sqlite3_step(statement);
            // SQLite refuses new bindings on a stepped statement until it is reset. Old bindings
            // survive the reset, but the loop above sets every column again for the next row.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    // The rows become visible to the store's connection only now, so this has to come before the
    // load requests are posted.
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    store = new DatabaseProvider(FuzzSupport::dataFolder());
    // Without SQLITE_OPEN_CREATE the open fails if the file is missing, so the store has to be
    // constructed first.
    if (sqlite3_open_v2(store->databasePath().toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        __builtin_trap();
    // Skips the flush to disk at each commit, which would dominate the run time; the rows need not
    // survive a power failure.
    sqlite3_exec(writer, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    // If the store holds the database lock, a write waits up to 5 seconds for it instead of
    // failing at once.
    sqlite3_busy_timeout(writer, 5000);
    replies = new QObject;
    QObject::connect(store, &DatabaseProvider::runLogLoaded, replies, [] { ++raceAnswers; });
    QObject::connect(store, &DatabaseProvider::transactionComplete, replies,
                     [](const QString &transactionId) { answeredTransaction = transactionId; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    writeRows(input);
    static int requests = 0;
    // A fresh id for each input, so a late answer to an earlier request cannot pass for this one.
    const QString transactionId = QString::number(++requests);
    // Must be read before the requests are posted. Two race loads follow, so with 6 answers so far
    // the wait is for 8.
    const int expectedRaceAnswers = raceAnswers + 2;
    const QJsonArray races{QStringLiteral("R"), QStringLiteral("X")};
    QMetaObject::invokeMethod(store, "loadRaceFromDb", Qt::QueuedConnection, Q_ARG(QJsonArray, races));
    // The empty list of races is a request too, and has to be answered like the other.
    QMetaObject::invokeMethod(store, "loadRaceFromDb", Qt::QueuedConnection, Q_ARG(QJsonArray, QJsonArray()));
    QMetaObject::invokeMethod(store, "loadRunFromDb", Qt::QueuedConnection, Q_ARG(QString, transactionId),
                              Q_ARG(QString, QStringLiteral("U")));
    if (!MivaroTest::waitUntil(
            [&] { return raceAnswers >= expectedRaceAnswers && answeredTransaction == transactionId; },
            10000))
        __builtin_trap(); // the store left a request unanswered
    return 0;
}
