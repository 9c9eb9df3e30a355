/*
 * Checks a file of races with their registrations and puts it into the store, along with update
 * lines that tell clients what changed. read() refuses the whole file at its first fault, so
 * store() can count on UUID keys, real dates and the expected JSON shapes. store() works in one
 * transaction and two passes: the first keeps the old state of a race and replaces it, the second
 * compares old with new and appends the lines. Registrations are compared as RegRecords, final
 * pairs after the finished ones are taken out.
 */
#include "raceimport.h"

#include "finalpairs.h"
#include "jsontext.h"
#include "racestore.h"
#include "regrecord.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace RaceImport {

namespace {

// Returns the first fault with its place in the file, or an empty text when the race will do.
// Optional fields may be missing, but a present one must have the right type, and null counts as
// present.
QString checkRace(const QString &key, const QJsonValue &value)
{
    const QString where = QStringLiteral("races/%1: ").arg(key);
    if (!isUuid(key))
        return where + QStringLiteral("the key is not a UUID");
    if (!value.isObject())
        return where + QStringLiteral("not an object");
    const QJsonObject race = value.toObject();
    // A missing "raceUuid" fails here too, as undefined differs from any text. The comparison is
    // exact, so the letter case must agree as well.
    if (race.value(QLatin1String("raceUuid")) != QJsonValue(key))
        return where + QStringLiteral("\"raceUuid\" differs from its key");
    if (!race.value(QLatin1String("raceName")).isString())
        return where + QStringLiteral("\"raceName\" is not a text");
    const QJsonValue startDate = race.value(QLatin1String("startDate"));
    // The length and the calendar are both checked: 2023-02-30 has ten characters but is no valid
    // date.
    if (!startDate.isString() || startDate.toString().size() != 10 ||
        !QDate::fromString(startDate.toString(), QStringLiteral("yyyy-MM-dd")).isValid())
        return where + QStringLiteral("\"startDate\" is not a yyyy-MM-dd date");
    const QJsonValue state = race.value(QLatin1String("raceState"));
    // isInteger() has to come first: toInt() gives its default 0 for 1.5, which would then pass as
    // state 0.
    if (!state.isUndefined() && (!JsonText::isInteger(state) || state.toInt() < 0 || state.toInt() > 2))
        return where + QStringLiteral("\"raceState\" is not 0, 1 or 2");
    for (const char *name : {"competitionKind", "distanceKind"}) {
        const QJsonValue kind = race.value(QLatin1String(name));
        if (!kind.isUndefined() && !JsonText::isInteger(kind))
            return where + QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(name));
    }
    const QJsonValue classes = race.value(QLatin1String("raceClasses"));
    if (!classes.isUndefined() && !classes.isArray())
        return where + QStringLiteral("\"raceClasses\" is not an array");
    const QJsonValue pendingFinals = race.value(QLatin1String("pendingFinals"));
    if (!pendingFinals.isUndefined() && !pendingFinals.isObject())
        return where + QStringLiteral("\"pendingFinals\" is not an object");
    return QString();
}

// Works like checkRace() for one registration; the race UUID serves the message alone, since
// read() has already matched it to a race.
QString checkRegistration(const QString &raceUuid, const QString &key, const QJsonValue &value)
{
    const QString where = QStringLiteral("regItems/%1/%2: ").arg(raceUuid, key);
    if (!isUuid(key))
        return where + QStringLiteral("the key is not a UUID");
    if (!value.isObject())
        return where + QStringLiteral("not an object");
    const QJsonObject item = value.toObject();
    if (item.value(QLatin1String("regUuid")) != QJsonValue(key))
        return where + QStringLiteral("\"regUuid\" differs from its key");
    const QJsonValue startNum = item.value(QLatin1String("startNum"));
    // Start numbers must be texts here: "7" passes and 7 is refused.
    if (!startNum.isUndefined() && !startNum.isString())
        return where + QStringLiteral("\"startNum\" is not a text");
    for (const char *name : {"racer", "car"}) {
        const QJsonValue part = item.value(QLatin1String(name));
        if (!part.isUndefined() && !part.isObject())
            return where + QStringLiteral("\"%1\" is not an object").arg(QLatin1String(name));
    }
    const QJsonValue classes = item.value(QLatin1String("classesList"));
    if (!classes.isUndefined()) {
        if (!classes.isArray())
            return where + QStringLiteral("\"classesList\" is not an array");
        // An empty list passes; a single value that is not a text refuses the file.
        for (const QJsonValue &name : classes.toArray()) {
            if (!name.isString())
                return where + QStringLiteral("\"classesList\" holds a value that is not a text");
        }
    }
    return QString();
}

// Wraps the data in the "action" and "data" form that FinalPairs::updateLine() also uses, so both
// kinds can go into one list.
QJsonObject line(const char *action, const QJsonObject &data)
{
    return QJsonObject{{QStringLiteral("action"), QLatin1String(action)}, {QStringLiteral("data"), data}};
}

// What the race object says apart from its pending pairs.
QJsonObject raceWithoutPairs(QJsonObject race)
{
    // Pending pairs have an update line of their own. Left in, a change to one pair would also
    // send the whole race.
    race.remove(QStringLiteral("pendingFinals"));
    return race;
}

