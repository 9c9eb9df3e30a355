/*
 * Keeps the runs as JSON items, one per row, and tells the views, the run counters and the journal
 * about each change. Stored runs and server runs both enter through reloadRunLog, which skips
 * known UUIDs and sorts by start; addNewRun appends a run as it begins. Deleting takes a round
 * trip: doMarkRunDeleted sends a request and transactionComplete applies the answer. When
 * registrations change, regListUpdated refreshes the lanes and has the re-save model, working in
 * its own thread, store the changed runs. Race names must be set before items are completed, as
 * raceLoaded does.
 */
#include "runlogmodel.h"

#include "databaseprovider.h"
#include "resultstate.h"
#include "resulttext.h"
#include "rundocumentkeys.h"
#include "storelog.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>

namespace {

const QString leftName = QStringLiteral("left");
const QString rightName = QStringLiteral("right");
const QString noneName = QStringLiteral("none");
const QString isDeletedKey = QStringLiteral("isDeleted");
const QString winnerIndexKey = QStringLiteral("winnerIndex");
const QString raceNameKey = QStringLiteral("raceName");
const QString notEditableKey = QStringLiteral("notEditable");
const QString numKey = QStringLiteral("num");
const QString actionKey = QStringLiteral("action");
const QString dataKey = QStringLiteral("data");
// Shown in place of a figure that is missing and of a foul flag that is not set.
const QString missingText = QStringLiteral("- - -");
// The numbered runs' names; the run models name their runs the same way.
const QString numberedRunName = QStringLiteral("Заезд № ");

// The lowest possible value puts runs without a readable start before all others when the log is
// sorted.
constexpr qint64 unreadableStart = std::numeric_limits<qint64>::min();
// Serves as the default of toInt(), so that an absent key, a null and a stored missing value all
// look alike to the code below.
constexpr int missingValue = ResultText::MissingValue;

QString flagText(int value)
{
    return value != 0 && value != missingValue ? QStringLiteral("FOUL!") : missingText;
}

// The value is in tenths: 1234 gives "123.4".
QString speedText(int value)
{
    if (value == missingValue)
        return missingText;
    return QStringLiteral("%1.%2").arg(value / 10).arg(std::abs(value % 10));
}

// An int-or-null value of a journal lane record.
QJsonValue intOrNull(const QJsonObject &lane, const QString &key)
{
    // toInt() returns the default for anything but a whole number, so an absent key, a null, a
    // text or 12.5 all end as null in the journal.
    const int value = lane.value(key).toInt(missingValue);
    return value == missingValue ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// An empty text becomes null, so the journal has one form for an unknown UUID, whether the racer
// data lacks it or holds it empty.
QJsonValue textOrNull(const QJsonObject &racer, const QString &key)
{
    const QString text = racer.value(key).toString();
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// An absent source key leaves the target untouched instead of writing a null, while a null that is
// really there is copied. The two key names differ where a field is renamed on the way.
void copyIfPresent(QJsonObject &to, const QString &toKey, const QJsonObject &from, const QString &fromKey)
{
    const auto it = from.constFind(fromKey);
    if (it != from.constEnd())
        to.insert(toKey, it.value());
}

// Takes the raw numbers from the lane's value fields and writes them under the plain keys, which
// in the item itself hold the formatted texts. The racer is reduced to the UUIDs and the start
// number.
QJsonObject journalLane(const QJsonObject &lane)
{
    const QJsonObject racer = lane.value(RunDocument::racerData()).toObject();
    QJsonObject record;
    copyIfPresent(record, RunDocument::resultUuid(), lane, RunDocument::resultUuid());
    record.insert(RunDocument::racerUuid(), textOrNull(racer, RunDocument::racerUuid()));
    record.insert(RunDocument::carUuid(), textOrNull(racer, RunDocument::carUuid()));
    record.insert(RunDocument::regUuid(), textOrNull(racer, RunDocument::regUuid()));
    record.insert(QStringLiteral("startNum"), racer.value(numKey).toString());
    record.insert(RunDocument::rt(), intOrNull(lane, RunDocument::rtValue()));
    record.insert(RunDocument::_60ft(), intOrNull(lane, RunDocument::_60ftValue()));
    record.insert(RunDocument::et(), intOrNull(lane, RunDocument::etValue()));
    record.insert(RunDocument::_18Mile(), intOrNull(lane, RunDocument::_18MileValue()));
    record.insert(RunDocument::limitSwitch(), intOrNull(lane, RunDocument::limitSwitchValue()));
    record.insert(RunDocument::partialFinish(), intOrNull(lane, RunDocument::partialFinishValue()));
    record.insert(QStringLiteral("dialInDelta"), intOrNull(lane, QStringLiteral("dialInDeltaValue")));
    // Unlike the measured figures, a missing dial-in is written as 0 and not as null.
    record.insert(RunDocument::dialInTime(), lane.value(RunDocument::dialInTime()).toInt(0));
    record.insert(RunDocument::etRt(), intOrNull(lane, RunDocument::etRtValue()));
    record.insert(RunDocument::spd(), intOrNull(lane, RunDocument::spdValue()));
    record.insert(QStringLiteral("resultState"), lane.value(RunDocument::resultCode()).toInt(-1));
    // Milliseconds since the epoch, such as 1700000000000, do not fit an int, so toInt() would
    // fall back to its default here. A missing or null timestamp gives 0, and the record then has
    // no resultTimestamp.
    const qint64 finish = lane.value(QStringLiteral("finLaneTimestamp")).toVariant().toLongLong();
    if (finish > 0)
        record.insert(
            QStringLiteral("resultTimestamp"),
            QDateTime::fromMSecsSinceEpoch(finish, Qt::UTC).toString(RunDocument::localIsoFormat()));
    return record;
}

// The run number that a name like "Заезд № 12" carries, from all its ASCII digits; false
// when it has none or they do not fit an int.
bool runNumberOf(const QString &runName, int *number)
{
    // Digits alone are not enough: a name without the numbered-run prefix carries no run number.
    if (!runName.contains(numberedRunName))
        return false;
    qint64 value = 0;
    bool anyDigit = false;
    for (const QChar c : runName) {
        // Comparing with '0' and '9' instead of calling isDigit() keeps out the digits of other
        // scripts, for which the subtraction below would give nonsense.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        anyDigit = true;
        // For "Заезд № 12" the value goes from 0 to 1 and then to 1 * 10 + 2 = 12.
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so the value is at most INT_MAX before the next multiplication
        // and the 64-bit product cannot overflow, however long the name is.
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    *number = int(value);
    return anyDigit;
}

} // namespace

RunLogModel::RunLogModel(QObject *parent) : QAbstractListModel(parent), m_resaveRunModel(true)
{
    // The loop relies on the result states being consecutive numbers from NotStarted to TechFail;
    // a state added after TechFail needs a new upper bound here. convertServerRuns takes its
    // result texts from this table, and a code outside it gets an empty text.
    for (int state = ResultState::NotStarted; state <= ResultState::TechFail; ++state)
        m_resultStateNames.insert(state, ResultState::name(state));
}

// The empty call is queued behind the earlier ones and blocks until it has run, which shows that
// those have run too. The re-save model has to live in another thread with a running event loop: a
// blocking call into the own thread would deadlock.
RunLogModel::~RunLogModel()
{
    // The re-saves queued so far reach the store first, so that the re-save model's
    // destructor waits for their answers instead of leaving them behind.
    QMetaObject::invokeMethod(
        &m_resaveRunModel, [] {}, Qt::BlockingQueuedConnection);
}

int RunLogModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_runItems.size());
}

QVariant RunLogModel::data(const QModelIndex &index, int role) const
{
    // An index of another model, such as one of the filter proxy, is refused even if its row
    // number would fit.
    if (!index.isValid() || index.model() != this || role != ItemRole || index.row() < 0 ||
        size_t(index.row()) >= m_runItems.size())
        return QVariant();
    return m_runItems[size_t(index.row())].item;
}

QHash<int, QByteArray> RunLogModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

// A row outside the log gives an empty object, so callers can read keys from the result without
// checking the row first.
QJsonObject RunLogModel::item(int row) const
{
    return row >= 0 && size_t(row) < m_runItems.size() ? m_runItems[size_t(row)].item : QJsonObject();
}

void RunLogModel::connectDatabaseProvider(DatabaseProvider *provider)
{
    // Without a provider nothing is connected, so a delete request gets no answer from a store.
    // Connect a provider once: a second call would connect the same slots again and deliver each
    // answer twice.
    if (!provider)
        return;
    connect(this, &RunLogModel::markRunDeleted, provider, &DatabaseProvider::markRunDeleted);
    connect(provider, &DatabaseProvider::transactionComplete, this, &RunLogModel::transactionComplete);
    connect(provider, &DatabaseProvider::runSaved, this, &RunLogModel::runSaved);
    m_resaveRunModel.setDatabaseProvider(provider);
}

// Gives the start in milliseconds since the epoch, the value by which runs are sorted and counted.
// Qt reads a text without a time zone as local time and one ending in Z as UTC.
qint64 RunLogModel::startTime(const QJsonObject &item)
{
    const QDateTime start =
        QDateTime::fromString(item.value(RunDocument::startedDt()).toString(), Qt::ISODateWithMs);
    return start.isValid() ? start.toMSecsSinceEpoch() : unreadableStart;
}

// Strictly less, as the sort requires; runs with equal starts are therefore equivalent and keep
// their order in the stable sort.
bool RunLogModel::runStartedBefore(const Entry &a, const Entry &b)
{
    return a.start < b.start;
}

// Seconds get at least two digits and milliseconds exactly three: 12345 gives "12.345" and 5 gives
// "00.005".
QString RunLogModel::formatMsecs(int msecs)
{
    if (msecs == missingValue)
        return missingText;
    // Widened before abs(), because the lowest int has no positive counterpart in an int.
    const qint64 magnitude = std::abs(qint64(msecs));
    const QString text = QStringLiteral("%1.%2")
                             .arg(magnitude / 1000, 2, 10, QLatin1Char('0'))
                             .arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
    // The sign is put in front by hand, since dividing would lose it for less than a second: -78
    // has 0 whole seconds and has to read "-00.078".
    return msecs < 0 ? QLatin1Char('-') + text : text;
}

// Derives the lane's shown texts from its raw numbers, which stay in place for the journal and for
// another pass.
void RunLogModel::completeLane(QJsonObject &lane)
{
    const auto value = [&lane](const QString &key) { return lane.value(key).toInt(missingValue); };
    lane.insert(RunDocument::rt(), formatMsecs(value(RunDocument::rtValue())));
    lane.insert(RunDocument::_60ft(), formatMsecs(value(RunDocument::_60ftValue())));
    lane.insert(RunDocument::_18Mile(), formatMsecs(value(RunDocument::_18MileValue())));
    const int limitSwitch = value(RunDocument::limitSwitchValue());
    const int partialFinish = value(RunDocument::partialFinishValue());
    lane.insert(RunDocument::limitSwitch(), flagText(limitSwitch));
    lane.insert(RunDocument::partialFinish(), flagText(partialFinish));
    const int et = value(RunDocument::etValue());
    QString finishStatus;
    if (et > 0 && et != missingValue)
        finishStatus = QStringLiteral("OK");
    // The later checks overrule the earlier ones: a lane with a positive time and both flags at 1
    // goes from "OK" over "EF" to "IE". With no time and no flag the status stays empty.
    if (limitSwitch == 1)
        finishStatus = QStringLiteral("EF");
    if (partialFinish == 1)
        finishStatus = QStringLiteral("IE");
    lane.insert(QStringLiteral("finishStatus"), finishStatus);
    lane.insert(RunDocument::spd(), speedText(value(RunDocument::spdValue())));
    lane.insert(RunDocument::et(), formatMsecs(et));
    const int dialIn = value(RunDocument::dialInTime());
    // A dial-in of zero or less counts as none, so neither a difference nor a dial-in time is
    // shown for it.
    const bool hasDialIn = dialIn != missingValue && dialIn > 0;
    // A time of 12345 with a dial-in of 12000 gives 345 and "00.345"; a time of 11900 gives -100
    // and "-00.100". The difference is only taken when both figures exist, because the missing
    // value would be subtracted like a real one.
    lane.insert(QStringLiteral("dialInDelta"),
                et != missingValue && hasDialIn ? formatMsecs(int(qint64(et) - dialIn)) : missingText);
    lane.insert(QStringLiteral("dialInQueryTime"), formatMsecs(hasDialIn ? dialIn : missingValue));
    lane.insert(RunDocument::etRt(), formatMsecs(value(RunDocument::etRtValue())));
}

// Turns a raw item into the form the views show. The race name is looked up now and stored in the
// item, so a name learnt later does not reach it until regListUpdated runs.
void RunLogModel::completeItem(QJsonObject &item) const
{
    const int winnerIndex = item.value(winnerIndexKey).toInt(-1);
    // 0 is the left lane and 1 the right one; any other index, or none at all, gives "none".
    // toJournalRun translates the names back into numbers.
    item.insert(RunDocument::winner(), winnerIndex == 0 ? leftName : winnerIndex == 1 ? rightName : noneName);
    for (const QString &laneName : {leftName, rightName}) {
        // A lane the item lacks is created here, with every figure shown as missing.
        QJsonObject lane = item.value(laneName).toObject();
        completeLane(lane);
        item.insert(laneName, lane);
    }
    item.insert(raceNameKey, m_raceNames.value(item.value(RunDocument::raceUuid()).toString()));
}

// Brings the server's runs into the shape of stored items, with raw figures only. The shown texts
// and the winner's name are added by completeItem when reloadRunLog takes the items in.
QJsonArray RunLogModel::convertServerRuns(const QJsonArray &runs, const QString &raceUuid) const
{
    QJsonArray items;
    for (const QJsonValue &entry : runs) {
        const QJsonObject run = entry.toObject();
        QJsonObject item;
        item.insert(RunDocument::runUuid(), run.value(RunDocument::runUuid()));
        item.insert(RunDocument::raceUuid(), raceUuid);
        const QJsonValue runStarted = run.value(QStringLiteral("runStarted"));
        item.insert(RunDocument::startedDt(), runStarted);
        item.insert(isDeletedKey, run.value(isDeletedKey));
        // The server's clock figures are kept as they stand: read as UTC, shown in UTC.
        const QDateTime started = QDateTime::fromString(
            runStarted.toString().split(QLatin1Char(' ')).join(QLatin1Char('T')) + QLatin1Char('Z'),
            Qt::ISODateWithMs);
        // An unreadable start leaves the shown text empty; the run itself is kept.
        item.insert(RunDocument::startedAt(),
                    started.isValid() ? started.toUTC().toString(RunDocument::shownDateTimeFormat())
                                      : QString());
        item.insert(RunDocument::runKindIndex(), run.value(QStringLiteral("runKind")));
        // The server gives the winner as a number, so it goes under the index key, from which
        // completeItem makes the lane name.
        item.insert(winnerIndexKey, run.value(RunDocument::winner()));
        item.insert(RunDocument::runName(), run.value(RunDocument::runName()));
        for (const auto &[laneName, resultKey] : {std::pair{leftName, QStringLiteral("leftResult")},
                                                  std::pair{rightName, QStringLiteral("rightResult")}}) {
            const QJsonObject result = run.value(resultKey).toObject();
            QJsonObject lane;
            // A figure the server leaves out stays out of the lane, and completeLane then shows it
            // as missing instead of as zero.
            copyIfPresent(lane, RunDocument::rtValue(), result, RunDocument::rt());
            copyIfPresent(lane, RunDocument::_60ftValue(), result, RunDocument::_60ft());
            copyIfPresent(lane, RunDocument::etValue(), result, RunDocument::et());
            copyIfPresent(lane, RunDocument::etRtValue(), result, RunDocument::etRt());
            copyIfPresent(lane, RunDocument::spdValue(), result, RunDocument::spd());
            const int resultState = result.value(QStringLiteral("resultState")).toInt(0);
            lane.insert(RunDocument::resultCode(), resultState);
            lane.insert(RunDocument::resultString(), m_resultStateNames.value(resultState));
            // The server's result names the racer by registration and start number alone;
            // regListUpdated can replace this with the full registration found under that number.
            lane.insert(RunDocument::racerData(),
                        QJsonObject{{RunDocument::regUuid(), result.value(RunDocument::regUuid())},
                                    {numKey, result.value(QStringLiteral("startNum"))}});
            item.insert(laneName, lane);
        }
        // This mark keeps regListUpdated from handing the run to the re-save model.
        item.insert(notEditableKey, true);
        items.append(item);
    }
    return items;
}

// Builds the journal's form of a run from an item or a run document: keys are renamed, the winner
// becomes a number and the lanes lose their shown texts.
QJsonObject RunLogModel::toJournalRun(const QJsonObject &item)
{
    QJsonObject run;
    copyIfPresent(run, RunDocument::raceUuid(), item, RunDocument::raceUuid());
    copyIfPresent(run, RunDocument::runUuid(), item, RunDocument::runUuid());
    copyIfPresent(run, QStringLiteral("runKind"), item, RunDocument::runKindIndex());
    copyIfPresent(run, RunDocument::runName(), item, RunDocument::runName());
    copyIfPresent(run, raceNameKey, item, raceNameKey);
    copyIfPresent(run, QStringLiteral("start"), item, RunDocument::startedDt());
    // The start is also given in UTC, to the whole second; an unreadable start gives an empty text
    // here, while the original text is still copied above.
    const qint64 start = startTime(item);
    run.insert(
        QStringLiteral("startUTC"),
        start == unreadableStart
            ? QString()
            : QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) +
                  QLatin1Char('Z'));
    copyIfPresent(run, RunDocument::classUuid(), item, RunDocument::classUuid());
    const QString winner = item.value(RunDocument::winner()).toString();
    // Anything but the two lane names, including a missing winner, becomes -1.
    run.insert(RunDocument::winner(), winner == leftName ? 0 : winner == rightName ? 1 : -1);
    copyIfPresent(run, RunDocument::finalBracketData(), item, RunDocument::finalBracketData());
    run.insert(leftName, journalLane(item.value(leftName).toObject()));
    run.insert(rightName, journalLane(item.value(rightName).toObject()));
    return run;
}

