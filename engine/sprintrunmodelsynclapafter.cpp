/*
 * Runs the lap model with lanes that finish each other, created in threadStarted.
 */
#include "sprintrunmodelsynclapafter.h"

#include "sprintlaneprocessorsyncafter.h"

SprintRunModelSyncLapAfter::SprintRunModelSyncLapAfter(int isArchive, QObject *parent)
    : SprintRunModelSyncLapBefore(isArchive, parent, DeferredStart{})
{
    startThread();
}

SprintRunModelSyncLapAfter::~SprintRunModelSyncLapAfter()
{
    // The base destructor calls stopThread again after this one.
    stopThread();
}

void SprintRunModelSyncLapAfter::threadStarted()
{
    setLaneProcessors(new SprintLaneProcessorSyncAfter, new SprintLaneProcessorSyncAfter);
    loadLastRun();
}
