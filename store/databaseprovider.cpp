/*
 * Stores runs, lane results and hits in an SQLite file and answers requests with signals, from a
 * worker thread that holds the connection. The constructor opens the file briefly on the caller's
 * thread to prepare the tables, closes it and starts the worker, which opens its own connection. A
 * request goes through perform, which checks connection and schema and then runs its body as one
 * transaction that is repeated while the database is busy. Writing uses cached Qt statements; the
 * loaders step SQLite statements directly and build JSON from the rows. Cached statements belong
 * to the open connection and are dropped before it is closed or opened again.
 */
#include "databaseprovider.h"

#include "jsonshape.h"
#include "resultstate.h"
#include "rundocumentkeys.h"
#include "sqliterows.h"
#include "storeddatetime.h"
#include "storelog.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The pause between two attempts on a busy database. In the constructor's 3000 ms this leaves room
// for about thirty attempts.
constexpr int retryIntervalMs = 100;
// The constructor runs before the window exists; it must not hang start-up
// on a database that another program keeps locked.
constexpr int constructorRetryLimitMs = 3000;
// After the store is told to stop, a busy database gets this long to free up
// before the remaining requests are answered with an error.
constexpr int stopGraceMs = 3000;

// SQLite's primary result codes for a database held by another connection and for a table locked
// within the same one. Both can pass by waiting, so they alone lead to a retry.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;

bool isBusy(const QSqlError &error)
{
    // The extended code 261, for instance, is 5 in its low byte and counts as busy. An error
    // without a numeric code, such as the one from noHandleError, leaves ok false and is not
    // retried.
    bool ok = false;
    // The driver reports extended result codes; the primary code is the low byte.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == sqliteBusy || code == sqliteLocked);
}

QString errorText(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown database error") : text;
}

// Carries no native code, so isBusy rejects it and the request fails at once instead of waiting
// for a handle that would not appear.
QSqlError noHandleError()
{
    return QSqlError(QStringLiteral("no SQLite handle"), QStringLiteral("the connection is not open"),
                     QSqlError::ConnectionError);
}

// ---- the schema ----

const char *const schemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS hits (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT NULL, "
    "runUuid TEXT DEFAULT NULL, timestamp DATETIME DEFAULT NULL, nodeId INTEGER DEFAULT NULL, "
    "signalId INTEGER DEFAULT NULL, isUsed INTEGER DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS hits_index ON hits (id, raceUuid, runUUid, timestamp)",
    "CREATE TABLE IF NOT EXISTS runs (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT DEFAULT NULL, "
    "name TEXT DEFAULT NULL, raceUuid TEXT DEFAULT NULL, isDeleted INTEGER DEFAULT 0, "
    "start DATETIME DEFAULT NULL, runKind INTEGER DEFAULT -1, classUuid TEXT DEFAULT NULL, "
    "bracketId INTEGER DEFAULT -1, leftResultUuid TEXT DEFAULT NULL, rightResultUuid TEXT DEFAULT NULL, "
    "winner INTEGER DEFAULT -1)",
    "runs:roundIndex",
    "runs:pairIndex",
    "runs:breakOutET",
    "CREATE INDEX IF NOT EXISTS runs_index ON runs (id, raceUuid, uuid, start)",
    "CREATE TABLE IF NOT EXISTS drag_result (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT "
    "NULL, "
    "uuid TEXT DEFAULT NULL, racerUuid TEXT DEFAULT NULL, carUuid TEXT DEFAULT NULL, regUuid TEXT DEFAULT "
    "NULL, "
    "startNum TEXT DEFAULT NULL, classUuid TEXT DEFAULT NULL, runKind INTEGER DEFAULT -1, "
    "rt INTEGER DEFAULT NULL, _60ft INTEGER DEFAULT NULL, spd INTEGER DEFAULT NULL, et INTEGER DEFAULT NULL, "
    "etRt INTEGER DEFAULT NULL, resultState INTEGER DEFAULT NULL)",
    "CREATE INDEX IF NOT EXISTS results_index ON drag_result (id, raceUuid, uuid, et, rt, spd)",
    "drag_result:dialInTime",
    "drag_result:_18Mile",
    "drag_result:limitSwitch",
    "drag_result:partialFinish",
    "CREATE TABLE IF NOT EXISTS race_reg (id INTEGER PRIMARY KEY AUTOINCREMENT, raceUuid TEXT DEFAULT NULL, "
    "regUuid TEXT DEFAULT NULL, classesList TEXT DEFAULT NULL, racerUuid TEXT DEFAULT NULL, "
    "startNum TEXT DEFAULT NULL, racerName TEXT DEFAULT NULL, racerLicNum TEXT DEFAULT NULL, "
    "racerCity TEXT DEFAULT NULL, racerCountry TEXT DEFAULT NULL, carModel TEXT DEFAULT NULL, "
    "carUuid TEXT DEFAULT NULL, racerPresent INTEGER DEFAULT 0, racerAccepted INTEGER DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS reg_index ON race_reg (id, raceUuid, regUuid)",
    "CREATE TABLE IF NOT EXISTS classes (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT DEFAULT NULL, "
    "raceUuid TEXT DEFAULT NULL, name TEXT DEFAULT NULL, minimalLimit INTEGER DEFAULT NULL, "
    "maximalLimit INTEGER DEFAULT NULL, breakOutLimit INTEGER DEFAULT NULL)",
    "CREATE INDEX IF NOT EXISTS class_index ON classes (id, uuid, raceUuid)",
    // The indexes above all lead with the row id; these serve the lookups by UUID.
    "CREATE INDEX IF NOT EXISTS runs_uuid_index ON runs (uuid)",
    "CREATE INDEX IF NOT EXISTS results_uuid_index ON drag_result (uuid)",
    "CREATE INDEX IF NOT EXISTS hits_run_index ON hits (runUuid)",
};

// ---- statements of the operations ----

const QString insertHitSql =
    QStringLiteral("INSERT INTO hits (raceUuid, runUuid, timestamp, nodeId, signalId, isUsed) "
                   "VALUES (:raceUuid, :runUuid, :ts, :nodeId, :signalId, :isUsed)");
// An update touches nothing but the used flag, and finds the hit by its row id and not by run, so
// the document must carry the ids the hits were loaded with.
const QString updateHitSql = QStringLiteral("UPDATE hits SET isUsed=:isUsed WHERE id=:id");
// The break-out time is written here and is missing from the update below, so a later save of the
// same run leaves it as first stored.
const QString insertRunSql = QStringLiteral(
    "INSERT INTO runs (uuid, name, raceUuid, start, runKind, classUuid, bracketId, leftResultUuid, "
    "rightResultUuid, winner, roundIndex, pairIndex, breakOutET) VALUES (:uuid, :name, :raceUuid, :start, "
    ":runKind, :classUuid, :bracketId, :leftResultUuid, :rightResultUuid, :winner, :roundIndex, :pairIndex, "
    ":breakOutET)");
// A NULL :start keeps the stored start (a re-saved run without a light start).
const QString updateRunSql = QStringLiteral(
    "UPDATE runs SET name=:name, raceUuid=:raceUuid, start=COALESCE(:start, start), runKind=:runKind, "
    "classUuid=:classUuid, bracketId=:bracketId, leftResultUuid=:leftResultUuid, "
    "rightResultUuid=:rightResultUuid, winner=:winner, roundIndex=:roundIndex, pairIndex=:pairIndex "
    "WHERE uuid=:uuid");
