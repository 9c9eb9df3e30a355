// The run model's side of the run store: re-saving an edited run, opening a
// stored run and taking the store's answers.

#include "dragrunmodel.h"

#include "enginelog.h"
#include "rundocumentkeys.h"
#include "runstore.h"

#include <QMutexLocker>

namespace {

// Start-up and the facades hand the store over by slot name, queued.
[[maybe_unused]] const int storePointerType = qRegisterMetaType<RunStore *>();

const QString loadRunAction = QStringLiteral("loadRunFromDb");

} // namespace

void DragRunModel::setDatabaseProvider(RunStore *store)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, store] { setDatabaseProvider(store); }, Qt::QueuedConnection);
        return;
    }
    // The facades hand the store to a model more than once; a second set of
    // connections would store every closed run twice.
    if (store == m_store)
        return;
    for (const QMetaObject::Connection &connection : qAsConst(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_store = store;
    if (!store)
        return;
    m_storeConnections = {
        connect(this, &DragRunModel::saveRun, store, &RunStore::saveRun),
        connect(this, &DragRunModel::loadRunFromDb, store, &RunStore::loadRunFromDb),
        connect(store, &RunStore::transactionComplete, this, &DragRunModel::transactionComplete),
        connect(store, &QObject::destroyed, this, &DragRunModel::storeDestroyed),
    };
}

void DragRunModel::storeDestroyed(QObject *store)
{
    if (store != m_store)
        return;
    m_store = nullptr;
    m_storeConnections.clear();
    // The store answers what it was given before it goes; whatever is still
    // waiting now never will be, and must not keep the model from closing.
    giveUpPendingTransactions(QStringLiteral("closed before answering"));
}

void DragRunModel::loadRaceFromDb(const QJsonArray &raceUuidList)
{
    if (!m_store)
        return;
    if (!QMetaObject::invokeMethod(m_store, "loadRaceFromDb", Q_ARG(QJsonArray, raceUuidList)))
        qCWarning(lcEngine) << "DragRunModel: the run store did not take the race list request";
}

void DragRunModel::updateRunToDb(const QString &raceUuid)
{
    const QString transactionId = newUuid();
    // Only a request that somebody will answer may hold up the destructor.
    if (m_store)
        addPendingTransaction(transactionId);
    else
        qCWarning(lcEngine).noquote()
            << "DragRunModel: no run store, run" << m_runUuid << "of race" << raceUuid << "is not saved";
    QJsonObject document = runResultsJson(true);
    document.insert(RunDocument::raceUuid(), raceUuid);
    emit saveRun(transactionId, document, true);
    emit runUpdated(document);
}

void DragRunModel::setRunData(const QJsonObject &data)
{
    const QString runUuid = data.value(RunDocument::runUuid()).toString();
    if (runUuid.isEmpty()) {
        loadRunJson(data, true);
        return;
    }
    reset(false);
    loadRunJson(data, true);
    const QString transactionId = newUuid();
    m_runLoadTransaction = transactionId;
    if (m_store)
        addPendingTransaction(transactionId);
    emit loadRunFromDb(transactionId, runUuid);
    m_runRace = data.value(RunDocument::raceUuid()).toString();
}

void DragRunModel::transactionComplete(const QString &transactionId, const QJsonObject &data)
{
    if (!isPendingTransaction(transactionId))
        return;
    // The id stays listed until the run is loaded, so the destructor cannot
    // overtake the load.
    if (data.value(QStringLiteral("action")).toString() == loadRunAction) {
        const QJsonObject run = data.value(QStringLiteral("runData")).toObject();
        const QString error = data.value(QStringLiteral("error")).toString();
        if (transactionId != m_runLoadTransaction) {
            // A later run was opened meanwhile; this one must not replace it.
        } else if (!error.isEmpty()) {
            qCWarning(lcEngine).noquote()
                << "DragRunModel: the stored run could not be read, it stays as opened:" << error;
        } else if (run.isEmpty()) {
            qCWarning(lcEngine).noquote()
                << "DragRunModel: run" << m_runUuid << "is not in the run store, it stays as opened";
        } else {
            loadRunJson(run, false);
        }
        if (transactionId == m_runLoadTransaction)
            m_runLoadTransaction.clear();
    }
    takePendingTransaction(transactionId);
}

bool DragRunModel::isPendingTransaction(const QString &transactionId) const
{
    QMutexLocker lock(&m_pendingMutex);
    return m_pendingTransactions.contains(transactionId);
}
