#pragma once

#include "runlogmodel.h"
#include "runmodelinterface.h"

#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QString>

class DatabaseProvider;

// The run log as the screens see it: the runs of one kind or the deleted ones, searched
// by racer, with the count of the chosen kind and the number for the next run. Owns the
// run log and the archive run model through which a stored run is edited. Never sorts:
// rows keep the log's start order. GUI thread only.
class RunLogFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QObject *runDataModel READ runDataModel CONSTANT)
    Q_PROPERTY(int maxRunNum READ maxRunNum NOTIFY maxRunNumChanged)
    Q_PROPERTY(int uniqRunsCount READ uniqRunsCount NOTIFY uniqRunsCountChanged)

public:
    RunLogFilterModel(QObject *parent, DatabaseProvider *provider);
    ~RunLogFilterModel() override;

    QObject *runDataModel() { return &m_runDataModel; }
    int maxRunNum() const { return m_runLog.maxRunNum(); }
    int uniqRunsCount() const { return m_uniqRunsCount; }

    // For the start-up's connections.
    RunLogModel &runLog() { return m_runLog; }
    RunModelInterface &archiveRun() { return m_runDataModel; }

signals:
    void uniqRunsCountChanged(int newCount);
    void scrollToBottom();
    void maxRunNumChanged(int maxRunNum);

public slots:
    void setRunKindFilter(int value);
    void markRunDeleted(const QString &runUuid, int index, bool doRecover);
    void setSearchFilterText(const QString &txt);
    void runsCountChanged(const QJsonObject &v);
    void clearAll();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void updateUniqRunsCount();

    RunModelInterface m_runDataModel;
    int m_runKindFilter = -1;
    QString m_searchFilterText;
    RunLogModel m_runLog;
    int m_uniqRunsCount = 0;
    QJsonObject m_runCounts;
};