// The racers are listed with the left lane first, and readers can only tell the lanes apart by
// that order. An item without bracket data gives an object holding just the racers.
QJsonObject RunLogModel::bracketWithRacers(const QJsonObject &item)
{
    QJsonObject bracket = item.value(RunDocument::finalBracketData()).toObject();
    QJsonArray racers;
    for (const QString &laneName : {leftName, rightName}) {
        const QJsonObject racer = item.value(laneName).toObject().value(RunDocument::racerData()).toObject();
        racers.append(QJsonObject{{QStringLiteral("startNum"), racer.value(numKey)},
                                  {RunDocument::regUuid(), racer.value(RunDocument::regUuid())}});
    }
    bracket.insert(QStringLiteral("racers"), racers);
    return bracket;
}

// Searches row by row, because a sort changes the row numbers and no index by UUID is kept.
// Callers treat -1 as a run this log does not hold.
int RunLogModel::rowOfRun(const QString &runUuid) const
{
    for (size_t row = 0; row < m_runItems.size(); ++row)
        if (m_runItems[row].item.value(RunDocument::runUuid()).toString() == runUuid)
            return int(row);
    return -1;
}

void RunLogModel::emitRowChanged(int row)
{
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ItemRole});
}

// Counts starts, not rows: runs sharing the same start millisecond count once, with the kind
// entered last. A kind outside 0 to 2 is counted in the total alone, so kinds 0, 0, 2 and 5 give a
// total of 4 and the counts 2, 0 and 1.
void RunLogModel::recountRuns()
{
    int counts[3] = {0, 0, 0};
    for (const auto &entry : m_runKindByStart)
        if (entry.second >= 0 && entry.second < 3)
            ++counts[entry.second];
    emit runsCountChanged({{QStringLiteral("total"), int(m_runKindByStart.size())},
                           {QStringLiteral("0"), counts[0]},
                           {QStringLiteral("1"), counts[1]},
                           {QStringLiteral("2"), counts[2]}});
}

