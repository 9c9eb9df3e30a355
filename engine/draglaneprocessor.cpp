/*
 * Turns the timed hits of one lane into its results and carries the lane to and from JSON. A hit
 * is filed in the time-ordered list, its time is copied into the lane timestamp that its node and
 * signal select, and if it was applied it is marked used and the results are derived again. A
 * timestamp of 0 means not set, and MissingValue means not measured. On loading, used hits
 * overwrite the stored timestamps, so a change to a timestamp has to keep the marks in step or the
 * old time returns with the next load.
 */
#include "draglaneprocessor.h"

#include "resultstate.h"
#include "rundocumentkeys.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>

using ResultText::clampTime;
using ResultText::formatFlag;
using ResultText::formatResultTime;
using ResultText::formatSpeed;
using ResultText::jsonInt64;
using ResultText::MissingValue;
using ResultText::timeDifference;

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString localIsoText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(RunDocument::localIsoFormat());
}

} // namespace

DragLaneProcessor::DragLaneProcessor()
    : m_resultUuid(newUuid()), m_racerData{{QStringLiteral("name"), QString()}}
{
}

DragLaneProcessor::~DragLaneProcessor() = default;

// With stored times 100, 200, 200, 300 and a new hit at 200, the search for a repeat starts at
// index 1 and stops at index 3. If neither hit at 200 matches, the new one goes in at index 3,
// behind its equals.
int DragLaneProcessor::fileHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    const auto earlier = [](const Hit &hit, qint64 ts) { return hit.hitTimestamp < ts; };
    // In time order a repeat can only stand among the hits of the same timestamp; a burst
    // of hits would otherwise cost a scan of the whole list each.
    const int first =
        m_hitsInOrder
            ? int(std::lower_bound(m_hits.cbegin(), m_hits.cend(), timestamp, earlier) - m_hits.cbegin())
            : 0;
    for (int i = first; i < m_hits.size(); ++i) {
        // A forced repeat gets the index of the stored hit, so it can be applied again without a
        // second entry in the list.
        if (m_hits.at(i).matches(nodeId, signalId, timestamp))
            return force ? i : -1;
        // Stopping at the first other timestamp is right only for a sorted list; an unsorted one
        // has to be searched to its end.
        if (m_hitsInOrder && m_hits.at(i).hitTimestamp != timestamp)
            break;
    }
    Hit hit;
    hit.nodeId = nodeId;
    hit.signalId = signalId;
    hit.hitTimestamp = timestamp;
    if (!m_hitsInOrder) {
        // A document brought its hits out of order: the new hit puts the whole list in time order.
        m_hits.append(hit);
        // The sort is stable, so hits with equal times keep the order the document gave them and
        // the new hit comes last among them.
        std::stable_sort(m_hits.begin(), m_hits.end(),
                         [](const Hit &a, const Hit &b) { return a.hitTimestamp < b.hitTimestamp; });
        m_hitsInOrder = true;
        // Sorting moved the new hit to an unknown place. The search above found no repeat, so the
        // match found here is the new hit itself.
        for (int i = 0; i < m_hits.size(); ++i) {
            if (m_hits.at(i).matches(nodeId, signalId, timestamp))
                return i;
        }
    }
    // Inserting at the upper bound keeps the list sorted without a full sort per hit.
    const auto position =
        std::upper_bound(m_hits.begin(), m_hits.end(), timestamp,
                         [](qint64 ts, const Hit &other) { return ts < other.hitTimestamp; });
    const int index = int(position - m_hits.begin());
    // Appended and rotated into place rather than QVector::insert, which GCC 12 misreads at -O2.
    m_hits.append(hit);
    // Moves the last element to index and shifts the rest one place up: 100, 200, 300, 250 with
    // index 2 becomes 100, 200, 250, 300.
    std::rotate(m_hits.begin() + index, m_hits.end() - 1, m_hits.end());
    return index;
}

bool DragLaneProcessor::applySensorHit(int index, qint64 &laneTimestamp, bool force)
{
    // The first hit of a sensor wins and later ones are refused. Force replaces a timestamp
    // already set but does not get past the lock.
    if (m_isLocked || (laneTimestamp != 0 && !force))
        return false;
    const Hit &hit = m_hits.at(index);
    if (hit.signalId == HitSignal::LeftBeam || hit.signalId == HitSignal::RightBeam) {
        laneTimestamp = hit.hitTimestamp;
        const int nodeId = hit.nodeId;
        // Clears the marks of all hits of this node, the current one included. The caller sets the
        // mark of the current hit afterwards, so that order must stay.
        unmarkHits([nodeId](const Hit &other) { return other.nodeId == nodeId; });
    }
    // Signals other than the two beams leave the timestamp alone but still count as applied.
    return true;
}

