/*
 * Keeps registrations in two maps, one by registration UUID and one by group key, and shows each
 * group as a row. The maps hold separate copies of a record, so each change to the first is
 * carried to the second by regroup, takeOutOfGroup or putIntoGroup. The vector of rows holds
 * iterators into the group map in key order, which lets rows be found by binary search. A reload
 * rebuilds everything inside a model reset, while update lines insert, remove or touch single rows
 * and publish the list at most once per batch.
 */
#include "registrationlistmodel.h"

#include "storelog.h"

#include <algorithm>

namespace {

// A template because Row is a private type of the model that a free function cannot name; the type
// is supplied where lower_bound is called.
template <typename Row>
bool rowKeyBefore(const Row &row, const QString &key)
{
    return row.group->first < key;
}

} // namespace

RegistrationListModel::RegistrationListModel(QObject *parent) : QAbstractListModel(parent) {}

int RegistrationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RegistrationListModel::data(const QModelIndex &index, int role) const
{
    // An index of a proxy is refused here, so a view on top has to map it to this model first.
    if (!index.isValid() || index.model() != this || index.row() < 0 || size_t(index.row()) >= m_rows.size())
        return QVariant();
    const RegItem::Group &rowGroup = group(index.row());
    if (rowGroup.empty())
        return QVariant();
    // The record with the lowest registration UUID stands for the row; the item role passes the
    // whole group along with it.
    const RegItem &first = rowGroup.begin()->second;
    switch (role) {
    case ItemRole:
        return first.toJson(rowGroup);
    case DisplayTextRole:
        return QStringLiteral("%1 - %2").arg(first.num, first.name);
    case NumRole:
    case NameRole: // the screens read the start number under both names
        return first.num;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> RegistrationListModel::roleNames() const
{
    return {
        {ItemRole, QByteArrayLiteral("item")},
        {DisplayTextRole, QByteArrayLiteral("displayText")},
        {NumRole, QByteArrayLiteral("num")},
        {NameRole, QByteArrayLiteral("name")},
    };
}

int RegistrationListModel::lowerBoundRow(const QString &key) const
{
    // Relies on m_rows being sorted by key. With the keys 12A, 12B and 7C, the text 12 gives row
    // 0, 13 gives row 2, and 8 gives 3, which is one past the last row.
    return int(std::lower_bound(m_rows.begin(), m_rows.end(), key, rowKeyBefore<Row>) - m_rows.begin());
}

int RegistrationListModel::rowOfGroupKey(const QString &key) const
{
    const int row = lowerBoundRow(key);
    // The lower bound may be the next greater key: with 12A and 7C, a search for 12B lands on 7C,
    // so the key is compared before the row is returned.
    return size_t(row) < m_rows.size() && m_rows[size_t(row)].group->first == key ? row : -1;
}

QJsonObject RegistrationListModel::getItemByNum(const QString &num) const
{
    if (num.isEmpty())
        return QJsonObject();
    for (const auto &entry : m_regItemsByUuid) {
        const RegItem &item = entry.second;
        if (item.num != num)
            continue;
        const auto groupIt = m_groups.find(item.groupKey());
        return groupIt != m_groups.end() ? item.toJson(groupIt->second) : item.toJson(RegItem::Group{});
    }
    return QJsonObject();
}

// Two registrations with number 12 become one array under 12 in byNum, in registration UUID order.
// A registration without a number appears in byRegUuid alone.
void RegistrationListModel::publishRegistrationList()
{
    QJsonObject byNum;
    QJsonObject byRegUuid;
    // Items of one number are collected first: appending to an array inside
    // the object would copy it for every registration.
    std::map<QString, QJsonArray> itemsByNum;
    for (const auto &entry : m_regItemsByUuid) {
        const QJsonObject json = entry.second.toJson();
        if (!entry.second.num.isEmpty())
            itemsByNum[entry.second.num].append(json);
        byRegUuid.insert(entry.first, json);
    }
    for (const auto &entry : itemsByNum)
        byNum.insert(entry.first, entry.second);
    emit registrationListUpdated(
        QJsonObject{{QStringLiteral("byNum"), byNum}, {QStringLiteral("byRegUuid"), byRegUuid}});
}

void RegistrationListModel::reloadRegistrationList(const QJsonObject &race)
{
    // The reset has to span the clearing and the rebuilding: once m_groups is cleared, the
    // iterators in m_rows are invalid until rebuildRows replaces them. A race object without races
    // ends as an empty list, which is published too.
    beginResetModel();
    m_regItemsByUuid.clear();
    m_groups.clear();
    const QJsonObject races = race.value(QLatin1String("races")).toObject();
    for (auto raceIt = races.constBegin(); raceIt != races.constEnd(); ++raceIt) {
        const QJsonObject regItems = raceIt.value().toObject().value(QLatin1String("regItems")).toObject();
        for (auto itemIt = regItems.constBegin(); itemIt != regItems.constEnd(); ++itemIt) {
            RegItem item;
            item.fromRegItemJson(itemIt.value().toObject(), raceIt.key());
            m_regItemsByUuid[item.regUuid] = item;
            m_groups[item.groupKey()][item.regUuid] = item;
        }
    }
    rebuildRows();
    endResetModel();
    qCDebug(lcStore) << "RegistrationListModel:" << m_regItemsByUuid.size() << "registrations in"
                     << m_rows.size() << "rows from" << races.size() << "races";
    publishRegistrationList();
}

void RegistrationListModel::updateFromRemote(const QJsonArray &updateItems, const QString &raceUuid)
{
    bool listChanged = false;
    for (const QJsonValue &line : updateItems) {
        const QJsonObject lineObject = line.toObject();
        const QString action = lineObject.value(QLatin1String("action")).toString();
        const QJsonObject data = lineObject.value(QLatin1String("data")).toObject();
        // Each line is applied even when an earlier one already changed the list. Unknown actions
        // change nothing.
        if (action == QLatin1String("updateRegItem"))
            listChanged |= updateRegItem(data);
        else if (action == QLatin1String("removeRegItem"))
            listChanged |= removeRegItem(data);
        else if (action == QLatin1String("addRegItem"))
            listChanged |= addRegItem(data, raceUuid);
        // Done after each line, before the next one can insert or remove rows.
        announceTouchedRows();
    }
    if (listChanged)
        publishRegistrationList();
}

bool RegistrationListModel::updateRegItem(const QJsonObject &data)
{
    const QString regUuid = data.value(QLatin1String("regUuid")).toString();
    const auto stored = m_regItemsByUuid.find(regUuid);
    if (stored == m_regItemsByUuid.end()) {
        qCDebug(lcStore) << "RegistrationListModel: update of an unknown registration ignored:" << regUuid;
        return false;
    }
    const QJsonObject updData = data.value(QLatin1String("updData")).toObject();
    // A copy, because regroup needs the old group key to find the group the record is leaving.
    const RegItem before = stored->second;
    RegItem updated = before;
    updated.applyUpdate(updData);

    // A new name or city belongs to the racer, so every registration of the
    // racer takes it; registrations without a racer UUID share no racer.
    QJsonObject racerUpdate;
    for (const QLatin1String key : {QLatin1String("racerFullName"), QLatin1String("city")}) {
        if (updData.contains(key))
            racerUpdate.insert(key, updData.value(key));
    }
    if (!racerUpdate.isEmpty() && !updated.racerUuid.isEmpty()) {
        for (auto &entry : m_regItemsByUuid) {
            RegItem &other = entry.second;
            // The updated registration itself is skipped; it is stored and regrouped after the
            // loop with all its changes, not just name and city.
            if (entry.first == regUuid || other.racerUuid != updated.racerUuid)
                continue;
            const RegItem otherBefore = other;
            other.applyUpdate(racerUpdate); // neither key is part of the group key
            regroup(otherBefore, other);
        }
    }

    stored->second = updated;
    regroup(before, updated);
    return true;
}

bool RegistrationListModel::removeRegItem(const QJsonObject &data)
{
    const auto stored = m_regItemsByUuid.find(data.value(QLatin1String("regUuid")).toString());
    if (stored == m_regItemsByUuid.end())
        return false;
    // Copied before the erase, which destroys the stored record while takeOutOfGroup still needs
    // its key and UUID.
    const RegItem removed = stored->second;
    m_regItemsByUuid.erase(stored);
    takeOutOfGroup(removed);
    return false;
}

bool RegistrationListModel::addRegItem(const QJsonObject &data, const QString &raceUuid)
{
    const QString regUuid = data.value(QLatin1String("regUuid")).toString();
    const auto stored = m_regItemsByUuid.find(regUuid);
    if (stored != m_regItemsByUuid.end()) {
        // A repeated addition refills the registration but is not published.
        const RegItem before = stored->second;
        stored->second.fromRegItemJson(data, raceUuid);
        regroup(before, stored->second);
        return false;
    }
    RegItem item;
    item.fromRegItemJson(data, raceUuid);
    m_regItemsByUuid[item.regUuid] = item;
    putIntoGroup(item);
    return true;
}

void RegistrationListModel::regroup(const RegItem &before, const RegItem &after)
{
    // Changing the number from 12 to 15 changes the key, so the record leaves one group and joins
    // another, which can remove one row and insert another. With an equal key the copy in the
    // group is overwritten and the row stays.
    if (before.groupKey() != after.groupKey()) {
        takeOutOfGroup(before);
        putIntoGroup(after);
        return;
    }
    const auto groupIt = m_groups.find(after.groupKey());
    if (groupIt != m_groups.end())
        groupIt->second[after.regUuid] = after;
    noteGroupChanged(after.groupKey());
}

void RegistrationListModel::takeOutOfGroup(const RegItem &item)
{
    const QString key = item.groupKey();
    const auto groupIt = m_groups.find(key);
    if (groupIt == m_groups.end())
        return;
    RegItem::Group &members = groupIt->second;
    // The row goes only if this record is the group's sole member. Otherwise the group keeps its
    // row and is noted as changed.
    if (members.size() == 1 && members.count(item.regUuid) == 1) {
        const int row = rowOfGroupKey(key);
        beginRemoveRows(QModelIndex(), row, row);
        // The row goes before its group, because it holds an iterator to that group and the binary
        // search would read through it.
        m_rows.erase(m_rows.begin() + row);
        m_groups.erase(groupIt);
        endRemoveRows();
        return;
    }
    members.erase(item.regUuid);
    noteGroupChanged(key);
}

void RegistrationListModel::putIntoGroup(const RegItem &item)
{
    const QString key = item.groupKey();
    const auto groupIt = m_groups.find(key);
    if (groupIt != m_groups.end()) {
        groupIt->second[item.regUuid] = item;
        noteGroupChanged(key);
        return;
    }
    // The place is found before the group exists: with the keys 12A and 7C, a new 15B goes to row
    // 1. Inserting into the map leaves the iterators of the other rows valid.
    const int row = lowerBoundRow(key);
    beginInsertRows(QModelIndex(), row, row);
    const auto inserted = m_groups.emplace(key, RegItem::Group{{item.regUuid, item}}).first;
    m_rows.insert(m_rows.begin() + row, rowOf(inserted));
    endInsertRows();
}

void RegistrationListModel::noteGroupChanged(const QString &key)
{
    const int row = rowOfGroupKey(key);
    // The first record may have been replaced or removed, so the copied number is taken again; the
    // filter model reads that copy.
    if (row >= 0)
        m_rows[size_t(row)] = rowOf(m_rows[size_t(row)].group);
    m_touchedKeys.push_back(key);
}

RegistrationListModel::Row RegistrationListModel::rowOf(Groups::const_iterator group)
{
    if (group->second.empty())
        return Row{group, std::u16string()};
    const QString &num = group->second.begin()->second.num;
    // The text is copied into the row, so it does not depend on the record's own string staying
    // alive.
    return Row{group, std::u16string(reinterpret_cast<const char16_t *>(num.utf16()), size_t(num.size()))};
}

void RegistrationListModel::announceTouchedRows()
{
    // One line can note a key several times, for instance when a racer's new name reaches two
    // registrations of the same group; the row is then announced once.
    std::sort(m_touchedKeys.begin(), m_touchedKeys.end());
    m_touchedKeys.erase(std::unique(m_touchedKeys.begin(), m_touchedKeys.end()), m_touchedKeys.end());
    for (const QString &key : m_touchedKeys) {
        // Looked up now and not when noted, because later steps of the same line may have shifted
        // the rows or removed the group.
        const int row = rowOfGroupKey(key);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
    m_touchedKeys.clear();
}

void RegistrationListModel::rebuildRows()
{
    m_rows.clear();
    m_rows.reserve(m_groups.size());
    // Walking the map gives the rows in key order, the order that lowerBoundRow depends on.
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        m_rows.push_back(rowOf(it));
}
