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

SprintLaneProcessorSyncAfter *SprintLaneProcessorSyncAfter::lapPartner() const
{
    return dynamic_cast<SprintLaneProcessorSyncAfter *>(m_partner);
}

qint64 SprintLaneProcessorSyncAfter::finishForPartner() const
{
    const QVector<int> used = usedPassages();
    if (used.isEmpty() || !m_partner)
        return 0;
    // Passages of an empty lane are the racer's finish at once; a racing lane's only
    // once it has passed as often as it may.
    const bool gives =
        !hasActiveRacer(*this) || (hasActiveRacer(*m_partner) && used.size() >= MaxUsedPassages);
    return gives ? m_hits.at(used.last()).hitTimestamp : 0;
}

void SprintLaneProcessorSyncAfter::updateTimestamps()
{
    m_startTimestamp = hasActiveRacer(*this) ? usedPassageTimestamp(0) : 0;
    if (m_partner)
        m_partner->setFinishTimestamp(finishForPartner());
}

void SprintLaneProcessorSyncAfter::restoredFromJson(const QJsonObject &json)
{
    SprintLaneProcessorSyncAfter *partner = lapPartner();
    restoreTimestamps(json, hasActiveRacer(*this) ? usedPassageTimestamp(0) : 0,
                      partner ? partner->finishForPartner() : 0);
    // Without timestamps the partner, restored first, could not yet know the finish
    // this lane's passages give it.
    if (partner && !json.contains(QStringLiteral("finLaneTimestamp")))
        partner->setFinishTimestamp(finishForPartner());
}
