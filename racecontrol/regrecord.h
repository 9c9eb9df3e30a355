#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A registration as the timing program's registration list reads it from a
// server registration item, so that the server can tell which of its changes an
// "updateRegItem" line carries and which need the whole item again.
struct RegRecord
{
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

    // Reads a server registration item ("startNum", "racer", "car", ...) of a race.
    static RegRecord fromServerItem(const QJsonObject &item, const QString &raceUuid);

    // The item form the timing program's lanes and lists use ("num", "name", ...).
    QJsonObject toItemJson() const;

    bool operator==(const RegRecord &other) const;
    bool operator!=(const RegRecord &other) const { return !(*this == other); }
};

namespace RegUpdate {

// True for true, a non-zero number and a text other than "", "0" and "false".
bool truthValue(const QJsonValue &value);

// The "updData" of an "updateRegItem" line that turns `before` into `after` on a
// client: only the changed keys, an empty object when nothing it shows changed.
// No value when an update cannot carry the change (another racer, a name the
// client would cut, classes it would drop): the whole item goes out instead.
std::optional<QJsonObject> updateData(const RegRecord &before, const RegRecord &after);

} // namespace RegUpdate
