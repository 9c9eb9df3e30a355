/*
 * Builds an import document from the inside out as nested JSON objects: registrations carry a
 * racer and a car, pairs refer to registrations, and a race may carry its pairs under
 * pendingFinals. The outermost function then joins races and registrations into two maps keyed by
 * race UUID. Numbers tie the pieces together: the same n gives the same regUuid in a registration
 * and in a pair, so a pair points at its racer without any lookup.
 */
#pragma once

// Import files for the tests, written out field by field as an operator's export
// would hold them.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace RaceFiles {

inline const QString raceA = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString raceB = QStringLiteral("22222222-2222-4222-8222-222222222222");
inline const QString classA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");

// Registration UUIDs 00000000-0000-4000-8000-0000000000NN.
inline QString reg(int n)
{
    // The number is decimal and zero-filled to 12 digits, so reg(7) ends in 000000000007 and a
    // failed comparison shows which racer was meant.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

inline QString racer(int n)
{
    return QStringLiteral("rrrrrrrr-%1").arg(n);
}

inline QJsonObject registration(int n, const QString &startNum,
                                const QString &lastName = QStringLiteral("Иванов"),
                                const QString &firstName = QStringLiteral("Иван"))
{
    // startNum is independent of n, so a test can import the same regUuid again under another
    // number and get a changed registration, not a new one.
    return QJsonObject{{"regUuid", reg(n)},
                       {"startNum", startNum},
                       {"classesList", QJsonArray{"Стрит"}},
                       {"racer", QJsonObject{{"racerUuid", racer(n)},
                                             {"lastName", lastName},
                                             {"firstName", firstName},
                                             {"city", "Тверь"},
                                             {"country", "Россия"},
                                             {"licenseNum", QStringLiteral("L-%1").arg(n)}}},
                       {"car", QJsonObject{{"carUuid", QStringLiteral("car-%1").arg(n)},
                                           {"carBrand", "Lada"},
                                           {"carModel", "Vesta"}}},
                       {"arrivedToRace", true},
                       {"passedToRace", false}};
}

inline QJsonObject pair(const QString &raceUuid, int roundIndex, int pairIndex, const QJsonArray &racers)
{
    // pairIndex counts from 0 and the caption from 1: index 0 gives "Пара 1". roundIndex stands
    // both outside and inside finalPairData, and both come from the same argument.
    return QJsonObject{
        {"roundIndex", roundIndex},
        {"roundCaption", "1/4 финала"},
        {"finalPairData", QJsonObject{{"raceUuid", raceUuid},
                                      {"classUuid", classA},
                                      {"roundIndex", roundIndex},
                                      {"pairIndex", pairIndex},
                                      {"pairCaption", QStringLiteral("Пара %1").arg(pairIndex + 1)},
                                      {"racers", racers},
                                      {"breakOutET", 9000}}}};
}

inline QJsonObject pairRacer(int n, const QString &startNum)
{
    return QJsonObject{{"regUuid", reg(n)}, {"startNum", startNum}};
}

inline QJsonObject pendingFinals(const QString &raceUuid, const QJsonArray &pairs)
{
    // The race UUID is a key here although the result goes inside that race's own object. Readers
    // have to go through pendingFinals, race UUID and class UUID to reach the pairs.
    return QJsonObject{
        {raceUuid, QJsonObject{{classA, QJsonObject{{"className", "Стрит"}, {"pairs", pairs}}}}}};
}

inline QJsonObject race(const QString &raceUuid, const QString &name, const QString &startDate, int raceState,
                        const QJsonObject &pending = QJsonObject())
{
    QJsonObject race{
        {"raceUuid", raceUuid},
        {"raceName", name},
        {"startDate", startDate},
        {"raceState", raceState},
        {"competitionKind", 0},
        {"distanceKind", 0},
        {"raceClasses",
         QJsonArray{QJsonObject{{"classUuid", classA}, {"className", "Стрит"}, {"isHandicap", false}}}}};
    // With no pairs the key is left out altogether, not written as an empty object.
    if (!pending.isEmpty())
        race.insert(QStringLiteral("pendingFinals"), pending);
    return race;
}

inline QJsonObject file(const QList<QPair<QJsonObject, QList<QJsonObject>>> &races)
{
    QJsonObject raceObjects;
    QJsonObject regItems;
    for (const auto &entry : races) {
        const QString uuid = entry.first.value(QLatin1String("raceUuid")).toString();
        raceObjects.insert(uuid, entry.first);
        QJsonObject items;
        for (const QJsonObject &item : entry.second)
            items.insert(item.value(QLatin1String("regUuid")).toString(), item);
        // A race without registrations still gets an empty object here. Both maps are keyed by
        // UUID, so a repeated race or registration replaces the earlier one.
        regItems.insert(uuid, items);
    }
    return QJsonObject{{"races", raceObjects}, {"regItems", regItems}};
}

} // namespace RaceFiles
