/*
 * Turns print requests and replies into JSON objects and back, without keeping any state. Incoming
 * text passes through printRequest first, which gives either a usable frame or nothing; printCount
 * and hasLanes then judge single values, and text makes the bytes of an outgoing frame. Bad input
 * shows in the return values, not in a log.
 */
#include "printerframes.h"

#include <QJsonDocument>

#include <cmath>

namespace PrinterFrames {

QJsonObject hello(const QString &linkId, const QString &apiKey)
{
    return QJsonObject{{QStringLiteral("linkId"), linkId},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("appKind"), QLatin1String(appKind)}};
}

QJsonObject acknowledgement(const QString &apiKey)
{
    return QJsonObject{{QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("action"), QStringLiteral("ticketPrinted")},
                       {QStringLiteral("appKind"), QLatin1String(appKind)}};
}

std::optional<QJsonObject> printRequest(const QString &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject frame = document.object();
    if (frame.value(QLatin1String("action")).toString() != QLatin1String("printTicket"))
        return std::nullopt;
    return frame;
}

int printCount(const QJsonValue &count, bool *clamped)
{
    if (clamped)
        *clamped = false;
    if (!count.isDouble())
        return 1;
    // Truncation comes before the range test, so 2.9 gives 2 and 10.9 gives 10 without the flag,
    // while 11 gives 10 and -1 gives 0, both flagged.
    const double value = std::trunc(count.toDouble());
    // NaN cannot come from JSON text, but a value built in the program can hold it.
    if (std::isnan(value) || value < 0 || value > maxPrintCount) {
        if (clamped)
            *clamped = true;
        // NaN fails this comparison and so gives 0 copies.
        return value > maxPrintCount ? maxPrintCount : 0;
    }
    return int(value);
}

bool hasLanes(const QJsonObject &runData)
{
    return runData.value(QLatin1String("left")).isObject() &&
           runData.value(QLatin1String("right")).isObject();
}

QByteArray text(const QJsonObject &frame)
{
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

} // namespace PrinterFrames
