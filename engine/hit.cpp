#include "hit.h"

#include "resulttext.h"

QJsonObject Hit::toJson() const
{
    QJsonObject json{{QStringLiteral("nodeId"), nodeId},
                     {QStringLiteral("signalId"), signalId},
                     {QStringLiteral("hitTimestamp"), hitTimestamp},
                     {QStringLiteral("isUsed"), isUsed}};
    // An unstored hit carries no id at all, so the store knows to insert it.
    if (dbId >= 0)
        json.insert(QStringLiteral("dbId"), dbId);
    return json;
}

Hit Hit::fromJson(const QJsonObject &json)
{
    Hit hit;
    hit.dbId = json.value(QStringLiteral("dbId")).toInt(-1);
    hit.nodeId = json.value(QStringLiteral("nodeId")).toInt(0);
    hit.signalId = json.value(QStringLiteral("signalId")).toInt(0);
    hit.hitTimestamp = ResultText::jsonInt64(json.value(QStringLiteral("hitTimestamp")));
    hit.isUsed = json.value(QStringLiteral("isUsed")).toBool(false);
    return hit;
}
