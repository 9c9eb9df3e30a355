#include "sprintlaneprocessorsyncafter.h"

bool SprintLaneProcessorSyncAfter::processHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    return processLapHit(
        nodeId, signalId, timestamp, force,
        [this, signalId, force](int index, int usedPassagesBefore) {
            // Counted over passages only, so that a used light start does not take a lap away.
            if (isPassageSignal(signalId))
                m_hits[index].isUsed = force || usedPassagesBefore < MaxUsedPassages;
        },
        [this] { updateTimestamps(); });
}

void SprintLaneProcessorSyncAfter::updateTimestamps()
{
    m_startTimestamp = 0;
    if (m_partner)
        m_partner->setFinishTimestamp(0);
    const QVector<int> used = usedPassages();
    const qint64 lastPassage = used.isEmpty() ? 0 : m_hits.at(used.last()).hitTimestamp;
    if (hasActiveRacer(*this))
        m_startTimestamp = usedPassageTimestamp(0);
    else if (m_partner && lastPassage != 0)
        m_partner->setFinishTimestamp(lastPassage);
    if (m_partner && hasActiveRacer(*m_partner) && lastPassage != 0 && used.size() >= MaxUsedPassages)
        m_partner->setFinishTimestamp(lastPassage);
}
