#pragma once

#include "draglaneprocessor.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

class RunStore;

// The run in progress: a worker in a thread of its own that owns the two lane
// processors, routes every timing hit to its lane or lanes, decides the winner,
// publishes the run document with runResultsUpdated, keeps the last run in
// "lastrun.json" and appends every hit to the daily log.
//
// Subclasses (other competition kinds) replace runResultsJson, threadStarted,
// threadFinished and processHitLane. A subclass constructor passes DeferredStart
// to the protected constructor and calls startThread() at its end, so that the
// thread never runs a virtual of a half-built object, and calls stopThread() in
// its own destructor, so that the thread never runs the base class's version of a
// virtual while the object is torn down.
class DragRunModel : public QObject
{
    Q_OBJECT
public:
    explicit DragRunModel(int isArchive, QObject *parent = nullptr);
    ~DragRunModel() override;

    // The run document; full decides the lane form. Builds the per-race run
    // identities as it goes, so it is only called in the model's thread.
    Q_INVOKABLE virtual QJsonObject runResultsJson(bool full);
    // Restores the run from a run document; the run log calls it by name.
    Q_INVOKABLE void loadRunJson(const QJsonObject &document, bool recompute);

    // Winner of two calculated lanes: "left", "right" or "none".
    static QString decideWinner(const DragLaneProcessor &left, const DragLaneProcessor &right);
    // Final state of a calculated lane once the winner is known (forced states stay).
    static void applyWinnerState(DragLaneProcessor &lane, bool isWinner);

    // Run store hookup (dragrunmodelstore.cpp): stored runs are re-saved and
    // loaded back through the store's queued slots; every answer comes to
    // transactionComplete and only the ids this model is waiting for count.
public slots:
    // Not owned. Connects the requests and the answers once; a call from
    // another thread is carried out in the model's own thread.
    void setDatabaseProvider(RunStore *store);
    // Asks the store for the stored runs of the races; the run log takes the answer.
    void loadRaceFromDb(const QJsonArray &raceUuidList);
    // Stores the run over its stored version for one race.
    void updateRunToDb(const QString &raceUuid);
    // Opens a run from the run log, then loads its stored version over it.
    void setRunData(const QJsonObject &data);
    void transactionComplete(const QString &transactionId, const QJsonObject &data);

private slots:
    void storeDestroyed(QObject *store);
    void processQueuedCalls();

private:
    bool isPendingTransaction(const QString &transactionId) const;

    QVector<QMetaObject::Connection> m_storeConnections;
    // The latest run asked for by setRunData; older answers only end their wait.
    QString m_runLoadTransaction;

signals:
    void runResultsUpdated(QJsonObject data);
    void runClosed(QJsonObject data);
    void saveRun(QString transactionId, QJsonObject json, bool doUpdate);
    void loadRunFromDb(QString transactionId, QString runUuid);
    void runUpdated(QJsonObject);
    void displayWinner(int lane);
    void remoteRaceUpdated(QJsonObject data);
    void requestFinalBracketPair(QJsonObject data);
    void resultStatePreForced(QJsonObject data);
    void prepareStart(QJsonObject json);
    void externalResetRunRequest();

public slots:
    virtual void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit);
    void processHitLane(int nodeId, int signalId, qlonglong timestamp);

    // Operations on the run as a whole, called by the screens, the server link and
    // the run log (dragrunmodellifecycle.cpp).
    void close();
    void reset(bool onlyResults);
    void reset();
    void lock();
    void unlock();
    void forceHitProcess(QString laneName, int hitIndex);
    void forceResultState(QString id, int resultStateIndex);
    void removeResult(QString value);
    void setDialIn(QString id, QString dialInText);
    void switchRacers();
    void setRunName(QString value);
    void maxRunNumChanged(int v);
    void setRunKindIndex(int v);
    void setTargetRace(QString value);
    // Names the run; start-up gives the next run model the fixed UUID "nextRunUuid",
    // by which the server's final pair suggestions for the next run find it.
    void setRunUuid(QString value);
    void setRacesList(QJsonArray raceUuidList);
    void raceLoaded(QJsonObject raceData);
    void updateRacerNum(QString id, QString numText, bool doUpdateResults, bool resetInitial);
    void updateRacerNum(QString id, QString numText, bool doUpdateResults);
    void updateRegisteredRacer(QString id, QJsonObject json, bool doUpdateResults);
    void updateRegisteredRacer(QString id, QJsonObject json);
    void setFinalBracketData(QJsonObject data, bool setRacers);
    void setFinalBracketData(QJsonObject data);
    void prepareRun();
    void updateFromRemote(QJsonArray updateItems, QString raceUuid);

    // Prints printCount copies of the ticket image (one print job each) on the
    // first system printer whose name contains "POS".
    void doPrintTicket(QImage url, int printCount);

