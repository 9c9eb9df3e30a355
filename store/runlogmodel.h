#pragma once

#include "dragrunmodel.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class DatabaseProvider;

// Every run the run log shows: the stored runs of the loaded races, the server's runs of
// those races and the runs closed here since, one item each, in start order. Counts the
// runs of each kind, numbers the next run, sets and clears deleted marks through the
// store, keeps the racers current from the registration list and tells the race's
// journal of every run it adds, replaces or marks. GUI thread only.
class RunLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { ItemRole = Qt::UserRole + 1 };

    explicit RunLogModel(QObject *parent = nullptr);
    ~RunLogModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The item of a row; {} outside the rows.
    QJsonObject item(int row) const;
    int maxRunNum() const { return m_maxRunNum; }
    // Called once, by the filter view, with the store of the program.
    void connectDatabaseProvider(DatabaseProvider *provider);

signals:
    void markRunDeleted(QString transactionId, QJsonObject runJson, bool doRecover);
    void scrollToBottom();
    void maxRunNumChanged(int maxRunNum);
    void journalAction(QString raceUuid, QJsonObject data);
    void runsCountChanged(QJsonObject jo);

public slots:
    void addNewRun(const QJsonObject &json);
    void transactionComplete(const QString &transactionId, const QJsonObject &data);
    void runSaved(const QJsonObject &data);
    void doMarkRunDeleted(const QJsonObject &json, bool doRecover);
    void runUpdated(const QJsonObject &data);
    // error is the store's: a failed read is no run log and changes nothing.
    void reloadRunLog(const QJsonArray &runLog, const QString &error = QString());
    void regListUpdated(const QJsonObject &json);
    void raceLoaded(const QJsonObject &raceData);
    void clearAll();

private:
    // One row: the item and its start time, read once.
    struct Entry
    {
        QJsonObject item;
        qint64 start;
    };

    QJsonArray convertServerRuns(const QJsonArray &runs, const QString &raceUuid) const;
    static QJsonObject toJournalRun(const QJsonObject &item);
    void recountRuns();
    static bool updateLaneRacerData(QJsonObject &lane, const QJsonObject &json);
    static QString formatMsecs(int msecs);
    static bool runStartedBefore(const Entry &a, const Entry &b);

    // Start time of an item in ms since the epoch; an unreadable one is earlier than any.
    static qint64 startTime(const QJsonObject &item);
    void completeItem(QJsonObject &item) const;
    void computeMaxRunNum();
    // The shown texts of a lane from its values.
    static void completeLane(QJsonObject &lane);
    // "finalBracketData" with the racers of both lanes, as the journal wants it for a
    // replaced or marked run.
    static QJsonObject bracketWithRacers(const QJsonObject &item);
    // The entry whose item has the run UUID, searching from the front; -1 for none.
    int rowOfRun(const QString &runUuid) const;
    // Loads the item into resaveRunModel and stores it there as an update.
    void resaveRun(QJsonObject &item);
    void emitRowChanged(int row);

    QMap<int, QString> m_resultStateNames;
    QMap<QString, QString> m_raceNames;
    DragRunModel m_resaveRunModel;
    std::map<qint64, int> m_runKindByStart;
    std::map<QString, bool> m_knownRunUuids;
    std::vector<Entry> m_runItems;
    QStringList m_pendingTransactions;
    int m_maxRunNum = 0;
};