bool DragLaneProcessor::processHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    const int index = fileHit(nodeId, signalId, timestamp, force);
    if (index < 0)
        return false;
    // A hit that is not applied stays in the list without a mark, and the method still returns
    // true because the hit was filed.
    if (applyDragHit(index, force)) {
        // Marking has to follow applyDragHit, which may clear the marks of the same kind of hit,
        // this one among them.
        m_hits[index].isUsed = true;
        calculate();
    }
    return true;
}

bool DragLaneProcessor::applyDragHit(int index, bool force)
{
    // The fields are copied out first because unmarkHits below writes to the list.
    const int nodeId = m_hits.at(index).nodeId;
    const int signalId = m_hits.at(index).signalId;
    const qint64 timestamp = m_hits.at(index).hitTimestamp;
    bool applied = false;
    switch (nodeId) {
    case ControllerNode::Main:
        if (isStartSignal(signalId)) {
            // The first start counts. A later one replaces it only with force, and a locked lane
            // accepts none, forced or not.
            if (!m_isLocked && (m_startTimestamp == 0 || force)) {
                m_startTimestamp = timestamp;
                // Leaves the hit that gave the start time as the only start hit to be marked, so a
                // reload restores the same time.
                unmarkHits([](const Hit &hit) {
                    return hit.nodeId == ControllerNode::Main && isStartSignal(hit.signalId);
                });
                applied = true;
            }
        } else if (isLightStartSignal(signalId)) {
            // The start lights open the lane even when the light start itself is refused.
            m_isLocked = false;
            if (m_lightStartTimestamp == 0 || force) {
                m_lightStartTimestamp = timestamp;
                unmarkHits([signalId](const Hit &hit) { return hit.signalId == signalId; });
                applied = true;
            }
        } else if (signalId == HitSignal::Unlock) {
            // Unlocking changes no timestamp, so the hit stays unmarked and nothing is
            // recalculated.
            m_isLocked = false;
        } else if (isStartViolationSignal(signalId)) {
            // A violation has no timestamp field of its own. Its used mark is the record, which
            // hasUsedStartViolation looks for in each calculation.
            applied = true;
        }
        break;
    case ControllerNode::Finish:
        applied = applySensorHit(index, m_finishTimestamp, force);
        break;
    case ControllerNode::SpeedTrap:
        applied = applySensorHit(index, m_speedTimestamp, force);
        break;
    case ControllerNode::SixtyFeet:
        applied = applySensorHit(index, m_60ftTimestamp, force);
        break;
    case ControllerNode::EighthMile:
        applied = applySensorHit(index, m_18MileTimestamp, force);
        break;
    default:
        break;
    }
    return applied;
}

// Values are cleared first, so one whose timestamp has been forgotten since the last calculation
// does not survive.
int DragLaneProcessor::beginCalculation()
{
    clearValues();
    m_breakOut = false;
    m_foulStart = false;
    m_isEmpty = true;

    int state = ResultState::NotStarted;
    if (m_startTimestamp != 0 || m_60ftTimestamp != 0 || m_speedTimestamp != 0 || m_finishTimestamp != 0 ||
        m_18MileTimestamp != 0) {
        m_isEmpty = false;
        state = ResultState::NotFinished;
    }
    // The light start alone ends the initial state, yet the lane still counts as empty and not
    // started, since the check above leaves that timestamp out.
    if (m_lightStartTimestamp != 0)
        m_isInitialState = false;
    return state;
}

// A start at 1000000 and a finish at 1012345 give an elapsed time of 12345 ms. A finish without a
// start leaves m_et missing.
int DragLaneProcessor::timeFinish(int provisionalState)
{
    if (m_finishTimestamp == 0)
        return provisionalState;
    if (m_startTimestamp == 0)
        return ResultState::WrongStart;
    m_et = timeDifference(m_finishTimestamp, m_startTimestamp);
    return ResultState::Finished;
}