// Finds the number for the next run by walking back from the newest row to the last numbered run.
// The rows have to be sorted by start, so reloadRunLog calls this after its sort.
void RunLogModel::computeMaxRunNum()
{
    m_maxRunNum = 0;
    // A set, so that several unnumbered runs with the same start use up just one number.
    std::set<qint64> unnumberedStarts;
    for (auto entry = m_runItems.rbegin(); entry != m_runItems.rend(); ++entry) {
        // A deleted run neither gives its number nor uses one up.
        if (entry->item.value(isDeletedKey).toInt(0) != 0)
            continue;
        int number = 0;
        if (runNumberOf(entry->item.value(RunDocument::runName()).toString(), &number)) {
            // With two unnumbered starts after run 12 the result is 2 + 12 + 1 = 15. The sum is
            // made in 64 bits and capped, since the number alone may already be the largest int.
            m_maxRunNum = int(std::min<qint64>(qint64(unnumberedStarts.size()) + number + 1,
                                               std::numeric_limits<int>::max()));
            break;
        }
        unnumberedStarts.insert(entry->start);
    }
    // Zero safely means that no numbered run was found, because the branch above gives at least 1.
    // An empty log therefore starts with run 1.
    if (m_maxRunNum == 0)
        m_maxRunNum = int(m_runKindByStart.size()) + 1;
}

