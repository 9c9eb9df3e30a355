/*
 * Builds a run model around two lap lanes, which threadStarted installs before the last run is
 * loaded.
 */
#include "sprintrunmodelsynclapbefore.h"

#include "sprintlaneprocessorsyncbefore.h"

SprintRunModelSyncLapBefore::SprintRunModelSyncLapBefore(int isArchive, QObject *parent)
    : SprintRunModelSyncLapBefore(isArchive, parent, DeferredStart{})
{
    startThread();
}

// Leaves starting the thread to the subclass constructor, where the subclass's own threadStarted
// is in effect.
SprintRunModelSyncLapBefore::SprintRunModelSyncLapBefore(int isArchive, QObject *parent, DeferredStart)
    : DragRunModel(isArchive, parent, DeferredStart{})
{
}

SprintRunModelSyncLapBefore::~SprintRunModelSyncLapBefore()
{
    stopThread();
}

void SprintRunModelSyncLapBefore::threadStarted()
{
    setLaneProcessors(new SprintLaneProcessorSyncBefore, new SprintLaneProcessorSyncBefore);
    loadLastRun();
}
