/*
 * Runs the drag run model with two moto gymkhana lanes and rewrites each lane of its result
 * document. The thread is started and stopped in this class, not in the base, because the
 * overrides are reachable only while this object is fully built.
 */
#include "motogymkhanarunmodel.h"

#include "motogymkhanalaneprocessor.h"
#include "rundocumentkeys.h"

MotoGymkhanaRunModel::MotoGymkhanaRunModel(int isArchive, QObject *parent)
    : DragRunModel(isArchive, parent, DeferredStart{})
{
    startThread();
}

MotoGymkhanaRunModel::~MotoGymkhanaRunModel()
{
    stopThread();
}

QJsonObject MotoGymkhanaRunModel::runResultsJson(bool full)
{
    QJsonObject document = DragRunModel::runResultsJson(full);
    for (const char *laneName : {"left", "right"}) {
        QJsonObject lane = document.value(laneName).toObject();
        const auto value = [&lane](const QString &key) { return lane.value(key).toInt(); };
        lane.insert(QStringLiteral("finishStatus"),
                    MotoGymkhanaLaneProcessor::finishStatus(value(RunDocument::etValue()),
                                                            value(RunDocument::limitSwitchValue()),
                                                            value(RunDocument::partialFinishValue())));
        // The lane is a copy taken out of the document, so its changes count only once it is
        // inserted again below.
        lane.remove(RunDocument::etRt());
        lane.remove(RunDocument::etRtValue());
        document.insert(laneName, lane);
    }
    return document;
}

void MotoGymkhanaRunModel::threadStarted()
{
    // The lanes must be in place before the last run is loaded into them.
    setLaneProcessors(new MotoGymkhanaLaneProcessor, new MotoGymkhanaLaneProcessor);
    loadLastRun();
}

void MotoGymkhanaRunModel::threadFinished()
{
    DragRunModel::threadFinished();
}
