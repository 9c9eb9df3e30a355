/*
 * Narrows the run log to one run kind, or to the deleted runs, and to a searched racer, and passes
 * the log's signals on to the screens. The filter setters store their value and have the rows
 * tested again by filterAcceptsRow, which reads the items straight from the log. Counts arrive
 * from the log as one object and are kept, so that a change of filter can pick another count
 * without asking the log.
 */
#include "runlogfiltermodel.h"

#include "databaseprovider.h"
#include "rundocumentkeys.h"
#include "storelog.h"

namespace {

// This filter value stands beside the run kinds: it selects the deleted runs of every kind.
constexpr int deletedRunsFilter = 3;

// A lane matches the search by the exact start number or a part of the racer's name.
bool laneMatches(const QJsonObject &item, const QString &laneName, const QString &text)
{
    const QJsonObject racer = item.value(laneName).toObject().value(RunDocument::racerData()).toObject();
    return racer.value(QStringLiteral("num")).toString() == text ||
           racer.value(QStringLiteral("name")).toString().contains(text, Qt::CaseInsensitive);
}

} // namespace

RunLogFilterModel::RunLogFilterModel(QObject *parent, DatabaseProvider *provider)
    : QSortFilterProxyModel(parent), m_runDataModel(true)
{
    setSourceModel(&m_runLog);
    m_runLog.connectDatabaseProvider(provider);
    connect(&m_runLog, &RunLogModel::scrollToBottom, this, &RunLogFilterModel::scrollToBottom);
    connect(&m_runLog, &RunLogModel::maxRunNumChanged, this, &RunLogFilterModel::maxRunNumChanged);
    connect(&m_runLog, &RunLogModel::runsCountChanged, this, &RunLogFilterModel::runsCountChanged);
    m_runDataModel.setDatabaseProvider(provider);
    // A run edited through the archive model thus replaces its item in the log.
    connect(&m_runDataModel, &RunModelInterface::runUpdated, &m_runLog, &RunLogModel::runUpdated);
}

RunLogFilterModel::~RunLogFilterModel()
{
    // The run log goes before the proxy's base: the proxy lets go of it first.
    setSourceModel(nullptr);
}

void RunLogFilterModel::updateUniqRunsCount()
{
    // The log sends counts under "total", "0", "1" and "2"; a filter value without an entry, such
    // as 3, gives 0.
    const QString key = m_runKindFilter == -1 ? QStringLiteral("total") : QString::number(m_runKindFilter);
    m_uniqRunsCount = m_runCounts.value(key).toInt(0);
    emit uniqRunsCountChanged(m_uniqRunsCount);
}

void RunLogFilterModel::setRunKindFilter(int value)
{
    m_runKindFilter = value;
    invalidateFilter();
    updateUniqRunsCount();
}

void RunLogFilterModel::markRunDeleted(const QString &runUuid, int index, bool doRecover)
{
    // The given index is a row of the filtered view, so it has to be mapped: with a filter set,
    // view row 0 may be log row 7.
    const QModelIndex source = mapToSource(this->index(index, 0));
    if (!source.isValid())
        return;
    const QJsonObject item = m_runLog.item(source.row());
    // The row may have moved between the click and the call.
    if (item.value(RunDocument::runUuid()).toString() != runUuid)
        return;
    QMetaObject::invokeMethod(&m_runLog, "doMarkRunDeleted", Q_ARG(QJsonObject, item),
                              Q_ARG(bool, doRecover));
}

void RunLogFilterModel::setSearchFilterText(const QString &txt)
{
    m_searchFilterText = txt;
    invalidateFilter();
}

void RunLogFilterModel::runsCountChanged(const QJsonObject &v)
{
    m_runCounts = v;
    updateUniqRunsCount();
}

void RunLogFilterModel::clearAll()
{
    m_runKindFilter = -1;
    m_searchFilterText.clear();
    invalidateFilter();
    QMetaObject::invokeMethod(&m_runLog, "clearAll");
}

bool RunLogFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    const QJsonObject item = m_runLog.item(sourceRow);
    const bool deleted = item.value(QStringLiteral("isDeleted")).toInt(0) != 0;
    // Deleted runs pass under the deleted filter alone, and -1 therefore means every run that is
    // not deleted.
    if (deleted != (m_runKindFilter == deletedRunsFilter))
        return false;
    if (m_runKindFilter != -1 && m_runKindFilter != deletedRunsFilter &&
        item.value(RunDocument::runKindIndex()).toInt(-1) != m_runKindFilter)
        return false;
    // The empty search has to end here, because every name contains the empty text.
    if (m_searchFilterText.isEmpty())
        return true;
    return laneMatches(item, QStringLiteral("left"), m_searchFilterText) ||
           laneMatches(item, QStringLiteral("right"), m_searchFilterText);
}
