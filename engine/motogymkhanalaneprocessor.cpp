/*
 * Turns the timing hits of a moto gymkhana lane into its times and finish flags. processHit files
 * a hit, passes it to the finish-line rules here or to the inherited drag rules, and recalculates
 * once the hit was applied. calculate works from the timestamps the lane keeps, so replacing one
 * of them brings the elapsed time and both flags up to date together.
 */
#include "motogymkhanalaneprocessor.h"

#include "resultstate.h"
#include "wirenames.h"

#include <cstdlib>

using ResultText::clampTime;
using ResultText::MissingValue;
using ResultText::timeDifference;

bool MotoGymkhanaLaneProcessor::processHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    // The hit is filed before any rule looks at it, so true means it is on record, not that it
    // changed a time; a negative index means it was not filed.
    const int index = fileHit(nodeId, signalId, timestamp, force);
    if (index < 0)
        return false;
    const bool applied =
        nodeId == ControllerNode::Finish ? applyFinishLineHit(index, force) : applyDragHit(index, force);
    if (applied) {
        m_hits[index].isUsed = true;
        calculate();
    }
    return true;
}

bool MotoGymkhanaLaneProcessor::applyFinishLineHit(int index, bool force)
{
    // A locked lane still keeps the hit in its list, but only a forced one may change a timestamp.
    if (m_isLocked && !force)
        return false;
    const int signalId = m_hits.at(index).signalId;
    const qint64 timestamp = m_hits.at(index).hitTimestamp;
    qint64 *laneTimestamp = nullptr;
    switch (signalId) {
    case HitSignal::LeftBeam:
    case HitSignal::RightBeam:
        if (m_finishTimestamp != 0 && !force)
            return false;
        laneTimestamp = &m_finishTimestamp;
        break;
    case HitSignal::LeftLimitSwitch:
    case HitSignal::RightLimitSwitch:
        // A zone touch recorded before the finish is not the final word: a later one replaces it.
        if (m_limitSwitchTimestamp != 0 && m_limitSwitchTimestamp >= m_finishTimestamp && !force)
            return false;
        // With the finish at 60000, a touch kept at 5000 gives way to one at 61000, which then
        // stays. Before there is a finish, m_finishTimestamp is 0 and the first touch holds.
        laneTimestamp = &m_limitSwitchTimestamp;
        break;
    case HitSignal::LeftPartialFinish:
    case HitSignal::RightPartialFinish:
        if (m_partialFinishTimestamp != 0 && !force)
            return false;
        laneTimestamp = &m_partialFinishTimestamp;
        break;
    default:
        return false;
    }
    *laneTimestamp = timestamp;
    // The new hit matches this condition too; processHit sets its isUsed after this returns, so
    // the order keeps its mark.
    unmarkHits([signalId](const Hit &hit) {
        return hit.nodeId == ControllerNode::Finish && hit.signalId == signalId;
    });
    return true;
}

void MotoGymkhanaLaneProcessor::calculate()
{
    const int state = timeFinish(beginCalculation());
    if (m_startTimestamp != 0 && m_lightStartTimestamp != 0)
        m_rt = timeDifference(m_startTimestamp, m_lightStartTimestamp);

    // An et of 60000 with an rt of 200 or -200 becomes 60200.
    if (m_finishTimestamp != 0) {
        // A late reaction and a jumped start both cost time. Without start lights
        // there is no reaction to add, so the run is timed from its start hit alone.
        if (m_et != MissingValue && m_rt != MissingValue)
            m_et = clampTime(qint64(m_et) + std::llabs(qint64(m_rt)));
        // With the finish at 60000, a limit switch at 63000 counts (3000 <= 3000), while a partial
        // finish at 65000 does not (5000 < 5000 fails).
        const auto within = [this](qint64 eventTimestamp, qint64 windowMs, bool windowEndIncluded) {
            if (eventTimestamp == 0 || eventTimestamp < m_finishTimestamp)
                return false;
            // Exact in unsigned arithmetic for any event not before the finish.
            const quint64 after = quint64(eventTimestamp) - quint64(m_finishTimestamp);
            return windowEndIncluded ? after <= quint64(windowMs) : after < quint64(windowMs);
        };
        m_limitSwitch = within(m_limitSwitchTimestamp, LimitSwitchWindowMs, true) ? 1 : 0;
        m_partialFinish = within(m_partialFinishTimestamp, PartialFinishWindowMs, false) ? 1 : 0;
    }
    finishCalculation(state);
}

QString MotoGymkhanaLaneProcessor::finishStatus(qint32 et, qint32 limitSwitch, qint32 partialFinish)
{
    if (et == MissingValue)
        return QString();
    if (partialFinish == 1)
        return QStringLiteral("IE");
    if (limitSwitch == 1)
        return QStringLiteral("EF");
    return QStringLiteral("OK");
}
