/*
 * Stores races, registrations, runs, raw journal items and update lines in SQLite tables, with the
 * data statements bound and run through execute(). open() has to succeed before the other calls;
 * writes that belong together go between begin() and commit(), with rollback() after a failure in
 * between. JSON is written as compact bytes and handed back unparsed, except where a QJsonObject
 * is asked for. Two values are kept a second time for quick reading, the registrations object in
 * races and the finished pair in runs, so each is written by the same method as its source.
 */
#include "racestore.h"

#include "finalpairs.h"
#include "jsontext.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// JSON columns hold the UTF-8 bytes as blobs: read back without a round trip
// through UTF-16, they go out in answers as they are.
const char *const schema[] = {
    // Beside each race its registrations as one JSON object, written with them, read by a race load at once.
    "CREATE TABLE IF NOT EXISTS races (race_uuid TEXT PRIMARY KEY, race_json TEXT NOT NULL, "
    "start_date TEXT NOT NULL, race_state INTEGER NOT NULL, registrations_json BLOB NOT NULL DEFAULT '{}')",
    "CREATE TABLE IF NOT EXISTS registrations (race_uuid TEXT NOT NULL, reg_uuid TEXT NOT NULL, "
    "racer_uuid TEXT NOT NULL, item_json TEXT NOT NULL, PRIMARY KEY (race_uuid, reg_uuid)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS registrations_racer ON registrations (racer_uuid)",
    "CREATE TABLE IF NOT EXISTS runs (race_uuid TEXT NOT NULL, run_uuid TEXT NOT NULL, run_json TEXT NOT "
    "NULL, "
    "finished_pair TEXT NOT NULL, PRIMARY KEY (race_uuid, run_uuid))",
    // A race's runs in the order they came, without sorting their texts, and its
    // finished pairs without reading the runs.
    "CREATE INDEX IF NOT EXISTS runs_of_race ON runs (race_uuid)",
    "CREATE INDEX IF NOT EXISTS finished_pairs ON runs (race_uuid, finished_pair) WHERE finished_pair != ''",
    "CREATE TABLE IF NOT EXISTS journal_items (id INTEGER PRIMARY KEY, race_uuid TEXT NOT NULL, "
    "item_json TEXT NOT NULL, UNIQUE (race_uuid, item_json))",
    "CREATE TABLE IF NOT EXISTS update_log (race_uuid TEXT NOT NULL, position INTEGER NOT NULL, "
    "line_json TEXT NOT NULL, PRIMARY KEY (race_uuid, position))",
};

} // namespace

// Only the name is kept here; the connection itself is made by open().
RaceStore::RaceStore(const QString &connectionName) : connection(connectionName) {}

RaceStore::~RaceStore()
{
    // Without a call of open() there is no connection to remove. Otherwise the member has to let
    // go of its handle before removeDatabase(), because Qt counts a connection as still in use
    // while a QSqlDatabase object refers to it.
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }
}

// Returns false so that a caller can record the failure and leave in one statement. The text stays
// until the next failure; a later success does not clear it.
bool RaceStore::fail(const QString &what, const QString &detail)
{
    error = what + QStringLiteral(": ") + detail;
    return false;
}

bool RaceStore::open(const QString &filePath)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(filePath);
    // SQLite retries for up to 1000 ms when another connection holds a lock, then the statement
    // fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open())
        return fail(QStringLiteral("cannot open ") + filePath, db.lastError().text());
    QSqlQuery query(db);
    // In WAL mode readers go on reading while one connection writes. The mode is set before the
    // tables are made, outside a transaction, since SQLite cannot change to or from WAL inside
    // one.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return fail(QStringLiteral("cannot switch to WAL"), query.lastError().text());
    // Each statement says IF NOT EXISTS, so opening a filled file leaves its tables and rows
    // alone. It also means that editing a column here does not alter a table that already exists.
    for (const char *statement : schema) {
        if (!query.exec(QString::fromLatin1(statement)))
            return fail(QStringLiteral("cannot prepare the tables"), query.lastError().text());
    }
    return true;
}

