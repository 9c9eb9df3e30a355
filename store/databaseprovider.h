#pragma once

#include "datafolder.h"
#include "runstore.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <map>

struct sqlite3;
struct sqlite3_stmt;

// The persistent store of closed runs: runs, their two lane results and every
// timing hit, in "tarseldatabase.sqlite" of the data folder. Lives on its own
// thread with its own connection; callers reach it by queued signals and
// slots and get their answers back as signals.
class DatabaseProvider : public RunStore
{
    Q_OBJECT

public:
    static constexpr const char *connectionName = "Mivaro_dbProvider";
    static constexpr const char *databaseFileName = DataFolder::databaseFile;

    // An empty dataFolder means the user's documents folder + "/Mivaro".
    // Creates or migrates the schema here, in the creating thread, then
    // starts the store's own thread.
    // One store per process: the connection name is shared.
    explicit DatabaseProvider(const QString &dataFolder = QString());
    ~DatabaseProvider() override;

    QString databasePath() const { return m_databasePath; }

    // The program is closing: from now on a busy database is given up after a short
    // grace and the requests waiting for it are answered with an error, so that the
    // run models waiting for those answers can close. Requests are still served.
    // Callable from any thread.
    void stop() { m_stopping = true; }

signals:
    // The stored runs of the requested races, in start order. A failed read
    // carries no runs and its error text (empty on success).
    void runLogLoaded(QJsonArray data, QString error);
    // Same reply object as the save's transactionComplete.
    void runSaved(QJsonObject data);
    // transactionComplete (RunStore) carries every answer, to every receiver:
    //   save:   {runDbId, leftResultDbId, rightResultDbId, runUuid}
    //   load:   {action: "loadRunFromDb", runData: run object or {}}
    //   mark:   {action: "markRunDeleted", deletedStatus, runItem}
    // A failed operation adds "error" (ids -1, runData {}, the mark as it was).

    // A race list could not be read: emitted before runLogLoaded, whose empty
    // array then is no run log.
    void runLogLoadFailed(QJsonArray raceUuidList, QString error);

public slots:
    void markRunDeleted(const QString &transactionId, const QJsonObject &jsonRun, bool doRecover);

public:
    // The run models' requests; slots through RunStore, reached by name as well.
    void saveRun(const QString &transactionId, const QJsonObject &json, bool doUpdate) override;
    void loadRaceFromDb(const QJsonArray &raceUuidList) override;
    void loadRunFromDb(const QString &transactionId, const QString &runUuid) override;

private slots:
    void threadStarted();
    void threadFinished();

private:
    using TransactionBody = std::function<bool(QSqlError *)>;

    bool openConnection(QString *error);
    void closeConnection();
    // How far the file's tables are usable: made and up to date, only readable (an
    // old file that cannot be written), or not there.
    enum class Schema { Missing, Readable, Ready };
    Schema prepareSchema(QString *error);
    bool ensureReady(bool write, QString *error);
    // An operation on a ready database (opened, tables made) as one transaction.
    bool perform(bool write, const TransactionBody &body, QString *error);
    bool runTransaction(bool write, const TransactionBody &body, QString *error);
    bool waitBeforeRetry();
    bool exec(const QString &sql, QSqlError *failure);
    QSqlQuery *prepared(const QString &sql, QSqlError *failure);
    bool execPrepared(QSqlQuery *query, QSqlError *failure);

    bool createSchema(QSqlError *failure);
    bool schemaIsCurrent(bool *current, QSqlError *failure);
    bool tablesExist(bool *exist, QSqlError *failure);
    bool schemaNames(QStringList *names, QSqlError *failure);
    bool tableColumns(const QString &table, QStringList *columns, QSqlError *failure);
    bool writeRun(const QJsonObject &json, bool doUpdate, QJsonObject *reply, QSqlError *failure);
    bool rowIdByUuid(const QString &sql, const QJsonValue &uuid, qint64 *id, QSqlError *failure);
    bool readRuns(const QJsonArray &raceUuidList, QJsonArray *runs, QSqlError *failure);
    bool readRun(const QString &runUuid, QJsonObject *run, QSqlError *failure);

    // The loaders read through the connection's own SQLite handle (see SqliteRows).
    sqlite3 *handle() const;
    sqlite3_stmt *directStatement(const QString &sql, QSqlError *failure);
    // Before the connection closes: SQLite keeps a handle with live statements open.
    void finalizeDirectStatements();

    QThread m_thread;
    QSqlDatabase m_db;

    QString m_databasePath;
    // Prepared once per connection and reused by every operation.
    std::map<QString, QSqlQuery> m_statements;
    std::map<QString, sqlite3_stmt *> m_directStatements;
    Schema m_schema = Schema::Missing;
    // Busy retries end at this deadline (a few seconds in the constructor,
    // none while serving) or a grace period after the store is told to stop.
    QDeadlineTimer m_retryLimit;
    std::atomic<bool> m_stopping{false};
    bool m_stopGraceStarted = false;
    QDeadlineTimer m_stopGrace;
};
