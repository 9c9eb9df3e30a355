#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The WebSocket frames the server reads and writes, as pure functions over texts.
namespace WsFrames {

enum class Kind { NotJson, Hello, PrintTicket, TicketPrinted, Other };

struct Frame
{
    Kind kind = Kind::NotJson;
    QJsonObject object;
    bool hasKey = false;
    QString apiKey;
    // A hello's program: "tarselApp" or "tarselTicketPrinter".
    bool fromTicketPrinter = false;
    // A timing program's hello: the races it follows.
    QStringList raceUuids;
};

// A hello has no "action" and an "appKind" of one of the two programs.
Frame read(const QString &text);

// The frame as relayed: "apiKey" removed.
QString relayed(const QJsonObject &frame);

// {"action":"backend_journal_updated","raceUuid","data": the update line}.
QString journalUpdated(const QString &raceUuid, const QByteArray &lineJson);

// {"action":"update_reg_items","races":{race:{"regItems":{reg UUID: item}}}}.
QString regItemsUpdated(const QList<QPair<QString, QList<QPair<QString, QByteArray>>>> &racesRegItems);

} // namespace WsFrames
