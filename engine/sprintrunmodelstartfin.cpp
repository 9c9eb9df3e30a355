/*
 * Feeds a one-lane run: hits go to the left lane's processor, the start sensor's rewritten on the
 * way, and finishHit is told whether the lane took them.
 */
#include "sprintrunmodelstartfin.h"

#include "enginelog.h"
#include "wirenames.h"

SprintRunModelStartFin::SprintRunModelStartFin(int isArchive, QObject *parent)
    : DragRunModel(isArchive, parent, DeferredStart{})
{
    // Virtual calls made during the base constructor would not reach this class's processHitLane,
    // so the thread starts here.
    startThread();
}

SprintRunModelStartFin::~SprintRunModelStartFin()
{
    stopThread();
}

void SprintRunModelStartFin::processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit)
{
    if (signalId == HitSignal::ResetRequest) {
        if (!m_isArchive)
            emit externalResetRunRequest();
        return;
    }
    if (!m_leftLane || !m_rightLane) {
        qCDebug(lcEngine) << "SprintRunModelStartFin: hit before the lanes exist, node" << nodeId << "signal"
                          << signalId;
        return;
    }
    // Start violations mean nothing without start lights on this course.
    bool laneTook = false;
    if (!DragLaneProcessor::isStartViolationSignal(signalId)) {
        // The 60 ft sensor is the start line here.
        const bool isStart = nodeId == ControllerNode::SixtyFeet;
        // SixtyFeet with signal 2, for example, arrives as Main with LeftBeam.
        laneTook = m_leftLane->processHit(isStart ? int(ControllerNode::Main) : nodeId,
                                          isStart ? int(HitSignal::LeftBeam) : signalId, timestamp, forceHit);
    }
    // Start violations get here too, with false.
    finishHit(laneTook);
}
