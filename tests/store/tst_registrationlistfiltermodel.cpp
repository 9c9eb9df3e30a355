/*
 * Tests the filter model that narrows the registration list by race and by the beginning of a
 * number, and the lookups that translate between view rows and source rows. init() gives each test
 * a freshly loaded list with one view on it. The filter tables check hand-written rows against
 * both the view and expectedRows(), and scriptedSession() then relies on expectedRows() to judge
 * several views after every step of a long series of updates. Some lookups clear the search text
 * as a side effect, so the order of calls within a test matters.
 */
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "reglisttestsupport.h"
#include "testharness.h"

#include <QAbstractItemModelTester>
#include <QUuid>

#include <memory>
#include <vector>

using namespace RegListTest;

namespace {

// Registrations of the fixture, by the row of their group in the full list:
// 0 "10" (race B), 1 "12" (A and B), 2 "1" (A), 3 "1A" (A), 4 "21" (B), 5 "3" (A),
// 6 "4" (B), 7 "7" (A), 8 "7" (B), 9 "9" (A).
const QString reg12A = QStringLiteral("a0000001-0000-4000-8000-000000000001");
// Belongs to the same group as reg12A: one racer entered in both races takes a single row, so
// either UUID leads to source row 1.
const QString reg12B = QStringLiteral("b0000001-0000-4000-8000-000000000001");
const QString reg21 = QStringLiteral("b0000005-0000-4000-8000-000000000005");
const QString reg7A = QStringLiteral("a0000007-0000-4000-8000-000000000007");
// Has the number of reg7A but belongs to another racer, so the two are separate groups in rows 7
// and 8.
const QString reg7B = QStringLiteral("b0000008-0000-4000-8000-000000000008");

// What a view must show, worked out from the list's "item" role alone: the
// rows whose registrations include the race and whose number begins with the text.
QStringList expectedRows(const RegistrationListModel &list, const QString &raceUuid, const QString &search)
{
    QStringList rows;
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex index = list.index(row);
        const QJsonObject item = index.data(RegistrationListModel::ItemRole).toJsonObject();
        // An empty race filter lets every row through; otherwise one matching registration in the
        // group is enough.
        bool inRace = raceUuid.isEmpty();
        for (const QJsonValue &registration : item.value("additionalRegistrations").toArray())
            inRace = inRace || registration.toObject().value("raceUuid").toString() == raceUuid;
        // The comparison is case-sensitive, and an empty search text is the beginning of every
        // number.
        if (inRace && item.value("num").toString().startsWith(search))
            rows << index.data(RegistrationListModel::DisplayTextRole).toString();
    }
    return rows;
}

} // namespace

class TestRegistrationListFilterModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegistrationListModel> list;
    // Declared after the list, so that it is destroyed first; the view reads its rows from the
    // list.
    std::unique_ptr<RegistrationListFilterModel> view;

