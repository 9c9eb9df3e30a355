/*
 * Converts journal actions, log positions and upload messages between JSON objects and bytes, and
 * checks race ids and confirmed positions. Reading goes through one parser, so a stored line, a
 * position and a server reply are held to the same rule: a whole JSON object or nothing.
 */
#include "journalformat.h"

#include "hostrequest.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace JournalFormat {

// The match covers the whole text, so braces, spaces or a trailing newline make it fail; both
// letter cases pass.
bool isRaceUuid(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return form.match(text).hasMatch();
}

QByteArray actionLine(const QJsonObject &action)
{
    // Compact output escapes newlines inside strings, so the one added here is the only one and a
    // line holds exactly one action.
    return QJsonDocument(action).toJson(QJsonDocument::Compact) + '\n';
}

namespace {

// A JSON object, as the server's replies are read.
std::optional<QJsonObject> parseObject(const QByteArray &content)
{
    return HostRequest::parseReply(content);
}

} // namespace

std::optional<QJsonObject> parsePosition(const QByteArray &content)
{
    return parseObject(content);
}

QByteArray positionText(const QJsonObject &position)
{
    return QJsonDocument(position).toJson(QJsonDocument::Compact);
}

void addLogItem(QJsonArray &items, const QByteArray &line)
{
    // A line that doesn't parse is skipped silently, so there can be fewer items than lines.
    if (const std::optional<QJsonObject> item = parseObject(line))
        items.append(*item);
}

QJsonObject uploadRequest(const QString &raceUuid, qint64 logPos, qint64 logSize, const QJsonArray &logItems,
                          const QString &apiKey, const QString &linkId)
{
    return QJsonObject{{QStringLiteral("raceUuid"), raceUuid}, {QStringLiteral("logPos"), logPos},
                       {QStringLiteral("logSize"), logSize},   {QStringLiteral("logItems"), logItems},
                       {QStringLiteral("apiKey"), apiKey},     {QStringLiteral("linkId"), linkId}};
}

UploadReply parseUploadReply(const QByteArray &body)
{
    UploadReply reply;
    const std::optional<QJsonObject> object = parseObject(body);
    if (!object)
        return reply;
    reply.isObject = true;
    if (object->value(QLatin1String("status")).toString() != QLatin1String("ok"))
        return reply;
    Confirmation confirmation;
    confirmation.raceUuid = object->value(QLatin1String("raceUuid")).toString();
    const QJsonValue position = object->value(QLatin1String("newLogPos"));
    // A missing or non-numeric position leaves the confirmation's initial value in place, and the
    // confirmation is still set.
    if (position.isDouble()) {
        // Kept within qint64 before the conversion; the caller bounds it further.
        const double value = qBound(-9.0e18, position.toDouble(), 9.0e18);
        confirmation.newLogPos = qint64(value);
    }
    reply.confirmation = confirmation;
    return reply;
}

// For a request log size of 500, a reply of 800 gives 500 and one of -3 gives 0. The size must not
// be negative, or the bounds would be reversed.
qint64 confirmedPosition(qint64 newLogPos, qint64 requestLogSize)
{
    return qBound(qint64(0), newLogPos, requestLogSize);
}

} // namespace JournalFormat
