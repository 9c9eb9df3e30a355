/*
 * Checks how a registration record is filled from JSON, patched by a partial update and written
 * back. The table tests come in pairs: the function ending in _data stores rows of JSON texts, and
 * its partner runs once per row, parses them and compares what the record gives with what the row
 * expects. storedRecord() supplies one filled record as the common start, so a field that keeps or
 * loses its old value against the rules shows up. Reading is compared on the keys a row names,
 * updating on the whole object.
 */
#include "regitem.h"
#include "testharness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

// Parses a row's text. A syntax error ends the whole program through qFatal, because an empty
// object returned in its place could let a mistyped row pass. An empty text is a syntax error too,
// so callers test for it first.
QJsonObject object(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in a test table: %s", json);
    return document.object();
}

// Compares only the keys that the row names.
void compareKeys(const QJsonObject &actual, const QJsonObject &expected)
{
    // Keys that only the actual object has are ignored, which lets a row state just the fields it
    // is about. QFAIL leaves this helper only; the calling test goes on with its next line.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        // value() gives an undefined value for an absent key, which equals no expected value, so a
        // missing key fails as well. The values are wrapped in arrays for the message because a
        // QJsonDocument holds only an object or an array.
        if (actual.value(it.key()) != it.value())
            QFAIL(qPrintable(
                QStringLiteral("%1: %2, expected %3")
                    .arg(
                        it.key(),
                        QString::fromUtf8(
                            QJsonDocument(QJsonArray{actual.value(it.key())}).toJson(QJsonDocument::Compact)),
                        QString::fromUtf8(
                            QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)))));
    }
}

// A stored record of the update table.
RegItem storedRecord()
{
    // The two flags differ and the text fields are filled, so a mixed-up flag or a field that
    // should have been emptied is visible. The last and first name join to "Иванов Пётр", the
    // car's brand and model to "Lada Vesta".
    RegItem item;
    item.fromRegItemJson(object(R"({"regUuid": "r1", "startNum": "12", "classesList": ["Street"],
        "racer": {"racerUuid": "p1", "lastName": "Иванов", "firstName": "Пётр", "city": "Казань",
                  "country": "Россия", "licenseNum": "L-1"},
        "car": {"carUuid": "c1", "carBrand": "Lada", "carModel": "Vesta"},
        "arrivedToRace": true, "passedToRace": false})"),
                         QStringLiteral("race-1"));
    return item;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration and fills a test's table from
// the slot with the _data suffix. QFETCH finds a column by its name, so the names and types must
// match those given to addColumn.
class TestRegItem : public QObject
{
    Q_OBJECT

private slots:
    void newRecord()
    {
        const RegItem first;
        const RegItem second;
        // An unreadable text would parse to the null UUID, so this rejects both. The form without
        // braces has 32 hex digits and 4 hyphens, hence the 36 characters below.
        QVERIFY(!QUuid::fromString(first.regUuid).isNull());
        QVERIFY(!first.regUuid.startsWith(QLatin1Char('{')));
        QCOMPARE(first.regUuid.size(), 36);
        QVERIFY(first.regUuid != second.regUuid);
        QJsonObject json = first.toJson();
        // The UUID differs from record to record, so it is taken out before the comparison. What
        // remains must match exactly: an extra key would fail here too.
        json.remove(QStringLiteral("regUuid"));
        QCOMPARE(json, object(R"({"classesList": [], "racerUuid": "", "num": "", "name": "", "city": "",
            "country": "", "licNum": "", "carModel": "", "carUuid": "", "isPresent": false,
            "isAccepted": false, "raceUuid": ""})"));
    }

    void itemJson()
    {
        const RegItem item = storedRecord();
        const QJsonObject plain = item.toJson();
        QCOMPARE(plain, object(R"({"regUuid": "r1", "classesList": ["Street"], "racerUuid": "p1", "num": "12",
            "name": "Иванов Пётр", "city": "Казань", "country": "Россия", "licNum": "L-1",
            "carModel": "Lada Vesta", "carUuid": "c1", "isPresent": true, "isAccepted": false,
            "raceUuid": "race-1"})"));

        // The second registration gets the UUID "a0", which sorts before "r1" although it is
        // listed second in the group. The expected array starts with "a0", so the order is that of
        // the UUIDs, and the item's own registration is listed along with the other.
        RegItem other = item;
        other.regUuid = QStringLiteral("a0");
        other.raceUuid = QStringLiteral("race-2");
        const RegItem::Group group{{item.regUuid, item}, {other.regUuid, other}};
        QJsonObject expected = plain;
        expected.insert(QStringLiteral("additionalRegistrations"),
                        QJsonArray{QJsonObject{{"raceUuid", "race-2"}, {"regUuid", "a0"}},
                                   QJsonObject{{"raceUuid", "race-1"}, {"regUuid", "r1"}}});
        QCOMPARE(item.toJson(group), expected);
    }