bool RaceStore::begin()
{
    // IMMEDIATE takes the write lock up front, so a busy file fails here, not halfway.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("cannot begin a transaction"), query.lastError().text());
    return true;
}

bool RaceStore::commit()
{
    QSqlQuery query(db);
    // A COMMIT refused as busy leaves the transaction open, so it is rolled back here and the next
    // begin() does not fail inside it. The error is recorded first, and callers need no rollback()
    // of their own after a failed commit().
    if (!query.exec(QStringLiteral("COMMIT"))) {
        fail(QStringLiteral("cannot commit"), query.lastError().text());
        rollback();
        return false;
    }
    return true;
}

void RaceStore::rollback()
{
    QSqlQuery query(db);
    // The result is not looked at: lastError() keeps the failure that led to the rollback.
    query.exec(QStringLiteral("ROLLBACK"));
}

// Prepares, binds and runs one statement. Values are bound by position, so their order must be
// that of the question marks, and a value used twice is passed twice. A query object may be used
// again for the next statement, since prepare() starts it afresh.
bool RaceStore::execute(QSqlQuery &query, const QString &statement, const QVariantList &values,
                        const char *what)
{
    // Rows are read once from first to last, so the driver need not cache them. It has to be set
    // before the statement runs.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return fail(QLatin1String(what), query.lastError().text());
    // A null text would bind as NULL, which the NOT NULL columns refuse: it stands for "".
    for (const QVariant &value : values)
        query.addBindValue(
            value.userType() == QMetaType::QString && value.toString().isNull() ? QStringLiteral("") : value);
    if (!query.exec())
        return fail(QLatin1String(what), query.lastError().text());
    return true;
}

// Reads the first column of the first row as a JSON object. No row is a success with `found` false
// and an empty object; only a failed statement returns false, and then `out` and `found` are left
// untouched.
bool RaceStore::readObject(const QString &statement, const QVariantList &values, const char *what,
                           QJsonObject *out, bool *found)
{
    QSqlQuery query(db);
    if (!execute(query, statement, values, what))
        return false;
    *found = query.next();
    *out = *found ? QJsonDocument::fromJson(query.value(0).toByteArray()).object() : QJsonObject();
    return true;
}

// Expects a text in the first column and bytes in the second. The list is cleared only after the
// statement has run, so a failure leaves the caller's list as it was.
bool RaceStore::readPairs(const QString &statement, const QVariantList &values, const char *what,
                          QList<QPair<QString, QByteArray>> *out)
{
    QSqlQuery query(db);
    if (!execute(query, statement, values, what))
        return false;
    out->clear();
    while (query.next())
        out->append({query.value(0).toString(), query.value(1).toByteArray()});
    return true;
}

// Start dates are compared as texts, so the order is that of time only for a format that sorts
// that way. Races of equal date follow their UUIDs, which keeps the order stable between calls.
bool RaceStore::races(QList<StoredRace> *out)
{
    QSqlQuery query(db);
    if (!execute(query,
                 QStringLiteral("SELECT race_uuid, race_json, start_date, race_state FROM races "
                                "ORDER BY start_date DESC, race_uuid"),
                 {}, "cannot list the races"))
        return false;
    out->clear();
    while (query.next())
        out->append(StoredRace{query.value(0).toString(), query.value(1).toByteArray(),
                               query.value(2).toString(), query.value(3).toInt()});
    return true;
}

bool RaceStore::race(const QString &raceUuid, QJsonObject *out, bool *found)
{
    return readObject(QStringLiteral("SELECT race_json FROM races WHERE race_uuid = ?"), {raceUuid},
                      "cannot read a race", out, found);
}

