#include "sprintlaneprocessorsyncafter.h"

#include "rundocumentkeys.h"

bool SprintLaneProcessorSyncAfter::processHit(int nodeId, int signalId, qint64 timestamp, bool force)
{
    return processLapHit(nodeId, signalId, timestamp, force,
                         [this, signalId, force](int index, int usedPassagesBefore) {
                             // Passages only: a used light start takes no lap away.
                             if (isPassageSignal(signalId))
                                 m_hits[index].isUsed = force || usedPassagesBefore < MaxUsedPassages;
                         });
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

void SprintLaneProcessorSyncAfter::updateLapTimestamps()
{
    m_startTimestamp = hasActiveRacer(*this) ? usedPassageTimestamp(0) : 0;
    if (m_partner)
        m_partner->setFinishTimestamp(finishForPartner());
}

bool SprintLaneProcessorSyncAfter::removeValue(const QString &name)
{
    if (name == RunDocument::etValue() || name == RunDocument::etRtValue()) {
        // A racing partner finishes this lane with its last lap, an empty one with its every passage.
        if (SprintLaneProcessorSyncAfter *partner = lapPartner()) {
            partner->unmarkUsedPassagesFrom(hasActiveRacer(*partner) ? MaxUsedPassages - 1 : 0);
            partner->updateLapTimestamps();
        }
    } else if (name == RunDocument::rtValue()) {
        // Without a racer the lane has no start, and its passages are the partner's finish.
        if (hasActiveRacer(*this)) {
            unmarkUsedPassagesFrom(0);
            updateLapTimestamps();
        }
    } else {
        return DragLaneProcessor::removeValue(name);
    }
    return true;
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
