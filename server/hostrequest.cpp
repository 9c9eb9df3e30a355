/*
 * Builds the outgoing form body and the final pair parameters, and reads reply bodies back, all
 * without state.
 */
#include "hostrequest.h"

#include "formbody.h"

#include <QJsonDocument>

namespace HostRequest {

// The parameters are taken by value, so the key and link id are added to a copy and the caller's
// object stays without them.
QByteArray body(QJsonObject params, const QString &apiKey, const QString &linkId)
{
    params.insert(QStringLiteral("apiKey"), apiKey);
    params.insert(QStringLiteral("linkId"), linkId);
    return FormBody::jsonParamBody(params);
}

namespace {

QJsonObject racer(const QJsonObject &lane)
{
    // A lane without racer data still yields an object: undefined values aren't stored, so both
    // keys are simply absent.
    const QJsonObject racerData = lane.value(QLatin1String("racerData")).toObject();
    return QJsonObject{{QStringLiteral("startNum"), racerData.value(QLatin1String("num"))},
                       {QStringLiteral("regUuid"), racerData.value(QLatin1String("regUuid"))}};
}

} // namespace

QJsonObject finalBracketPairRequest(const QJsonObject &run)
{
    return QJsonObject{{QStringLiteral("racer1"), racer(run.value(QLatin1String("left")).toObject())},
                       {QStringLiteral("racer2"), racer(run.value(QLatin1String("right")).toObject())},
                       {QStringLiteral("raceUuid"), run.value(QLatin1String("raceUuid"))},
                       {QStringLiteral("racesList"), run.value(QLatin1String("allRacesList"))},
                       {QStringLiteral("requestTs"), run.value(QLatin1String("requestTs"))},
                       {QStringLiteral("runUuid"), run.value(QLatin1String("runUuid"))}};
}

std::optional<QJsonObject> parseReply(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON is not enough: an array such as [1] is turned down like broken text, so callers
    // can look up keys directly.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace HostRequest
