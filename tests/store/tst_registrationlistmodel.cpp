/*
 * Exercises the registration list model from outside: documents and update lines go in, and the
 * rows, the registration lookup, the published payload and the exact sequence of model signals are
 * compared with what is expected. Each test starts with an empty model, fills it through
 * reloadRegistrationList and, where changes matter, calls updateFromRemote. Signals land in one
 * log as short texts, so a test can check both the row ranges and that publishing follows them.
 * Most tests empty that log after the initial load, so that only the step under test is compared.
 * Expected values rest on the shared JSON fixtures or on small documents built in place.
 */
#include "registrationlistmodel.h"
#include "reglisttestsupport.h"
#include "testharness.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace RegListTest;

namespace {

// The two registrations of the racer with number 12, one in each race. They share number, racer
// and car, so they land in one group, which makes them the pair to use for anything that should
// spread between registrations.
const QString regA1 = QStringLiteral("a0000001-0000-4000-8000-000000000001");
const QString regB1 = QStringLiteral("b0000001-0000-4000-8000-000000000001");

// Text that fails to parse gives a null document and so an empty object, which then shows up as a
// mismatch in a direct comparison instead of a crash.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Goes through index and data as a view would, so it covers the role handling too. A row out of
// range yields an invalid index and an empty object.
QJsonObject itemAt(const RegistrationListModel &model, int row)
{
    return model.index(row).data(RegistrationListModel::ItemRole).toJsonObject();
}

// The fixture's ten groups in row order: the key is the start number, the
// racer UUID and the car UUID, compared as text.
const QStringList fixtureRows{
    "10 - Олег",        "12 - Иванов Пётр", "1 - Орлов Иван", "1A - Ким Анна", "21 - Лебедев Марк",
    "3 - Гость Первый", "4 - Гость Второй", "7 - Седов Глеб", "7 - Зуев Лев",  "9 - Смирнова",
};

} // namespace

// Qt Test runs init and cleanup around every test function and around each row of a data-driven
// one, so no test sees rows, log entries or payloads left by another.
class TestRegistrationListModel : public QObject
{
    Q_OBJECT

    RegistrationListModel *model = nullptr;
    // Holds reset, insert, remove, data and published entries in one sequence. The spy below keeps
    // the payloads but can't tell whether a publish came before or after a row change.
    ModelSignalLog *log = nullptr;
    QSignalSpy *published = nullptr;
    // Checks the model's own consistency whenever it signals a change, for example that the row
    // count fits the announced insert or remove. In QtTest mode a violation fails the running
    // test.
    QAbstractItemModelTester *tester = nullptr;

private slots:
    void init()
    {
        model = new RegistrationListModel;
        tester = new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        log = new ModelSignalLog(model);
        // Publishing goes into the same log as the row signals, which is what lets the tests
        // compare their relative order. With log as the context object, the connection ends when
        // the log is destroyed.
        connect(model, &RegistrationListModel::registrationListUpdated, log,
                [this] { log->note(QStringLiteral("published")); });
        published = new QSignalSpy(model, &RegistrationListModel::registrationListUpdated);
        QVERIFY(published->isValid());
    }

    void cleanup()
    {
        // The spy and the tester observe the model, so they go before it.
        delete published;
        delete tester;
        delete model;
    }

