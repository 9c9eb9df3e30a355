#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The frames the timing program sends on the race-control server's WebSocket and
// the one it reads itself, as JSON objects; they go out as compact JSON text.
namespace SocketFrames {

// Sent on every established connection: subscribes to `raceUuids`.
QJsonObject hello(const QString &linkId, const QString &apiKey, const QStringList &raceUuids);

// One "current_run_updated" frame per race of the run document's "racesUuidList".
QVector<QJsonObject> currentRunUpdates(const QJsonObject &run, const QString &apiKey, const QString &linkId);

// The live run update of the run document for one race.
QJsonObject liveRunUpdate(const QJsonObject &run, const QString &raceUuid);

// A lane result summed up for that race.
QJsonObject laneSummary(const QJsonObject &lane, const QString &raceUuid);

QJsonObject printTicket(const QString &linkId, const QString &apiKey, const QJsonObject &data,
                        int printCount);

// A "ticketPrinted" frame, from whichever program or for whichever request.
bool isPrintAcknowledgement(const QString &message);

// "startedDt" (ISO 8601, local time without an offset) as UTC "yyyy-MM-ddThh:mm:ssZ";
// "" when it cannot be read.
QString startUtc(const QJsonValue &startedDt);

QByteArray text(const QJsonObject &frame);

} // namespace SocketFrames