const QString insertResultSql = QStringLiteral(
    "INSERT INTO drag_result (uuid, raceUuid, racerUuid, carUuid, regUuid, startNum, classUuid, runKind, rt, "
    "_60ft, spd, et, etRt, resultState, dialInTime, _18Mile, limitSwitch, partialFinish) VALUES (:uuid, "
    ":raceUuid, :racerUuid, :carUuid, :regUuid, :startNum, :classUuid, :runKind, :rt, :_60ft, :spd, :et, "
    ":etRt, :resultState, :dialInTime, :_18Mile, :limitSwitch, :partialFinish)");
// The race of a result is not among the updated columns, which is why writeRun binds :raceUuid for
// an insert alone: this text has no such placeholder.
const QString updateResultSql = QStringLiteral(
    "UPDATE drag_result SET racerUuid=:racerUuid, carUuid=:carUuid, regUuid=:regUuid, startNum=:startNum, "
    "classUuid=:classUuid, runKind=:runKind, rt=:rt, _60ft=:_60ft, spd=:spd, et=:et, etRt=:etRt, "
    "resultState=:resultState, dialInTime=:dialInTime, _18Mile=:_18Mile, limitSwitch=:limitSwitch, "
    "partialFinish=:partialFinish WHERE uuid=:uuid");
// The schema does not make the UUID unique, so several rows can match; the highest id, the row
// added last, is the one reported.
const QString runIdSql = QStringLiteral("SELECT id FROM runs WHERE uuid=:uuid ORDER BY id DESC LIMIT 1");
const QString resultIdSql =
    QStringLiteral("SELECT id FROM drag_result WHERE uuid=:uuid ORDER BY id DESC LIMIT 1");
const QString markDeletedSql = QStringLiteral("UPDATE runs SET isDeleted=:del WHERE uuid=:uuid");
// The three tables share column names such as "id" and "uuid", so the empty TBL_SEP columns mark
// where one table's columns end and the next begin; runColumns depends on both markers and on this
// order. The left joins keep a run whose lane results are missing, with NULL in those columns.
const QString joinedRunsSql =
    QStringLiteral("SELECT r.*, '' AS TBL_SEP, lr.*, '' AS TBL_SEP, rr.* FROM runs r "
                   "LEFT JOIN drag_result lr ON lr.uuid = r.leftResultUuid "
                   "LEFT JOIN drag_result rr ON rr.uuid = r.rightResultUuid ");
const QString runByUuidSql = joinedRunsSql + QStringLiteral("WHERE r.uuid = :uuid");
// Hits with the same time stamp keep the order in which they were inserted.
const QString hitsOfRunSql =
    QStringLiteral("SELECT * FROM hits WHERE runUuid = :runUuid ORDER BY timestamp ASC, id ASC");

// ---- reading the run document ----

QVariant textValue(const QJsonValue &value)
{
    // Missing keys, nulls and numbers are stored as NULL. An empty string is a string and stays an
    // empty text, unlike in raceValue.
    return value.isString() ? QVariant(value.toString()) : QVariant();
}

// A run without a race is stored with no race (NULL), which is how the start-up's load of
// such runs finds it; an empty text would hide the run from every load.
QVariant raceValue(const QJsonValue &value)
{
    return value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
}

qint64 integerValue(const QJsonValue &value, qint64 defaultValue)
{
    // A fraction is refused and not rounded: 12 gives 12, while 12.5 gives the default.
    if (!value.isDouble())
        return defaultValue;
    const double number = value.toDouble();
    // The limit lies just under the largest 64-bit integer, about 9.223e18, because converting a
    // double beyond that range is undefined.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) >= 9.2e18)
        return defaultValue;
    return static_cast<qint64>(number);
}

int flagValue(const QJsonValue &value)
{
    // JSON booleans alone count: true gives 1, while a number 1 or a text "true" gives 0.
    return value.toBool(false) ? 1 : 0;
}

QVariant utcDateTime(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
}

// Unlike integerValue this accepts fractions, so 1000.6 is stored as the time 1001 ms after the
// epoch. What is no finite number in range becomes NULL and not a default time.
QVariant timestampValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return QVariant();
    // A time stamp need not be a whole number of milliseconds: it stands for the nearest one.
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return QVariant();
    return utcDateTime(std::llround(number));
}

QVariant optionalInteger(const QJsonObject &object, const QString &key, qint64 defaultValue)
{
    // Tells a key that is absent from one that is unusable: without "roundIndex" the column is
    // NULL, while a "roundIndex" holding text stores the default, -1 in writeRun.
    return object.contains(key) ? QVariant(integerValue(object.value(key), defaultValue)) : QVariant();
}

// ---- reading stored rows ----

// Positions of the columns the loaders read, resolved once per query from the
// joined select: names before the first "TBL_SEP" are the run's (r), those
// between the separators the left result's (lr), the rest the right's (rr).
struct LaneColumns
{
    // -1 stands for a column the select does not contain, which happens with an old file that
    // could not be given its later columns. The readers pass it on to the row, where it reads like
    // NULL.
    int id = -1, uuid = -1, racerUuid = -1, carUuid = -1, regUuid = -1, startNum = -1, rt = -1, _60ft = -1,
        spd = -1, et = -1, etRt = -1, resultState = -1, dialInTime = -1, _18Mile = -1, limitSwitch = -1,
        partialFinish = -1;
};

struct RunColumns
{
    int id = -1, uuid = -1, name = -1, raceUuid = -1, isDeleted = -1, start = -1, runKind = -1,
        classUuid = -1, bracketId = -1, winner = -1, roundIndex = -1, pairIndex = -1, breakOutET = -1;
    // One set of positions for each joined copy of drag_result; the same column name has a
    // different position in each.
    LaneColumns left, right;
};

RunColumns runColumns(const SqliteRows &rows)
{
    using LaneField = std::pair<int LaneColumns::*, QLatin1String>;
    // Pairs of a member pointer and a column name let one loop fill both lanes. A new lane column
    // needs a member in LaneColumns and an entry here, otherwise its position stays -1.
    static const LaneField laneFields[] = {
        {&LaneColumns::id, QLatin1String("id")},
        {&LaneColumns::uuid, QLatin1String("uuid")},
        {&LaneColumns::racerUuid, QLatin1String("racerUuid")},
        {&LaneColumns::carUuid, QLatin1String("carUuid")},
        {&LaneColumns::regUuid, QLatin1String("regUuid")},
        {&LaneColumns::startNum, QLatin1String("startNum")},
        {&LaneColumns::rt, QLatin1String("rt")},
        {&LaneColumns::_60ft, QLatin1String("_60ft")},
        {&LaneColumns::spd, QLatin1String("spd")},
        {&LaneColumns::et, QLatin1String("et")},
        {&LaneColumns::etRt, QLatin1String("etRt")},
        {&LaneColumns::resultState, QLatin1String("resultState")},
        {&LaneColumns::dialInTime, QLatin1String("dialInTime")},
        {&LaneColumns::_18Mile, QLatin1String("_18Mile")},
        {&LaneColumns::limitSwitch, QLatin1String("limitSwitch")},
        {&LaneColumns::partialFinish, QLatin1String("partialFinish")},
    };
    using RunField = std::pair<int RunColumns::*, QLatin1String>;
    // The run's own columns, matched in the part before the first separator alone, so that the
    // "id" of a lane result cannot overwrite the run's.
    static const RunField runFields[] = {
        {&RunColumns::id, QLatin1String("id")},
        {&RunColumns::uuid, QLatin1String("uuid")},
        {&RunColumns::name, QLatin1String("name")},
        {&RunColumns::raceUuid, QLatin1String("raceUuid")},
        {&RunColumns::isDeleted, QLatin1String("isDeleted")},
        {&RunColumns::start, QLatin1String("start")},
        {&RunColumns::runKind, QLatin1String("runKind")},
        {&RunColumns::classUuid, QLatin1String("classUuid")},
        {&RunColumns::bracketId, QLatin1String("bracketId")},
        {&RunColumns::winner, QLatin1String("winner")},
        {&RunColumns::roundIndex, QLatin1String("roundIndex")},
        {&RunColumns::pairIndex, QLatin1String("pairIndex")},
        {&RunColumns::breakOutET, QLatin1String("breakOutET")},
    };
    // Matched against the short tables by name, in record order: a name that
    // appears twice in one part ends at its last position.
    RunColumns run;
    // 0 is the run, 1 the left result and 2 the right one. Each separator moves one step on.
    int part = 0;
    for (int i = 0; i < rows.columnCount(); ++i) {
        const QLatin1String name = rows.columnName(i);
        if (name == QLatin1String("TBL_SEP")) {
            // Capped at 2, so a further separator would leave the columns with the right lane.
            part = qMin(part + 1, 2);
        } else if (part == 0) {
            for (const RunField &field : runFields)
                if (name == field.second)
                    run.*field.first = i;
        } else {
            LaneColumns &lane = part == 1 ? run.left : run.right;
            for (const LaneField &field : laneFields)
                if (name == field.second)
                    lane.*field.first = i;
        }
    }
    return run;
}