    void reloadGroupsInKeyOrder()
    {
        model->reloadRegistrationList(loadedRaces());
        // One reset covers the whole load, without row signals, and the payload is published only
        // after it.
        QCOMPARE(log->take(), QStringList({"reset", "published"}));
        QCOMPARE(displayTexts(model), fixtureRows);
        QCOMPARE(model->rowCount(), 10);
        // The list is flat: a valid parent has no children, even where a row stands for several
        // registrations.
        QCOMPARE(model->rowCount(model->index(0)), 0);
        // Eleven registrations fill ten rows because the two with number 12 share one.
        QCOMPARE(model->regItemsByUuid().size(), size_t(11));
        // The parts are joined without a separator: "1", then the racer UUID starting with 6, then
        // the car UUID. That is why number 1 comes after 12 in the row order: "16..." is greater
        // than "121...".
        QCOMPARE(model->groupKey(2),
                 QStringLiteral("166666666-6666-4666-8666-666666666666c6c6c6c6-0000-4000-8000-000000000006"));
        // Without a racer UUID the key is the number followed directly by the car UUID, here "3"
        // and "c10c10c1-...".
        QCOMPARE(model->groupKey(5), QStringLiteral("3c10c10c1-0000-4000-8000-000000000010"));
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            // The name role carries the start number, not the racer's name. The racer's name is
            // reached through the item or the display text.
            QCOMPARE(index.data(RegistrationListModel::NumRole), index.data(RegistrationListModel::NameRole));
            // The text before the first space is the number, so "12 - Иванов Пётр" gives "12".
            QCOMPARE(index.data(RegistrationListModel::NumRole).toString(),
                     fixtureRows[row].section(QLatin1Char(' '), 0, 0));
            // Qt's standard display role stays empty; the row text is served under the model's own
            // displayText role. The next check covers the first role number past the last defined
            // one.
            QVERIFY(!index.data(Qt::DisplayRole).isValid());
            QVERIFY(!index.data(RegistrationListModel::NameRole + 1).isValid());
        }
        QVERIFY(!model->data(QModelIndex(), RegistrationListModel::NumRole).isValid());
        // Delegates bind to these names, so renaming one breaks QML without a compile error. The
        // numbers start at Qt::UserRole + 1, which is 257.
        QCOMPARE(model->roleNames(),
                 (QHash<int, QByteArray>{{257, "item"}, {258, "displayText"}, {259, "num"}, {260, "name"}}));
    }

    void twoRacesShareARow()
    {
        model->reloadRegistrationList(loadedRaces());
        // The row shows the fields of its registration with the lowest UUID, the one from the
        // first race, and lists every registration of the group, itself included, under
        // additionalRegistrations.
        QCOMPARE(itemAt(*model, 1), object(R"({"regUuid": "a0000001-0000-4000-8000-000000000001",
            "classesList": ["Street", "Pro"], "racerUuid": "11111111-1111-4111-8111-111111111111", "num": "12",
            "name": "Иванов Пётр", "city": "Казань", "country": "Россия", "licNum": "L-0012",
            "carModel": "Lada Vesta", "carUuid": "c1c1c1c1-0000-4000-8000-000000000001", "isPresent": true,
            "isAccepted": true, "raceUuid": "a1a1a1a1-0000-4000-8000-00000000000a",
            "additionalRegistrations": [
                {"raceUuid": "a1a1a1a1-0000-4000-8000-00000000000a", "regUuid": "a0000001-0000-4000-8000-000000000001"},
                {"raceUuid": "b2b2b2b2-0000-4000-8000-00000000000b", "regUuid": "b0000001-0000-4000-8000-000000000001"}]})"));
        QCOMPARE(model->group(1).size(), size_t(2));
        // A group of one lists itself.
        QCOMPARE(itemAt(*model, 9).value("additionalRegistrations").toArray(),
                 QJsonArray({QJsonObject{{"raceUuid", raceA},
                                         {"regUuid", "a0000002-0000-4000-8000-000000000002"}}}));
    }

    // Each row names a fixture row and just the fields it is about. Read together, the truth value
    // cases show the conversion: missing, null, arrays, objects, 0, empty text, "0" and "false" in
    // any letter case give false, while a fraction, "true" in any case and even "no" give true.
    void fixtureFields_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("first name alone, car brand empty")
            << 0
            << QByteArray(
                   R"({"name": "Олег", "carModel": "Supra", "isPresent": false, "isAccepted": false})");
        QTest::newRow("car model empty, truth values empty text and array")
            << 2 << QByteArray(R"({"carModel": "Honda", "isPresent": false, "isAccepted": false})");
        QTest::newRow("no car key, no city, truth values missing and null")
            << 3
            << QByteArray(R"({"carModel": "Ford Focus", "carUuid": "c4c4c4c4-0000-4000-8000-000000000004",
                  "city": "", "classesList": [], "isPresent": false, "isAccepted": false})");
        // A class that isn't text becomes an empty string instead of being dropped, so the list
        // keeps its length and positions.
        QTest::newRow("non-text class, truth values mixed-case text and fraction")
            << 4 << QByteArray(R"({"classesList": ["Pro", ""], "isPresent": true, "isAccepted": true})");
        QTest::newRow("no racer UUID, truth values 0 and no")
            << 5
            << QByteArray(R"({"racerUuid": "", "carModel": "", "isPresent": false, "isAccepted": true})");
        QTest::newRow("truth values upper-case true and text 0")
            << 7 << QByteArray(R"({"isPresent": true, "isAccepted": false})");
        QTest::newRow("truth values false and object")
            << 8 << QByteArray(R"({"isPresent": false, "isAccepted": false})");
        QTest::newRow("last name alone, empty car, texts false and FALSE")
            << 9 << QByteArray(R"({"name": "Смирнова", "carModel": "BMW M3",
                  "carUuid": "c2c2c2c2-0000-4000-8000-000000000002", "isPresent": false, "isAccepted": false})");
    }

    void fixtureFields()
    {
        QFETCH(int, row);
        QFETCH(QByteArray, expected);
        model->reloadRegistrationList(loadedRaces());
        const QJsonObject item = itemAt(*model, row);
        const QJsonObject wanted = QJsonDocument::fromJson(expected).object();
        // Only the listed keys are compared. A key absent from the item reads as undefined, which
        // equals no expected value, so the check fails and reports that key.
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            QVERIFY2(item.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void publishedPayload()
    {
        model->reloadRegistrationList(loadedRaces());
        QCOMPARE(published->count(), 1);
        const QJsonObject payload = published->takeFirst().at(0).toJsonObject();
        QCOMPARE(payload.keys(), QStringList({"byNum", "byRegUuid"}));
        const QJsonObject byNum = payload.value("byNum").toObject();
        // Nine keys for ten rows, since two racers share number 7. QJsonObject sorts its keys as
        // text, so "1" comes first here, unlike in the row order, where the racer UUID takes part.
        QCOMPARE(byNum.keys(), QStringList({"1", "10", "12", "1A", "21", "3", "4", "7", "9"}));
        const QJsonArray twelve = byNum.value("12").toArray();
        QCOMPARE(twelve.size(), 2);
        // Entries under one number come in order of registration UUID and, unlike the item role,
        // without additionalRegistrations.
        QCOMPARE(twelve[0].toObject(), object(R"({"regUuid": "a0000001-0000-4000-8000-000000000001",
            "classesList": ["Street", "Pro"], "racerUuid": "11111111-1111-4111-8111-111111111111", "num": "12",
            "name": "Иванов Пётр", "city": "Казань", "country": "Россия", "licNum": "L-0012",
            "carModel": "Lada Vesta", "carUuid": "c1c1c1c1-0000-4000-8000-000000000001", "isPresent": true,
            "isAccepted": true, "raceUuid": "a1a1a1a1-0000-4000-8000-00000000000a"})"));
        QCOMPARE(twelve[1].toObject().value("regUuid").toString(), regB1);
        QCOMPARE(twelve[1].toObject().value("isPresent"), QJsonValue(true));
        QCOMPARE(twelve[1].toObject().value("classesList").toArray(), QJsonArray({"Pro"}));
        // Number 7 belongs to two different racers, one in each race. They have separate rows in
        // the model but share one array here.
        const QJsonArray seven = byNum.value("7").toArray();
        QCOMPARE(seven.size(), 2);
        QCOMPARE(seven[0].toObject().value("raceUuid").toString(), QString(raceA));
        QCOMPARE(seven[1].toObject().value("raceUuid").toString(), QString(raceB));

        const QJsonObject byRegUuid = payload.value("byRegUuid").toObject();
        QCOMPARE(byRegUuid.size(), 11);
        for (auto it = byRegUuid.constBegin(); it != byRegUuid.constEnd(); ++it) {
            QCOMPARE(it.value().toObject().value("regUuid").toString(), it.key());
            QVERIFY(!it.value().toObject().contains("additionalRegistrations"));
        }
        // Both halves of the payload describe a registration identically, so a reader may look it
        // up either way.
        QCOMPARE(byRegUuid.value(regA1).toObject(), twelve[0].toObject());
    }

    void reloadReplacesTheList()
    {
        model->reloadRegistrationList(loadedRaces());
        log->take();
        // A registration update frame carries the races' registrations alone.
        model->reloadRegistrationList(readObject("updateregitems.json"));
        QCOMPARE(log->take(), QStringList({"reset", "published"}));
        QCOMPARE(displayTexts(model), QStringList({"12 - Иванов Пётр", "9 - Смирнова"}));
        QCOMPARE(itemAt(*model, 0).value("additionalRegistrations").toArray().size(), 2);
        QCOMPARE(itemAt(*model, 1).value("isPresent"), QJsonValue(true));

        // A document without races is not ignored: it empties the list, and the reset and an empty
        // payload still go out, so listeners drop their old data.
        model->reloadRegistrationList(QJsonObject{{"apiKey", "k"}});
        QCOMPARE(log->take(), QStringList({"reset", "published"}));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(published->last().at(0).toJsonObject(), object(R"({"byNum": {}, "byRegUuid": {}})"));

        // A race without regItems, or with an empty array, adds no rows and does not disturb the
        // load.
        model->reloadRegistrationList(
            object(R"({"races": {"r1": {"raceUuid": "r1"}, "r2": {"regItems": []}}})"));
        QCOMPARE(model->rowCount(), 0);
    }

    void sameRegistrationUuidTwice()
    {
        // The later item stays in the lookup; each sits in the group of its own key.
        model->reloadRegistrationList(documentOf({
            {"race-1", {serverItem("reg-1", "5", "p1", "c1", "Первый")}},
            {"race-2", {serverItem("reg-1", "6", "p1", "c1", "Второй")}},
        }));
        QCOMPARE(displayTexts(model), QStringList({"5 - Первый", "6 - Второй"}));
        // Two rows but one lookup entry. The equal counts checked at the end of updateLines
        // therefore hold only while registration UUIDs are unique across the races.
        QCOMPARE(model->regItemsByUuid().size(), size_t(1));
        QCOMPARE(model->regItemsByUuid().at("reg-1").raceUuid, QStringLiteral("race-2"));
    }

    void getItemByNum()
    {
        model->reloadRegistrationList(loadedRaces());
        // An empty or unknown number gives an empty object. The match is on the whole number: "1"
        // finds row 2 although "10" and "12" come earlier in the list.
        QCOMPARE(model->getItemByNum(QString()), QJsonObject());
        QCOMPARE(model->getItemByNum("99"), QJsonObject());
        QCOMPARE(model->getItemByNum("1"), itemAt(*model, 2));
        QCOMPARE(model->getItemByNum("12"), itemAt(*model, 1));
        // Of two racers under one number, the lower registration UUID.
        QCOMPARE(model->getItemByNum("7").value("regUuid").toString(),
                 QStringLiteral("a0000007-0000-4000-8000-000000000007"));
    }

    void fixtureUpdateLines()
    {
        model->reloadRegistrationList(loadedRaces());
        log->take();
        // Drops the payload of the initial load, so that takeFirst below returns the one published
        // by the update.
        published->clear();
        model->updateFromRemote(readArray("updatelines.json"), raceB);
        // Row numbers are those valid at the moment of each signal. Once "10" leaves row 0,
        // everything moves up by one, so "5" goes in at row 6, behind "12", "1", "1A", "21", "3"
        // and "4".
        QCOMPARE(log->take(), QStringList({
                                  "remove 9-9",
                                  "insert 9-9", // "9" becomes "90": its group goes, another comes
                                  "data 1-1",   // the name of both registrations of the racer
                                  "data 5-5",   // a city, for this registration alone
                                  "remove 0-0", // the group of "10" had one registration
                                  "insert 6-6", // "5" of a new racer
                                  "published",
                              }));
        QCOMPARE(displayTexts(model),
                 QStringList({"12 - Иванов Пётр", "1 - Орлов Иван", "1A - Ким Анна", "21 - Лебедев Марк",
                              "3 - Гость Первый", "4 - Гость Второй", "5 - Новиков Ян", "7 - Седов Глеб",
                              "7 - Зуев Лев", "90 - Смирнова"}));
        const auto &items = model->regItemsByUuid();
        // Still eleven: one registration was removed and one added.
        QCOMPARE(items.size(), size_t(11));
        // The city reaches both registrations of the racer, while the classes belong to a single
        // one: regA1 goes from Street and Pro to Pro alone, and regB1 had just Pro from the start.
        QCOMPARE(items.at(regA1).city, QStringLiteral("Самара"));
        QCOMPARE(items.at(regA1).classesList, QStringList({"Pro"}));
        QCOMPARE(items.at(regB1).name, QStringLiteral("Иванов Пётр"));
        QCOMPARE(items.at(regB1).city, QStringLiteral("Самара"));
        QCOMPARE(items.at(regB1).classesList, QStringList({"Pro"}));
        QCOMPARE(items.at("a0000010-0000-4000-8000-000000000010").city, QStringLiteral("Тверь"));
        // No racer UUID is no racer: the other registration without one keeps its city.
        QCOMPARE(items.at("b0000011-0000-4000-8000-000000000011").city, QStringLiteral("Тула"));
        // The fixture loads this registration as not accepted, as fixtureFields shows for row 9,
        // so the value must come from the update.
        QCOMPARE(items.at("a0000002-0000-4000-8000-000000000002").isAccepted, true);
        const RegItem &added = items.at("b0000009-0000-4000-8000-000000000009");
        // The race equals the one handed to updateFromRemote.
        QCOMPARE(added.raceUuid, QString(raceB));
        QCOMPARE(added.isPresent, true);
        // The group's copies follow the lookup.
        QCOMPARE(itemAt(*model, 0).value("city").toString(), QStringLiteral("Самара"));
        QCOMPARE(model->group(0).at(regB1).name, QStringLiteral("Иванов Пётр"));

        const QJsonObject payload = published->takeFirst().at(0).toJsonObject();
        QCOMPARE(payload.value("byNum").toObject().keys(),
                 QStringList({"1", "12", "1A", "21", "3", "4", "5", "7", "90"}));
        QCOMPARE(payload.value("byRegUuid").toObject().size(), 11);
        QCOMPARE(payload.value("byRegUuid").toObject().value(regB1).toObject().value("city").toString(),
                 QStringLiteral("Самара"));
    }

    // Each row gives the update lines, the exact signals expected and the final display texts.
    // Publishing is part of the signals: removals alone and additions of an already known
    // registration leave it out, while an update of a known registration triggers it.
    void updateLines_data()
    {
        QTest::addColumn<QJsonArray>("lines");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QStringList>("rows");
        // Start: "12 - Иванов" (reg-1, car c1, race-1), "12 - Иванов" (reg-2, car c2, race-2), "3 - Петров".
        const QJsonObject newItem = serverItem("reg-4", "20", "p4", "c4", "Сидоров");
        QTest::newRow("removal alone publishes nothing")
            << QJsonArray{updateLine("removeRegItem", {{"regUuid", "reg-3"}})} << QStringList{"remove 2-2"}
            << QStringList{"12 - Иванов", "12 - Иванов"};
        QTest::newRow("unknown registrations change nothing")
            << QJsonArray{updateRegItem("reg-9", {{"startNum", "1"}}),
                          updateLine("removeRegItem", {{"regUuid", "reg-9"}})}
            << QStringList{} << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петров"};
        // Besides a foreign action, the array holds a bare string and a null. Entries that aren't
        // objects are skipped without stopping the run.
        QTest::newRow("other actions are ignored")
            << QJsonArray{updateLine("updateRace", {{"regUuid", "reg-3"}}), QJsonValue("updateRegItem"),
                          QJsonValue()}
            << QStringList{} << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петров"};
        // Both rows belong to racer p1, so both change. The display text keeps the first two words
        // of the full name and leaves out the third.
        QTest::newRow("a name reaches every group of the racer")
            << QJsonArray{updateRegItem("reg-1", {{"racerFullName", "Иванов Пётр Сергеевич"}})}
            << QStringList{"data 0-0", "data 1-1", "published"}
            << QStringList{"12 - Иванов Пётр", "12 - Иванов Пётр", "3 - Петров"};
        QTest::newRow("a city reaches every group of the racer")
            << QJsonArray{updateRegItem("reg-2", {{"city", "Омск"}, {"country", "Казахстан"}})}
            << QStringList{"data 0-0", "data 1-1", "published"}
            << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петров"};
        QTest::newRow("a licence stays with its registration")
            << QJsonArray{updateRegItem("reg-2", {{"racerLicense", "L-2"}})}
            << QStringList{"data 1-1", "published"}
            << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петров"};
        // Changing the car turns the key from 12, p1, c2 into 12, p1, c1, which already exists.
        // The emptied group is removed first, and then the surviving row reports changed data
        // instead of an insert.
        QTest::newRow("a new car joins the racer's other group")
            << QJsonArray{updateRegItem("reg-2", {{"carUuid", "c1"}})}
            << QStringList{"remove 1-1", "data 0-0", "published"} << QStringList{"12 - Иванов", "3 - Петров"};
        QTest::newRow("a new number moves the row up")
            << QJsonArray{updateRegItem("reg-3", {{"startNum", "10"}})}
            << QStringList{"remove 2-2", "insert 0-0", "published"}
            << QStringList{"10 - Петров", "12 - Иванов", "12 - Иванов"};
        // The keys compare as "1p3c3" against "12p1c1": the second character decides, and "p" is
        // greater than "2". The row therefore returns to position 2.
        QTest::newRow("number 1 sorts after 12 by the racer UUID in its key")
            << QJsonArray{updateRegItem("reg-3", {{"startNum", "1"}})}
            << QStringList{"remove 2-2", "insert 2-2", "published"}
            << QStringList{"12 - Иванов", "12 - Иванов", "1 - Петров"};
        // Publishing depends on the registration being found, not on a field having changed.
        QTest::newRow("an empty update still publishes")
            << QJsonArray{updateRegItem("reg-3", {})} << QStringList{"data 2-2", "published"}
            << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петров"};
        // The number is part of the key, so a changed number is a remove and an insert, even when
        // the row ends up in the same place.
        QTest::newRow("a known addition refills without publishing")
            << QJsonArray{updateLine("addRegItem", serverItem("reg-3", "4", "p3", "c3", "Петрова"))}
            << QStringList{"remove 2-2", "insert 2-2"}
            << QStringList{"12 - Иванов", "12 - Иванов", "4 - Петрова"};
        QTest::newRow("a known addition under the same key changes its row")
            << QJsonArray{updateLine("addRegItem", serverItem("reg-3", "3", "p3", "c3", "Петрова"))}
            << QStringList{"data 2-2"} << QStringList{"12 - Иванов", "12 - Иванов", "3 - Петрова"};
        // Moving reg-1 to 7 leaves 12, 3, 7; removing reg-3 leaves 12, 7; number 20 then sorts
        // between them at row 1. Each line signals its own row changes, but the payload goes out
        // once for the whole batch.
        QTest::newRow("three lines publish once, after the third")
            << QJsonArray{updateRegItem("reg-1", {{"startNum", "7"}}),
                          updateLine("removeRegItem", {{"regUuid", "reg-3"}}),
                          updateLine("addRegItem", newItem)}
            << QStringList{"remove 0-0", "insert 2-2", "remove 1-1", "insert 1-1", "published"}
            << QStringList{"12 - Иванов", "20 - Сидоров", "7 - Иванов"};
    }

    void updateLines()
    {
        QFETCH(QJsonArray, lines);
        QFETCH(QStringList, announced);
        QFETCH(QStringList, rows);
        model->reloadRegistrationList(documentOf({
            {"race-1",
             {serverItem("reg-1", "12", "p1", "c1", "Иванов", "Казань"),
              serverItem("reg-3", "3", "p3", "c3", "Петров")}},
            {"race-2", {serverItem("reg-2", "12", "p1", "c2", "Иванов", "Казань")}},
        }));
        log->take();
        // The race passed in doesn't limit which registrations can change: reg-1 and reg-3 belong
        // to race-1 and are still found by their UUID.
        model->updateFromRemote(lines, "race-2");
        QCOMPARE(log->take(), announced);
        QCOMPARE(displayTexts(model), rows);
        // The lookup and the groups hold the same registrations.
        size_t grouped = 0;
        // Groups keep their own copies of the registrations, so every update has to change both
        // places. This checks that each copy sits under the key computed from its fields and
        // equals its lookup entry, and the count below that no lookup entry is missing from the
        // groups.
        for (const auto &group : model->groups()) {
            for (const auto &entry : group.second) {
                QCOMPARE(entry.second.groupKey(), group.first);
                QCOMPARE(entry.second.toJson(), model->regItemsByUuid().at(entry.first).toJson());
                ++grouped;
            }
        }
        QCOMPARE(grouped, model->regItemsByUuid().size());
        // A row's number is that of the first registration in its group, which is the one with the
        // lowest UUID.
        for (int row = 0; row < model->rowCount(); ++row)
            QCOMPARE(model->firstNum(row).toString(), model->group(row).begin()->second.num);
    }

    // Both guests have an empty racer UUID. Treating two empty values as the same racer would
    // spread the new name and city to reg-2, so only row 0 may change.
    void racerUpdateNeedsARacerUuid()
    {
        model->reloadRegistrationList(documentOf({{"race-1",
                                                   {serverItem("reg-1", "1", "", "c1", "Гость", "Тула"),
                                                    serverItem("reg-2", "2", "", "c2", "Гость", "Тула")}}}));
        log->take();
        model->updateFromRemote(
            {updateRegItem("reg-1", {{"racerFullName", "Новый Гость"}, {"city", "Орёл"}})}, "race-1");
        QCOMPARE(log->take(), QStringList({"data 0-0", "published"}));
        QCOMPARE(displayTexts(model), QStringList({"1 - Новый Гость", "2 - Гость"}));
        QCOMPARE(model->regItemsByUuid().at("reg-2").city, QStringLiteral("Тула"));
    }

    void persistentIndexesFollowTheirGroups()
    {
        model->reloadRegistrationList(loadedRaces());
        // Taken before the update: 21 stands at row 4 and 10 at row 0. Removing row 0 invalidates
        // the second index and shifts the first to 3; the later insert at row 6 lies below it and
        // doesn't move it.
        const QPersistentModelIndex racer21 = model->index(4);
        const QPersistentModelIndex racer10 = model->index(0);
        model->updateFromRemote(readArray("updatelines.json"), raceB);
        QVERIFY(!racer10.isValid());
        QCOMPARE(racer21.row(), 3);
        QCOMPARE(racer21.data(RegistrationListModel::NumRole).toString(), QStringLiteral("21"));
    }
};

// The class declares Q_OBJECT inside a .cpp file, so the moc output has to be included at the end,
// after the class definition.
MIVARO_TEST_MAIN(TestRegistrationListModel)
#include "tst_registrationlistmodel.moc"
