#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The frames the ticket printing program speaks on the race-control server's
// WebSocket, as JSON objects; they go out as compact JSON text.
namespace PrinterFrames {

inline constexpr const char *appKind = "tarselTicketPrinter";
// The most copies of one ticket the program prints for one request.
inline constexpr int maxPrintCount = 10;

// Sent on every connection and every 5 s while connected.
QJsonObject hello(const QString &linkId, const QString &apiKey);

// Sent at once on each print request, before anything is printed.
QJsonObject acknowledgement(const QString &apiKey);

// The message as an object whose "action" is "printTicket"; anything else
// (other actions, other JSON, non-JSON) is none.
std::optional<QJsonObject> printRequest(const QString &message);

// The copies to print for a request's "printCount": a missing or non-number
// count is 1; a number is truncated to a whole one and held to 0..maxPrintCount.
// `clamped` (when given) tells whether the count was outside that range.
int printCount(const QJsonValue &count, bool *clamped = nullptr);

// Whether a run document has both lanes as objects, which the ticket needs.
bool hasLanes(const QJsonObject &runData);

QByteArray text(const QJsonObject &frame);

} // namespace PrinterFrames
