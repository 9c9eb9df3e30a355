#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the facade reads from the race-control server: the "raceLoaded" reply made
// into the race document, and the WebSocket frames it acts on. Pure, so that the
// server's replies are tested and fuzzed without sockets.
namespace HostReplies {

// The races of a "raceLoaded" reply, each with its "regItems" (an object, {} when
// missing) and, only when the reply has "runs", its "runs" (an array, [] when the
// race has no entry) merged in; keyed as the reply keys them.
QJsonObject mergedRaces(const QJsonObject &reply);

// The "raceUuid" texts of the merged races, in key order.
QStringList raceUuids(const QJsonObject &races);

// The race document handed to the run models, the lists and the journal.
QJsonObject raceDocument(const QJsonObject &races, const QString &apiKey, const QString &linkId);

// A WebSocket frame as the facade reads it.
struct Frame
{
    enum Kind { Ignored, RegItemsUpdate, RemoteJournalChange, TicketPrinterPresence };
    Kind kind = Ignored;
    // RemoteJournalChange: the one update line and its race.
    QJsonArray updateLines;
    QString raceUuid;
    // RegItemsUpdate: the whole frame; TicketPrinterPresence: it with "isOnline" true.
    QJsonObject object;
};
Frame readFrame(const QString &message, const QStringList &subscribedRaceUuids);

} // namespace HostReplies
