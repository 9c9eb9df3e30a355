/*
 * Flattens a nested server registration item into a RegRecord, writes that record in its flat item
 * form, and works out what differs between two records. fromServerItem() comes first in either
 * use: its result goes to toItemJson(), or two results go to updateData() as before and after. The
 * helpers at the top imitate how a client would change a name or class list, so that updateData()
 * can refuse a change the client would not take over exactly. Nothing here keeps state.
 */
#include "regrecord.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// A missing key and a value of another type both read as an empty text: "startNum": "12" gives
// "12", but the number 12 gives "".
QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Puts a blank only between two non-empty parts. A stray blank at either end would differ from the
// name as nameAsUpdated() returns it and force the whole item out.
QString joinNonEmpty(const QString &first, const QString &second)
{
    QStringList parts;
    if (!first.isEmpty())
        parts << first;
    if (!second.isEmpty())
        parts << second;
    return parts.join(QLatin1Char(' '));
}

// The client's reading of "racerFullName": blank-separated words, a third one dropped.
QString nameAsUpdated(const QString &fullName)
{
    QStringList parts = fullName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // "A B" stays as it is and "A B C" becomes "A B". Since updateData() only asks whether the
    // text came back unchanged, a name of more than two words, or one with doubled or outer
    // blanks, fails that test.
    if (parts.size() > 2)
        parts.removeLast();
    return parts.join(QLatin1Char(' '));
}

// Matches the two names exactly, case included, and keeps the order of the rest: ["S", "noTT"]
// gives ["S"].
QStringList classesAsUpdated(const QStringList &classes)
{
    QStringList kept;
    for (const QString &name : classes) {
        if (name != QLatin1String("noTT") && name != QLatin1String("noET"))
            kept << name;
    }
    return kept;
}

} // namespace

// Missing parts do not fail: they become empty texts, an empty list or false. The race UUID comes
// from the caller and is not read from the item.
RegRecord RegRecord::fromServerItem(const QJsonObject &item, const QString &raceUuid)
{
    RegRecord record;
    record.regUuid = text(item, "regUuid");
    // An entry that is not a text is kept as an empty one, so the list keeps its length and order.
    for (const QJsonValue &value : item.value(QLatin1String("classesList")).toArray())
        record.classesList << (value.isString() ? value.toString() : QString());
    record.num = text(item, "startNum");
    const QJsonObject racer = item.value(QLatin1String("racer")).toObject();
    record.name = joinNonEmpty(text(racer, "lastName"), text(racer, "firstName"));
    record.city = text(racer, "city");
    record.country = text(racer, "country");
    record.licNum = text(racer, "licenseNum");
    record.racerUuid = text(racer, "racerUuid");
    const QJsonObject car = item.value(QLatin1String("car")).toObject();
    // An absent car and an empty object look the same here, and both turn to the item's own flat
    // fields. A car object with any member is used alone, even if its brand, model or UUID is
    // missing.
    if (!car.isEmpty()) {
        record.carModel = joinNonEmpty(text(car, "carBrand"), text(car, "carModel"));
        record.carUuid = text(car, "carUuid");
    } else {
        record.carModel = text(item, "carBrandAndModel");
        record.carUuid = text(item, "carUuid");
    }
    record.raceUuid = raceUuid;
    // The flags may come as booleans, numbers or texts, so they go through truthValue(); a missing
    // flag is false.
    record.isPresent = RegUpdate::truthValue(item.value(QLatin1String("arrivedToRace")));
    record.isAccepted = RegUpdate::truthValue(item.value(QLatin1String("passedToRace")));
    return record;
}

// All keys are written even when their values are empty. Brand and model, or last and first name,
// are already joined and cannot be told apart again.
QJsonObject RegRecord::toItemJson() const
{
    return QJsonObject{{QStringLiteral("regUuid"), regUuid},
                       {QStringLiteral("classesList"), QJsonArray::fromStringList(classesList)},
                       {QStringLiteral("racerUuid"), racerUuid},
                       {QStringLiteral("num"), num},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("city"), city},
                       {QStringLiteral("country"), country},
                       {QStringLiteral("licNum"), licNum},
                       {QStringLiteral("carModel"), carModel},
                       {QStringLiteral("carUuid"), carUuid},
                       {QStringLiteral("isPresent"), isPresent},
                       {QStringLiteral("isAccepted"), isAccepted},
                       {QStringLiteral("raceUuid"), raceUuid}};
}

// The order of classesList counts: the same classes in another order make the records unequal.
bool RegRecord::operator==(const RegRecord &other) const
{
    return regUuid == other.regUuid && classesList == other.classesList && racerUuid == other.racerUuid &&
           num == other.num && name == other.name && licNum == other.licNum && city == other.city &&
           country == other.country && carModel == other.carModel && carUuid == other.carUuid &&
           raceUuid == other.raceUuid && isPresent == other.isPresent && isAccepted == other.isAccepted;
}

namespace RegUpdate {

bool truthValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString t = value.toString();
        // compare() returns 0 for equal texts, so its result counts as true when the text is not
        // "false" in any case. "FALSE" and "0" are false, while "no" and "0.0" are true.
        return !t.isEmpty() && t != QLatin1String("0") &&
               t.compare(QLatin1String("false"), Qt::CaseInsensitive);
    }
    // Null, a missing value, arrays and objects count as false.
    return false;
}

// The registration UUID is not compared, so both records must belong to the same registration.
// Callers have to tell the two special results apart: an empty object means nothing to send, no
// value means send the whole item.
std::optional<QJsonObject> updateData(const RegRecord &before, const RegRecord &after)
{
    if (before.racerUuid != after.racerUuid || before.raceUuid != after.raceUuid)
        return std::nullopt;
    QJsonObject data;
    if (before.classesList != after.classesList) {
        // Only a changed list is tested. With ["S", "noTT"] on both sides and num going from "7"
        // to "8", the classes are passed over and the result is {"startNum": "8"}.
        if (classesAsUpdated(after.classesList) != after.classesList)
            return std::nullopt;
        data.insert(QStringLiteral("classesListNames"), QJsonArray::fromStringList(after.classesList));
    }
    if (before.num != after.num)
        data.insert(QStringLiteral("startNum"), after.num);
    if (before.name != after.name) {
        if (nameAsUpdated(after.name) != after.name)
            return std::nullopt;
        data.insert(QStringLiteral("racerFullName"), after.name);
    }
    // From here on the values go out as they are. A cleared field is sent as an empty text,
    // because leaving its key out would mean that it did not change.
    if (before.licNum != after.licNum)
        data.insert(QStringLiteral("racerLicense"), after.licNum);
    if (before.carModel != after.carModel)
        data.insert(QStringLiteral("carBrandAndModel"), after.carModel);
    if (before.carUuid != after.carUuid)
        data.insert(QStringLiteral("carUuid"), after.carUuid);
    if (before.country != after.country)
        data.insert(QStringLiteral("country"), after.country);
    if (before.city != after.city)
        data.insert(QStringLiteral("city"), after.city);
    if (before.isAccepted != after.isAccepted)
        data.insert(QStringLiteral("passedToRace"), after.isAccepted);
    if (before.isPresent != after.isPresent)
        data.insert(QStringLiteral("arrivedToRace"), after.isPresent);
    return data;
}

} // namespace RegUpdate