// What the store held for a race before the import replaced it, kept in memory because the second
// pass can no longer read it from there.
struct RaceBefore
{
    bool existed = false;
    QJsonObject race;
    QJsonObject regItems;
};

bool readBefore(RaceStore &store, const QString &raceUuid, RaceBefore *before)
{
    // False means that the store failed. A race that is not there yet is no failure and shows as
    // `existed` being false.
    if (!store.race(raceUuid, &before->race, &before->existed))
        return false;
    QList<QPair<QString, QByteArray>> items;
    if (!store.registrations(raceUuid, &items))
        return false;
    // The stored texts are parsed back into objects, giving the same shape as the imported
    // "regItems": registration UUID to item.
    for (const auto &item : items)
        before->regItems.insert(item.first, QJsonDocument::fromJson(item.second).object());
    return true;
}

// An update of name or city reaches every registration of the racer on a client,
// so it may go out only when all of them now hold the new value.
bool siblingsAgree(RaceStore &store, const RegRecord &after, const QJsonObject &updData, bool *agree)
{
    *agree = true;
    // Without a racer UUID there are no siblings to look up, and an update that touches neither
    // name nor city cannot spread to them; both count as agreement.
    if (after.racerUuid.isEmpty() ||
        (!updData.contains(QLatin1String("racerFullName")) && !updData.contains(QLatin1String("city"))))
        return true;
    QList<QPair<QString, QByteArray>> siblings;
    if (!store.registrationsOfRacer(after.racerUuid, &siblings))
        return false;
    for (const auto &sibling : siblings) {
        // The first part of a sibling pair is used as its race UUID, unlike in readBefore(), where
        // it is the registration UUID.
        const RegRecord other =
            RegRecord::fromServerItem(QJsonDocument::fromJson(sibling.second).object(), sibling.first);
        // The registration being updated is left out; the same racer's entries in other races are
        // compared.
        if (other.regUuid == after.regUuid && other.raceUuid == after.raceUuid)
            continue;
        // If the file renames a racer from A to B in one race while another race still says A, the
        // two disagree and the caller sends the full item instead.
        if ((updData.contains(QLatin1String("racerFullName")) && other.name != after.name) ||
            (updData.contains(QLatin1String("city")) && other.city != after.city))
            *agree = false;
    }
    // The result says whether the store could be read; the answer itself is in `agree`.
    return true;
}

// Turns the difference between the old and new registrations of a race into lines: removals first,
// then additions and changes in key order. Only a failed store read makes it return false.
bool registrationLines(RaceStore &store, const QString &raceUuid, const QJsonObject &before,
                       const QJsonObject &after, QList<QJsonObject> *lines)
{
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            lines->append(line("removeRegItem", {{QStringLiteral("regUuid"), it.key()}}));
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        const QJsonObject item = it.value().toObject();
        // A registration that is new to the race is sent whole, as there is nothing on the client
        // to update.
        if (!before.contains(it.key())) {
            lines->append(line("addRegItem", item));
            continue;
        }
        const RegRecord oldRecord = RegRecord::fromServerItem(before.value(it.key()).toObject(), raceUuid);
        const RegRecord newRecord = RegRecord::fromServerItem(item, raceUuid);
        // The records decide, not the JSON: items that differ only in something RegRecord does not
        // compare give no line.
        if (oldRecord == newRecord)
            continue;
        // No value means that this change is not to be sent as an update; the full item goes out
        // below.
        const std::optional<QJsonObject> updData = RegUpdate::updateData(oldRecord, newRecord);
        bool agree = true;
        if (updData && !siblingsAgree(store, newRecord, *updData, &agree))
            return false;
        // The short update needs both an expressible change and agreeing siblings. Otherwise
        // "addRegItem" carries the complete item for a registration that existed before.
        if (updData && agree)
            lines->append(line("updateRegItem", {{QStringLiteral("regUuid"), it.key()},
                                                 {QStringLiteral("updData"), *updData}}));
        else
            lines->append(line("addRegItem", item));
    }
    return true;
}

} // namespace

// Accepts hex digits of either case in groups of 8, 4, 4, 4 and 12 joined by hyphens; the form
// with braces is refused. The pattern is static so that it is compiled once for the many keys of a
// file.
bool isUuid(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return pattern.match(text).hasMatch();
}