// Inserts the race or updates its row in place. The registrations object is not among the updated
// columns, so a known race keeps it, and a new one starts with the column's default '{}'.
bool RaceStore::putRace(const QString &raceUuid, const QJsonObject &race, const QString &startDate,
                        int raceState)
{
    QSqlQuery query(db);
    return execute(query,
                   QStringLiteral("INSERT INTO races (race_uuid, race_json, start_date, race_state) "
                                  "VALUES (?, ?, ?, ?) ON CONFLICT (race_uuid) DO UPDATE SET "
                                  "race_json = excluded.race_json, start_date = excluded.start_date, "
                                  "race_state = excluded.race_state"),
                   {raceUuid, JsonText::compact(race), startDate, raceState}, "cannot store a race");
}

bool RaceStore::registrations(const QString &raceUuid, QList<QPair<QString, QByteArray>> *out)
{
    return readPairs(QStringLiteral("SELECT reg_uuid, item_json FROM registrations WHERE race_uuid = ? "
                                    "ORDER BY reg_uuid"),
                     {raceUuid}, "cannot read registrations", out);
}

bool RaceStore::registrationsJson(const QString &raceUuid, QByteArray *out)
{
    // An unknown race reads as "{}", the same as a race without registrations; a caller that must
    // tell them apart asks race() first.
    QSqlQuery query(db);
    if (!execute(query, QStringLiteral("SELECT registrations_json FROM races WHERE race_uuid = ?"),
                 {raceUuid}, "cannot read registrations"))
        return false;
    *out = query.next() ? query.value(0).toByteArray() : QByteArrayLiteral("{}");
    return true;
}

// Here the first of each pair is the race UUID, not the registration's, as one racer may be
// registered in several races. The rows come in no promised order.
bool RaceStore::registrationsOfRacer(const QString &racerUuid, QList<QPair<QString, QByteArray>> *out)
{
    return readPairs(QStringLiteral("SELECT race_uuid, item_json FROM registrations WHERE racer_uuid = ?"),
                     {racerUuid}, "cannot read registrations", out);
}

// Deletes the race's rows, inserts the new ones, then writes the joined object into the race's
// row. It opens no transaction itself, so the caller needs one around it: a failure after the
// DELETE would otherwise leave the list half replaced.
bool RaceStore::replaceRegistrations(const QString &raceUuid, const QJsonObject &itemsByRegUuid)
{
    QSqlQuery query(db);
    if (!execute(query, QStringLiteral("DELETE FROM registrations WHERE race_uuid = ?"), {raceUuid},
                 "cannot replace registrations"))
        return false;
    QList<QPair<QString, QByteArray>> members;
    // QJsonObject iterates in key order, so the joined object lists its members by registration
    // UUID. An item without a racer gets an empty racer_uuid, because execute() turns the null
    // text into "".
    for (auto it = itemsByRegUuid.begin(); it != itemsByRegUuid.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        const QString racerUuid =
            item.value(QLatin1String("racer")).toObject().value(QLatin1String("racerUuid")).toString();
        members.append({it.key(), JsonText::compact(item)});
        if (!execute(query,
                     QStringLiteral("INSERT INTO registrations (race_uuid, reg_uuid, racer_uuid, item_json) "
                                    "VALUES (?, ?, ?, ?)"),
                     {raceUuid, it.key(), racerUuid, members.last().second}, "cannot store a registration"))
            return false;
    }
    return execute(query, QStringLiteral("UPDATE races SET registrations_json = ? WHERE race_uuid = ?"),
                   {JsonText::members(members), raceUuid}, "cannot store registrations");
}

bool RaceStore::runs(const QString &raceUuid, QList<QByteArray> *out)
{
    QSqlQuery query(db);
    // The rowid gives the order of first arrival. putRun() updates a known run in place and so
    // keeps its rowid: runs A and B, then A again, still read A, B.
    if (!execute(query, QStringLiteral("SELECT run_json FROM runs WHERE race_uuid = ? ORDER BY rowid"),
                 {raceUuid}, "cannot read runs"))
        return false;
    out->clear();
    while (query.next())
        out->append(query.value(0).toByteArray());
    return true;
}