// The engine's result-state names by index, the "resultString" of a stored lane.
const QStringList &resultStateNames()
{
    static const QStringList names = [] {
        QStringList list;
        // The list ends at the first index with an empty name, so the names must be numbered
        // without gaps from 0. It is built once, on the first call.
        for (int index = 0; !ResultState::name(index).isEmpty(); ++index)
            list.append(ResultState::name(index));
        return list;
    }();
    return names;
}

// With hits (a single run), the lane also gets its "hitsList".
QJsonObject laneObject(const SqliteRows &row, const LaneColumns &columns, const QStringList &stateNames,
                       const QJsonArray *hits)
{
    // A column the table lacks reads like NULL.
    const auto value = [&](int position) { return row.json(position); };
    // Read once and used twice, as the car appears both in the lane itself and in its racer data.
    const QJsonValue carUuid = value(columns.carUuid);
    const QJsonValue resultCode = value(columns.resultState);
    // A state outside the ten names gets the empty name, as the lane result does.
    const qint64 stateIndex = integerValue(resultCode, 0);
    // The bounds are checked before the index is narrowed to int. A NULL state was read as 0 above
    // and so takes the name at index 0, while a stored -1 gives an empty text.
    const QString resultString =
        stateIndex >= 0 && stateIndex < stateNames.size() ? stateNames.at(int(stateIndex)) : QString();
    // A shape holds the keys and make supplies the values in the same order, so a key added,
    // removed or moved here needs the same change in the matching make call. The shapes are static
    // and so are built once, not for each row.
    static const JsonShape racerShape{RunDocument::racerUuid(), RunDocument::regUuid(), QStringLiteral("num"),
                                      RunDocument::carUuid()};
    static const JsonShape laneShape{
        RunDocument::_60ftValue(),   RunDocument::carUuid(),          RunDocument::etValue(),
        RunDocument::_18MileValue(), RunDocument::limitSwitchValue(), RunDocument::partialFinishValue(),
        RunDocument::dialInTime(),   RunDocument::etRtValue(),        QStringLiteral("id"),
        RunDocument::racerData(),    RunDocument::resultCode(),       RunDocument::rtValue(),
        RunDocument::spdValue(),     RunDocument::resultUuid(),       RunDocument::resultString()};
    // The same keys as the shape above with the hit list at the end; a change to one belongs in
    // the other too, or a lane would differ between the run log and a single run.
    static const JsonShape laneWithHitsShape{
        RunDocument::_60ftValue(),   RunDocument::carUuid(),          RunDocument::etValue(),
        RunDocument::_18MileValue(), RunDocument::limitSwitchValue(), RunDocument::partialFinishValue(),
        RunDocument::dialInTime(),   RunDocument::etRtValue(),        QStringLiteral("id"),
        RunDocument::racerData(),    RunDocument::resultCode(),       RunDocument::rtValue(),
        RunDocument::spdValue(),     RunDocument::resultUuid(),       RunDocument::resultString(),
        RunDocument::hitsList()};
    const QJsonObject racerData =
        racerShape.make({value(columns.racerUuid), value(columns.regUuid), value(columns.startNum), carUuid});
    // The pointer decides, not the content: a single run whose lane has no hits still gets a
    // "hitsList", an empty one.
    if (hits)
        return laneWithHitsShape.make(
            {value(columns._60ft), carUuid, value(columns.et), value(columns._18Mile),
             value(columns.limitSwitch), value(columns.partialFinish), value(columns.dialInTime),
             value(columns.etRt), value(columns.id), racerData, resultCode, value(columns.rt),
             value(columns.spd), value(columns.uuid), resultString, *hits});
    return laneShape.make(
        {value(columns._60ft), carUuid, value(columns.et), value(columns._18Mile), value(columns.limitSwitch),
         value(columns.partialFinish), value(columns.dialInTime), value(columns.etRt), value(columns.id),
         racerData, resultCode, value(columns.rt), value(columns.spd), value(columns.uuid), resultString});
}

// A single run is given its lanes' hits (and a few keys more).
QJsonObject runObject(const SqliteRows &row, const RunColumns &columns, const QStringList &stateNames,
                      const QJsonArray *leftHits = nullptr, const QJsonArray *rightHits = nullptr)
{
    // The left list alone is tested, so a caller passes both lists or neither; readRuns passes
    // none and readRun both.
    const bool singleRun = leftHits != nullptr;
    const auto value = [&](int position) { return row.json(position); };
    QJsonObject finalBracketData{{RunDocument::classUuid(), value(columns.classUuid)},
                                 {RunDocument::roundIndex(), value(columns.roundIndex)},
                                 {RunDocument::pairIndex(), value(columns.pairIndex)}};
    if (singleRun)
        finalBracketData.insert(RunDocument::breakOutET(), value(columns.breakOutET));

    // StoredDateTime fills this when it can read the stored text. Its value counts only together
    // with hasStart, because 0 would otherwise look like the epoch.
    qint64 startMsecs = 0;
    const bool hasStart =
        !row.isNull(columns.start) && StoredDateTime::utcMsecs(row.text(columns.start), &startMsecs);
    // Without a readable start both this text and the one cut from it are empty. The 23 characters
    // tested below are the date in ten, a "T" and the time with milliseconds in twelve, which
    // fixes the positions being cut.
    const QString startedDt = hasStart ? StoredDateTime::localIsoText(startMsecs) : QString();
    // "dd.MM.yyyy hh:mm:ss" cut from the text above: formatting a date twice costs more than the rest of a
    // row.
    const QString startedAt = startedDt.size() == 23
                                  ? startedDt.mid(8, 2) + QLatin1Char('.') + startedDt.mid(5, 2) +
                                        QLatin1Char('.') + startedDt.left(4) + QLatin1Char(' ') +
                                        startedDt.mid(11, 8)
                                  : QString();
    const QJsonValue winner = value(columns.winner);

    // Same rule as for the lanes: the values in the make call below follow the order of these keys
    // exactly.
    static const JsonShape runShape{
        QStringLiteral("id"),        RunDocument::finalBracketData(), QStringLiteral("bracketId"),
        RunDocument::runName(),      RunDocument::raceUuid(),         RunDocument::runKindIndex(),
        RunDocument::startedDt(),    RunDocument::startedAt(),        RunDocument::runUuid(),
        QStringLiteral("isDeleted"), QStringLiteral("winnerIndex"),   QStringLiteral("left"),
        QStringLiteral("right")};
    QJsonObject run = runShape.make({value(columns.id), finalBracketData, value(columns.bracketId),
                                     value(columns.name), value(columns.raceUuid), value(columns.runKind),
                                     startedDt, startedAt, value(columns.uuid), value(columns.isDeleted),
                                     winner, laneObject(row, columns.left, stateNames, leftHits),
                                     laneObject(row, columns.right, stateNames, rightHits)});
    // The number goes out as "winnerIndex" for every loaded run, and a single run gets the lane's
    // name besides. These are the numbers writeRun stores; -1 or NULL leaves the name out.
    if (singleRun && winner.isDouble()) {
        if (winner.toDouble() == 0)
            run.insert(RunDocument::winner(), QStringLiteral("left"));
        else if (winner.toDouble() == 1)
            run.insert(RunDocument::winner(), QStringLiteral("right"));
    }
    return run;
}