void DragLaneProcessor::calculate()
{
    const int state = timeFinish(beginCalculation());
    // These times are all measured against the start, so without one they stay missing even if
    // their sensors were hit.
    if (m_startTimestamp != 0) {
        if (m_18MileTimestamp != 0)
            m_18Mile = timeDifference(m_18MileTimestamp, m_startTimestamp);
        // The reaction time is negative when the car left before the lights: a light start at 5000
        // and a start at 4950 give -50.
        if (m_lightStartTimestamp != 0)
            m_rt = timeDifference(m_startTimestamp, m_lightStartTimestamp);
        if (m_60ftTimestamp != 0)
            m_60ft = timeDifference(m_60ftTimestamp, m_startTimestamp);
    }
    // The speed needs no start, only a finish strictly later than the speed sensor, which also
    // rules out a division by zero.
    if (m_speedTimestamp != 0 && m_finishTimestamp != 0 && m_finishTimestamp > m_speedTimestamp) {
        // The unsigned difference is exact for any later finish, so it is never 0 or negative.
        const double trapMs = double(quint64(m_finishTimestamp) - quint64(m_speedTimestamp));
        // The factor turns metres per millisecond into tenths of km/h. A trap time of 400 ms gives
        // 20 * 36000 / 400 = 1800, that is 180.0 km/h. Fractions are cut off, and even 1 ms gives
        // 720000, which fits.
        m_speed = qint32(SpeedTrapMetres * 36000.0 / trapMs);
    }
    finishCalculation(state);
}

// Needs m_et and m_rt already set for this calculation, and the flags cleared by beginCalculation,
// because it only ever raises them before the forced state is applied.
void DragLaneProcessor::finishCalculation(int provisionalState)
{
    // Only a time below the index breaks out; matching it exactly does not.
    if (m_breakOutET != 0 && m_et != MissingValue && m_et < m_breakOutET)
        m_breakOut = true;
    if (m_dialIn > 0 && m_et != MissingValue) {
        // With a dial-in of 12000 and an elapsed time of 11950 the delta is -50, a break-out. The
        // subtraction is done in 64 bits and then clamped, so it cannot overflow.
        m_dialInDelta = clampTime(qint64(m_et) - m_dialIn);
        if (m_dialInDelta < 0)
            m_breakOut = true;
    }
    if (m_rt != MissingValue && m_rt < 0)
        m_foulStart = true;
    // A violation overrides even a finished run, though the times already derived stay.
    if (hasUsedStartViolation())
        provisionalState = ResultState::WrongStart;
    // Has to come last, since a forced state replaces the flags worked out above.
    applyForcedState(provisionalState);
}

// A forced state overrules the times: forcing a finished result clears both flags even after a
// negative reaction time. Without force the state takes the provisional one, and a foul or
// break-out shows only in its flag.
void DragLaneProcessor::applyForcedState(int provisionalState)
{
    if (m_forceResultState) {
        m_foulStart = m_resultState == ResultState::FoulStart;
        m_breakOut = m_resultState == ResultState::BreakOut;
    } else {
        m_resultState = provisionalState;
    }
}

// The mark matters, not just the presence of the hit: after reset(true) a violation is still
// listed but no longer counts.
bool DragLaneProcessor::hasUsedStartViolation() const
{
    return std::any_of(m_hits.cbegin(), m_hits.cend(),
                       [](const Hit &hit) { return hit.isUsed && isStartViolationSignal(hit.signalId); });
}

QString DragLaneProcessor::racerNum() const
{
    // Yields an empty text also when "num" holds a JSON number, as toString does not convert
    // numbers.
    return m_racerData.value(QStringLiteral("num")).toString();
}