bool RaceStore::run(const QString &raceUuid, const QString &runUuid, QJsonObject *out, bool *found)
{
    return readObject(QStringLiteral("SELECT run_json FROM runs WHERE race_uuid = ? AND run_uuid = ?"),
                      {raceUuid, runUuid}, "cannot read a run", out, found);
}

// The pair is worked out anew from the run on each write. A run that no longer has a finished pair
// thereby overwrites the old one and drops out of finishedPairs().
bool RaceStore::putRun(const QString &raceUuid, const QString &runUuid, const QJsonObject &run)
{
    QSqlQuery query(db);
    return execute(
        query,
        QStringLiteral("INSERT INTO runs (race_uuid, run_uuid, run_json, finished_pair) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT (race_uuid, run_uuid) DO UPDATE SET run_json = excluded.run_json, "
                       "finished_pair = excluded.finished_pair"),
        {raceUuid, runUuid, JsonText::compact(run), FinalPairs::finishedPair(run)}, "cannot store a run");
}

bool RaceStore::finishedPairs(const QString &raceUuid, QSet<QString> *out)
{
    QSqlQuery query(db);
    // The condition repeats that of the partial index finished_pairs, which SQLite uses only when
    // the query implies it. Two runs of the same pair give one entry in the set.
    if (!execute(query,
                 QStringLiteral("SELECT finished_pair FROM runs WHERE race_uuid = ? AND finished_pair != ''"),
                 {raceUuid}, "cannot read finished pairs"))
        return false;
    out->clear();
    while (query.next())
        out->insert(query.value(0).toString());
    return true;
}

// The UNIQUE constraint compares bytes, so only an identical serialization counts as the same
// item. A repeat is ignored and still reported as success.
bool RaceStore::keepRawItem(const QString &raceUuid, const QByteArray &itemJson)
{
    QSqlQuery query(db);
    return execute(query,
                   QStringLiteral("INSERT OR IGNORE INTO journal_items (race_uuid, item_json) VALUES (?, ?)"),
                   {raceUuid, itemJson}, "cannot keep a journal item");
}

// The next position is found inside the INSERT, so no other writer can take it in between. An
// empty log gives 0 + 1 = 1; after position 7 comes 8. The race UUID is bound twice, for the row
// and for the subquery.
bool RaceStore::appendUpdateLine(const QString &raceUuid, const QJsonObject &line)
{
    QSqlQuery query(db);
    return execute(
        query,
        QStringLiteral("INSERT INTO update_log (race_uuid, position, line_json) VALUES (?, "
                       "(SELECT COALESCE(MAX(position), 0) + 1 FROM update_log WHERE race_uuid = ?), ?)"),
        {raceUuid, raceUuid, JsonText::compact(line)}, "cannot append an update line");
}

bool RaceStore::updateLines(const QString &raceUuid, qint64 afterPosition, int limit,
                            QList<QPair<qint64, QByteArray>> *out)
{
    QSqlQuery query(db);
    if (!execute(
            query,
            QStringLiteral("SELECT position, line_json FROM update_log WHERE race_uuid = ? AND position > ? "
                           "ORDER BY position LIMIT ?"),
            {raceUuid, afterPosition, limit}, "cannot read update lines"))
        return false;
    out->clear();
    while (query.next())
        out->append({query.value(0).toLongLong(), query.value(1).toByteArray()});
    return true;
}

// Gives 0 for an empty log or an unknown race. As positions start at 1, that value also works as
// afterPosition for reading from the beginning.
bool RaceStore::lastPosition(const QString &raceUuid, qint64 *out)
{
    QSqlQuery query(db);
    if (!execute(query,
                 QStringLiteral("SELECT COALESCE(MAX(position), 0) FROM update_log WHERE race_uuid = ?"),
                 {raceUuid}, "cannot read the update log"))
        return false;
    *out = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}