// Which lane lists a stored hit goes back to; the start light and other
// signals of the main controller belong to both lanes.
void hitLanes(qint64 nodeId, qint64 signalId, bool *left, bool *right)
{
    *left = signalId == 0;
    *right = signalId == 2;
    // Signals 0 and 2 have their lane from the two assignments above for any node. On node 1 a
    // signal without a case of its own goes to both lanes, so 6 is listed twice; on node 2 signal
    // 4 goes left and 5 right, and other signals there add no lane.
    if (nodeId == 1) {
        switch (signalId) {
        case 0:
        case 2:
            break;
        case 1:
        case 4:
        case 7:
        case 30:
            *left = true;
            break;
        case 3:
        case 5:
        case 8:
        case 31:
            *right = true;
            break;
        default:
            *left = *right = true;
        }
    } else if (nodeId == 2) {
        if (signalId == 1 || signalId == 4)
            *left = true;
        else if (signalId == 3 || signalId == 5)
            *right = true;
    }
}

// Has the keys of a successful reply, with -1 for the row ids, plus "error", so a receiver can
// read both kinds in the same way.
QJsonObject failedSaveReply(const QJsonObject &json, const QString &error)
{
    return {{QStringLiteral("runDbId"), -1},
            {QStringLiteral("leftResultDbId"), -1},
            {QStringLiteral("rightResultDbId"), -1},
            {RunDocument::runUuid(), json.value(RunDocument::runUuid()).toString()},
            {QStringLiteral("error"), error}};
}

} // namespace

// Does its database work on the calling thread and hands over to the worker at the end. No failure
// here is fatal: it is logged, and requests go through ensureReady, which tries again.
DatabaseProvider::DatabaseProvider(const QString &dataFolder)
{
    const QString folder = dataFolder.isEmpty() ? DataFolder::path() : dataFolder;
    QDir().mkpath(folder);
    m_databasePath = folder + QLatin1Char('/') + QLatin1String(databaseFileName);

    // Set before the first transaction, since waitBeforeRetry reads it. Other failures end an
    // attempt at once; this bounds the waiting for a lock.
    m_retryLimit = QDeadlineTimer(constructorRetryLimitMs);
    QString error;
    if (!openConnection(&error)) {
        qCWarning(lcStore).noquote() << "DatabaseProvider: cannot open" << m_databasePath << ":" << error;
    } else {
        // The outcome is kept, so that once it is Ready the requests skip the schema check.
        m_schema = prepareSchema(&error);
        if (m_schema == Schema::Readable)
            qCWarning(lcStore).noquote()
                << "DatabaseProvider: cannot bring the tables of" << m_databasePath << "up to date:" << error
                << "(stored runs are read, saving fails until it can be done)";
        else if (m_schema == Schema::Missing)
            qCWarning(lcStore).noquote() << "DatabaseProvider: cannot create the tables of" << m_databasePath
                                         << ":" << error << "(tried again on the first request)";
    }
    // A Qt SQL connection may be used only on the thread that created it, so this one is removed
    // and threadStarted makes another on the worker.
    closeConnection();
    // From here on a request waits as long as the database stays busy, until the store is being
    // stopped.
    m_retryLimit = QDeadlineTimer(QDeadlineTimer::Forever);

    moveToThread(&m_thread);
    // Direct connections run the slot on the thread that emits the signal, which is the worker for
    // both, so the connection is opened and closed where it is used. They are in place before the
    // thread starts.
    connect(&m_thread, &QThread::started, this, &DatabaseProvider::threadStarted, Qt::DirectConnection);
    connect(&m_thread, &QThread::finished, this, &DatabaseProvider::threadFinished, Qt::DirectConnection);
    m_thread.start(QThread::InheritPriority);
}

DatabaseProvider::~DatabaseProvider()
{
    stop();
    // Posted behind the requests already queued, so that those are served first.
    QMetaObject::invokeMethod(
        this, [this] { m_thread.quit(); }, Qt::QueuedConnection);
    // Returns after threadFinished has closed the connection, so no statement outlives the members
    // that hold it.
    m_thread.wait();
}

void DatabaseProvider::threadStarted()
{
    QString error;
    // A failure is logged and left at that: ensureReady opens the connection again when a request
    // finds it closed.
    if (!openConnection(&error))
        qCWarning(lcStore).noquote() << "DatabaseProvider: cannot open" << m_databasePath << ":" << error;
}

void DatabaseProvider::threadFinished()
{
    closeConnection();
}

// Can be called again after a failure. On false the error text is set and the connection stays
// registered but closed.
bool DatabaseProvider::openConnection(QString *error)
{
    const QString driver = QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = QStringLiteral("the QSQLITE driver is not available");
        return false;
    }
    // The name is registered once. After a failed open the object is still valid, and the next
    // attempt reuses it instead of adding the same name a second time.
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::addDatabase(driver, QLatin1String(connectionName));
        m_db.setDatabaseName(m_databasePath);
        // No waiting inside the driver: the store's own 100 ms retry waits, and can be stopped.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    }
    // Statements belong to the handle they were prepared on, and opening brings a new handle, so
    // those of an earlier one are dropped first.
    m_statements.clear();
    finalizeDirectStatements();
    if (!m_db.open()) {
        *error = errorText(m_db.lastError());
        return false;
    }
    // SQLite takes the encoding into account only while a database is still without content; on an
    // existing file the statement changes nothing, and its result is not needed.
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA ENCODING=utf8"));
    return true;
}

void DatabaseProvider::closeConnection()
{
    // The order matters. SQLite does not fully close a handle that still has statements, and Qt
    // warns about a connection removed while a QSqlDatabase object or query still refers to it, so
    // statements go first, then the member, then the name.
    m_statements.clear();
    finalizeDirectStatements();
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(connectionName));
}

// Tries the cheapest way first: look whether everything is there, then create what is missing
// under a write lock, then find out whether the file can at least be read. Each step is a
// transaction of its own.
DatabaseProvider::Schema DatabaseProvider::prepareSchema(QString *error)
{
    // A current file needs no write lock: a start-up beside another program that holds
    // one must not wait for it.
    bool current = false;
    // A check that failed and a check that found something missing are treated alike: both go on
    // to the creation below, whose error then replaces this one.
    if (runTransaction(
            false, [&](QSqlError *f) { return schemaIsCurrent(&current, f); }, error) &&
        current)
        return Schema::Ready;
    if (runTransaction(
            true, [this](QSqlError *f) { return createSchema(f); }, error))
        return Schema::Ready;
    // An old file that cannot be written (a read-only medium) is still read, on the
    // columns it has.
    bool readable = false;
    // Keeps the error of the failed creation for the caller, since that is the reason saving will
    // not work.
    QString ignored;
    runTransaction(
        false, [&](QSqlError *f) { return tablesExist(&readable, f); }, &ignored);
    return readable ? Schema::Readable : Schema::Missing;
}