// Takes the item as it comes, without completeItem, so the caller has to supply the shown texts.
// The row goes to the end whatever its start is; the next reload sorts it in.
void RunLogModel::addNewRun(const QJsonObject &json)
{
    const int row = int(m_runItems.size());
    beginInsertRows(QModelIndex(), row, row);
    const qint64 start = startTime(json);
    m_runItems.push_back({json, start});
    m_runKindByStart[start] = json.value(RunDocument::runKindIndex()).toInt(0);
    // Without this entry the next reload of the stored runs would add the same run a second time.
    m_knownRunUuids[json.value(RunDocument::runUuid()).toString()] = true;
    endInsertRows();
    recountRuns();
    emit journalAction(json.value(RunDocument::raceUuid()).toString(),
                       {{actionKey, QStringLiteral("addNewRun")}, {dataKey, toJournalRun(json)}});
    emit scrollToBottom();
}

void RunLogModel::runUpdated(const QJsonObject &data)
{
    const int row = rowOfRun(data.value(RunDocument::runUuid()).toString());
    // A run that is not in the log is neither shown nor journaled.
    if (row < 0)
        return;
    Entry &entry = m_runItems[size_t(row)];
    // A run document carries no deleted mark; the store keeps the one the item had.
    QJsonObject replaced = data;
    copyIfPresent(replaced, isDeletedKey, entry.item, isDeletedKey);
    entry.item = replaced;
    // The row keeps its place until the next reload sorts the log.
    entry.start = startTime(replaced);
    emitRowChanged(row);
    // The journal gets the racers of both lanes inside the bracket data. They are added to a copy,
    // so the item in the log stays without them.
    QJsonObject journalRun = data;
    journalRun.insert(RunDocument::finalBracketData(), bracketWithRacers(data));
    emit journalAction(data.value(RunDocument::raceUuid()).toString(),
                       {{actionKey, QStringLiteral("runUpdated")}, {dataKey, toJournalRun(journalRun)}});
}

