#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>

// The pending pairs of a race's final brackets, as the final pairs screen reads
// them: "pendingFinals" {race UUID: {class UUID: {"className", "pairs": [{"roundIndex",
// "roundCaption", "finalPairData"}]}}}, a pair being done once its final is stored.
namespace FinalPairs {

// The pair a server run finished: its "finalBracketData" race, class, round and
// pair as one text, "" unless it is a final (run kind 2) that is not deleted.
QString finishedPair(const QJsonObject &serverRun);

// `pendingFinals` without the pairs named in `finished` (texts of finishedPair).
QJsonObject pending(const QJsonObject &pendingFinals, const QSet<QString> &finished);

// The update line that tells clients a race's pending pairs changed.
QJsonObject updateLine(const QString &raceUuid, const QJsonValue &raceName, const QJsonObject &pendingFinals);

// One racer of a final pair request: {"startNum", "regUuid"}.
struct AskedRacer
{
    QString startNum;
    QString regUuid;
    static AskedRacer fromJson(const QJsonValue &value);
    bool isEmpty() const { return startNum.isEmpty() && regUuid.isEmpty(); }
};

struct SuggestionRequest
{
    AskedRacer racer1;
    AskedRacer racer2;
    QJsonValue runUuid;
    QJsonValue requestTs;
};

// The pending pairs of one race whose racers are the two asked, in either order,
// each as its "finalPairData" with "className", "roundCaption", "raceName",
// "regData" (the two registrations, {} for none), "runUuid" and "requestTs".
QJsonArray suggestions(const QJsonObject &pendingFinals, const QString &raceName,
                       const SuggestionRequest &request,
                       const std::function<QJsonObject(const QString &regUuid)> &registration);

} // namespace FinalPairs
