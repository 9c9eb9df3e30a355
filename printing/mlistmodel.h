#pragma once

#include <QAbstractListModel>
#include <QList>

class MPrintDevice;

// A list of printers for the QML views, over a list it does not own; the one
// role "modelData" (256) is the row's MPrintDevice.
class MListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int modelDataRole = Qt::UserRole;

    explicit MListModel(QObject *parent = nullptr);

    // Attaches the list; the caller resets the model afterwards.
    void setList(QList<MPrintDevice *> *list);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void resetAll();
    Q_INVOKABLE QVariant get(int index) const;
    Q_INVOKABLE int count() const;
    // Removes the row and deletes its device later.
    Q_INVOKABLE void remove(int index);
    // Removes the row and hands its device back, not deleted.
    Q_INVOKABLE MPrintDevice *takeAt(int index);
    Q_INVOKABLE void move(int index, int toIndex);
    // Index 0 inserts at the front, an index inside the list there, any other appends.
    Q_INVOKABLE void insert(int index, MPrintDevice *obj);

private:
    bool holds(int index) const;

    QList<MPrintDevice *> *list = nullptr;
};