// Writes the database ids of the run and its two lanes into the item, once the store has given
// them.
void RunLogModel::runSaved(const QJsonObject &data)
{
    const QString runUuid = data.value(RunDocument::runUuid()).toString();
    // Searched from the end, where addNewRun puts its runs.
    for (auto entry = m_runItems.rbegin(); entry != m_runItems.rend(); ++entry) {
        QJsonObject &item = entry->item;
        if (item.value(RunDocument::runUuid()).toString() != runUuid)
            continue;
        item.insert(QStringLiteral("id"), data.value(QStringLiteral("runDbId")));
        for (const auto &[laneName, idKey] : {std::pair{leftName, QStringLiteral("leftResultDbId")},
                                              std::pair{rightName, QStringLiteral("rightResultDbId")}}) {
            QJsonObject lane = item.value(laneName).toObject();
            lane.insert(QStringLiteral("id"), data.value(idKey));
            item.insert(laneName, lane);
        }
        return;
    }
}

// Only sends the request: the item stays unchanged until transactionComplete brings the store's
// answer. RunLogFilterModel calls this slot by its name as text, so a rename has to be made there
// as well.
void RunLogModel::doMarkRunDeleted(const QJsonObject &json, bool doRecover)
{
    const QString transactionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The id is noted before the signal goes out, because with a direct connection the answer
    // could arrive while the signal is still being emitted.
    m_pendingTransactions.append(transactionId);
    emit markRunDeleted(transactionId, json, doRecover);
}