// Called before each operation's transaction. Opens the connection if it is closed and repeats the
// schema preparation until it succeeds, so a problem that has passed is noticed without a restart.
bool DatabaseProvider::ensureReady(bool write, QString *error)
{
    if (!m_db.isOpen() && !openConnection(error)) {
        *error = QStringLiteral("cannot open the database: ") + *error;
        return false;
    }
    if (m_schema == Schema::Ready)
        return true;
    QString schemaError;
    m_schema = prepareSchema(&schemaError);
    // Readable is enough to load but not to save. Since it is not Ready, the next request prepares
    // the schema again and may then find the file writable.
    if (m_schema == Schema::Ready || (m_schema == Schema::Readable && !write))
        return true;
    *error = QStringLiteral("cannot create the tables: ") + schemaError;
    return false;
}

bool DatabaseProvider::perform(bool write, const TransactionBody &body, QString *error)
{
    // The order of the two is needed: the schema preparation runs transactions of its own, and
    // SQLite does not nest them.
    return ensureReady(write, error) && runTransaction(write, body, error);
}

// Says whether another attempt is allowed, and if so sleeps before returning. True thus means the
// pause is already over and the caller can try at once.
bool DatabaseProvider::waitBeforeRetry()
{
    if (m_retryLimit.hasExpired())
        return false;
    if (m_stopping.load()) {
        // The grace period begins at the first wait after the stop and is not started again, so
        // the requests still queued share its 3000 ms and do not get that long each.
        if (!m_stopGraceStarted) {
            m_stopGraceStarted = true;
            m_stopGrace = QDeadlineTimer(stopGraceMs);
        }
        if (m_stopGrace.hasExpired())
            return false;
    }
    // Blocks the worker and with it the requests queued behind this one, which keeps them in the
    // order they were made.
    QThread::msleep(retryIntervalMs);
    return true;
}

bool DatabaseProvider::exec(const QString &sql, QSqlError *failure)
{
    // Straight on the handle: a statement without rows (BEGIN, COMMIT, the schema's)
    // needs none of QSqlQuery's preparation, and every operation runs two of them.
    if (sqlite3 *db = handle()) {
        // No callback is passed, so rows would be dropped unseen; statements whose result matters
        // go through a query instead.
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        *failure = SqliteRows::lastError(db);
        return false;
    }
    // The way through Qt for a connection whose driver offers no usable SQLite handle.
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    *failure = query.lastError();
    return false;
}

// The pointer leads into the cache and is valid until the cache is cleared on opening or closing,
// so callers fetch it anew in each operation. Values bound earlier stay bound, which is why
// writeRun binds every placeholder again for each row.
QSqlQuery *DatabaseProvider::prepared(const QString &sql, QSqlError *failure)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return &it->second;
    QSqlQuery query(m_db);
    // Rows are read once from first to last, so Qt need not keep those already passed.
    query.setForwardOnly(true);
    // A statement that failed to prepare is not cached; it is tried again next time, for instance
    // after a missing column has been added.
    if (!query.prepare(sql)) {
        *failure = query.lastError();
        return nullptr;
    }
    return &m_statements.emplace(sql, query).first->second;
}

bool DatabaseProvider::execPrepared(QSqlQuery *query, QSqlError *failure)
{
    if (query->exec())
        return true;
    *failure = query->lastError();
    // Puts the failed statement back to its start, so that it is not left active when the
    // transaction rolls back. The error is copied first.
    query->finish();
    return false;
}

// One operation as one transaction, all or nothing. A busy or locked database
// at any step rolls back and runs the whole operation again 100 ms later; any
// other failure rolls back and is returned.
bool DatabaseProvider::runTransaction(bool write, const TransactionBody &body, QString *error)
{
    // IMMEDIATE asks for the write lock at the start, so a busy database usually shows before any
    // work is done. A plain BEGIN takes no lock until the first read, which lets loads run beside
    // another reader.
    const QString begin = write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    QSqlError ignored;
    for (;;) {
        // Fresh for each attempt. The loaders test whether it is valid to tell an error from the
        // end of the rows, so one left from a busy attempt would make the next look failed.
        QSqlError failure;
        bool committed = false;
        if (exec(begin, &failure)) {
            // The body can run several times for one request, so it must set its outputs anew and
            // have no effect outside the database. The loaders therefore begin by emptying their
            // result.
            if (body(&failure)) {
                // A busy COMMIT leaves the transaction open with its work intact, so the COMMIT
                // alone is repeated here and the body is not.
                for (;;) {
                    if (exec(QStringLiteral("COMMIT"), &failure)) {
                        committed = true;
                        break;
                    }
                    if (!isBusy(failure) || !waitBeforeRetry())
                        break;
                }
            }
            // Reached after a failed body or a COMMIT that was given up. SQLite ends a transaction
            // by itself on some errors, and then this statement fails harmlessly, so its error is
            // not reported.
            if (!committed)
                exec(QStringLiteral("ROLLBACK"), &ignored);
        }
        // A statement left on a row would keep its read position, and with it a lock, beyond the
        // transaction. They are put back after success and failure alike and stay prepared.
        for (auto &statement : m_statements)
            statement.second.finish();
        if (committed)
            return true;
        // Covers a busy BEGIN and a busy statement in the body. When waiting is no longer allowed,
        // the busy error itself becomes the request's error.
        if (isBusy(failure) && waitBeforeRetry())
            continue;
        *error = errorText(failure);
        return false;
    }
}

// Works through the list from top to bottom, and the order counts: a table comes before the
// columns added to it and before its indexes. Existing parts are left as they are, so it can
// complete a file that has some of them.
bool DatabaseProvider::createSchema(QSqlError *failure)
{
    for (const char *statement : schemaStatements) {
        const QString text = QLatin1String(statement);
        // A colon marks an added column: "runs:roundIndex" is split into table "runs" and column
        // "roundIndex". The SQL entries contain no colon and must stay that way.
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            if (!exec(text, failure))
                return false;
            continue;
        }
        // An added column: looked up on its own and added when absent.
        const QString table = text.left(colon);
        const QString column = text.mid(colon + 1);
        QStringList columns;
        if (!tableColumns(table, &columns, failure))
            return false;
        // SQLite has no IF NOT EXISTS for a column, and adding one twice is an error, hence the
        // lookup. Lower case on both sides matches SQLite, which ignores case in column names.
        if (!columns.contains(column.toLower()) &&
            !exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER DEFAULT NULL").arg(table, column),
                  failure))
            return false;
    }
    return true;
}

bool DatabaseProvider::tableColumns(const QString &table, QStringList *columns, QSqlError *failure)
{
    columns->clear();
    QSqlQuery info(m_db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        *failure = info.lastError();
        return false;
    }
    // Column 1 of table_info is the column's name; column 0 is its number.
    while (info.next())
        columns->append(info.value(1).toString().toLower());
    return true;
}

