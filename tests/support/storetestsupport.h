#pragma once

#include "storereader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtTest>

class DatabaseProvider;

namespace StoreTest {

// A run document from tests/data/store.
QJsonObject readFixture(const QString &name);
QString newTransactionId();

// Requests sent by slot name, queued, as the run models and the run log do.
void requestSave(DatabaseProvider *store, const QString &transactionId, const QJsonObject &run,
                 bool doUpdate);
void requestLoadRun(DatabaseProvider *store, const QString &transactionId, const QString &runUuid);
void requestLoadRace(DatabaseProvider *store, const QJsonArray &raceUuidList);
void requestMarkDeleted(DatabaseProvider *store, const QString &transactionId, const QJsonObject &runItem,
                        bool doRecover);

// The store's answers, received in the test thread in the order they arrive.
class StoreReplies : public QObject
{
    Q_OBJECT

public:
    explicit StoreReplies(DatabaseProvider *store);

    // Waits (processing events) until the transaction is answered.
    bool waitFor(const QString &transactionId, int timeoutMs = 15000);
    bool waitForRunLogs(int count, int timeoutMs = 15000);
    QJsonObject reply(const QString &transactionId) const;

    QStringList answerOrder;
    QList<QPair<QString, QJsonObject>> transactions;
    QList<QJsonObject> savedRuns;
    QList<QJsonArray> runLogs;
    QStringList runLogErrors;
    // The error text each runLogLoaded carried (empty for a read that worked).
    QStringList runLogReplyErrors;
};

// Makes a file impossible to write, as on a read-only medium, until destroyed: by
// its mode, or for a superuser (whom the mode does not stop) by the immutable flag.
class UnwritableFile
{
public:
    explicit UnwritableFile(const QString &path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;

    // Empty when the file is unwritable; otherwise why it could not be made so.
    QString problem() const { return m_problem; }

private:
    bool setImmutable(bool on);

    QString m_path;
    QString m_problem;
    bool m_immutable = false;
    QFileDevice::Permissions m_permissions;
};

// The helper program of these tests (a second process on the same file).
QString helperPath();

// Another process holding a lock on the store's file until release().
class LockHolder
{
public:
    LockHolder() = default;
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;
    ~LockHolder();

    // mode: "immediate" (a write lock) or "exclusive".
    bool start(const QString &mode);
    bool release();

private:
    QProcess m_process;
};

} // namespace StoreTest
