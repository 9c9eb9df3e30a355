/*
 * Turns parsed replies and raw frames into the shapes the facade passes on, without keeping any
 * state between calls. For a race load, the result of mergedRaces() feeds both raceUuids() and
 * raceDocument(). The list from raceUuids() then comes back as the filter that readFrame() applies
 * to later frames.
 */
#include "hostreplies.h"

#include <QJsonDocument>

namespace HostReplies {

QJsonObject mergedRaces(const QJsonObject &reply)
{
    const QJsonObject races = reply.value(QLatin1String("races")).toObject();
    const QJsonObject regItems = reply.value(QLatin1String("regItems")).toObject();
    const bool hasRuns = reply.contains(QLatin1String("runs"));
    const QJsonObject runs = reply.value(QLatin1String("runs")).toObject();
    QJsonObject merged;
    // The races decide what is merged: register items or runs filed under a key that no race has
    // are dropped. Fields of the same name inside a race are replaced, so with races {"a"}, and
    // regItems only for "b", race "a" ends with an empty regItems.
    for (auto it = races.begin(); it != races.end(); ++it) {
        QJsonObject race = it.value().toObject();
        race.insert(QStringLiteral("regItems"), regItems.value(it.key()).toObject());
        if (hasRuns)
            race.insert(QStringLiteral("runs"), runs.value(it.key()).toArray());
        merged.insert(it.key(), race);
    }
    return merged;
}

// The texts come from inside the races, not from the keys they are filed under, because frames are
// matched by that field.
QStringList raceUuids(const QJsonObject &races)
{
    QStringList uuids;
    for (auto it = races.begin(); it != races.end(); ++it)
        uuids.append(it.value().toObject().value(QLatin1String("raceUuid")).toString());
    return uuids;
}

QJsonObject raceDocument(const QJsonObject &races, const QString &apiKey, const QString &linkId)
{
    return QJsonObject{{QStringLiteral("races"), races},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("linkId"), linkId}};
}

Frame readFrame(const QString &message, const QStringList &subscribedRaceUuids)
{
    Frame frame;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return frame;
    const QJsonObject object = document.object();
    const QString action = object.value(QLatin1String("action")).toString();
    // Tested before the subscription, so a register update is passed on whatever race it names.
    if (action == QLatin1String("update_reg_items")) {
        frame.kind = Frame::RegItemsUpdate;
        frame.object = object;
        return frame;
    }
    const QString raceUuid = object.value(QLatin1String("raceUuid")).toString();
    if (subscribedRaceUuids.contains(raceUuid)) {
        // A subscribed race's frame is never printer presence, whatever else it says.
        if (action == QLatin1String("backend_journal_updated")) {
            frame.kind = Frame::RemoteJournalChange;
            // The single update is wrapped in an array so that it can travel the same way as the
            // lines of a log reply.
            frame.updateLines = QJsonArray{object.value(QLatin1String("data")).toObject()};
            frame.raceUuid = raceUuid;
        }
        return frame;
    }
    if (object.value(QLatin1String("appKind")).toString() == QLatin1String("tarselTicketPrinter")) {
        frame.kind = Frame::TicketPrinterPresence;
        frame.object = object;
        frame.object.insert(QStringLiteral("isOnline"), true);
    }
    return frame;
}

} // namespace HostReplies
