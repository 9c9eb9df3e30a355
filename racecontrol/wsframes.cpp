/*
 * Classifies incoming WebSocket texts and builds the outgoing ones. read() never fails outright:
 * the kind tells what was understood, and the key is only extracted, leaving its check to the
 * caller. Outgoing journal and registration frames are joined from JSON that is already text,
 * without parsing it again.
 */
#include "wsframes.h"

#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace WsFrames {

Frame read(const QString &text)
{
    Frame frame;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return frame;
    frame.object = document.object();
    const QJsonValue key = frame.object.value(QLatin1String("apiKey"));
    // Tells a missing or non-text key (false) from an empty one (true), as both leave apiKey
    // empty.
    frame.hasKey = key.isString();
    frame.apiKey = key.toString();
    const QJsonValue action = frame.object.value(QLatin1String("action"));
    const QString appKind = frame.object.value(QLatin1String("appKind")).toString();
    // Only an absent "action" makes a hello; "action": null is a value and leads to Other.
    if (action.isUndefined() &&
        (appKind == QLatin1String("tarselApp") || appKind == QLatin1String("tarselTicketPrinter"))) {
        frame.kind = Kind::Hello;
        frame.fromTicketPrinter = appKind == QLatin1String("tarselTicketPrinter");
        // Blank, repeated and non-text entries are dropped: ["a", "a", "", 5] gives just "a".
        for (const QJsonValue &race : frame.object.value(QLatin1String("raceUuid")).toArray()) {
            if (race.isString() && !race.toString().isEmpty() && !frame.raceUuids.contains(race.toString()))
                frame.raceUuids << race.toString();
        }
    } else if (action == QJsonValue(QStringLiteral("printTicket"))) {
        frame.kind = Kind::PrintTicket;
    } else if (action == QJsonValue(QStringLiteral("ticketPrinted"))) {
        frame.kind = Kind::TicketPrinted;
    } else {
        frame.kind = Kind::Other;
    }
    return frame;
}

QString relayed(const QJsonObject &frame)
{
    QJsonObject copy = frame;
    copy.remove(QStringLiteral("apiKey"));
    return QString::fromUtf8(JsonText::compact(copy));
}

QString journalUpdated(const QString &raceUuid, const QByteArray &lineJson)
{
    // lineJson goes in unchanged, so it must be one complete JSON value.
    return QString::fromUtf8("{\"action\":\"backend_journal_updated\",\"raceUuid\":" +
                             JsonText::value(raceUuid) + ",\"data\":" + lineJson + '}');
}

QString regItemsUpdated(const QList<QPair<QString, QList<QPair<QString, QByteArray>>>> &racesRegItems)
{
    QList<QByteArray> races;
    for (const auto &race : racesRegItems)
        races.append(JsonText::quoted(race.first) + ":{\"regItems\":" + JsonText::members(race.second) + '}');
    return QString::fromUtf8("{\"action\":\"update_reg_items\",\"races\":{" + races.join(',') + "}}");
}

} // namespace WsFrames
