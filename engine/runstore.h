#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// What a run model needs of the run store, declared on the engine's side so that the
// engine never includes the store: the requests as slots (reached queued, the store
// lives on its own thread) and every answer as transactionComplete. The store
// (DatabaseProvider) fulfils it.
class RunStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~RunStore() override = default;

signals:
    // Every answer, to every receiver; each acts on its own ids only.
    void transactionComplete(QString transactionId, QJsonObject data);

public slots:
    // doUpdate false stores a new run, true updates the stored one by its UUIDs.
    virtual void saveRun(const QString &transactionId, const QJsonObject &json, bool doUpdate) = 0;
    // The stored runs of the races; the answer goes to whoever reads the run log.
    virtual void loadRaceFromDb(const QJsonArray &raceUuidList) = 0;
    virtual void loadRunFromDb(const QString &transactionId, const QString &runUuid) = 0;
};
