/*
 * Presents a borrowed list of printer pointers to Qt views and edits that same list in place. Each
 * edit checks its index or list first, then changes the list between the matching begin and end
 * calls, which is how attached views keep step with it. Code that changes the list directly has to
 * call resetAll() afterwards.
 */
#include "mlistmodel.h"

#include "mprintdevice.h"

MListModel::MListModel(QObject *parent) : QAbstractListModel(parent) {}

void MListModel::setList(QList<MPrintDevice *> *newList)
{
    list = newList;
}

int MListModel::rowCount(const QModelIndex &parent) const
{
    // The model is flat, so a row has no children and a valid parent gets 0.
    if (parent.isValid() || !list)
        return 0;
    return list->size();
}

QVariant MListModel::data(const QModelIndex &index, int role) const
{
    if (role != modelDataRole || !index.isValid() || index.parent().isValid() || !holds(index.row()))
        return {};
    return QVariant::fromValue(list->at(index.row()));
}

QHash<int, QByteArray> MListModel::roleNames() const
{
    return {{modelDataRole, QByteArrayLiteral("modelData")}};
}

void MListModel::resetAll()
{
    // Nothing happens between the two calls because the list has already changed; they make the
    // views read it afresh.
    beginResetModel();
    endResetModel();
}

QVariant MListModel::get(int index) const
{
    if (!holds(index))
        return {};
    return QVariant::fromValue(list->at(index));
}

int MListModel::count() const
{
    return rowCount();
}

void MListModel::remove(int index)
{
    // deleteLater() leaves the device alive until control returns to the event loop, so a QML
    // handler still using it can finish.
    MPrintDevice *device = takeAt(index);
    if (device)
        device->deleteLater();
}

MPrintDevice *MListModel::takeAt(int index)
{
    if (!holds(index))
        return nullptr;
    beginRemoveRows(QModelIndex(), index, index);
    MPrintDevice *device = list->takeAt(index);
    endRemoveRows();
    return device;
}

void MListModel::move(int index, int toIndex)
{
    if (!holds(index) || !holds(toIndex) || index == toIndex)
        return;
    // A move down names the row the item goes before, one past its new place.
    const int destination = toIndex > index ? toIndex + 1 : toIndex;
    // Moving row 1 to 3 passes 4, moving row 3 to 1 passes 1. Qt rejects a destination of index or
    // index + 1, so 1 to 2 has to be given as 3.
    beginMoveRows(QModelIndex(), index, index, QModelIndex(), destination);
    list->move(index, toIndex);
    endMoveRows();
}

void MListModel::insert(int index, MPrintDevice *obj)
{
    if (!list)
        return;
    const int row = (index >= 0 && index < list->size()) ? index : list->size();
    beginInsertRows(QModelIndex(), row, row);
    list->insert(row, obj);
    endInsertRows();
}

bool MListModel::holds(int index) const
{
    return list && index >= 0 && index < list->size();
}