bool DatabaseProvider::schemaNames(QStringList *names, QSqlError *failure)
{
    names->clear();
    QSqlQuery master(m_db);
    if (!master.exec(
            QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type IN ('table', 'index')"))) {
        *failure = master.lastError();
        return false;
    }
    // The names arrive in lower case from the query itself, so callers compare them with
    // lower-case names.
    while (master.next())
        names->append(master.value(0).toString());
    return true;
}

// The return value says whether the check could be made and *current what it found, so true with
// *current false is a normal outcome meaning something is missing.
bool DatabaseProvider::schemaIsCurrent(bool *current, QSqlError *failure)
{
    *current = false;
    QStringList names;
    if (!schemaNames(&names, failure))
        return false;
    // Takes the name of the table or index from the statement: "CREATE INDEX IF NOT EXISTS
    // hits_index ON hits" gives "hits_index". Names are compared, not definitions, so a changed
    // column list of an existing table would go unnoticed.
    static const QRegularExpression createdName(QStringLiteral("IF NOT EXISTS (\\w+)"));
    for (const char *statement : schemaStatements) {
        const QString text = QLatin1String(statement);
        const int colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            const QRegularExpressionMatch match = createdName.match(text);
            if (!match.hasMatch() || !names.contains(match.captured(1).toLower()))
                return true;
            continue;
        }
        QStringList columns;
        if (!tableColumns(text.left(colon), &columns, failure))
            return false;
        // The first missing part settles the answer, and createSchema then goes through the whole
        // list.
        if (!columns.contains(text.mid(colon + 1).toLower()))
            return true;
    }
    *current = true;
    return true;
}

// Asks for the three tables the loaders select from. Missing indexes or later columns do not
// matter here: they make a load slower or leave values NULL, but do not stop it.
bool DatabaseProvider::tablesExist(bool *exist, QSqlError *failure)
{
    QStringList names;
    if (!schemaNames(&names, failure))
        return false;
    *exist = names.contains(QLatin1String("runs")) && names.contains(QLatin1String("drag_result")) &&
             names.contains(QLatin1String("hits"));
    return true;
}

// Hits, run and both lane results are stored together or not at all. The outcome goes out twice,
// as the answer to the transaction and as a general notice, both with the same reply.
void DatabaseProvider::saveRun(const QString &transactionId, const QJsonObject &json, bool doUpdate)
{
    QJsonObject reply;
    QString error;
    const bool saved = perform(
        true, [&](QSqlError *failure) { return writeRun(json, doUpdate, &reply, failure); }, &error);
    if (!saved) {
        qCWarning(lcStore).noquote() << "DatabaseProvider: saving run"
                                     << json.value(RunDocument::runUuid()).toString() << "failed:" << error;
        // Replaces whatever the body may have put into the reply before a COMMIT that failed, so
        // no row ids are reported for rows that were rolled back.
        reply = failedSaveReply(json, error);
    }
    emit transactionComplete(transactionId, reply);
    emit runSaved(reply);
}

bool DatabaseProvider::writeRun(const QJsonObject &json, bool doUpdate, QJsonObject *reply,
                                QSqlError *failure)
{
    // A lane missing from the document becomes an empty object and still gets a result row on
    // insert, with NULL texts and default numbers.
    const QJsonObject left = json.value(QStringLiteral("left")).toObject();
    const QJsonObject right = json.value(QStringLiteral("right")).toObject();
    const QJsonObject bracket = json.value(RunDocument::finalBracketData()).toObject();
    const QVariant raceUuid = raceValue(json.value(RunDocument::raceUuid()));
    const QVariant runUuid = textValue(json.value(RunDocument::runUuid()));

    // One statement serves the hits of both lanes. The doUpdate flag chooses the text here and the
    // matching set of bound values below, and the two must agree.
    QSqlQuery *hit = prepared(doUpdate ? updateHitSql : insertHitSql, failure);
    if (!hit)
        return false;
    const auto storeHits = [&](const QJsonArray &hits, bool skipSharedHits) {
        for (const QJsonValue &entry : hits) {
            const QJsonObject h = entry.toObject();
            const qint64 signalId = integerValue(h.value(RunDocument::signalId()), -1);
            // The start light (6) and the unlock (15) reach both lanes; they are stored once, from the left.
            if (skipSharedHits && (signalId == 6 || signalId == 15))
                continue;
            const int isUsed = flagValue(h.value(RunDocument::isUsed()));
            if (doUpdate) {
                hit->bindValue(QStringLiteral(":isUsed"), isUsed);
                // A hit without a database id is looked up as -1. The ids SQLite assigns are
                // positive, so no row matches, and the update counts as done without changing
                // anything.
                hit->bindValue(QStringLiteral(":id"), integerValue(h.value(RunDocument::dbId()), -1));
            } else {
                hit->bindValue(QStringLiteral(":raceUuid"), raceUuid);
                hit->bindValue(QStringLiteral(":runUuid"), runUuid);
                hit->bindValue(QStringLiteral(":ts"), timestampValue(h.value(RunDocument::hitTimestamp())));
                hit->bindValue(QStringLiteral(":nodeId"), integerValue(h.value(RunDocument::nodeId()), -1));
                hit->bindValue(QStringLiteral(":signalId"), signalId);
                hit->bindValue(QStringLiteral(":isUsed"), isUsed);
            }
            if (!execPrepared(hit, failure))
                return false;
        }
        return true;
    };
    // The left lane goes first and stores the shared hits, the right lane then skips them. If a
    // start light were in the right list alone, it would not be stored.
    if (!storeHits(left.value(RunDocument::hitsList()).toArray(), false) ||
        !storeHits(right.value(RunDocument::hitsList()).toArray(), true))
        return false;

    QSqlQuery *run = prepared(doUpdate ? updateRunSql : insertRunSql, failure);
    if (!run)
        return false;
    // "left" is stored as 0, "right" as 1, and anything else, a missing winner included, as -1.
    const QString winnerText = json.value(RunDocument::winner()).toString();
    const int winner = winnerText == QLatin1String("left")    ? 0
                       : winnerText == QLatin1String("right") ? 1
                                                              : -1;
    // Used by the update alone. A missing, fractional or zero start ends as NULL there, and the
    // statement's COALESCE then keeps the start already stored.
    const qint64 runStartedTs = integerValue(json.value(RunDocument::runStartedTs()), 0);
    run->bindValue(QStringLiteral(":uuid"), runUuid);
    run->bindValue(QStringLiteral(":name"), textValue(json.value(RunDocument::runName())));
    run->bindValue(QStringLiteral(":raceUuid"), raceUuid);
    if (doUpdate)
        run->bindValue(QStringLiteral(":start"), runStartedTs >= 1 ? utcDateTime(runStartedTs) : QVariant());
    else
        run->bindValue(QStringLiteral(":start"), timestampValue(json.value(RunDocument::runStartedTs())));
    run->bindValue(QStringLiteral(":runKind"), integerValue(json.value(RunDocument::runKindIndex()), -1));
    run->bindValue(QStringLiteral(":classUuid"), textValue(bracket.value(RunDocument::classUuid())));
    run->bindValue(QStringLiteral(":bracketId"), -1);
    run->bindValue(QStringLiteral(":leftResultUuid"), textValue(left.value(RunDocument::resultUuid())));
    run->bindValue(QStringLiteral(":rightResultUuid"), textValue(right.value(RunDocument::resultUuid())));
    run->bindValue(QStringLiteral(":winner"), winner);
    // These two are NULL for a run without bracket data, and -1 when the key is there but holds no
    // whole number.
    run->bindValue(QStringLiteral(":roundIndex"), optionalInteger(bracket, RunDocument::roundIndex(), -1));
    run->bindValue(QStringLiteral(":pairIndex"), optionalInteger(bracket, RunDocument::pairIndex(), -1));
    // The update text has no such placeholder, so the value is bound for an insert alone.
    if (!doUpdate)
        run->bindValue(QStringLiteral(":breakOutET"), optionalInteger(bracket, RunDocument::breakOutET(), 0));
    if (!execPrepared(run, failure))
        return false;
    // Holds for an insert. After an update it says nothing about the run and is replaced by the
    // lookup further down.
    qint64 runDbId = run->lastInsertId().toLongLong();

    QSqlQuery *result = prepared(doUpdate ? updateResultSql : insertResultSql, failure);
    if (!result)
        return false;
    const qint64 runKind = integerValue(json.value(RunDocument::runKindIndex()), 0);
    // Called for the left lane and then the right with the same statement, so the row id is taken
    // from it before the second call replaces it.
    const auto storeLane = [&](const QJsonObject &lane, qint64 *rowId) {
        const QJsonObject racer = lane.value(RunDocument::racerData()).toObject();
        const auto laneInteger = [&](const QString &key, qint64 defaultValue) {
            return integerValue(lane.value(key), defaultValue);
        };
        // An insert stores this UUID, an update finds its row by it. The run refers to the lane
        // through the same value, which is what the joined select relies on.
        result->bindValue(QStringLiteral(":uuid"), textValue(lane.value(RunDocument::resultUuid())));
        if (!doUpdate)
            result->bindValue(QStringLiteral(":raceUuid"), raceUuid);
        result->bindValue(QStringLiteral(":racerUuid"), textValue(racer.value(RunDocument::racerUuid())));
        result->bindValue(QStringLiteral(":carUuid"), textValue(racer.value(RunDocument::carUuid())));
        result->bindValue(QStringLiteral(":regUuid"), textValue(racer.value(RunDocument::regUuid())));
        // Only a text is kept; a start number given as a JSON number becomes NULL.
        result->bindValue(QStringLiteral(":startNum"), textValue(racer.value(QStringLiteral("num"))));
        result->bindValue(QStringLiteral(":classUuid"), textValue(bracket.value(RunDocument::classUuid())));
        result->bindValue(QStringLiteral(":runKind"), runKind);
        // A time or speed that is missing or no whole number is stored as 0 and not as NULL, while
        // the state below falls back to -1.
        result->bindValue(QStringLiteral(":rt"), laneInteger(RunDocument::rtValue(), 0));
        result->bindValue(QStringLiteral(":_60ft"), laneInteger(RunDocument::_60ftValue(), 0));
        result->bindValue(QStringLiteral(":spd"), laneInteger(RunDocument::spdValue(), 0));
        result->bindValue(QStringLiteral(":et"), laneInteger(RunDocument::etValue(), 0));
        result->bindValue(QStringLiteral(":etRt"), laneInteger(RunDocument::etRtValue(), 0));
        result->bindValue(QStringLiteral(":resultState"), laneInteger(RunDocument::resultCode(), -1));
        result->bindValue(QStringLiteral(":dialInTime"), laneInteger(RunDocument::dialInTime(), 0));
        result->bindValue(QStringLiteral(":_18Mile"), laneInteger(RunDocument::_18MileValue(), 0));
        result->bindValue(QStringLiteral(":limitSwitch"), laneInteger(RunDocument::limitSwitchValue(), 0));
        result->bindValue(QStringLiteral(":partialFinish"),
                          laneInteger(RunDocument::partialFinishValue(), 0));
        if (!execPrepared(result, failure))
            return false;
        *rowId = result->lastInsertId().toLongLong();
        return true;
    };
    // Kept at -1 until a lane has been stored.
    qint64 leftDbId = -1;
    qint64 rightDbId = -1;
    if (!storeLane(left, &leftDbId) || !storeLane(right, &rightDbId))
        return false;

    // An update inserts nothing; its reply names the rows it updated (-1 for none).
    if (doUpdate && (!rowIdByUuid(runIdSql, json.value(RunDocument::runUuid()), &runDbId, failure) ||
                     !rowIdByUuid(resultIdSql, left.value(RunDocument::resultUuid()), &leftDbId, failure) ||
                     !rowIdByUuid(resultIdSql, right.value(RunDocument::resultUuid()), &rightDbId, failure)))
        return false;

    *reply = {{QStringLiteral("runDbId"), runDbId},
              {QStringLiteral("leftResultDbId"), leftDbId},
              {QStringLiteral("rightResultDbId"), rightDbId},
              {RunDocument::runUuid(), json.value(RunDocument::runUuid()).toString()}};
    return true;
}

