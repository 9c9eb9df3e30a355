#pragma once

#include "sprintlaneprocessorsyncbefore.h"

// A lap lane of the second sprint variant: each lane takes at most four passages.
// The lane's own first passage starts it; its finish is the partner lane's last
// passage, once the partner has passed four times, or at its every passage when the
// partner lane has no racer.
class SprintLaneProcessorSyncAfter : public SprintLaneProcessorSyncBefore
{
public:
    static constexpr int MaxUsedPassages = 4;

    bool processHit(int nodeId, int signalId, qint64 timestamp, bool force) override;
    // The lap times of the lane stand on the partner's passages that finish it; the
    // reaction time on the lane's start passage, from which all its passages count.
    bool removeValue(const QString &name) override;

protected:
    void restoredFromJson(const QJsonObject &json) override;
    // Sets the lane's start and the partner's finish from the lane's used passages.
    void updateLapTimestamps() override;

private:
    // The finish that the lane's used passages give its partner; 0 for none.
    qint64 finishForPartner() const;
    SprintLaneProcessorSyncAfter *lapPartner() const;
};