void RunLogModel::transactionComplete(const QString &transactionId, const QJsonObject &data)
{
    // The provider reports transactions of other senders through the same signal; only ids noted
    // by doMarkRunDeleted are handled here.
    if (!m_pendingTransactions.contains(transactionId))
        return;
    // Removed before the outcome is looked at, so a failed transaction does not stay pending
    // either.
    m_pendingTransactions.removeAll(transactionId);
    if (data.value(actionKey).toString() != QLatin1String("markRunDeleted"))
        return;
    const QJsonObject runItem = data.value(QStringLiteral("runItem")).toObject();
    const QString runUuid = runItem.value(RunDocument::runUuid()).toString();
    // Only a committed mark is shown and journaled; the store has already said what failed.
    if (data.contains(QStringLiteral("error"))) {
        qCDebug(lcStore).noquote() << "RunLogModel: the mark of run" << runUuid << "was not stored";
        return;
    }
    const int row = rowOfRun(runUuid);
    // The log may have been cleared while the request was under way; the answer then has no row to
    // change.
    if (row < 0)
        return;
    QJsonObject &item = m_runItems[size_t(row)].item;
    const int isDeleted = data.value(QStringLiteral("deletedStatus")).toInt(0);
    item.insert(isDeletedKey, isDeleted);
    const QJsonObject record{{RunDocument::runUuid(), item.value(RunDocument::runUuid())},
                             {isDeletedKey, isDeleted},
                             {RunDocument::finalBracketData(), bracketWithRacers(item)},
                             {QStringLiteral("runKind"), item.value(RunDocument::runKindIndex())}};
    const qint64 start = startTime(runItem);
    // The counters work from this map alone, so it has to follow the mark before the recount: a
    // recovered run is entered again and a deleted one is taken out.
    if (isDeleted == 0)
        m_runKindByStart[start] = item.value(RunDocument::runKindIndex()).toInt(0);
    else
        m_runKindByStart.erase(start);
    recountRuns();
    emit journalAction(runItem.value(RunDocument::raceUuid()).toString(),
                       {{actionKey, QStringLiteral("markRunDeleted")}, {dataKey, record}});
    emitRowChanged(row);
}

