#pragma once

#include "dragrunmodel.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class RunStore;

// The screens' face of one run model, on the GUI thread: it owns the run model of
// the loaded race's kind, keeps the last run document and the current race for the
// bindings, re-emits the model's signals and forwards the screens' calls into the
// model's thread by slot name.
class RunModelInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject runResults READ runResults NOTIFY runResultsUpdated)
    Q_PROPERTY(int runKind READ getRunKindIndex WRITE setRunKindIndex)
    // The run's last document in full form (lanes with their timestamps), {} until one came.
    Q_PROPERTY(QJsonObject lastFullRunResults READ lastFullRunResults NOTIFY runResultsUpdated)
    Q_PROPERTY(QJsonObject currentRace READ currentRace NOTIFY currentRaceUpdated)
    Q_PROPERTY(bool isArchive READ isArchive WRITE setIsArchive)

public:
    explicit RunModelInterface(bool isArchive);
    // Deleting the run model waits for its pending store transactions.
    ~RunModelInterface() override;

    QJsonObject runResults() const { return m_runResults; }
    QJsonObject lastFullRunResults() const { return m_lastFullRunResults; }
    QJsonObject currentRace() const { return m_currentRace; }
    bool isArchive() const { return m_isArchive; }
    // Takes effect for the run models created afterwards.
    void setIsArchive(bool value);

    // Not owned; handed to the current run model and to every one created later.
    void setDatabaseProvider(RunStore *store);

    // The current run model, for the direct connections that start-up makes; null
    // while the loaded race's kind has no run model.
    DragRunModel *runModel() const { return m_runModel.get(); }

signals:
    void runResultsUpdated(QJsonObject json);
    void currentRaceUpdated(QJsonObject json);
    void externalResetRunRequest();
    void displayWinner(int lane);
    void resultStatePreForced(QJsonObject data);
    void prepareStart(QJsonObject json);
    void runClosed(QJsonObject data);
    void requestFinalBracketPair(QJsonObject data);
    void runUpdated(QJsonObject);

public slots:
    // Acting in the facade.
    void setRunProcessor(int competitionKind, int distanceKind);
    int getRunKindIndex() const;
    void updateRunResults(QJsonObject json);
    void loadRaceFromDb(QJsonArray racesList);
    void updateRaceFromRemote(QJsonObject data);
    void disableStart();

    // Forwarded into the run model's thread.
    void setRunKindIndex(int v);
    void setTargetRace(QString raceUuid);
    // Kept for the models created later too.
    void setRunUuid(QString runUuid);
    void unlock();
    void lock();
    void reset(bool onlyResults);
    void reset();
    void updateRacerNum(QString id, QString numText, bool updateResults, bool checkInitial);
    void updateRacerNum(QString id, QString numText, bool updateResults);
    void updateRegisteredRacer(QString id, QJsonObject json, bool doUpdateResults);
    void updateRegisteredRacer(QString id, QJsonObject json);
    void close();
    void forceResultState(QString id, int resultStateIndex);
    void doPrintTicket(QImage img, int printCount);
    void forceHitProcess(QString laneName, int hitIndex);
    void switchRacers();
    void setRunData(QJsonObject runData);
    void updateRunToDb(QString raceUuid);
    void setRunName(QString value);
    void removeResult(QString value);
    void prepareRun();
    void setFinalBracketData(QJsonObject data, bool setRacers);
    void setFinalBracketData(QJsonObject data);
    void setDialIn(QString mId, QString dialInText);
    void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool force);
    void processHitLane(int nodeId, int signalId, qlonglong timestamp);
    void maxRunNumChanged(int v);
    void raceLoaded(QJsonObject raceData);
    void updateFromRemote(QJsonArray updateItems, QString raceUuid);
    void setRacesList(QJsonArray lst);

private:
    // The run model of a competition and distance kind; null for a distance kind it has none for.
    static DragRunModel *createRunModel(int competitionKind, int distanceKind, bool isArchive);
    void connectRunProcessor();
    // The run number the current model has reached, once the calls queued before are done.
    int currentRunNumber() const;
    // A new model starts where the one it replaces stood: run number and races.
    void carryOverRunState();
    void publishRestoredRun();
    // Queues a call of the run model's slot by name; a call it cannot take is reported.
    void forward(const char *slot, QGenericArgument a1 = QGenericArgument(),
                 QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument(),
                 QGenericArgument a4 = QGenericArgument());

    QJsonObject m_runResults;
    QJsonObject m_lastFullRunResults;
    RunStore *m_store = nullptr; // not owned
    bool m_isArchive;
    std::unique_ptr<DragRunModel> m_runModel;
    QJsonObject m_currentRace;

    // What the model's replacement must start with.
    int m_runNumber = 1;
    std::optional<QJsonObject> m_raceData;
    std::optional<QJsonArray> m_racesList;
    std::optional<QString> m_targetRace;
    std::optional<QString> m_runUuid;
};
