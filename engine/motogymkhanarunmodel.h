#pragma once

#include "dragrunmodel.h"

// A run of moto gymkhana: a drag run model whose lanes are moto gymkhana lanes and
// whose lane results carry the finish status instead of et + rt.
class MotoGymkhanaRunModel : public DragRunModel
{
    Q_OBJECT
public:
    explicit MotoGymkhanaRunModel(int isArchive, QObject *parent = nullptr);
    // Stops the thread while this class's document is still the one "lastrun.json" gets.
    ~MotoGymkhanaRunModel() override;

    QJsonObject runResultsJson(bool full) override;

private slots:
    void threadStarted() override;
    // The drag model's: the lanes go with the thread.
    void threadFinished() override;
};