protected slots:
    // Run in the model's thread when it starts and when it finishes.
    virtual void threadStarted();
    virtual void threadFinished();

protected:
    struct DeferredStart
    {
    };
    DragRunModel(int isArchive, QObject *parent, DeferredStart);
    void startThread();
    // Waits a bounded time for the store's answers still due, then quits the thread and
    // waits for it; the hits already queued are processed first. Safe to call more than
    // once. Every class that replaces a virtual the thread calls (threadStarted,
    // threadFinished, runResultsJson, processHitLane) calls it in its own destructor,
    // so that the thread never runs a base class's version while the object is torn down.
    void stopThread();

    // Takes ownership of the two lanes and makes each the other's partner.
    void setLaneProcessors(DragLaneProcessor *left, DragLaneProcessor *right);
    // Routes a hit to the lane(s) its signal belongs to; true when a lane took it.
    bool routeHitToLanes(int nodeId, int signalId, qint64 timestamp, bool forceHit);

    // Calculates the lanes, decides the winner, publishes the full run document,
    // then signals a new winner; returns the document it published.
    QJsonObject updateResults(bool quiet);
    // The rest of a hit once the lanes have seen it: the run is published when a lane
    // took the hit, and "lastrun.json" is written after every hit.
    void finishHit(bool laneTook);
    void saveLastRun();
    // The same with the full run document already built for this state of the run.
    void saveLastRun(const QJsonObject &document);
    void loadLastRun();
    void appendToDailyLog(const QString &text);
    void updateRunName();
    QString defaultRunName() const;

    // Store transactions awaiting their answer; the destructor polls them from
    // another thread, hence the lock.
    void addPendingTransaction(const QString &transactionId);
    // True when the id was pending; removes every occurrence.
    bool takePendingTransaction(const QString &transactionId);
    bool hasPendingTransactions() const;
    // Forgets the transactions still pending, with one line naming them.
    void giveUpPendingTransactions(const QString &why);

    static QString newUuid();

    QThread m_thread;
    QString m_winner = QStringLiteral("none");
    QMap<QString, QString> m_raceNames; // race UUID -> name
    QStringList m_racesList;            // race UUIDs in load order
    QString m_runRace;                  // race of a run loaded from the run log
    RunStore *m_store = nullptr;        // not owned
    qint64 m_lastBracketRequest = 0;
    std::unique_ptr<DragLaneProcessor> m_leftLane;
    std::unique_ptr<DragLaneProcessor> m_rightLane;
    const bool m_isArchive;
    QString m_runName;
    QJsonObject m_finalBracketData;
    qint32 m_maxRunNum = 1;
    QDateTime m_runStart; // invalid = none
    qint32 m_runKindIndex = 0;
    QString m_runUuid;
    QMap<QString, QString> m_runUuidsByRace; // race UUID -> run UUID
    QString m_targetRace;
    const QString m_dataFolder;

private:
    void signalWinner(bool quiet);

    // Helpers of the run operations.
    // The lane named "left" or "right"; null for another name.
    DragLaneProcessor *laneNamed(const QString &name) const;
    // The lane of a racer id, "left"/"nextLeft" or "right"/"nextRight", and its partner; null for another id.
    DragLaneProcessor *laneForRacer(const QString &id, DragLaneProcessor **other = nullptr) const;
    // Asks the server for the pair of a final with the given document; the pair held so far is dropped.
    void requestFinalPair(QJsonObject document);
    // The final pair as the run keeps it, from the server's pair object.
    static QJsonObject finalBracketFromPair(const QJsonObject &pair);

    QStringList m_pendingTransactions;
    mutable QMutex m_pendingMutex;
    bool m_saveFailing = false;
};
