#pragma once

#include "dragrunmodel.h"

// A sprint run on a lap course where each lane's own passages of the timing line
// start and finish it (see SprintLaneProcessorSyncBefore).
class SprintRunModelSyncLapBefore : public DragRunModel
{
    Q_OBJECT
public:
    explicit SprintRunModelSyncLapBefore(int isArchive, QObject *parent = nullptr);
    // Stops the thread while this class's lanes are still the ones a start gets.
    ~SprintRunModelSyncLapBefore() override;

protected:
    SprintRunModelSyncLapBefore(int isArchive, QObject *parent, DeferredStart);

private slots:
    void threadStarted() override;
};
