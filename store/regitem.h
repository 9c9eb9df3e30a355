#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>

// One racer's registration in a race, as the registration list keeps it.
class RegItem
{
public:
    // The registrations of one group, by registration UUID.
    using Group = std::map<QString, RegItem>;

    // A new record: a fresh registration UUID, empty texts, both flags false.
    RegItem();

    QString regUuid;
    QStringList classesList;
    QString racerUuid;
    QString num;
    QString name;
    QString licNum;
    QString city;
    QString country;
    QString carModel;
    QString carUuid;
    QString raceUuid;
    bool isPresent = false;
    bool isAccepted = false;

    // The item JSON without additional registrations.
    QJsonObject toJson() const;
    // The item JSON with `additionalRegistrations`: one {raceUuid, regUuid} per
    // registration of the record's group, in registration UUID order.
    QJsonObject toJson(const Group &group) const;

    // Fills every field from a server registration item of the race raceUuid.
    void fromRegItemJson(const QJsonObject &item, const QString &raceUuid);
    // Applies the keys present in the update data of an "updateRegItem" line.
    void applyUpdate(const QJsonObject &updData);

    // Start number, racer UUID and car UUID one after the other.
    QString groupKey() const { return num + racerUuid + carUuid; }

    // true, a non-zero number, or a text other than "", "0" and "false" (any case).
    static bool truthValue(const QJsonValue &value);
    // The non-empty parts joined with one blank.
    static QString joinNonEmpty(const QString &first, const QString &second);
};
