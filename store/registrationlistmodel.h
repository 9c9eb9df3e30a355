#pragma once

#include "regitem.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <map>
#include <string>
#include <vector>

// The registrations of the loaded races, one row per racer, car and start
// number, kept current by the server's update lines. GUI thread only.
class RegistrationListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using Groups = std::map<QString, RegItem::Group>;

    enum Roles {
        ItemRole = Qt::UserRole + 1,
        DisplayTextRole,
        NumRole,
        NameRole,
    };

    explicit RegistrationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::map<QString, RegItem> &regItemsByUuid() const { return m_regItemsByUuid; }
    const Groups &groups() const { return m_groups; }

    // Row access for the views, in constant time.
    const QString &groupKey(int row) const { return m_rows[size_t(row)].group->first; }
    const RegItem::Group &group(int row) const { return m_rows[size_t(row)].group->second; }
    // The start number of the row's first record.
    QStringView firstNum(int row) const
    {
        const std::u16string &num = m_rows[size_t(row)].firstNum;
        return QStringView(num.data(), qsizetype(num.size()));
    }
    // The row of a group key; -1 when no group has it.
    int rowOfGroupKey(const QString &key) const;
    // The first row whose key is at or after the text in key order.
    int lowerBoundRow(const QString &key) const;

    // The first registration (in registration UUID order) with the start
    // number, with its additional registrations; {} for none or an empty number.
    QJsonObject getItemByNum(const QString &num) const;
    void publishRegistrationList();

signals:
    void registrationListUpdated(QJsonObject json);
    void regItemUpdated(QJsonObject json);

public slots:
    void reloadRegistrationList(const QJsonObject &race);
    void updateFromRemote(const QJsonArray &updateItems, const QString &raceUuid);

private:
    // Both return whether the registration list was changed for its readers.
    bool updateRegItem(const QJsonObject &data);
    bool removeRegItem(const QJsonObject &data);
    bool addRegItem(const QJsonObject &data, const QString &raceUuid);

    // Moves a changed record to the group of its new key, or changes it in place.
    void regroup(const RegItem &before, const RegItem &after);
    // Takes the record out of the group of its key; a group that empties is a
    // row removal. Leaves the group's key in m_touchedKeys otherwise.
    void takeOutOfGroup(const RegItem &item);
    // Puts the record into the group of its key; a new group is a row insertion.
    void putIntoGroup(const RegItem &item);
    // A group kept its row but changed its registrations: its row is announced
    // once the line is applied.
    void noteGroupChanged(const QString &key);
    // dataChanged for the rows of the touched groups that still exist.
    void announceTouchedRows();
    void rebuildRows();

    std::map<QString, RegItem> m_regItemsByUuid;
    Groups m_groups;
    struct Row
    {
        Groups::const_iterator group;
        // A copy beside the row, so that a filter pass reads the numbers from one
        // array instead of chasing each group's nodes (short numbers stay inline).
        std::u16string firstNum;
    };
    static Row rowOf(Groups::const_iterator group);
    // The groups in row order, so rows are found without walking the map.
    std::vector<Row> m_rows;
    std::vector<QString> m_touchedKeys;
};
