/*
 * Turns the run document and a few identifiers into the JSON objects sent over the socket, and
 * recognises the ticket acknowledgement among incoming texts. For a run, currentRunUpdates goes
 * through the listed races, liveRunUpdate picks what concerns one race and laneSummary does the
 * same for its two lanes. The functions keep no state between calls. Fields the source lacks are
 * mostly left out of the result, while identifiers and the UTC start are written as empty text
 * instead.
 */
#include "socketframes.h"

#include <QDateTime>
#include <QJsonDocument>

#include <limits>

namespace SocketFrames {

namespace {

// The number a lane holds in place of a time it does not have; laneSummary sends it as null. A
// double represents it exactly, so comparing with == is reliable.
constexpr int missingValue = std::numeric_limits<int>::min();

const QString appKind = QStringLiteral("tarselApp");

// A value as text: strings as they are, numbers written out, anything else "".
QString asText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Seventeen significant digits are enough to read the same double back, and whole numbers stay
    // short: 7 becomes "7", not "7.0".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return QString();
}

void copy(QJsonObject &to, const QString &toKey, const QJsonObject &from, const QString &fromKey)
{
    // A key missing from the source stays missing in the target, whereas a null in the source is
    // copied as null.
    const QJsonValue value = from.value(fromKey);
    if (!value.isUndefined())
        to.insert(toKey, value);
}

void copy(QJsonObject &to, const QJsonObject &from, const QString &key)
{
    copy(to, key, from, key);
}

} // namespace

QJsonObject hello(const QString &linkId, const QString &apiKey, const QStringList &raceUuids)
{
    return QJsonObject{{QStringLiteral("linkId"), linkId},
                       {QStringLiteral("apiKey"), apiKey},
                       {QStringLiteral("appKind"), appKind},
                       {QStringLiteral("raceUuid"), QJsonArray::fromStringList(raceUuids)}};
}

QVector<QJsonObject> currentRunUpdates(const QJsonObject &run, const QString &apiKey, const QString &linkId)
{
    QVector<QJsonObject> frames;
    // A missing or empty list gives no frames at all, so the caller has nothing to send.
    const QJsonArray races = run.value(QLatin1String("racesUuidList")).toArray();
    for (const QJsonValue &race : races) {
        const QString raceUuid = race.toString();
        // Built anew for each race, because the run's UUID and the registration of both lanes
        // depend on which race is asked for.
        QJsonObject data = liveRunUpdate(run, raceUuid);
        copy(data, run, QStringLiteral("currentRaceNames"));
        frames.append(QJsonObject{{QStringLiteral("raceUuid"), raceUuid},
                                  {QStringLiteral("apiKey"), apiKey},
                                  {QStringLiteral("linkId"), linkId},
                                  {QStringLiteral("action"), QStringLiteral("current_run_updated")},
                                  {QStringLiteral("data"), data}});
    }
    return frames;
}

QJsonObject liveRunUpdate(const QJsonObject &run, const QString &raceUuid)
{
    QJsonObject update;
    const QJsonObject runUuids = run.value(QLatin1String("runUuidsByRaceUuids")).toObject();
    // A race that the map does not know gets an empty "runUuid", so the key is present in either
    // case.
    update.insert(QStringLiteral("runUuid"), asText(runUuids.value(raceUuid)));
    copy(update, run, QStringLiteral("runUuidsByRaceUuids"));
    update.insert(QStringLiteral("raceUuid"), raceUuid);
    copy(update, run, QStringLiteral("raceName"));
    copy(update, run, QStringLiteral("runName"));
    copy(update, QStringLiteral("runKind"), run, QStringLiteral("runKindIndex"));
    copy(update, run, QStringLiteral("winner"));
    copy(update, QStringLiteral("start"), run, QStringLiteral("startedDt"));
    update.insert(QStringLiteral("startUTC"), startUtc(run.value(QLatin1String("startedDt"))));
    copy(update, run, QStringLiteral("finalBracketData"));
    update.insert(QStringLiteral("left"), laneSummary(run.value(QLatin1String("left")).toObject(), raceUuid));
    update.insert(QStringLiteral("right"),
                  laneSummary(run.value(QLatin1String("right")).toObject(), raceUuid));
    return update;
}

QJsonObject laneSummary(const QJsonObject &lane, const QString &raceUuid)
{
    QJsonObject summary;
    const QJsonArray registrations = lane.value(QLatin1String("additionalRegistrations")).toArray();
    for (const QJsonValue &entry : registrations) {
        const QJsonObject registration = entry.toObject();
        // The first registration for the race wins. Without a match "regUuid" is left out, unlike
        // "startNum" below, which falls back to an empty text.
        if (registration.value(QLatin1String("raceUuid")).toString() == raceUuid) {
            summary.insert(QStringLiteral("regUuid"), asText(registration.value(QLatin1String("regUuid"))));
            break;
        }
    }
    const QJsonObject racerData = lane.value(QLatin1String("racerData")).toObject();
    summary.insert(QStringLiteral("startNum"), asText(racerData.value(QLatin1String("num"))));
    copy(summary, QStringLiteral("racerName"), racerData, QStringLiteral("name"));
    copy(summary, racerData, QStringLiteral("carModel"));
    copy(summary, racerData, QStringLiteral("city"));

    static const char *const times[][2] = {
        {"_60ft", "_60ftValue"},
        {"_18Mile", "_18MileValue"},
        {"limitSwitch", "limitSwitchValue"},
        {"partialFinish", "partialFinishValue"},
        {"etRt", "etRtValue"},
        {"et", "etValue"},
        {"rt", "rtValue"},
        {"spd", "spdValue"},
    };
    for (const auto &time : times) {
        const QJsonValue value = lane.value(QLatin1String(time[1]));
        if (value.isUndefined())
            continue;
        // Three cases are told apart: an absent value leaves the key out, -2147483648 becomes
        // null, and anything else, 0 included, is passed on as it is.
        const bool missing = value.isDouble() && value.toDouble() == double(missingValue);
        summary.insert(QLatin1String(time[0]), missing ? QJsonValue(QJsonValue::Null) : value);
    }
    copy(summary, QStringLiteral("resultState"), lane, QStringLiteral("resultCode"));
    return summary;
}

QJsonObject printTicket(const QString &linkId, const QString &apiKey, const QJsonObject &data, int printCount)
{
    return QJsonObject{
        {QStringLiteral("linkId"), linkId},   {QStringLiteral("apiKey"), apiKey},
        {QStringLiteral("appKind"), appKind}, {QStringLiteral("action"), QStringLiteral("printTicket")},
        {QStringLiteral("data"), data},       {QStringLiteral("printCount"), printCount}};
}

bool isPrintAcknowledgement(const QString &message)
{
    // Text that is not valid JSON gives a document without an object, so it counts as no
    // acknowledgement and needs no error path.
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    return document.isObject() &&
           document.object().value(QLatin1String("action")).toString() == QLatin1String("ticketPrinted");
}

QString startUtc(const QJsonValue &startedDt)
{
    // Text without an offset is taken as local time: 12:00:00.250 on a machine at UTC+3 becomes
    // 09:00:00Z, the milliseconds being cut and not rounded.
    const QDateTime start = QDateTime::fromString(startedDt.toString(), Qt::ISODateWithMs);
    if (!start.isValid())
        return QString();
    return start.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QLatin1Char('Z');
}

QByteArray text(const QJsonObject &frame)
{
    return QJsonDocument(frame).toJson(QJsonDocument::Compact);
}

} // namespace SocketFrames