QJsonObject DragLaneProcessor::toJson(bool full) const
{
    QJsonObject json;
    json.insert(QStringLiteral("isEmpty"), m_isEmpty);
    json.insert(QStringLiteral("isInitialState"), m_isInitialState);
    json.insert(QStringLiteral("isLocked"), m_isLocked);
    json.insert(RunDocument::resultUuid(), m_resultUuid);
    json.insert(RunDocument::racerData(), m_racerData);

    // Each time is written twice, as text under the key and as the raw number under the key with
    // "Value" added. fromJson reads the numbers, not the texts.
    const auto insertTime = [&json](const QString &key, qint32 value) {
        json.insert(key, formatResultTime(value));
        json.insert(key + QStringLiteral("Value"), value);
    };
    insertTime(RunDocument::rt(), m_rt);
    insertTime(RunDocument::_60ft(), m_60ft);
    insertTime(RunDocument::_18Mile(), m_18Mile);
    insertTime(RunDocument::et(), m_et);
    insertTime(QStringLiteral("dialInDelta"), m_dialInDelta);

    const bool hasDialIn = m_dialIn > 0;
    json.insert(QStringLiteral("dialInQueryTime"),
                hasDialIn ? formatResultTime(m_dialIn) : formatResultTime(MissingValue));
    // A missing dial-in is written as null, which fromJson reads back as 0.
    json.insert(RunDocument::dialInTime(), hasDialIn ? QJsonValue(m_dialIn) : QJsonValue(QJsonValue::Null));

    json.insert(RunDocument::limitSwitch(), formatFlag(m_limitSwitch));
    json.insert(RunDocument::limitSwitchValue(), m_limitSwitch);
    json.insert(RunDocument::partialFinish(), formatFlag(m_partialFinish));
    json.insert(RunDocument::partialFinishValue(), m_partialFinish);

    const bool hasEtRt = m_et != MissingValue && m_rt != MissingValue;
    // The sum is formed in 64 bits before clamping: 12345 and 500 give 12845. If either part is
    // missing, so is the sum.
    insertTime(RunDocument::etRt(), hasEtRt ? clampTime(qint64(m_et) + m_rt) : MissingValue);

    json.insert(RunDocument::spd(), formatSpeed(m_speed));
    json.insert(RunDocument::spdValue(), m_speed);

    json.insert(QStringLiteral("forceResultState"), m_forceResultState);
    json.insert(RunDocument::resultCode(), m_resultState);
    json.insert(RunDocument::resultString(), ResultState::name(m_resultState));

    const QJsonValue registrations = m_racerData.value(QStringLiteral("additionalRegistrations"));
    if (!registrations.isUndefined())
        json.insert(QStringLiteral("additionalRegistrations"), registrations);

    // The light start is preferred as the beginning of the run, with the lane's own start as
    // substitute. With neither, the key is left out.
    const qint64 runStarted = m_lightStartTimestamp != 0 ? m_lightStartTimestamp : m_startTimestamp;
    if (runStarted != 0)
        json.insert(QStringLiteral("runStarted"), localIsoText(runStarted));

    // Only the full form can restore the lane's timing. Loading the short one leaves the
    // timestamps at 0 and the hit list empty.
    if (full) {
        json.insert(QStringLiteral("startLaneTimestamp"), m_startTimestamp);
        json.insert(QStringLiteral("_18MileLaneTimestamp"), m_18MileTimestamp);
        json.insert(QStringLiteral("_60ftLaneTimestamp"), m_60ftTimestamp);
        json.insert(QStringLiteral("spdLaneTimestamp"), m_speedTimestamp);
        json.insert(QStringLiteral("finLaneTimestamp"), m_finishTimestamp);
        json.insert(QStringLiteral("runStartedTimestamp"), m_lightStartTimestamp);
        json.insert(QStringLiteral("limitSwitchTimestamp"), m_limitSwitchTimestamp);
        json.insert(QStringLiteral("partialFinishTimestamp"), m_partialFinishTimestamp);
        QJsonArray hitsList;
        for (const Hit &hit : m_hits)
            hitsList.append(hit.toJson());
        json.insert(RunDocument::hitsList(), hitsList);
    }
    return json;
}

qint64 *DragLaneProcessor::timestampOfHit(const Hit &hit)
{
    const int signal = hit.signalId;
    // Checked before the node, so a light-start signal maps to the light start whichever node the
    // hit names.
    if (isLightStartSignal(signal))
        return &m_lightStartTimestamp;
    const bool sensorSignal = signal == HitSignal::LeftBeam || signal == HitSignal::RightBeam;
    // The node has to be looked at before the signal, because signals 1, 3, 4 and 5 have meanings
    // of their own at the finish.
    switch (hit.nodeId) {
    case ControllerNode::Main:
        // Every start signal counts, as processHit applies all four.
        return isStartSignal(signal) ? &m_startTimestamp : nullptr;
    case ControllerNode::Finish:
        if (sensorSignal)
            return &m_finishTimestamp;
        if (signal == HitSignal::LeftLimitSwitch || signal == HitSignal::RightLimitSwitch)
            return &m_limitSwitchTimestamp;
        if (signal == HitSignal::LeftPartialFinish || signal == HitSignal::RightPartialFinish)
            return &m_partialFinishTimestamp;
        return nullptr;
    case ControllerNode::SpeedTrap:
        return sensorSignal ? &m_speedTimestamp : nullptr;
    case ControllerNode::SixtyFeet:
        return sensorSignal ? &m_60ftTimestamp : nullptr;
    case ControllerNode::EighthMile:
        return sensorSignal ? &m_18MileTimestamp : nullptr;
    default:
        return nullptr;
    }
}