// Fills `races` only after the whole file has passed, so a false result never leaves part of a
// file in it. `fault` then holds the reason.
bool read(const QByteArray &bytes, QList<ImportedRace> *races, QString *fault)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *fault =
            QStringLiteral("not JSON: %1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        *fault = QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    if (!root.value(QLatin1String("races")).isObject()) {
        *fault = QStringLiteral("\"races\" is not an object");
        return false;
    }
    const QJsonValue regItemsValue = root.value(QLatin1String("regItems"));
    // "regItems" may be missing, which gives each race an empty set of registrations, and store()
    // then replaces the stored ones with that.
    if (!regItemsValue.isUndefined() && !regItemsValue.isObject()) {
        *fault = QStringLiteral("\"regItems\" is not an object");
        return false;
    }
    const QJsonObject raceObjects = root.value(QLatin1String("races")).toObject();
    const QJsonObject regItems = regItemsValue.toObject();
    races->clear();
    for (auto it = raceObjects.begin(); it != raceObjects.end(); ++it) {
        *fault = checkRace(it.key(), it.value());
        if (!fault->isEmpty())
            return false;
    }
    for (auto race = regItems.begin(); race != regItems.end(); ++race) {
        // Registrations of an unlisted race would be passed over by the loop that builds the
        // result, so they are refused here.
        if (!raceObjects.contains(race.key())) {
            *fault = QStringLiteral("regItems/%1: no such race in \"races\"").arg(race.key());
            return false;
        }
        if (!race.value().isObject()) {
            *fault = QStringLiteral("regItems/%1: not an object").arg(race.key());
            return false;
        }
        const QJsonObject items = race.value().toObject();
        for (auto item = items.begin(); item != items.end(); ++item) {
            *fault = checkRegistration(race.key(), item.key(), item.value());
            if (!fault->isEmpty())
                return false;
        }
    }
    // QJsonObject iterates in key order, so the races come out sorted by UUID, whatever their
    // order in the file.
    for (auto it = raceObjects.begin(); it != raceObjects.end(); ++it) {
        ImportedRace race;
        race.raceUuid = it.key();
        // As it will be read back from the store, so that the same file again changes nothing.
        race.race = QJsonDocument::fromJson(JsonText::compact(it.value().toObject())).object();
        // Registrations are taken from the top-level "regItems"; copies or runs inside the race
        // object are dropped and not stored with it.
        race.race.remove(QStringLiteral("regItems"));
        race.race.remove(QStringLiteral("runs"));
        race.regItems = regItems.value(it.key()).toObject();
        race.startDate = race.race.value(QLatin1String("startDate")).toString();
        // A missing "raceState" reads as 0; checkRace() has already limited a present one to 0, 1
        // or 2.
        race.raceState = race.race.value(QLatin1String("raceState")).toInt();
        races->append(race);
    }
    return true;
}

// Imports all the races or none: a failed step rolls the transaction back. The line count is
// meaningful only when the result is true, as it grows race by race.
bool store(RaceStore &store, const QList<ImportedRace> &races, int *updateLineCount, QString *error)
{
    *updateLineCount = 0;
    if (!store.begin()) {
        *error = store.lastError();
        return false;
    }
    // The error text is fetched before the rollback, so it is that of the step that failed.
    auto failed = [&] {
        *error = store.lastError();
        store.rollback();
        return false;
    };
    QList<RaceBefore> before;
    for (const ImportedRace &race : races) {
        RaceBefore old;
        // Must come before putRace() and replaceRegistrations(), which overwrite what it reads.
        if (!readBefore(store, race.raceUuid, &old))
            return failed();
        // One entry is added per race, in the same order, because the second pass pairs the two
        // lists by index.
        before.append(old);
        if (!store.putRace(race.raceUuid, race.race, race.startDate, race.raceState) ||
            !store.replaceRegistrations(race.raceUuid, race.regItems))
            return failed();
    }
    // Lines once every race is replaced, so that a racer's other registrations are seen as they now are.
    for (int i = 0; i < races.size(); ++i) {
        const ImportedRace &race = races.at(i);
        const RaceBefore &old = before.at(i);
        // A race new to the store has no earlier state to compare, so it gets no lines.
        if (!old.existed)
            continue;
        QList<QJsonObject> lines;
        // A change to any field outside the pending pairs sends the race object again, without
        // those pairs.
        if (raceWithoutPairs(old.race) != raceWithoutPairs(race.race))
            lines.append(line("updateRace", raceWithoutPairs(race.race)));
        if (!registrationLines(store, race.raceUuid, old.regItems, race.regItems, &lines))
            return failed();
        QSet<QString> finished;
        // Old and new pairs are filtered by the same set, so a difference in finished pairs alone
        // gives no line. If the store had A and B, B is finished and the file lists just A, both
        // sides come to A. This holds while the classes around the pairs are equal too.
        if (!store.finishedPairs(race.raceUuid, &finished))
            return failed();
        const QJsonObject oldPending =
            FinalPairs::pending(old.race.value(QLatin1String("pendingFinals")).toObject(), finished);
        const QJsonObject newPending =
            FinalPairs::pending(race.race.value(QLatin1String("pendingFinals")).toObject(), finished);
        if (oldPending != newPending)
            lines.append(FinalPairs::updateLine(race.raceUuid, race.race.value(QLatin1String("raceName")),
                                                newPending));
        for (const QJsonObject &updateLine : lines) {
            // Lines go in as race, registrations, final pairs, inside the same transaction as the
            // data they describe, so neither is kept without the other.
            if (!store.appendUpdateLine(race.raceUuid, updateLine))
                return failed();
        }
        *updateLineCount += lines.size();
    }
    if (!store.commit()) {
        *error = store.lastError();
        return false;
    }
    return true;
}

} // namespace RaceImport
