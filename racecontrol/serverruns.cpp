/*
 * Sorts uploaded journal items by what they ask for and reshapes journal runs into server runs.
 * All functions work on copies and keep no state. The caller supplies the deleted mark already
 * stored for a run, since nothing here looks it up.
 */
#include "serverruns.h"

#include <QDateTime>
#include <QJsonArray>

namespace ServerRuns {

namespace {

// A lane that is missing or no object comes out as an empty object.
QJsonObject laneWithoutNulls(const QJsonValue &lane)
{
    QJsonObject result;
    const QJsonObject source = lane.toObject();
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (!it.value().isNull())
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace

JournalItem readItem(const QJsonValue &item)
{
    JournalItem result;
    const QJsonObject object = item.toObject();
    const QString action = object.value(QLatin1String("action")).toString();
    const QJsonValue data = object.value(QLatin1String("data"));
    const QJsonValue runUuid = data.toObject().value(QLatin1String("runUuid"));
    if (!data.isObject() || !runUuid.isString() || runUuid.toString().isEmpty())
        return result;
    result.data = data.toObject();
    result.runUuid = runUuid.toString();
    if (action == QLatin1String("addNewRun") || action == QLatin1String("runUpdated"))
        result.kind = ItemKind::RunStored;
    else if (action == QLatin1String("markRunDeleted") &&
             result.data.value(QLatin1String("isDeleted")).isDouble())
        result.kind = ItemKind::DeletedMark;
    return result;
}

QString runStartedText(const QJsonValue &start)
{
    QString text = start.toString().trimmed();
    // Index 10 follows the ten characters of the date: "2024-05-01 09:30:00" becomes
    // "2024-05-01T09:30:00", the form the ISO parser is given.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // The console writes local time without a zone; a time with one is shown in local time too.
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return QString();
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QJsonObject fromJournalRun(const QJsonObject &journalRun, std::optional<int> storedIsDeleted)
{
    QJsonObject run = journalRun;
    run.remove(QStringLiteral("left"));
    run.remove(QStringLiteral("right"));
    run.insert(QStringLiteral("leftResult"), laneWithoutNulls(journalRun.value(QLatin1String("left"))));
    run.insert(QStringLiteral("rightResult"), laneWithoutNulls(journalRun.value(QLatin1String("right"))));
    run.insert(QStringLiteral("runStarted"), runStartedText(journalRun.value(QLatin1String("start"))));
    // Replaces any "isDeleted" the upload carries, so editing a deleted run does not bring it
    // back.
    run.insert(QStringLiteral("isDeleted"), storedIsDeleted.value_or(0));
    return run;
}

QJsonObject withDeletedMark(QJsonObject serverRun, int isDeleted)
{
    // Any non-zero mark is stored as 1.
    serverRun.insert(QStringLiteral("isDeleted"), isDeleted ? 1 : 0);
    return serverRun;
}

} // namespace ServerRuns
