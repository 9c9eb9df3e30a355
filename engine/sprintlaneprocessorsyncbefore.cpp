#include "sprintlaneprocessorsyncbefore.h"

#include "resultstate.h"
#include "rundocumentkeys.h"
#include "wirenames.h"

#include <algorithm>

using ResultText::jsonInt64;
using ResultText::timeDifference;

bool SprintLaneProcessorSyncBefore::hasActiveRacer(const DragLaneProcessor &lane)
{
    return !lane.racerNum().isEmpty() && lane.resultState() != ResultState::TechFail;
}

QVector<int> SprintLaneProcessorSyncBefore::usedPassages() const
{
    QVector<int> indices;
    for (int i = 0; i < m_hits.size(); ++i) {
        if (m_hits.at(i).isUsed && isPassageSignal(m_hits.at(i).signalId))
            indices.append(i);
    }
    return indices;
}

qint64 SprintLaneProcessorSyncBefore::usedPassageTimestamp(int position) const
{
    const QVector<int> used = usedPassages();
    return position >= 0 && position < used.size() ? m_hits.at(used.at(position)).hitTimestamp : 0;
}

QVector<bool> SprintLaneProcessorSyncBefore::usedMarks() const
{
    QVector<bool> marks;
    marks.reserve(m_hits.size());
    for (const Hit &hit : m_hits)
        marks.append(hit.isUsed);
    return marks;
}

int SprintLaneProcessorSyncBefore::lapFinishingPassage(int index) const
{
    const bool partnerRaces = m_partner && hasActiveRacer(*m_partner);
    const auto start = std::find_if(m_hits.cbegin(), m_hits.cend(), [this](const Hit &hit) {
        return hit.isUsed && isPassageSignal(hit.signalId) && hit.hitTimestamp == m_startTimestamp;
    });
    if (start == m_hits.cend() || index <= int(start - m_hits.cbegin()))
        return -1;
    // Only passages count as laps; an unlock or a stray sensor hit between them does not.
    int count = 0;
    for (int i = int(start - m_hits.cbegin()) + 1; i < m_hits.size(); ++i) {
        const Hit &hit = m_hits.at(i);
        if (!isPassageSignal(hit.signalId))
            continue;
        if (hit.isUsed)
            return -1; // the lap is already finished
        ++count;
        // A passage the operator took back (or whose lap time was removed) stays unused:
        // the new passage finishes the lap in its place. One that came in late, after
        // the new one in time, finishes it itself.
        if (!partnerRaces || count == 2)
            return qMax(i, index);
    }
    return -1;
}

bool SprintLaneProcessorSyncBefore::processLapHit(int nodeId, int signalId, qint64 timestamp, bool force,
                                                  const PassageRules &passageRules)
{
    const QVector<bool> marksBefore = usedMarks();
    const int usedPassagesBefore = usedPassages().size();
    const int index = fileHit(nodeId, signalId, timestamp, force);
    if (index < 0)
        return false;

    if (nodeId == ControllerNode::Main && isLightStartSignal(signalId)) {
        m_isLocked = false;
        if (m_lightStartTimestamp == 0 || force) {
            m_lightStartTimestamp = timestamp;
            unmarkHits([signalId](const Hit &hit) { return hit.signalId == signalId; });
            m_hits[index].isUsed = true;
        }
    } else if (nodeId == ControllerNode::Main && signalId == HitSignal::Unlock) {
        m_isLocked = false;
    }

    // Forcing a used hit takes it back (the hits log toggles passages this way).
    if (force && m_hits.at(index).isUsed) {
        m_hits[index].isUsed = false;
    } else {
        if (m_isLocked && !force)
            return true;
        passageRules(index, usedPassagesBefore);
    }
    updateLapTimestamps();
    if (marksChanged(marksBefore, index))
        calculate();
    return true;
}

bool SprintLaneProcessorSyncBefore::processHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    return processLapHit(nodeId, signalId, timestamp, force,
                         [this, signalId, force](int index, int usedPassagesBefore) {
                             if (isPassageSignal(signalId)) {
                                 if (usedPassagesBefore == 0) {
                                     // The first passage starts the lane only when someone races in it.
                                     if (hasActiveRacer(*this))
                                         m_hits[index].isUsed = true;
                                 } else {
                                     const int finishing = lapFinishingPassage(index);
                                     if (finishing >= 0)
                                         m_hits[finishing].isUsed = true;
                                 }
                             }
                             if (force)
                                 m_hits[index].isUsed = true;
                         });
}

void SprintLaneProcessorSyncBefore::updateLapTimestamps()
{
    m_startTimestamp = usedPassageTimestamp(0);
    m_finishTimestamp = usedPassageTimestamp(1);
}

void SprintLaneProcessorSyncBefore::unmarkUsedPassagesFrom(int position)
{
    const QVector<int> used = usedPassages();
    for (int i = qMax(position, 0); i < used.size(); ++i)
        m_hits[used.at(i)].isUsed = false;
}

bool SprintLaneProcessorSyncBefore::removeValue(const QString &name)
{
    if (name == RunDocument::etValue() || name == RunDocument::etRtValue())
        unmarkUsedPassagesFrom(1);
    else if (name == RunDocument::rtValue())
        unmarkUsedPassagesFrom(0);
    else
        return DragLaneProcessor::removeValue(name);
    updateLapTimestamps();
    return true;
}

bool SprintLaneProcessorSyncBefore::marksChanged(const QVector<bool> &marksBefore, int index) const
{
    QVector<bool> marks = usedMarks();
    // A hit filed since the marks were taken came in unmarked.
    if (marks.size() > marksBefore.size()) {
        if (marks.at(index))
            return true;
        marks.remove(index);
    }
    return marks != marksBefore;
}

void SprintLaneProcessorSyncBefore::calculate()
{
    // Only the passages matter here: no speed trap, no intermediate sensors, no
    // dial-in or break-out, and the start lights do not end the lane's initial state.
    clearValues();
    m_foulStart = false;
    m_breakOut = false;
    m_isEmpty = m_startTimestamp == 0 && m_finishTimestamp == 0;
    const int state = timeFinish(m_isEmpty ? ResultState::NotStarted : ResultState::NotFinished);
    if (m_startTimestamp != 0 && m_lightStartTimestamp != 0) {
        m_rt = timeDifference(m_startTimestamp, m_lightStartTimestamp);
        m_foulStart = m_rt < 0;
    }
    applyForcedState(state);
}

void SprintLaneProcessorSyncBefore::restoredFromJson(const QJsonObject &json)
{
    restoreTimestamps(json, usedPassageTimestamp(0), usedPassageTimestamp(1));
}

void SprintLaneProcessorSyncBefore::restoreTimestamps(const QJsonObject &json, qint64 passageStart,
                                                      qint64 passageFinish)
{
    // The last run file holds the lane's own timestamps; a stored run holds only the
    // hits, and then the used passages tell start and finish.
    const auto restore = [&json](const char *key, qint64 fromPassages) {
        const QJsonValue value = json.value(QLatin1String(key));
        return value.isUndefined() ? fromPassages : jsonInt64(value, 0);
    };
    m_startTimestamp = restore("startLaneTimestamp", passageStart);
    m_finishTimestamp = restore("finLaneTimestamp", passageFinish);
    // Passages of the speed, 60 ft and 1/8 mile nodes are no such times here.
    m_60ftTimestamp = restore("_60ftLaneTimestamp", 0);
    m_speedTimestamp = restore("spdLaneTimestamp", 0);
    m_18MileTimestamp = restore("_18MileLaneTimestamp", 0);
}
