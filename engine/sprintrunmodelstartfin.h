#pragma once

#include "dragrunmodel.h"

// A sprint run timed from start to finish on one lane: every hit goes to the left
// lane, the 60 ft sensor starting it. The right lane stays empty.
class SprintRunModelStartFin : public DragRunModel
{
    Q_OBJECT
public:
    explicit SprintRunModelStartFin(int isArchive, QObject *parent = nullptr);
    // Stops the thread while this class's routing is still the one a queued hit gets.
    ~SprintRunModelStartFin() override;
    // Keeps the short form (without forceHit) callable on this class.
    using DragRunModel::processHitLane;

public slots:
    void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit) override;
};
