#pragma once

#include "sprintrunmodelsynclapbefore.h"

// A sprint run on a lap course where a lane's finish is taken from its partner
// lane's passages (see SprintLaneProcessorSyncAfter). Shares the meta-object of
// the lap-before model: it adds no slots or signals.
class SprintRunModelSyncLapAfter : public SprintRunModelSyncLapBefore
{
public:
    explicit SprintRunModelSyncLapAfter(int isArchive, QObject *parent = nullptr);
    // Stops the thread while this class's lanes are still the ones a start gets.
    ~SprintRunModelSyncLapAfter() override;

protected:
    void threadStarted() override;
};