void DragLaneProcessor::restoreTimestampFromHit(const Hit &hit)
{
    if (qint64 *timestamp = timestampOfHit(hit))
        *timestamp = hit.hitTimestamp;
}

// The order of steps matters: stored timestamps are read first, used hits then overwrite them, and
// the dial-in delta waits until both m_et and m_dialIn are known.
void DragLaneProcessor::fromJson(const QJsonObject &json)
{
    m_isEmpty = json.value(QStringLiteral("isEmpty")).toBool();
    m_isLocked = json.value(QStringLiteral("isLocked")).toBool();
    const QString resultUuid = json.value(RunDocument::resultUuid()).toString();
    // A document without an identity leaves the lane the one it has.
    if (!resultUuid.isEmpty())
        m_resultUuid = resultUuid;

    // The lane keeps its own racer data only for the same registration; two lanes
    // without a registration are not the same racer.
    const QJsonObject racerData = json.value(RunDocument::racerData()).toObject();
    const QString ownRegUuid = m_racerData.value(RunDocument::regUuid()).toString();
    const QString loadedRegUuid = racerData.value(RunDocument::regUuid()).toString();
    if (ownRegUuid.isEmpty() || ownRegUuid != loadedRegUuid)
        m_racerData = racerData;

    // An absent key or a value that is not a number reads as MissingValue, not as 0, which would
    // be a valid time.
    const auto readValue = [&json](const QString &key) { return json.value(key).toInt(MissingValue); };
    m_rt = readValue(RunDocument::rtValue());
    m_et = readValue(RunDocument::etValue());
    m_60ft = readValue(RunDocument::_60ftValue());
    m_18Mile = readValue(RunDocument::_18MileValue());
    m_limitSwitch = readValue(RunDocument::limitSwitchValue());
    m_partialFinish = readValue(RunDocument::partialFinishValue());
    m_speed = readValue(RunDocument::spdValue());
    m_dialInDelta = MissingValue;

    const auto readTimestamp = [&json](const QString &key) { return jsonInt64(json.value(key), 0); };
    m_startTimestamp = readTimestamp(QStringLiteral("startLaneTimestamp"));
    m_18MileTimestamp = readTimestamp(QStringLiteral("_18MileLaneTimestamp"));
    m_60ftTimestamp = readTimestamp(QStringLiteral("_60ftLaneTimestamp"));
    m_speedTimestamp = readTimestamp(QStringLiteral("spdLaneTimestamp"));
    m_finishTimestamp = readTimestamp(QStringLiteral("finLaneTimestamp"));
    m_lightStartTimestamp = readTimestamp(QStringLiteral("runStartedTimestamp"));
    m_limitSwitchTimestamp = readTimestamp(QStringLiteral("limitSwitchTimestamp"));
    m_partialFinishTimestamp = readTimestamp(QStringLiteral("partialFinishTimestamp"));

    // Used hits win over the timestamp keys.
    m_hits.clear();
    const QJsonArray hitsList = json.value(RunDocument::hitsList()).toArray();
    m_hits.reserve(hitsList.size());
    for (const QJsonValue &value : hitsList) {
        const Hit hit = Hit::fromJson(value.toObject());
        m_hits.append(hit);
        // Hits are taken in list order, so if several used hits stand for the same timestamp, the
        // last one decides.
        if (hit.isUsed)
            restoreTimestampFromHit(hit);
    }
    // The document's order is kept as it is. If it is not ascending, fileHit searches the whole
    // list and sorts it when the next new hit arrives.
    m_hitsInOrder = std::is_sorted(m_hits.cbegin(), m_hits.cend(), [](const Hit &a, const Hit &b) {
        return a.hitTimestamp < b.hitTimestamp;
    });

    m_dialIn = json.value(RunDocument::dialInTime()).toInt(0);
    if (m_dialIn > 0 && m_et != MissingValue)
        m_dialInDelta = clampTime(qint64(m_et) - m_dialIn);

    m_forceResultState = json.value(QStringLiteral("forceResultState")).toBool(false);
    m_resultState = json.value(RunDocument::resultCode()).toInt(0);
    // Called last so that a derived lane finds everything restored and can replace what it holds
    // differently.
    restoredFromJson(json);
}

