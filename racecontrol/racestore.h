#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;

// The server's SQLite file (WAL): races, their registrations and runs, journal
// items kept raw, and per race an update log with rising positions. One instance
// is one connection, used only by the thread that opened it. Every value is a
// bound parameter; every failed statement leaves its text in lastError().
class RaceStore
{
public:
    explicit RaceStore(const QString &connectionName);
    ~RaceStore();
    RaceStore(const RaceStore &) = delete;
    RaceStore &operator=(const RaceStore &) = delete;

    // Opens (creating when missing) the file and its tables.
    bool open(const QString &filePath);
    QString lastError() const { return error; }

    // Write transactions wait for another writer (the import, a lock) only briefly.
    bool begin();
    bool commit();
    void rollback();

    struct StoredRace
    {
        QString raceUuid;
        QByteArray raceJson;
        QString startDate;
        int raceState = 0;
    };
    // Newest start date first.
    bool races(QList<StoredRace> *out);
    // `found` false for an unknown race.
    bool race(const QString &raceUuid, QJsonObject *out, bool *found);
    bool putRace(const QString &raceUuid, const QJsonObject &race, const QString &startDate, int raceState);

    // Compact JSON texts of a race's registration items in registration UUID order.
    bool registrations(const QString &raceUuid, QList<QPair<QString, QByteArray>> *out);
    // The same as one JSON object {reg UUID: item}, kept beside the race.
    bool registrationsJson(const QString &raceUuid, QByteArray *out);
    bool registrationsOfRacer(const QString &racerUuid, QList<QPair<QString, QByteArray>> *out);
    // The race must be stored already: its registration object is kept beside it.
    bool replaceRegistrations(const QString &raceUuid, const QJsonObject &itemsByRegUuid);

    // Compact JSON texts of a race's server runs in the order they first came.
    bool runs(const QString &raceUuid, QList<QByteArray> *out);
    bool run(const QString &raceUuid, const QString &runUuid, QJsonObject *out, bool *found);
    // The run's finished final pair is kept beside it, so pending pairs need no run parsed.
    bool putRun(const QString &raceUuid, const QString &runUuid, const QJsonObject &run);
    bool finishedPairs(const QString &raceUuid, QSet<QString> *out);

    // A journal item taken as it came; the same item again is kept once.
    bool keepRawItem(const QString &raceUuid, const QByteArray &itemJson);

    bool appendUpdateLine(const QString &raceUuid, const QJsonObject &line);
    // Up to `limit` lines after `afterPosition`, with their positions.
    bool updateLines(const QString &raceUuid, qint64 afterPosition, int limit,
                     QList<QPair<qint64, QByteArray>> *out);
    bool lastPosition(const QString &raceUuid, qint64 *out);

private:
    bool fail(const QString &what, const QString &detail);
    bool execute(QSqlQuery &query, const QString &statement, const QVariantList &values, const char *what);
    bool readObject(const QString &statement, const QVariantList &values, const char *what, QJsonObject *out,
                    bool *found);
    bool readPairs(const QString &statement, const QVariantList &values, const char *what,
                   QList<QPair<QString, QByteArray>> *out);

    QString connection;
    QSqlDatabase db;
    QString error;
};