// Adds the runs not yet in the log, sorts everything by start and works out the counts and the
// next number. Despite the name nothing is removed: runs already known keep their items, even if
// the new data differs.
void RunLogModel::reloadRunLog(const QJsonArray &runLog, const QString &error)
{
    if (!error.isEmpty()) {
        qCDebug(lcStore).noquote() << "RunLogModel: a failed read of the stored runs leaves the log as it is";
        return;
    }
    std::vector<Entry> added;
    for (const QJsonValue &element : runLog) {
        QJsonObject item = element.toObject();
        const QString runUuid = item.value(RunDocument::runUuid()).toString();
        // This also catches a run listed twice in the same batch, because its UUID is entered on
        // the first pass.
        if (m_knownRunUuids.count(runUuid))
            continue;
        const qint64 start = startTime(item);
        m_runKindByStart[start] = item.value(RunDocument::runKindIndex()).toInt(0);
        m_knownRunUuids[runUuid] = true;
        completeItem(item);
        added.push_back({item, start});
    }
    // With nothing to add, the last row would come before the first one, a range beginInsertRows
    // does not accept.
    if (!added.empty()) {
        const int first = int(m_runItems.size());
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(m_runItems));
        endInsertRows();
    }

    // Sorted by row numbers, so that the views' persistent indexes follow their rows.
    std::vector<int> order(m_runItems.size());
    // order[i] is the old row that belongs at place i. Starts of 30, 10 and 20 give the order 1,
    // 2, 0.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return runStartedBefore(m_runItems[size_t(a)], m_runItems[size_t(b)]);
    });
    // If the row numbers are still ascending, every row is already in its place and the views are
    // spared a layout change.
    const bool moved = !std::is_sorted(order.begin(), order.end());
    if (moved) {
        // Has to come before the rows move, so that views and proxies can save what they hold by
        // row, such as the selection.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<Entry> sorted;
        sorted.reserve(m_runItems.size());
        std::vector<int> newRow(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sorted.push_back(std::move(m_runItems[size_t(order[i])]));
            // The inverse of the order: in the example above the old rows 0, 1 and 2 go to the new
            // rows 2, 0 and 1.
            newRow[size_t(order[i])] = int(i);
        }
        m_runItems = std::move(sorted);
        // These indexes still carry the old row numbers, although the items have moved; that is
        // what the lookup in newRow needs.
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moves;
        moves.reserve(persistent.size());
        for (const QModelIndex &old : persistent)
            moves.append(index(newRow[size_t(old.row())], old.column()));
        changePersistentIndexList(persistent, moves);
    }
    recountRuns();
    computeMaxRunNum();
    if (moved)
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit scrollToBottom();
    emit maxRunNumChanged(m_maxRunNum);
}

// Brings the lane's racer in line with the registrations listed by start number and returns
// whether a UUID changed, which is what calls for a re-save. The lane has to carry its race UUID
// during the call.
bool RunLogModel::updateLaneRacerData(QJsonObject &lane, const QJsonObject &json)
{
    QJsonObject racerData = lane.value(RunDocument::racerData()).toObject();
    const QString num = racerData.value(numKey).toString();
    // Without a start number there is nothing to look the racer up by.
    if (num.isEmpty())
        return false;
    const QJsonObject byNum = json.value(QStringLiteral("byNum")).toObject();
    const auto registered = byNum.constFind(num);
    if (registered != byNum.constEnd()) {
        const QString raceUuid = lane.value(RunDocument::raceUuid()).toString();
        for (const QJsonValue &value : registered.value().toArray()) {
            const QJsonObject entry = value.toObject();
            // The same number may be registered in several races, so only the entry of the lane's
            // own race counts.
            if (entry.value(RunDocument::raceUuid()).toString() != raceUuid)
                continue;
            bool changed = false;
            for (const QString &key :
                 {RunDocument::regUuid(), RunDocument::carUuid(), RunDocument::racerUuid()})
                changed |= entry.value(key) != racerData.value(key);
            // Replaced even when the UUIDs are equal, so a corrected name or city reaches the
            // screen without the run being stored again.
            lane.insert(RunDocument::racerData(), entry);
            return changed;
        }
        // The number is registered, but not for this race: the lane keeps its racer.
        return false;
    }
    // Already cleared by an earlier pass or never known: reporting a change here would re-save the
    // run on every update of the list.
    if (racerData.value(RunDocument::racerUuid()).toString().isEmpty() &&
        racerData.value(RunDocument::regUuid()).toString().isEmpty())
        return false;
    // The number is no longer registered at all, so only the number is kept. The next pass finds
    // both UUIDs empty and stops above.
    lane.insert(RunDocument::racerData(), QJsonObject{{numKey, num},
                                                      {RunDocument::racerUuid(), QString()},
                                                      {RunDocument::regUuid(), QString()}});
    return true;
}

