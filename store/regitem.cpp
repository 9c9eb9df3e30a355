/*
 * Converts a registration between JSON and one record: the server's registration item and its
 * partial updates come in, and the program's own item JSON goes out. fromRegItemJson replaces the
 * whole record, applyUpdate changes just the fields whose keys arrive, and toJson writes the
 * current state. Both readers pass the flags through truthValue, because they may come as
 * booleans, numbers or texts. An update can change the start number and the car UUID, which are
 * both part of groupKey(), so a key taken before applyUpdate may no longer match afterwards.
 */
#include "regitem.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

namespace {

// A value that is not an array gives an empty list. An element that is not a text counts as an
// empty text and is kept unless the empty text is skipped.
QStringList textsOf(const QJsonValue &value, const QStringList &skipped = QStringList())
{
    QStringList texts;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        const QString text = element.toString();
        if (!skipped.contains(text))
            texts.append(text);
    }
    return texts;
}

// The name as the server's full-name field gives it: at most two words are
// kept, and a third or later word (the patronymic) loses only the last one.
QString nameFromFullName(const QString &fullName)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QStringList parts = fullName.split(whiteSpace, Qt::SkipEmptyParts);
    // "A B C" becomes "A B", while "A B" and "A" stay as they are; surplus blanks are already gone
    // after the split.
    if (parts.size() > 2)
        parts.removeLast();
    return parts.join(QLatin1Char(' '));
}

} // namespace

RegItem::RegItem() : regUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

QJsonObject RegItem::toJson() const
{
    return QJsonObject{
        {QStringLiteral("regUuid"), regUuid},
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
        {QStringLiteral("raceUuid"), raceUuid},
    };
}

QJsonObject RegItem::toJson(const Group &group) const
{
    // The record's own registration is listed too when the group holds it; the group is not
    // searched for this record.
    QJsonArray registrations;
    for (const auto &entry : group)
        registrations.append(QJsonObject{{QStringLiteral("raceUuid"), entry.second.raceUuid},
                                         {QStringLiteral("regUuid"), entry.second.regUuid}});
    QJsonObject json = toJson();
    json.insert(QStringLiteral("additionalRegistrations"), registrations);
    return json;
}

// A missing key empties its field or makes its flag false, so nothing of the former record
// survives, not even the UUID made by the constructor.
void RegItem::fromRegItemJson(const QJsonObject &item, const QString &itemRaceUuid)
{
    const QJsonObject racer = item.value(QLatin1String("racer")).toObject();
    const QJsonValue carValue = item.value(QLatin1String("car"));
    const QJsonObject car = carValue.toObject();
    // A car that is null, absent or an empty object counts as no car. The choice is made once for
    // both car fields, so a car object without a model is not completed from the item's flat
    // fields.
    const bool hasCar = carValue.isObject() && !car.isEmpty();

    regUuid = item.value(QLatin1String("regUuid")).toString();
    classesList = textsOf(item.value(QLatin1String("classesList")));
    num = item.value(QLatin1String("startNum")).toString();
    name = joinNonEmpty(racer.value(QLatin1String("lastName")).toString(),
                        racer.value(QLatin1String("firstName")).toString());
    city = racer.value(QLatin1String("city")).toString();
    country = racer.value(QLatin1String("country")).toString();
    licNum = racer.value(QLatin1String("licenseNum")).toString();
    racerUuid = racer.value(QLatin1String("racerUuid")).toString();
    if (hasCar) {
        carModel = joinNonEmpty(car.value(QLatin1String("carBrand")).toString(),
                                car.value(QLatin1String("carModel")).toString());
        carUuid = car.value(QLatin1String("carUuid")).toString();
    } else {
        carModel = item.value(QLatin1String("carBrandAndModel")).toString();
        carUuid = item.value(QLatin1String("carUuid")).toString();
    }
    raceUuid = itemRaceUuid;
    isPresent = truthValue(item.value(QLatin1String("arrivedToRace")));
    isAccepted = truthValue(item.value(QLatin1String("passedToRace")));
}

void RegItem::applyUpdate(const QJsonObject &updData)
{
    // Keys outside this chain are passed over. A known key with a null value still counts as
    // present and empties its text field, since toString() gives an empty text for it.
    for (auto it = updData.constBegin(); it != updData.constEnd(); ++it) {
        const QString &key = it.key();
        const QJsonValue value = it.value();
        if (key == QLatin1String("classesListNames"))
            classesList = textsOf(value, {QStringLiteral("noTT"), QStringLiteral("noET")});
        else if (key == QLatin1String("startNum"))
            num = value.toString();
        else if (key == QLatin1String("racerFullName"))
            name = nameFromFullName(value.toString());
        else if (key == QLatin1String("racerLicense"))
            licNum = value.toString();
        else if (key == QLatin1String("carBrandAndModel"))
            carModel = value.toString();
        else if (key == QLatin1String("carUuid"))
            carUuid = value.toString();
        else if (key == QLatin1String("country"))
            country = value.toString();
        else if (key == QLatin1String("city"))
            city = value.toString();
        else if (key == QLatin1String("passedToRace"))
            isAccepted = truthValue(value);
        else if (key == QLatin1String("arrivedToRace"))
            isPresent = truthValue(value);
    }
}

bool RegItem::truthValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString text = value.toString();
        // "0", "false" and "FALSE" are false here, while any other non-empty text, such as "1" or
        // "yes", is true.
        return !text.isEmpty() && text != QLatin1String("0") &&
               text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    // Null, a missing key, an array and an object all mean false.
    default:
        return false;
    }
}

QString RegItem::joinNonEmpty(const QString &first, const QString &second)
{
    // Returning early keeps a stray blank out of the result: "A" and "" give "A", and two empty
    // parts give an empty text.
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + QLatin1Char(' ') + second;
}
