/*
 * Converts a sensor hit to JSON and back under the same keys, so that a hit survives being written
 * and read again.
 */
#include "hit.h"

#include "resulttext.h"
#include "rundocumentkeys.h"

QJsonObject Hit::toJson() const
{
    QJsonObject json{{RunDocument::nodeId(), nodeId},
                     {RunDocument::signalId(), signalId},
                     {RunDocument::hitTimestamp(), hitTimestamp},
                     {RunDocument::isUsed(), isUsed}};
    // An unstored hit carries no id at all, so the store knows to insert it.
    if (dbId >= 0)
        json.insert(RunDocument::dbId(), dbId);
    return json;
}

Hit Hit::fromJson(const QJsonObject &json)
{
    Hit hit;
    // A missing id reads as -1, the mark of an unstored hit, which matches toJson() leaving it
    // out.
    hit.dbId = json.value(RunDocument::dbId()).toInt(-1);
    hit.nodeId = json.value(RunDocument::nodeId()).toInt(0);
    hit.signalId = json.value(RunDocument::signalId()).toInt(0);
    hit.hitTimestamp = ResultText::jsonInt64(json.value(RunDocument::hitTimestamp()));
    hit.isUsed = json.value(RunDocument::isUsed()).toBool(false);
    return hit;
}
