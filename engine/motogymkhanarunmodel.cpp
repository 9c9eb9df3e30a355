#include "motogymkhanarunmodel.h"

#include "motogymkhanalaneprocessor.h"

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
        const auto value = [&lane](const char *key) { return lane.value(QLatin1String(key)).toInt(); };
        lane.insert(QStringLiteral("finishStatus"),
                    MotoGymkhanaLaneProcessor::finishStatus(value("etValue"), value("limitSwitchValue"),
                                                            value("partialFinishValue")));
        lane.remove(QStringLiteral("etRt"));
        lane.remove(QStringLiteral("etRtValue"));
        document.insert(laneName, lane);
    }
    return document;
}

void MotoGymkhanaRunModel::threadStarted()
{
    setLaneProcessors(new MotoGymkhanaLaneProcessor, new MotoGymkhanaLaneProcessor);
    loadLastRun();
}

void MotoGymkhanaRunModel::threadFinished()
{
    DragRunModel::threadFinished();
}
