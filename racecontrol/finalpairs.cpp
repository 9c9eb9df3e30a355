/*
 * Works out which pairs of the final brackets are still to be run and finds those that two given
 * racers belong to. Finished runs and pending pairs meet through identity(): finishedPair() makes
 * the text from a run, and pending() drops the pairs whose text is in that set. suggestions()
 * looks through whatever pending pairs it is handed, so a caller who wants finished ones left out
 * passes them through pending() first. The functions keep no state and return new objects.
 */
#include "finalpairs.h"

#include <QJsonDocument>
#include <QSet>

namespace FinalPairs {

namespace {

// Race "r", class "c", round 1 and pair 0 give ["r","c",1,0]. The JSON form keeps the four parts
// apart whatever characters they hold, and keeps the number 1 distinct from the text "1".
QString identity(const QJsonObject &pair)
{
    const QJsonArray key{pair.value(QLatin1String("raceUuid")).toString(),
                         pair.value(QLatin1String("classUuid")), pair.value(QLatin1String("roundIndex")),
                         pair.value(QLatin1String("pairIndex"))};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

QString numberText(const QJsonValue &value)
{
    // A start number may be a JSON number or a text; 7 and "7" both become "7", so they compare
    // equal.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

bool sameRacer(const AskedRacer &asked, const QJsonValue &pairRacer)
{
    const AskedRacer racer = AskedRacer::fromJson(pairRacer);
    // Two empty racers match, so a request with one racer finds a pair whose other place is empty;
    // an empty racer does not match a named one.
    if (asked.isEmpty() || racer.isEmpty())
        return asked.isEmpty() && racer.isEmpty();
    // Registration UUIDs decide when both sides have one, even if the start numbers agree.
    // Otherwise the start number decides: asked "7" without a UUID matches a racer with number 7
    // and any UUID.
    if (!asked.regUuid.isEmpty() && !racer.regUuid.isEmpty())
        return asked.regUuid == racer.regUuid;
    return !asked.startNum.isEmpty() && asked.startNum == racer.startNum;
}

} // namespace

QString finishedPair(const QJsonObject &serverRun)
{
    // The default -1 keeps a run without "runKind" from counting as a final, while a missing
    // "isDeleted" reads as 0, not deleted.
    if (serverRun.value(QLatin1String("runKind")).toInt(-1) != 2 ||
        serverRun.value(QLatin1String("isDeleted")).toInt() != 0)
        return QString();
    const QJsonObject bracket = serverRun.value(QLatin1String("finalBracketData")).toObject();
    return bracket.isEmpty() ? QString() : identity(bracket);
}

QJsonObject updateLine(const QString &raceUuid, const QJsonValue &raceName, const QJsonObject &pendingFinals)
{
    const QJsonObject race{{QStringLiteral("raceName"), raceName},
                           {QStringLiteral("pendingFinals"), pendingFinals}};
    return QJsonObject{
        {QStringLiteral("action"), QStringLiteral("updateFinalPairs")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("races"), QJsonObject{{raceUuid, race}}}}}};
}

QJsonObject pending(const QJsonObject &pendingFinals, const QSet<QString> &finished)
{
    if (finished.isEmpty())
        return pendingFinals;
    QJsonObject result = pendingFinals;
    for (auto race = result.begin(); race != result.end(); ++race) {
        if (!race.value().isObject())
            continue;
        // toObject() returns a copy, so changes are written back level by level: the pairs into
        // the class, the class into its race, the race into the result.
        QJsonObject classes = race.value().toObject();
        for (auto cls = classes.begin(); cls != classes.end(); ++cls) {
            if (!cls.value().isObject())
                continue;
            QJsonObject classObject = cls.value().toObject();
            QJsonArray kept;
            for (const QJsonValue &pair : classObject.value(QLatin1String("pairs")).toArray()) {
                // "finalPairData" must carry the same four fields as a run's "finalBracketData",
                // with the same JSON types, or a finished pair would stay pending.
                if (!finished.contains(
                        identity(pair.toObject().value(QLatin1String("finalPairData")).toObject())))
                    kept.append(pair);
            }
            // A class without a "pairs" array is left without one, so filtering adds no key that
            // was not there.
            if (classObject.value(QLatin1String("pairs")).isArray())
                classObject.insert(QStringLiteral("pairs"), kept);
            cls.value() = classObject;
        }
        race.value() = classes;
    }
    return result;
}

AskedRacer AskedRacer::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return AskedRacer{numberText(object.value(QLatin1String("startNum"))),
                      object.value(QLatin1String("regUuid")).toString()};
}

QJsonArray suggestions(const QJsonObject &pendingFinals, const QString &raceName,
                       const SuggestionRequest &request,
                       const std::function<QJsonObject(const QString &regUuid)> &registration)
{
    QJsonArray result;
    // Without this, an empty request would match each pair that has no racers yet, because empty
    // racers count as equal.
    if (request.racer1.isEmpty() && request.racer2.isEmpty())
        return result;
    for (const QJsonValue &classes : pendingFinals) {
        const QJsonObject classObjects = classes.toObject();
        for (const QJsonValue &cls : classObjects) {
            const QJsonObject classObject = cls.toObject();
            for (const QJsonValue &pairValue : classObject.value(QLatin1String("pairs")).toArray()) {
                const QJsonObject pair = pairValue.toObject();
                QJsonObject data = pair.value(QLatin1String("finalPairData")).toObject();
                const QJsonArray racers = data.value(QLatin1String("racers")).toArray();
                // at() past the end gives an undefined value, which reads as an empty racer, so
                // short "racers" arrays need no check of their own.
                const bool straight =
                    sameRacer(request.racer1, racers.at(0)) && sameRacer(request.racer2, racers.at(1));
                const bool crossed =
                    sameRacer(request.racer1, racers.at(1)) && sameRacer(request.racer2, racers.at(0));
                // A pair that fits both ways round is still added once.
                if (!straight && !crossed)
                    continue;
                // Inserting an undefined value removes the key, so a caption or name the source
                // lacks is absent from the answer, not null.
                data.insert(QStringLiteral("className"), classObject.value(QLatin1String("className")));
                data.insert(QStringLiteral("roundCaption"), pair.value(QLatin1String("roundCaption")));
                data.insert(QStringLiteral("raceName"), raceName);
                QJsonArray regData;
                // The registrations follow the order of the pair's racers, not that of the
                // request, so a crossed match needs no swapping by the reader.
                for (int i = 0; i < 2; ++i) {
                    const QString regUuid =
                        racers.at(i).toObject().value(QLatin1String("regUuid")).toString();
                    regData.append(regUuid.isEmpty() ? QJsonObject() : registration(regUuid));
                }
                data.insert(QStringLiteral("regData"), regData);
                data.insert(QStringLiteral("runUuid"), request.runUuid);
                data.insert(QStringLiteral("requestTs"), request.requestTs);
                result.append(data);
            }
        }
    }
    return result;
}

} // namespace FinalPairs
