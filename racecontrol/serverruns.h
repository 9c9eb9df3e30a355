#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Journal items as the timing program uploads them ({"action", "data"} with the
// journal run of a closed, edited or deleted run) and the server runs a race load
// hands back: the keys the timing program's run log converts ("runStarted",
// "isDeleted", "leftResult", "rightResult", ...), every other key carried along.
namespace ServerRuns {

enum class ItemKind { RunStored, DeletedMark, Other };

struct JournalItem
{
    ItemKind kind = ItemKind::Other;
    QString runUuid;
    QJsonObject data;
};

// What an uploaded item asks for: a run to store (addNewRun, runUpdated), a
// deleted mark (markRunDeleted), or something kept raw and skipped (anything
// else, and items without an object "data" with a non-empty text "runUuid").
JournalItem readItem(const QJsonValue &item);

// "start" (a local ISO date-time, a blank for the T allowed) as
// "yyyy-MM-dd hh:mm:ss" with the same clock figures (a time with a zone in local
// time); "" when unreadable.
QString runStartedText(const QJsonValue &start);

// The server run of a journal run: lanes under "leftResult"/"rightResult"
// without null values, "runStarted" from "start", "isDeleted" the stored run's
// mark (0 for a new run), every other key carried along.
QJsonObject fromJournalRun(const QJsonObject &journalRun, std::optional<int> storedIsDeleted);

// The stored run with its deleted mark set (1) or cleared (0).
QJsonObject withDeletedMark(QJsonObject serverRun, int isDeleted);

} // namespace ServerRuns