bool DatabaseProvider::rowIdByUuid(const QString &sql, const QJsonValue &uuid, qint64 *id, QSqlError *failure)
{
    QSqlQuery *query = prepared(sql, failure);
    if (!query)
        return false;
    // A UUID that is no text is bound as NULL, which equals nothing in SQL, so no row is found and
    // the id becomes -1.
    query->bindValue(QStringLiteral(":uuid"), textValue(uuid));
    if (!execPrepared(query, failure))
        return false;
    *id = query->next() ? query->value(0).toLongLong() : -1;
    // Ends the select before the COMMIT, because LIMIT 1 was read without stepping to the end of
    // the rows.
    query->finish();
    return true;
}

void DatabaseProvider::loadRaceFromDb(const QJsonArray &raceUuidList)
{
    QJsonArray runs;
    QString error;
    const bool loaded = perform(
        false, [&](QSqlError *failure) { return readRuns(raceUuidList, &runs, failure); }, &error);
    if (!loaded) {
        qCWarning(lcStore).noquote() << "DatabaseProvider: loading the runs of" << raceUuidList.size()
                                     << "race(s) failed:" << error;
        // A failed attempt may have appended some runs before it stopped; they are discarded so
        // that a partial list is not taken for a whole one.
        runs = QJsonArray();
        // Told first, so that a list learns of the failure before it sees no runs.
        emit runLogLoadFailed(raceUuidList, error);
    } else {
        error.clear();
    }
    // Sent after success and failure alike, with an empty error text for success, so a waiting
    // receiver gets its answer either way.
    emit runLogLoaded(runs, error);
}

bool DatabaseProvider::readRuns(const QJsonArray &raceUuidList, QJsonArray *runs, QSqlError *failure)
{
    *runs = QJsonArray();
    // The text is made for the number of races: three give "IN (?,?,?)", and the UUIDs themselves
    // are bound below, not written into the SQL.
    QString sql = joinedRunsSql;
    if (raceUuidList.isEmpty()) {
        // Earlier versions stored such runs with an empty race.
        sql += QStringLiteral("WHERE (r.raceUuid IS NULL OR r.raceUuid = '')");
    } else {
        QStringList placeholders;
        for (int i = 0; i < raceUuidList.size(); ++i)
            placeholders << QStringLiteral("?");
        sql += QStringLiteral("WHERE r.raceUuid IN (%1)").arg(placeholders.join(QLatin1Char(',')));
    }
    // SQLite sorts NULL before other values, so runs without a start come first.
    sql += QStringLiteral(" ORDER BY r.start ASC");

    // Prepared for this list's length only: race lists differ from call to call.
    sqlite3 *db = handle();
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (!db || sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &statement, nullptr) != SQLITE_OK) {
        *failure = db ? SqliteRows::lastError(db) : noHandleError();
        // Finalizing a null statement does nothing, so this serves a failed preparation and a
        // missing handle alike.
        sqlite3_finalize(statement);
        return false;
    }
    bool read = true;
    {
        // Lives in a block of its own, so that it is gone before the statement it reads from is
        // finalized.
        SqliteRows rows(statement);
        // SQLite numbers its parameters from 1, the list from 0. A failed bind ends the loop, and
        // the statement is still finalized below.
        for (int i = 0; i < raceUuidList.size() && read; ++i)
            read = rows.bindText(i + 1, raceUuidList.at(i).toString(), failure);
        if (read) {
            // The positions are the same for every row, so they are looked up once and not per
            // run.
            const RunColumns columns = runColumns(rows);
            while (rows.next(failure))
                runs->append(runObject(rows, columns, resultStateNames()));
            // A step that fails midway (a busy page read) ends the rows early with an error set.
            read = !failure->isValid();
        }
    }
    sqlite3_finalize(statement);
    return read;
}