private slots:
    void init()
    {
        list = std::make_unique<RegistrationListModel>();
        list->reloadRegistrationList(loadedRaces());
        view = std::make_unique<RegistrationListFilterModel>();
        view->setSourceModel(list.get());
    }

    void cleanup()
    {
        // The view goes before the list it is attached to, so it never outlives its source during
        // the teardown.
        view.reset();
        list.reset();
    }

    // Without a source model every lookup has to answer with its "nothing" value, -1, false or an
    // empty object, instead of reaching for a missing list.
    void newView()
    {
        RegistrationListFilterModel fresh;
        QCOMPARE(fresh.raceFilter(), QString());
        QCOMPARE(fresh.searchText(), QString());
        QCOMPARE(fresh.rowCount(), 0);
        QCOMPARE(fresh.get(0), QJsonObject());
        QCOMPARE(fresh.getIndexByUuid(reg12A), -1);
        QCOMPARE(fresh.getIndexByNum("12"), -1);
        QCOMPARE(fresh.containsNum("12"), false);
        QCOMPARE(fresh.getItemByNum("12"), QJsonObject());
        QCOMPARE(fresh.filteredIndex(0), -1);
    }

    // The rows stay in the order of the list, which is why "10" and "12" come before "1":
    // filtering hides rows but does not sort them.
    void filters_data()
    {
        QTest::addColumn<QString>("raceFilter");
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<QStringList>("rows");
        const QStringList all{"10 - Олег",         "12 - Иванов Пётр", "1 - Орлов Иван",   "1A - Ким Анна",
                              "21 - Лебедев Марк", "3 - Гость Первый", "4 - Гость Второй", "7 - Седов Глеб",
                              "7 - Зуев Лев",      "9 - Смирнова"};
        QTest::newRow("no filter") << QString() << QString() << all;
        QTest::newRow("1 shows 1, 12 and 1A, not 21")
            << QString() << "1"
            << QStringList{"10 - Олег", "12 - Иванов Пётр", "1 - Орлов Иван", "1A - Ким Анна"};
        QTest::newRow("12 hides 1") << QString() << "12" << QStringList{"12 - Иванов Пётр"};
        QTest::newRow("letter case counts") << QString() << "1a" << QStringList{};
        QTest::newRow("letters") << QString() << "1A" << QStringList{"1A - Ким Анна"};
        QTest::newRow("a number of two racers")
            << QString() << "7" << QStringList{"7 - Седов Глеб", "7 - Зуев Лев"};
        QTest::newRow("no such number") << QString() << "99" << QStringList{};
        QTest::newRow("race A") << raceA << QString()
                                << QStringList{"12 - Иванов Пётр", "1 - Орлов Иван", "1A - Ким Анна",
                                               "3 - Гость Первый", "7 - Седов Глеб", "9 - Смирнова"};
        QTest::newRow("race B") << raceB << QString()
                                << QStringList{"10 - Олег", "12 - Иванов Пётр", "21 - Лебедев Марк",
                                               "4 - Гость Второй", "7 - Зуев Лев"};
        // Both conditions have to hold: "10" begins with 1 but is entered in race B alone, so it
        // drops out.
        QTest::newRow("race A and 1")
            << raceA << "1" << QStringList{"12 - Иванов Пётр", "1 - Орлов Иван", "1A - Ким Анна"};
        QTest::newRow("race B and 7") << raceB << "7" << QStringList{"7 - Зуев Лев"};
        QTest::newRow("unknown race") << "c0c0" << QString() << QStringList{};
    }

    void filters()
    {
        QFETCH(QString, raceFilter);
        QFETCH(QString, searchText);
        QFETCH(QStringList, rows);
        view->setRaceFilter(raceFilter);
        view->setSearchText(searchText);
        QCOMPARE(displayTexts(view.get()), rows);
        // Checks the helper against the hand-written rows too. This is what makes it fit to serve
        // as the yardstick in scriptedSession().
        QCOMPARE(expectedRows(*list, raceFilter, searchText), rows);
        // The other order of setting gives the same rows.
        RegistrationListFilterModel other;
        other.setSourceModel(list.get());
        other.setSearchText(searchText);
        other.setRaceFilter(raceFilter);
        QCOMPARE(displayTexts(&other), rows);
    }

    void viewRowsAnswerAsTheirSourceRows()
    {
        // Under race B view rows and source rows differ, for example view row 2 is source row 4,
        // so a view that passed its own row number straight through would be caught.
        view->setRaceFilter(raceB);
        QCOMPARE(view->roleNames(), list->roleNames());
        for (int row = 0; row < view->rowCount(); ++row) {
            const QModelIndex source = list->index(view->sourceIndex(row));
            for (int role :
                 {int(RegistrationListModel::ItemRole), int(RegistrationListModel::DisplayTextRole),
                  int(RegistrationListModel::NumRole), int(RegistrationListModel::NameRole)})
                QCOMPARE(view->index(row, 0).data(role), source.data(role));
            QCOMPARE(view->get(row), source.data(RegistrationListModel::ItemRole).toJsonObject());
        }
        QVERIFY(!view->data(QModelIndex(), RegistrationListModel::NumRole).isValid());
    }

    void announcesNothing()
    {
        ModelSignalLog log(view.get());
        // The search text is empty already, so setting it again must not even announce a change.
        view->setSearchText(QString());
        // Read before take(), which resets the count to 0.
        QCOMPARE(log.aboutToCount(), 0);
        QCOMPARE(log.take(), QStringList());
        view->setSearchText("1");
        QVERIFY(log.take().contains("layout"));
        view->setSearchText("1");
        QCOMPARE(log.aboutToCount(), 0);
        QCOMPARE(log.take(), QStringList());
        // The race filter announces a layout change even when it stays the same.
        view->setRaceFilter(raceA);
        QVERIFY(log.take().contains("layout"));
        view->setRaceFilter(raceA);
        QCOMPARE(log.take(), QStringList({"layout"}));
    }

    void persistentIndexesFollowAFilterChange()
    {
        // "1A" is view row 3 of all rows and row 0 of those beginning with "1A".
        const QPersistentModelIndex kim = view->index(3, 0);
        // Row 9 is the last row, number "9", which the search for "1A" hides.
        const QPersistentModelIndex smirnova = view->index(9, 0);
        view->setSearchText("1A");
        QVERIFY(kim.isValid());
        QCOMPARE(kim.row(), 0);
        QCOMPARE(kim.data(RegistrationListModel::DisplayTextRole).toString(),
                 QStringLiteral("1A - Ким Анна"));
        // A persistent index to a row that gets hidden has to become invalid, not slide onto
        // whichever row takes its place.
        QVERIFY(!smirnova.isValid());
        // "1A" is entered in race A only, so with the search text still set the view is now empty.
        view->setRaceFilter(raceB);
        QVERIFY(!kim.isValid());
    }

    // Race B leaves source rows 0, 1, 4, 6 and 8, which become view rows 0 to 4. sourceIndex() and
    // filteredIndex() have to be inverses on these, and rows out of range give -1 or an empty
    // object.
    void rowMapping()
    {
        view->setRaceFilter(raceB);
        QCOMPARE(view->rowCount(), 5);
        QCOMPARE(view->get(-1), QJsonObject());
        QCOMPARE(view->get(5), QJsonObject());
        QCOMPARE(view->get(2).value("num").toString(), QStringLiteral("21"));
        QCOMPARE(view->get(2).value("additionalRegistrations").toArray().size(), 1);
        QCOMPARE(view->sourceIndex(-1), -1);
        QCOMPARE(view->sourceIndex(5), -1);
        QCOMPARE(view->sourceIndex(2), 4);
        QCOMPARE(view->sourceIndex(4), 8);
        QCOMPARE(view->filteredIndex(4), 2);
        QCOMPARE(view->filteredIndex(8), 4);
        QCOMPARE(view->filteredIndex(9), -1); // race A only
        // The list has ten rows, so 10 is the first row past its end.
        QCOMPARE(view->filteredIndex(10), -1);
        QCOMPARE(view->filteredIndex(-1), -1);
    }

    void lookupsWithoutRaceFilter()
    {
        // This search shows source rows 0 to 3, so for these four the view row and the source row
        // are the same number.
        view->setSearchText("1");
        // Shown: its view row, and the search text stays.
        QCOMPARE(view->getIndexByUuid(reg12B), 1);
        QCOMPARE(view->searchText(), QStringLiteral("1"));
        // The racer is identified by number, racer and car together; the number alone, tried
        // below, finds nothing.
        QCOMPARE(view->getIndexOf(QJsonObject{{"startNum", "1A"},
                                              {"racerUuid", "44444444-4444-4444-8444-444444444444"},
                                              {"carUuid", "c4c4c4c4-0000-4000-8000-000000000004"}}),
                 3);
        // A UUID that the list does not hold at all leaves the search text alone; only a racer who
        // exists but is hidden causes it to be cleared.
        QCOMPARE(view->getIndexByUuid("ffffffff-0000-4000-8000-000000000000"), -1);
        QCOMPARE(view->getIndexOf(QJsonObject{{"startNum", "1A"}}), -1);
        QCOMPARE(view->searchText(), QStringLiteral("1"));

        // Hidden by the search text: it is cleared, and the source row is the view row.
        QCOMPARE(view->getIndexByUuid(reg21), 4);
        QCOMPARE(view->searchText(), QString());
        QCOMPARE(view->get(4).value("regUuid").toString(), reg21);
        view->setSearchText("2");
        QCOMPARE(view->getIndexOf(QJsonObject{{"startNum", "9"},
                                              {"racerUuid", "22222222-2222-4222-8222-222222222222"},
                                              {"carUuid", "c2c2c2c2-0000-4000-8000-000000000002"}}),
                 9);
        QCOMPARE(view->searchText(), QString());

        // By number: the view row when shown, else the source row with the search text kept.
        view->setSearchText("1");
        QCOMPARE(view->getIndexByNum("1"), 2);
        QCOMPARE(view->getIndexByNum("1A"), 3);
        // The view has just four rows at this point, so 9 is a source row and must not be passed
        // to get(). Unlike the lookups by UUID and by item, this one does not bring the row into
        // view.
        QCOMPARE(view->getIndexByNum("9"), 9);
        QCOMPARE(view->searchText(), QStringLiteral("1"));
        view->setSearchText(QString());
        // Two racers carry number 7, in rows 7 and 8; the first one is returned.
        QCOMPARE(view->getIndexByNum("7"), 7);
        QCOMPARE(view->getIndexByNum(QString()), -1);
        QCOMPARE(view->getIndexByNum("55"), -1);
        QCOMPARE(view->getIndexByNum("1a"), -1);
    }

    void lookupsAnswerViewRowsUnderARaceFilter()
    {
        // Race B shows "10", "12", "21", "4" and the "7" of race B.
        view->setRaceFilter(raceB);
        // Number 7 of race A is hidden here, so the answer is the racer of race B: source row 8,
        // which is view row 4.
        QCOMPARE(view->getIndexByNum("7"), 4);
        QCOMPARE(view->get(view->getIndexByNum("7")).value("regUuid").toString(), reg7B);
        QCOMPARE(view->getIndexByUuid(reg7B), 4);
        // A racer of race A alone has no row here, with or without the search text.
        QCOMPARE(view->getIndexByUuid(reg7A), -1);
        view->setSearchText("2");
        // The search text is cleared although the answer is still -1: the racer exists in the
        // list, but the race filter keeps the row hidden afterwards. The race filter itself is not
        // touched.
        QCOMPARE(view->getIndexOf(QJsonObject{{"startNum", "7"},
                                              {"racerUuid", "77777777-7777-4777-8777-777777777777"},
                                              {"carUuid", "c7c7c7c7-0000-4000-8000-000000000007"}}),
                 -1);
        QCOMPARE(view->searchText(), QString());
        // Hidden by the search text alone: its row once the text is cleared.
        view->setSearchText("2");
        // reg12A is the race A registration, yet its row is found under race B because the group
        // holds registrations for both races.
        QCOMPARE(view->getIndexByUuid(reg12A), 1);
        QCOMPARE(view->searchText(), QString());
        // The item of the row carries reg12A as its own regUuid even while the view is filtered to
        // race B, so the filter does not change the contents of a row.
        QCOMPARE(view->get(1).value("regUuid").toString(), reg12A);
        // A number that the view does not show at all: its source row, the search text kept.
        view->setSearchText("1");
        QCOMPARE(view->getIndexByNum("9"), 9);
        QCOMPARE(view->searchText(), QStringLiteral("1"));
        // With race B and "1" the view shows "10" and "12", so the answer is a real view row,
        // unlike the 9 above.
        QCOMPARE(view->getIndexByNum("12"), 1);
    }

    // Asks for a whole number in its exact letter case, within the current race filter. Number 9
    // is in race A only, so it is no longer found under race B, while 12 belongs to both races.
    void containsNum()
    {
        QCOMPARE(view->containsNum(QString()), false);
        QCOMPARE(view->containsNum("9"), true);
        QCOMPARE(view->containsNum("1a"), false);
        view->setSearchText("2"); // the search text plays no part
        QCOMPARE(view->containsNum("9"), true);
        view->setRaceFilter(raceB);
        QCOMPARE(view->containsNum("9"), false);
        QCOMPARE(view->containsNum("7"), true);
        QCOMPARE(view->containsNum("12"), true);
    }

    void itemLookups()
    {
        // The lookup by UUID returns the single registration. The list of a group's registrations
        // belongs to the row's item and is absent here.
        QCOMPARE(view->getItemByUuid(reg12B), list->regItemsByUuid().at(reg12B).toJson());
        QVERIFY(!view->getItemByUuid(reg12B).contains("additionalRegistrations"));

        // An unknown UUID gives a blank item with text fields empty and flags false, not an empty
        // object. Its regUuid is newly generated on every call, so two calls with the same
        // argument differ.
        const QJsonObject unknown = view->getItemByUuid("ffffffff-0000-4000-8000-000000000000");
        QVERIFY(!QUuid::fromString(unknown.value("regUuid").toString()).isNull());
        QVERIFY(unknown.value("regUuid") !=
                view->getItemByUuid("ffffffff-0000-4000-8000-000000000000").value("regUuid"));
        for (const char *key :
             {"racerUuid", "num", "name", "city", "country", "licNum", "carModel", "carUuid", "raceUuid"})
            QCOMPARE(unknown.value(key), QJsonValue(""));
        QCOMPARE(unknown.value("isPresent"), QJsonValue(false));
        QCOMPARE(unknown.value("isAccepted"), QJsonValue(false));
        QCOMPARE(unknown.value("classesList"), QJsonValue(QJsonArray()));

        view->setRaceFilter(raceB); // the source's lookup knows no race filter
        QCOMPARE(view->getItemByNum("9"), list->getItemByNum("9"));
        QCOMPARE(view->getItemByNum("12").value("additionalRegistrations").toArray().size(), 2);
        // Lookups by number behave differently from those by UUID: an empty or unknown number
        // gives an empty object without any keys.
        QCOMPARE(view->getItemByNum(QString()), QJsonObject());
        QCOMPARE(view->getItemByNum("55"), QJsonObject());
    }

    void scriptedSession()
    {
        // The list and the six views of the console, each watched for the whole session.
        RegistrationListModel sessionList;
        // The tester checks the rules of the Qt model interface on each signal the model sends,
        // and reports a breach as a test failure.
        QAbstractItemModelTester listTester(&sessionList,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Held by pointer because QObjects cannot be copied or moved; their addresses also stay
        // the same while the vector grows, which the testers depend on.
        std::vector<std::unique_ptr<RegistrationListFilterModel>> views;
        // Declared after the views, so the testers are destroyed before the models they watch.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (int i = 0; i < 6; ++i) {
            views.push_back(std::make_unique<RegistrationListFilterModel>());
            // The views are attached while the list is still empty, so the first load reaches them
            // through the model's signals, unlike in init().
            views.back()->setSourceModel(&sessionList);
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                views.back().get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
        }
        // QVERIFY2 returns from this lambda only: a failure is recorded under the name of the
        // step, but the session carries on. The filters are read back from each view because a
        // lookup may have cleared a search text since it was set.
        const auto checkViews = [&](const char *step) {
            for (const auto &sessionView : views) {
                QVERIFY2(displayTexts(sessionView.get()) ==
                             expectedRows(sessionList, sessionView->raceFilter(), sessionView->searchText()),
                         step);
            }
        };

        sessionList.reloadRegistrationList(loadedRaces());
        checkViews("first load");
        views[0]->setRaceFilter(raceA);
        views[1]->setRaceFilter(raceB);
        views[2]->setSearchText("1");
        views[3]->setRaceFilter(raceA);
        views[3]->setSearchText("7");
        views[4]->setSearchText("9");
        checkViews("filters set");

        // Held across the update lines to show that the index stays with its registration even if
        // rows around it are inserted, removed or renumbered.
        const QPersistentModelIndex held = views[1]->index(2, 0); // "21" in race B
        sessionList.updateFromRemote(readArray("updatelines.json"), raceB);
        checkViews("fixture update lines");
        QCOMPARE(held.data(RegistrationListModel::NumRole).toString(), QStringLiteral("21"));

        sessionList.reloadRegistrationList(readObject("updateregitems.json"));
        checkViews("reload to fewer groups");
        sessionList.reloadRegistrationList(loadedRaces());
        checkViews("reload to more groups");

        // One batch covers a change of name that leaves the number alone, a move to the unused
        // number 70, and a move to number 1, which another racer already holds.
        sessionList.updateFromRemote(
            {updateRegItem(reg12A, {{"racerFullName", "Иванов Пётр Сергеевич"}, {"city", "Уфа"}}),
             updateRegItem(reg7A, {{"startNum", "70"}}), updateRegItem(reg7B, {{"startNum", "1"}})},
            raceA);
        checkViews("name change, numbers moved");
        views[2]->setSearchText("12");
        views[4]->setRaceFilter(raceB);
        views[5]->setSearchText("7");
        checkViews("filters changed");

        // Removing both registrations empties the group of number 12 before a different racer
        // takes the number. The last line adds n1 a second time, now with number 8, so one batch
        // also covers a repeated UUID under a new number.
        sessionList.updateFromRemote(
            {updateLine("removeRegItem", {{"regUuid", reg12A}}),
             updateLine("removeRegItem", {{"regUuid", reg12B}}),
             updateLine("addRegItem", serverItem("n1", "12", "p-new", "car-new", "Новый")),
             updateLine("addRegItem", serverItem("n2", "77", "p-77", "car-77", "Второй")),
             updateLine("addRegItem", serverItem("n1", "8", "p-new", "car-new", "Новый"))},
            raceB);
        checkViews("groups dropped and created");

        // View 5 is searching for "7", which hides number 21, so the lookup has to clear the text
        // before its answer is a valid view row.
        const int found = views[5]->getIndexByUuid(reg21);
        QVERIFY(found >= 0);
        QCOMPARE(views[5]->get(found).value("regUuid").toString(), reg21);
        QCOMPARE(views[5]->searchText(), QString());
        checkViews("lookup cleared a search text");

        // The removals are collected first and applied in one call, since removing entries while
        // looping over the list's own map would disturb the iteration.
        QJsonArray removals;
        for (const auto &entry : sessionList.regItemsByUuid())
            removals.append(updateLine("removeRegItem", {{"regUuid", entry.first}}));
        sessionList.updateFromRemote(removals, raceA);
        QCOMPARE(sessionList.rowCount(), 0);
        checkViews("every registration removed");
        sessionList.reloadRegistrationList(loadedRaces());
        checkViews("loaded again");
        // Empties a loaded list through a reset instead of through removals, a second way to reach
        // zero rows that the views have to follow.
        sessionList.reloadRegistrationList(QJsonObject());
        checkViews("emptied by a reload");
    }
};

MIVARO_TEST_MAIN(TestRegistrationListFilterModel)
#include "tst_registrationlistfiltermodel.moc"
