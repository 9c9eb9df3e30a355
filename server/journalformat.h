#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The journal's bytes: one action per line in "<race>.tlog", the confirmed position
// in "<race>.slog", the upload request and the server's confirmation.
namespace JournalFormat {

inline constexpr const char *uploadPath = "/journals/process_tarsel_journal.php";
inline constexpr const char *journalSuffix = ".tlog";
inline constexpr const char *positionSuffix = ".slog";
// At most this many lines go in one upload.
inline constexpr int chunkLines = 10;

// A race UUID of the 8-4-4-4-12 hex form, the only names journal files get: anything
// else ("", "../x", "<uuid>/../x") would name no race or a file outside the folder.
bool isRaceUuid(const QString &text);

// One journal line: the action as compact JSON and "\n".
QByteArray actionLine(const QJsonObject &action);

// The position file's object; nothing for content that is not a JSON object.
std::optional<QJsonObject> parsePosition(const QByteArray &content);
QByteArray positionText(const QJsonObject &position);

// The lines of a chunk that are JSON objects, in order; others are stepped over.
// Appends `line` (with or without its "\n") when it is one.
void addLogItem(QJsonArray &items, const QByteArray &line);

// The upload request of a chunk of `raceUuid`'s journal: the lines from byte `logPos`
// up to byte `logSize`.
QJsonObject uploadRequest(const QString &raceUuid, qint64 logPos, qint64 logSize, const QJsonArray &logItems,
                          const QString &apiKey, const QString &linkId);

struct Confirmation
{
    QString raceUuid;
    // Absent or not a number: 0.
    qint64 newLogPos = 0;
};

// What an upload reply says: a confirmation for "status" "ok"; `isObject` false for
// a body that is not a JSON object.
struct UploadReply
{
    bool isObject = false;
    std::optional<Confirmation> confirmation;
};
UploadReply parseUploadReply(const QByteArray &body);

// The confirmed offset to keep: `newLogPos` within [0, the chunk's end], so that no
// reply moves the position outside what was sent.
qint64 confirmedPosition(qint64 newLogPos, qint64 requestLogSize);

} // namespace JournalFormat