    void fromRegItemJson_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("expected");
        // The texts are wrapped in QByteArray because the type streamed into a row must be exactly
        // the type of its column.
        const auto row = [](const char *name, const char *item, const char *expected) {
            QTest::newRow(name) << QByteArray(item) << QByteArray(expected);
        };
        // The filled car object wins over the top-level car keys, and the number 1 counts as true.
        row("full item",
            R"({"regUuid": "r1", "startNum": "1A", "classesList": ["Street", "Pro"],
                "racer": {"racerUuid": "p1", "lastName": "Ким", "firstName": "Анна", "city": "Уфа",
                          "country": "Россия", "licenseNum": "L-7"},
                "car": {"carUuid": "c1", "carBrand": "Audi", "carModel": "TT"},
                "carBrandAndModel": "not this", "carUuid": "nor this",
                "arrivedToRace": true, "passedToRace": 1})",
            R"({"regUuid": "r1", "classesList": ["Street", "Pro"], "racerUuid": "p1", "num": "1A",
                "name": "Ким Анна", "city": "Уфа", "country": "Россия", "licNum": "L-7", "carModel": "Audi TT",
                "carUuid": "c1", "isPresent": true, "isAccepted": true, "raceUuid": "race-1"})");
        // With one part of the name missing, no blank is left before or after the other.
        row("last name alone", R"({"racer": {"lastName": "Смирнова", "firstName": ""}})",
            R"({"name": "Смирнова"})");
        row("first name alone", R"({"racer": {"lastName": "", "firstName": "Олег"}})", R"({"name": "Олег"})");
        row("no names", R"({"racer": {}})", R"({"name": ""})");
        row("names not texts", R"({"racer": {"lastName": 5, "firstName": null}})", R"({"name": ""})");
        // An empty car object counts as no car: the top-level keys are used, as they are when the
        // key is absent or holds something other than an object.
        row("empty car object", R"({"car": {}, "carBrandAndModel": "BMW M3", "carUuid": "c2"})",
            R"({"carModel": "BMW M3", "carUuid": "c2"})");
        row("no car key", R"({"carBrandAndModel": "Ford Focus", "carUuid": "c4"})",
            R"({"carModel": "Ford Focus", "carUuid": "c4"})");
        row("car not an object", R"({"car": "Lada", "carBrandAndModel": "Lada Niva", "carUuid": "c5"})",
            R"({"carModel": "Lada Niva", "carUuid": "c5"})");
        row("car brand empty", R"({"car": {"carBrand": "", "carModel": "Supra", "carUuid": "c3"}})",
            R"({"carModel": "Supra", "carUuid": "c3"})");
        // One filled key is enough to make the car object the source of every car field. Its
        // missing carUuid therefore reads as "", and "top" is not taken.
        row("car model empty", R"({"car": {"carBrand": "Honda", "carModel": ""}, "carUuid": "top"})",
            R"({"carModel": "Honda", "carUuid": ""})");
        // Numbers are not turned into text: 14 gives an empty start number.
        row("numeric start number", R"({"startNum": 14})", R"({"num": ""})");
        // Elements that are not texts become empty texts and keep their places, so three elements
        // stay three.
        row("non-text classes", R"({"classesList": ["Pro", 5, null]})",
            R"({"classesList": ["Pro", "", ""]})");
        row("classes not an array", R"({"classesList": "Pro"})", R"({"classesList": []})");
        row("racer not an object", R"({"racer": "Иванов"})",
            R"({"name": "", "city": "", "country": "", "licNum": "", "racerUuid": ""})");
        // Even regUuid is emptied rather than generated anew; the race comes from the argument,
        // not from the JSON.
        row("nothing at all", R"({})",
            R"({"regUuid": "", "classesList": [], "racerUuid": "", "num": "", "name": "", "city": "",
                "country": "", "licNum": "", "carModel": "", "carUuid": "", "isPresent": false,
                "isAccepted": false, "raceUuid": "race-1"})");
    }

    void fromRegItemJson()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, expected);
        // Starting from filled fields makes the rows that expect "" meaningful: a field the reader
        // skipped would still show its old value, such as "Lada Vesta".
        RegItem record = storedRecord(); // every field is replaced
        record.fromRegItemJson(object(item.constData()), QStringLiteral("race-1"));
        compareKeys(record.toJson(), object(expected.constData()));
        QCOMPARE(record.raceUuid, QStringLiteral("race-1"));
    }

    void truthValue_data()
    {
        QTest::addColumn<QByteArray>("value"); // the value of "v"; empty: no key
        QTest::addColumn<bool>("expected");
        const auto row = [](const char *value, bool expected) {
            // The value doubles as the row's name; the empty one needs a name of its own.
            QTest::newRow(*value ? value : "missing") << QByteArray(value) << expected;
        };
        row("true", true);
        row("false", false);
        row("1", true);
        row("-1", true);
        row("0.5", true);
        row("0", false);
        row("0.0", false);
        row(R"("1")", true);
        row(R"("yes")", true);
        row(R"("true")", true);
        // Among the texts, the empty one, "0" and "false" in any of the tested cases are false.
        // Nothing is trimmed and no other word is known, so " 0" and "no" are true.
        row(R"("0")", false);
        row(R"("")", false);
        row(R"("false")", false);
        row(R"("FALSE")", false);
        row(R"("False")", false);
        row(R"("no")", true);
        row(R"(" 0")", true);
        row("null", false);
        // Arrays and objects are false whatever they hold, so [1] is false although the number 1
        // is true.
        row("[]", false);
        row("[1]", false);
        row("{}", false);
        row("", false);
    }

    void truthValue()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        const QJsonObject holder = value.isEmpty() ? QJsonObject() : object("{\"v\": " + value + "}");
        QCOMPARE(RegItem::truthValue(holder.value(QLatin1String("v"))), expected);

        // The same value goes through both flags of a whole record, which ties the reader to the
        // rules of truthValue().
        RegItem item;
        item.fromRegItemJson(
            value.isEmpty() ? QJsonObject()
                            : object("{\"arrivedToRace\": " + value + ", \"passedToRace\": " + value + "}"),
            QString());
        QCOMPARE(item.isPresent, expected);
        QCOMPARE(item.isAccepted, expected);
    }

    // An update has its own key names, such as classesListNames and racerFullName, while the
    // expected column uses the names of toJson().
    void applyUpdate_data()
    {
        QTest::addColumn<QByteArray>("updData");
        QTest::addColumn<QByteArray>("expected");
        const auto row = [](const char *name, const char *updData, const char *expected) {
            QTest::newRow(name) << QByteArray(updData) << QByteArray(expected);
        };
        row("classes without noTT and noET", R"({"classesListNames": ["noTT", "Pro", "noET", "Street"]})",
            R"({"classesList": ["Pro", "Street"]})");
        // A key that is present with the wrong type empties the field; only an absent key leaves
        // it alone.
        row("classes not an array", R"({"classesListNames": "Pro"})", R"({"classesList": []})");
        row("start number", R"({"startNum": "15B"})", R"({"num": "15B"})");
        row("numeric start number", R"({"startNum": 15})", R"({"num": ""})");
        // From three words on, the last word is dropped: three words give the first two, four give
        // the first three. One or two words stay whole.
        row("full name of three words", R"({"racerFullName": "Иванов Пётр Сергеевич"})",
            R"({"name": "Иванов Пётр"})");
        row("full name of one word", R"({"racerFullName": "Иванов"})", R"({"name": "Иванов"})");
        row("full name of two words", R"({"racerFullName": "Иванов Пётр"})", R"({"name": "Иванов Пётр"})");
        row("full name of four words", R"({"racerFullName": "Да Силва Жуан Карлос"})",
            R"({"name": "Да Силва Жуан"})");
        row("full name with extra blanks", "{\"racerFullName\": \"  Иванов \\t  Пётр\\n Сергеевич \"}",
            R"({"name": "Иванов Пётр"})");
        row("empty full name", R"({"racerFullName": "   "})", R"({"name": ""})");
        row("licence", R"({"racerLicense": "L-9"})", R"({"licNum": "L-9"})");
        row("car model", R"({"carBrandAndModel": "Audi TT"})", R"({"carModel": "Audi TT"})");
        row("car UUID", R"({"carUuid": "c9"})", R"({"carUuid": "c9"})");
        row("country", R"({"country": "Казахстан"})", R"({"country": "Казахстан"})");
        row("city", R"({"city": "Омск"})", R"({"city": "Омск"})");
        row("accepted", R"({"passedToRace": "1"})", R"({"isAccepted": true})");
        row("no longer present", R"({"arrivedToRace": "false"})", R"({"isPresent": false})");
        row("present as a number", R"({"arrivedToRace": 0})", R"({"isPresent": false})");
        // The names that toJson() writes are not update keys, so an update cannot change the
        // record's regUuid, racerUuid or raceUuid.
        row("other keys ignored",
            R"({"name": "X", "num": "99", "regUuid": "r9", "racerUuid": "p9", "raceUuid": "race-9",
                "licNum": "L-0", "isPresent": false})",
            R"({"name": "Иванов Пётр", "num": "12", "regUuid": "r1", "racerUuid": "p1", "raceUuid": "race-1",
                "licNum": "L-1", "isPresent": true})");
        // The empty text stands for no changes; applyUpdate() tests for it because object() would
        // end the program on it.
        row("empty update", R"({})", "");
    }

    void applyUpdate()
    {
        QFETCH(QByteArray, updData);
        QFETCH(QByteArray, expected);
        RegItem item = storedRecord();
        item.applyUpdate(object(updData.constData()));
        // The keys the row names change as it says; every other one stays.
        QJsonObject wanted = storedRecord().toJson();
        const QJsonObject changes = expected.isEmpty() ? QJsonObject() : object(expected.constData());
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
            wanted.insert(it.key(), it.value());
        // The comparison covers the whole object, so an update that also touches a field its row
        // does not name fails.
        QCOMPARE(item.toJson(), wanted);
    }

    void groupKey()
    {
        const RegItem item = storedRecord();
        // The key is the start number "12", the racer "p1" and the car "c1" joined without a
        // separator. Neither regUuid nor raceUuid is in it.
        QCOMPARE(item.groupKey(), QStringLiteral("12p1c1"));
    }
};

MIVARO_TEST_MAIN(TestRegItem)
#include "tst_regitem.moc"
