// WebSocket frames as the race-control server reads them, and the frames it
// builds from what it read: each must be a JSON object again, relayed frames
// without "apiKey", texts of any kind kept as they came.
#include "fuzzsupport.h"

#include "jsontext.h"
#include "wsframes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::repeatsKey(bytes))
        return 0;
    const WsFrames::Frame frame = WsFrames::read(QString::fromUtf8(bytes));
    if (frame.kind == WsFrames::Kind::NotJson)
        return 0;
    const QJsonObject relayed = QJsonDocument::fromJson(WsFrames::relayed(frame.object).toUtf8()).object();
    const int removed = frame.object.contains(QLatin1String("apiKey")) ? 1 : 0;
    if (relayed.contains(QLatin1String("apiKey")) || relayed.size() != frame.object.size() - removed)
        __builtin_trap();

    const QString raceUuid = frame.apiKey;
    const QJsonObject pushed =
        QJsonDocument::fromJson(WsFrames::journalUpdated(raceUuid, JsonText::compact(frame.object)).toUtf8())
            .object();
    if (pushed.value(QLatin1String("raceUuid")).toString() != raceUuid ||
        pushed.value(QLatin1String("data")).toObject() != frame.object)
        __builtin_trap();

    QList<QPair<QString, QList<QPair<QString, QByteArray>>>> races;
    for (const QString &race : frame.raceUuids)
        races.append({race, {{race, JsonText::compact(frame.object)}}});
    const QJsonObject regItems = QJsonDocument::fromJson(WsFrames::regItemsUpdated(races).toUtf8()).object();
    // Walked, not looked up: Qt 5.15 misorders keys with characters beyond U+FFFF after parsing.
    const QJsonObject byRace = regItems.value(QLatin1String("races")).toObject();
    QStringList found;
    for (auto it = byRace.begin(); it != byRace.end(); ++it) {
        const QJsonObject items = it.value().toObject().value(QLatin1String("regItems")).toObject();
        if (items.size() != 1 || items.begin().key() != it.key() ||
            items.begin().value().toObject() != frame.object)
            __builtin_trap();
        found << it.key();
    }
    QStringList asked = frame.raceUuids;
    asked.sort();
    found.sort();
    if (found != asked)
        __builtin_trap();
    return 0;
}
