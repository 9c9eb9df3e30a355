#pragma once

#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QString>

class RegistrationListModel;

// One racer selector's view of the registration list: the groups of one race
// (or all), whose start number begins with the typed text. Never sorts.
class RegistrationListFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit RegistrationListFilterModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel *sourceModel) override;

    Q_INVOKABLE void setSearchText(const QString &v);
    Q_INVOKABLE QJsonObject get(int indx) const;
    Q_INVOKABLE int sourceIndex(int v) const;
    Q_INVOKABLE int filteredIndex(int v) const;
    Q_INVOKABLE int getIndexOf(const QJsonObject &item);
    Q_INVOKABLE int getIndexByUuid(const QString &uuid);
    Q_INVOKABLE QJsonObject getItemByUuid(const QString &uuid) const;
    Q_INVOKABLE int getIndexByNum(const QString &num) const;
    Q_INVOKABLE bool containsNum(const QString &num) const;
    Q_INVOKABLE void setRaceFilter(const QString &raceUuid);
    Q_INVOKABLE QJsonObject getItemByNum(const QString &num) const;

    QString raceFilter() const { return m_raceFilter; }
    QString searchText() const { return m_searchText; }

signals:
    void searchProgress(int count);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // The view row of a source row, -1 when the view hides it.
    int viewRowOf(int sourceRow) const;
    // The view row of a group, clearing the search text when that alone hides it.
    int rowOfGroupKey(const QString &key);
    void applyFilter(QString *filter, const QString &value);

    QString m_raceFilter;
    QString m_searchText;
    RegistrationListModel *m_source = nullptr;
};