// An unknown UUID is no failure: the reply has an empty "runData" and no "error". After a failure
// "runData" is empty as well, so "error" is what tells the two apart.
void DatabaseProvider::loadRunFromDb(const QString &transactionId, const QString &runUuid)
{
    QJsonObject run;
    QString error;
    const bool loaded = perform(
        false, [&](QSqlError *failure) { return readRun(runUuid, &run, failure); }, &error);
    QJsonObject reply{{QStringLiteral("action"), QStringLiteral("loadRunFromDb")}};
    if (loaded) {
        reply.insert(QStringLiteral("runData"), run);
    } else {
        qCWarning(lcStore).noquote() << "DatabaseProvider: loading run" << runUuid << "failed:" << error;
        reply.insert(QStringLiteral("runData"), QJsonObject());
        reply.insert(QStringLiteral("error"), error);
    }
    emit transactionComplete(transactionId, reply);
}

bool DatabaseProvider::readRun(const QString &runUuid, QJsonObject *run, QSqlError *failure)
{
    *run = QJsonObject();
    // The hits first, so that the lanes are made with them.
    sqlite3_stmt *hitsStatement = directStatement(hitsOfRunSql, failure);
    if (!hitsStatement)
        return false;
    QJsonArray leftHits;
    QJsonArray rightHits;
    {
        SqliteRows hits(hitsStatement);
        // The statement has one parameter, the run's UUID.
        if (!hits.bindText(1, runUuid, failure))
            return false;
        // The select takes all columns of the table, so their positions are found by name and do
        // not depend on how the file was created.
        int idColumn = -1, nodeColumn = -1, signalColumn = -1, usedColumn = -1, timestampColumn = -1;
        for (int i = 0; i < hits.columnCount(); ++i) {
            const QLatin1String name = hits.columnName(i);
            if (name == QLatin1String("id"))
                idColumn = i;
            else if (name == QLatin1String("nodeId"))
                nodeColumn = i;
            else if (name == QLatin1String("signalId"))
                signalColumn = i;
            else if (name == QLatin1String("isUsed"))
                usedColumn = i;
            else if (name == QLatin1String("timestamp"))
                timestampColumn = i;
        }
        static const JsonShape hitShape{RunDocument::dbId(), RunDocument::nodeId(), RunDocument::signalId(),
                                        RunDocument::isUsed(), RunDocument::hitTimestamp()};
        while (hits.next(failure)) {
            // 0 for NULL or a text that is no date-time.
            qint64 timestamp = 0;
            if (hits.isNull(timestampColumn) ||
                !StoredDateTime::utcMsecs(hits.text(timestampColumn), &timestamp))
                timestamp = 0;
            // The stored flag, a number, becomes a JSON boolean again, the form flagValue expects
            // when the run is saved. The row id goes along, as updateHitSql needs it.
            const QJsonObject hit =
                hitShape.make({hits.json(idColumn), hits.json(nodeColumn), hits.json(signalColumn),
                               hits.integer(usedColumn) != 0, timestamp});
            bool toLeft = false;
            bool toRight = false;
            // NULL becomes -1, a number hitLanes has no case for: a NULL node with signal 4 goes
            // to neither lane, while node 1 with a NULL signal goes to both.
            hitLanes(hits.isNull(nodeColumn) ? -1 : hits.integer(nodeColumn),
                     hits.isNull(signalColumn) ? -1 : hits.integer(signalColumn), &toLeft, &toRight);
            if (toLeft)
                leftHits.append(hit);
            if (toRight)
                rightHits.append(hit);
        }
        // The loop ends in the same way after the last row and after an error, so the error is
        // what tells a full list from a broken one.
        if (failure->isValid())
            return false;
    }
    sqlite3_stmt *runStatement = directStatement(runByUuidSql, failure);
    if (!runStatement)
        return false;
    SqliteRows rows(runStatement);
    if (!rows.bindText(1, runUuid, failure))
        return false;
    // No row means either an error or an unknown run. The latter is a success that leaves *run the
    // empty object set at the start.
    if (!rows.next(failure))
        return !failure->isValid();
    *run = runObject(rows, runColumns(rows), resultStateNames(), &leftHits, &rightHits);
    return true;
}

// Gives the SQLite connection beneath Qt's, or null if it is closed or the driver's handle is of
// another type. Qt still owns it, so it must not be closed here or used after the connection is.
sqlite3 *DatabaseProvider::handle() const
{
    const QVariant driverHandle = m_db.isOpen() ? m_db.driver()->handle() : QVariant();
    // The type name is checked before the cast below, which would otherwise read some other
    // driver's handle as an SQLite pointer.
    if (!driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(driverHandle.constData());
}

// The cached counterpart of prepared for statements stepped without Qt. The cache owns what it
// returns, so callers must not finalize it, unlike the statement readRuns prepares for itself.
sqlite3_stmt *DatabaseProvider::directStatement(const QString &sql, QSqlError *failure)
{
    auto it = m_directStatements.find(sql);
    if (it != m_directStatements.end())
        return it->second;
    sqlite3 *db = handle();
    if (!db) {
        *failure = noHandleError();
        return nullptr;
    }
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &statement, nullptr) != SQLITE_OK) {
        *failure = SqliteRows::lastError(db);
        sqlite3_finalize(statement);
        return nullptr;
    }
    // Cached after a successful preparation alone, so finalizeDirectStatements finds no null or
    // half-made entries.
    m_directStatements.emplace(sql, statement);
    return statement;
}

// Must run while the handle is still open, because a statement is released through its connection.
// Clearing the map afterwards keeps released pointers from being handed out again.
void DatabaseProvider::finalizeDirectStatements()
{
    for (auto &statement : m_directStatements)
        sqlite3_finalize(statement.second);
    m_directStatements.clear();
}

// Deleting sets a flag and leaves the run, its results and its hits in place, which is what makes
// recovering possible with the same statement and a 0.
void DatabaseProvider::markRunDeleted(const QString &transactionId, const QJsonObject &jsonRun,
                                      bool doRecover)
{
    const int deletedStatus = doRecover ? 0 : 1;
    QString error;
    const bool marked = perform(
        true,
        [&](QSqlError *failure) {
            QSqlQuery *query = prepared(markDeletedSql, failure);
            if (!query)
                return false;
            query->bindValue(QStringLiteral(":del"), deletedStatus);
            query->bindValue(QStringLiteral(":uuid"), textValue(jsonRun.value(RunDocument::runUuid())));
            // A UUID that matches no run changes no row and still counts as success; the reply
            // then carries the requested status.
            return execPrepared(query, failure);
        },
        &error);
    // The run is handed back as it was given, so the receiver can match the answer to its entry;
    // its own "isDeleted" is not changed, and the new state is in "deletedStatus".
    QJsonObject reply{{QStringLiteral("action"), QStringLiteral("markRunDeleted")},
                      {QStringLiteral("runItem"), jsonRun}};
    if (marked) {
        reply.insert(QStringLiteral("deletedStatus"), deletedStatus);
    } else {
        qCWarning(lcStore).noquote() << "DatabaseProvider: marking run"
                                     << jsonRun.value(RunDocument::runUuid()).toString()
                                     << "failed:" << error;
        // The mark stays as the run log knows it.
        reply.insert(QStringLiteral("deletedStatus"),
                     int(integerValue(jsonRun.value(QStringLiteral("isDeleted")), 0)));
        reply.insert(QStringLiteral("error"), error);
    }
    emit transactionComplete(transactionId, reply);
}