// Maps a value to the timestamp it cannot be derived without. Some are shared: forgetting the
// start for the reaction time also takes the other times measured from it, and forgetting the
// finish takes the speed as well.
qint64 *DragLaneProcessor::timestampOfValue(const QString &name)
{
    if (name == RunDocument::etValue() || name == RunDocument::etRtValue())
        return &m_finishTimestamp;
    if (name == RunDocument::spdValue())
        return &m_speedTimestamp;
    if (name == RunDocument::_60ftValue())
        return &m_60ftTimestamp;
    if (name == RunDocument::_18MileValue())
        return &m_18MileTimestamp;
    if (name == RunDocument::rtValue())
        return &m_startTimestamp;
    if (name == RunDocument::limitSwitchValue())
        return &m_limitSwitchTimestamp;
    if (name == RunDocument::partialFinishValue())
        return &m_partialFinishTimestamp;
    return nullptr;
}

// Only the timestamp is forgotten. The derived value keeps its old number until calculate runs.
bool DragLaneProcessor::clearValue(const QString &name)
{
    qint64 *timestamp = timestampOfValue(name);
    if (!timestamp)
        return false;
    *timestamp = 0;
    return true;
}

void DragLaneProcessor::unmarkHitsOfValue(const QString &name)
{
    const qint64 *timestamp = timestampOfValue(name);
    if (!timestamp)
        return;
    // Compares the addresses of the fields, not the times in them, so two sensors hit in the same
    // millisecond are not confused.
    unmarkHits([this, timestamp](const Hit &hit) { return hit.isUsed && timestampOfHit(hit) == timestamp; });
}

// Does both halves of the removal but does not recalculate; that is left to the caller.
bool DragLaneProcessor::removeValue(const QString &name)
{
    unmarkHitsOfValue(name);
    return clearValue(name);
}

void DragLaneProcessor::reset(bool onlyResults)
{
    // With onlyResults the racer, the dial-in, the break-out index and the filed hits are kept,
    // and so is the initial-state flag.
    if (!onlyResults) {
        m_isInitialState = true;
        m_racerData = QJsonObject();
        m_breakOutET = 0;
        m_hits.clear();
        m_hitsInOrder = true;
        m_dialIn = 0;
    }
    // Hits that survive the reset must lose their marks, or reading the lane back would restore
    // the timestamps cleared below.
    unmarkHits([](const Hit &) { return true; });
    m_resultUuid = newUuid();
    m_lightStartTimestamp = 0;
    m_startTimestamp = 0;
    m_60ftTimestamp = 0;
    m_speedTimestamp = 0;
    m_finishTimestamp = 0;
    m_limitSwitchTimestamp = 0;
    m_partialFinishTimestamp = 0;
    m_18MileTimestamp = 0;
    clearValues();
    // An operator's forced state outlives the reset; everything else starts over.
    if (!m_forceResultState)
        m_resultState = ResultState::NotStarted;
    // The lane then refuses start and sensor hits until a light start or an unlock signal, or a
    // caller, opens it.
    m_isLocked = true;
    m_isEmpty = true;
}

void DragLaneProcessor::renewResultUuid()
{
    m_resultUuid = newUuid();
}

// Unlike reset, this also lifts a forced state, so the next calculation sets the state from the
// timestamps again. Timestamps and values stay.
void DragLaneProcessor::clearResultState()
{
    m_resultState = ResultState::NotStarted;
    m_isInitialState = true;
    m_forceResultState = false;
}

// The timestamps are untouched, so calculate can derive the times and the speed again.
void DragLaneProcessor::clearValues()
{
    m_rt = MissingValue;
    m_60ft = MissingValue;
    m_et = MissingValue;
    m_18Mile = MissingValue;
    m_speed = MissingValue;
    m_dialInDelta = MissingValue;
    m_limitSwitch = MissingValue;
    m_partialFinish = MissingValue;
}

void DragLaneProcessor::setRacerData(const QJsonObject &update)
{
    // Each pair holds the key in the update and the key it is stored under, which differ for the
    // name and the car model.
    static const QVector<QPair<QString, QString>> keys = {
        {QStringLiteral("racerFullName"), QStringLiteral("name")},
        {QStringLiteral("carBrandAndModel"), QStringLiteral("carModel")},
        {RunDocument::carUuid(), RunDocument::carUuid()},
        {QStringLiteral("city"), QStringLiteral("city")},
        {QStringLiteral("classesList"), QStringLiteral("classesList")},
    };
    for (const auto &key : keys) {
        const auto found = update.constFind(key.first);
        // A key absent from the update leaves the stored entry alone, while one that is present is
        // copied even if its value is null.
        if (found != update.constEnd())
            m_racerData.insert(key.second, found.value());
    }
}
