/*
 * Shows the rows of a RegistrationListModel that pass two filters, a start-number prefix and a
 * race, and translates between source rows, view rows, group keys and registration UUIDs.
 * setSourceModel keeps a typed pointer to the list beside the one in the base class; the filter
 * and the lookups read through it and answer as for an empty list while it is null. Both setters
 * go through applyFilter, which stores the value and filters again. Lookups that end in
 * rowOfGroupKey can clear the search text.
 */
#include "registrationlistfiltermodel.h"

#include "registrationlistmodel.h"

#include <algorithm>

RegistrationListFilterModel::RegistrationListFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {}

QVariant RegistrationListFilterModel::data(const QModelIndex &index, int role) const
{
    if (!sourceModel() || !index.isValid())
        return QVariant();
    return sourceModel()->data(mapToSource(index), role);
}

void RegistrationListFilterModel::setSourceModel(QAbstractItemModel *sourceModel)
{
    // Set before the base class takes the model, since rows may be filtered from then on and
    // filterAcceptsRow reads m_source. A model of another type leaves it null: every row passes
    // while both filters are empty, and none once one is set.
    m_source = qobject_cast<RegistrationListModel *>(sourceModel);
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

bool RegistrationListFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_searchText.isEmpty() && m_raceFilter.isEmpty())
        return true;
    if (!m_source || sourceParent.isValid() || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return false;
    // The number first: it is read from the list's row array, the races only
    // from the group's records.
    if (!m_source->firstNum(sourceRow).startsWith(m_searchText, Qt::CaseSensitive))
        return false;
    if (m_raceFilter.isEmpty())
        return true;
    const RegItem::Group &group = m_source->group(sourceRow);
    // One record of the race is enough to keep the whole group visible, records of other races
    // included.
    return std::any_of(group.begin(), group.end(),
                       [this](const auto &entry) { return entry.second.raceUuid == m_raceFilter; });
}

// The filter points to m_searchText or m_raceFilter. The value has to be stored before
// invalidateFilter, which runs filterAcceptsRow against the members.
void RegistrationListFilterModel::applyFilter(QString *filter, const QString &value)
{
    emit layoutAboutToBeChanged();
    *filter = value;
    invalidateFilter();
    emit layoutChanged();
}

void RegistrationListFilterModel::setSearchText(const QString &v)
{
    if (v != m_searchText)
        applyFilter(&m_searchText, v);
}

void RegistrationListFilterModel::setRaceFilter(const QString &raceUuid)
{
    applyFilter(&m_raceFilter, raceUuid);
}

QJsonObject RegistrationListFilterModel::get(int indx) const
{
    if (indx < 0 || indx >= rowCount())
        return QJsonObject();
    return data(index(indx, 0), RegistrationListModel::ItemRole).toJsonObject();
}

int RegistrationListFilterModel::sourceIndex(int v) const
{
    if (v < 0 || v >= rowCount())
        return -1;
    return mapToSource(index(v, 0)).row();
}

int RegistrationListFilterModel::filteredIndex(int v) const
{
    return viewRowOf(v);
}

int RegistrationListFilterModel::viewRowOf(int sourceRow) const
{
    if (!sourceModel() || sourceRow < 0 || sourceRow >= sourceModel()->rowCount())
        return -1;
    const QModelIndex viewIndex = mapFromSource(sourceModel()->index(sourceRow, 0));
    return viewIndex.isValid() ? viewIndex.row() : -1;
}

// With 7 typed, asking for a group of number 12 clears the text and then gives its row. The source
// row stays usable across that, because clearing changes the view and not the list.
int RegistrationListFilterModel::rowOfGroupKey(const QString &key)
{
    if (!m_source)
        return -1;
    const int sourceRow = m_source->rowOfGroupKey(key);
    if (sourceRow < 0)
        return -1;
    const int viewRow = viewRowOf(sourceRow);
    if (viewRow >= 0)
        return viewRow;
    // The callers use the answer as a row of this view: a group that the
    // race filter hides has none, even with the search text cleared.
    setSearchText(QString());
    return viewRowOf(sourceRow);
}

int RegistrationListFilterModel::getIndexOf(const QJsonObject &item)
{
    // The parts must be joined in the same order as in RegItem::groupKey, otherwise no group is
    // found. A missing field counts as empty text.
    return rowOfGroupKey(item.value(QLatin1String("startNum")).toString() +
                         item.value(QLatin1String("racerUuid")).toString() +
                         item.value(QLatin1String("carUuid")).toString());
}

int RegistrationListFilterModel::getIndexByUuid(const QString &uuid)
{
    if (!m_source)
        return -1;
    const auto stored = m_source->regItemsByUuid().find(uuid);
    if (stored == m_source->regItemsByUuid().end())
        return -1;
    return rowOfGroupKey(stored->second.groupKey());
}

QJsonObject RegistrationListFilterModel::getItemByUuid(const QString &uuid) const
{
    if (m_source) {
        const auto stored = m_source->regItemsByUuid().find(uuid);
        if (stored != m_source->regItemsByUuid().end())
            return stored->second.toJson();
    }
    // An unknown UUID gives the JSON of a default RegItem, not an empty object as get does.
    return RegItem().toJson();
}

int RegistrationListFilterModel::getIndexByNum(const QString &num) const
{
    if (!m_source || num.isEmpty())
        return -1;
    // Every group of the number has a key that begins with it, and those keys
    // stand together in key order.
    int firstSourceRow = -1;
    for (int row = m_source->lowerBoundRow(num); row < m_source->rowCount(); ++row) {
        if (!m_source->groupKey(row).startsWith(num))
            break;
        const RegItem::Group &group = m_source->group(row);
        // The prefix alone is not enough: for number 1 the walk also meets the keys of 12 and 105,
        // so the number of the group's first record is compared in full.
        if (group.empty() || group.begin()->second.num != num)
            continue;
        const int viewRow = viewRowOf(row);
        if (viewRow >= 0)
            return viewRow;
        if (firstSourceRow < 0)
            firstSourceRow = row;
    }
    return firstSourceRow;
}

bool RegistrationListFilterModel::containsNum(const QString &num) const
{
    if (!m_source || num.isEmpty())
        return false;
    for (const auto &entry : m_source->regItemsByUuid()) {
        const RegItem &item = entry.second;
        // The number must match exactly and the race filter counts, but the search text does not:
        // a number hidden by typing is still found.
        if (item.num == num && (m_raceFilter.isEmpty() || item.raceUuid == m_raceFilter))
            return true;
    }
    return false;
}

QJsonObject RegistrationListFilterModel::getItemByNum(const QString &num) const
{
    return m_source ? m_source->getItemByNum(num) : QJsonObject();
}
