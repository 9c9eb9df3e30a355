/*
 * Builds run-log data in memory in the shape the store hands out, so tests need no database.
 * storedRun() puts together a whole run from two storedLane() results, and regListOf() makes the
 * registration index, by number and by regUuid, that such runs can be matched against. Values a
 * test does not pass are fixed, which keeps expected results predictable.
 */
#include "runlogtestsupport.h"

namespace RunLogTest {

// An empty regUuid also empties the racerUuid, leaving a lane that knows only its number.
// Otherwise the racerUuid is built from the number, so number 12 gives "racer-12", whereas
// regListOf() builds it from the regUuid; the two do not match unless number and regUuid are the
// same.
QJsonObject storedLane(const QString &resultUuid, const QString &num, const QString &regUuid, int etValue)
{
    return {
        {QStringLiteral("id"), 1},
        {QStringLiteral("resultUuid"), resultUuid},
        {QStringLiteral("racerData"),
         QJsonObject{
             {QStringLiteral("racerUuid"), regUuid.isEmpty() ? QString() : QStringLiteral("racer-") + num},
             {QStringLiteral("regUuid"), regUuid},
             {QStringLiteral("num"), num},
             {QStringLiteral("carUuid"), QString()}}},
        {QStringLiteral("rtValue"), 412},
        {QStringLiteral("etValue"), etValue},
        {QStringLiteral("_60ftValue"), missing},
        {QStringLiteral("_18MileValue"), missing},
        {QStringLiteral("etRtValue"), missing},
        {QStringLiteral("spdValue"), missing},
        {QStringLiteral("limitSwitchValue"), 0},
        {QStringLiteral("partialFinishValue"), 0},
        {QStringLiteral("dialInTime"), 0},
        {QStringLiteral("resultCode"), 2},
        {QStringLiteral("resultString"), QStringLiteral("finished")},
    };
}

// Both lanes are made without a regUuid or an elapsed time. Their result UUIDs derive from the
// run's: run "r1" gets "r1-L" with number 12 and "r1-R" with number 7, so they stay distinct as
// long as the run UUIDs do.
QJsonObject storedRun(const QString &runUuid, const QString &raceUuid, const QString &startedDt,
                      int runKindIndex, const QString &runName, int isDeleted)
{
    return {
        {QStringLiteral("id"), 1},
        {QStringLiteral("runUuid"), runUuid},
        {QStringLiteral("raceUuid"), raceUuid},
        {QStringLiteral("runName"), runName},
        {QStringLiteral("runKindIndex"), runKindIndex},
        {QStringLiteral("startedDt"), startedDt},
        {QStringLiteral("startedAt"), QString()},
        {QStringLiteral("isDeleted"), isDeleted},
        {QStringLiteral("winnerIndex"), 0},
        {QStringLiteral("finalBracketData"), QJsonObject{{QStringLiteral("roundIndex"), -1}}},
        {QStringLiteral("left"), storedLane(runUuid + QStringLiteral("-L"), QStringLiteral("12"))},
        {QStringLiteral("right"), storedLane(runUuid + QStringLiteral("-R"), QStringLiteral("7"))},
    };
}

QJsonObject regListOf(std::initializer_list<Registration> registrations)
{
    QJsonObject byNum;
    QJsonObject byRegUuid;
    for (const Registration &r : registrations) {
        const QJsonObject item{{QStringLiteral("num"), r.num},
                               {QStringLiteral("raceUuid"), r.raceUuid},
                               {QStringLiteral("regUuid"), r.regUuid},
                               {QStringLiteral("racerUuid"), QStringLiteral("racer-") + r.regUuid},
                               {QStringLiteral("carUuid"), QStringLiteral("car-") + r.regUuid},
                               {QStringLiteral("name"), r.name}};
        // toArray() returns a copy, so the longer array is inserted again. Registrations sharing a
        // number collect here in the order given, while byRegUuid keeps just the last one for a
        // repeated regUuid.
        QJsonArray entries = byNum.value(r.num).toArray();
        entries.append(item);
        byNum.insert(r.num, entries);
        byRegUuid.insert(r.regUuid, item);
    }
    return {{QStringLiteral("byNum"), byNum}, {QStringLiteral("byRegUuid"), byRegUuid}};
}

} // namespace RunLogTest