// Takes the item by reference because new result UUIDs are written back into it. The queued calls
// carry copies, so later changes to the item do not reach them. If loading cannot be queued, the
// update is not queued either, as it would store whatever run the model held before.
void RunLogModel::resaveRun(QJsonObject &item)
{
    // A lane whose stored row is missing gets a result of its own, kept in the item, so that
    // the update touches no other run's lane row (the re-save model would keep the last one's).
    for (const QString &laneName : {leftName, rightName}) {
        QJsonObject lane = item.value(laneName).toObject();
        if (lane.value(RunDocument::resultUuid()).toString().isEmpty()) {
            lane.insert(RunDocument::resultUuid(), QUuid::createUuid().toString(QUuid::WithoutBraces));
            item.insert(laneName, lane);
        }
    }
    const QString raceUuid = item.value(RunDocument::raceUuid()).toString();
    qCDebug(lcStore).noquote() << "RunLogModel: re-saving run"
                               << item.value(RunDocument::runUuid()).toString() << "of race" << raceUuid
                               << "with its registered racers";
    // Queued one after the other into the model's thread: the update stores the run just loaded.
    if (!QMetaObject::invokeMethod(&m_resaveRunModel, "loadRunJson", Qt::QueuedConnection,
                                   Q_ARG(QJsonObject, item), Q_ARG(bool, false)) ||
        !QMetaObject::invokeMethod(&m_resaveRunModel, "updateRunToDb", Qt::QueuedConnection,
                                   Q_ARG(QString, raceUuid)))
        qCWarning(lcStore).noquote() << "RunLogModel: run" << item.value(RunDocument::runUuid()).toString()
                                     << "could not be re-saved";
}

void RunLogModel::regListUpdated(const QJsonObject &json)
{
    for (Entry &entry : m_runItems) {
        QJsonObject &item = entry.item;
        const QString raceUuid = item.value(RunDocument::raceUuid()).toString();
        // Items that were completed before their race was loaded get their name here.
        item.insert(raceNameKey, m_raceNames.value(raceUuid));
        bool changed = false;
        for (const QString &laneName : {leftName, rightName}) {
            QJsonObject lane = item.value(laneName).toObject();
            // Lent to the lane for the lookup and taken out again afterwards, so the item does not
            // keep it.
            lane.insert(RunDocument::raceUuid(), raceUuid);
            // The operator does not short-circuit, so the right lane is updated even if the left
            // one has already changed.
            changed |= updateLaneRacerData(lane, json);
            lane.remove(RunDocument::raceUuid());
            item.insert(laneName, lane);
        }
        // The server's runs are the server's: they have no lane rows here to update, and
        // one that is also a run of this console would overwrite the stored run.
        if (changed && !item.value(notEditableKey).toBool())
            resaveRun(item);
    }
    // One signal covers all rows. An empty log is left out, since it has no first or last index to
    // name.
    if (!m_runItems.empty())
        emit dataChanged(index(0), index(int(m_runItems.size()) - 1), {ItemRole});
}

// Takes over the race names and the server's runs for each race in the document, then passes the
// document on to the re-save model.
void RunLogModel::raceLoaded(const QJsonObject &raceData)
{
    m_raceNames.clear();
    const QJsonObject races = raceData.value(QStringLiteral("races")).toObject();
    // A race's name is known before its runs are completed.
    for (auto race = races.constBegin(); race != races.constEnd(); ++race) {
        const QJsonObject raceObject = race.value().toObject();
        const QString name = raceObject.value(raceNameKey).toString();
        // Only the part before the first line break tag is kept, so a name of two lines gives its
        // first line.
        const int lineBreak = name.indexOf(QLatin1String("<br>"));
        m_raceNames.insert(race.key(), lineBreak < 0 ? name : name.left(lineBreak));
        qCDebug(lcStore).noquote() << "RunLogModel: the server's runs of race" << race.key();
        reloadRunLog(convertServerRuns(raceObject.value(QStringLiteral("runs")).toArray(), race.key()));
    }
    // Queued like the re-saves, so the model has this document before any run that is sent to it
    // later.
    if (!QMetaObject::invokeMethod(&m_resaveRunModel, "raceLoaded", Qt::QueuedConnection,
                                   Q_ARG(QJsonObject, raceData)))
        qCWarning(lcStore) << "RunLogModel: the re-save run model did not take the race document";
}

// The known UUIDs have to go together with the rows, or the next reload would skip every run that
// was in the log before. The race names go as well, so runs read after this have an empty race
// name until raceLoaded supplies the names again.
void RunLogModel::clearAll()
{
    beginResetModel();
    m_runItems.clear();
    m_runKindByStart.clear();
    m_knownRunUuids.clear();
    m_raceNames.clear();
    endResetModel();
}
