/*
 * Checks the registration list as QML sees it, with six filter models over one source list,
 * exposed under fixed context names and driven through functions of a helper QML document. Each
 * test loads the source list, calls into QML by function name and compares the converted results.
 * The views share their data but not their filters, so the tests also cover that narrowing one
 * leaves the others alone. Setup has to expose the models before the document is created, and
 * teardown runs in the opposite direction.
 */
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "reglisttestsupport.h"
#include "testharness.h"

#include <QJSValue>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

using namespace RegListTest;

namespace {

// These are the names under which init exposes the views, so they must match what the QML document
// refers to.
const char *const viewNames[] = {"leftRacersListModel",        "rightRacersListModel",
                                 "leftNextRacersListModel",    "rightNextRacersListModel",
                                 "leftArchiveRacersListModel", "rightArchiveRacersListModel"};

// Calls a QML function by name, with arguments and result passed as QVariant. Only one, two or
// four arguments are handled; another count reaches the default branch and is reported as a
// failure, so a QML function with a different count needs a new case.
QVariant call(QObject *root, const char *function, const QVariantList &arguments = {})
{
    QVariant result;
    bool invoked = false;
    switch (arguments.size()) {
    case 1:
        invoked = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]));
        break;
    case 2:
        invoked = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]));
        break;
    case 4:
        invoked = QMetaObject::invokeMethod(root, function, Q_RETURN_ARG(QVariant, result),
                                            Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                            Q_ARG(QVariant, arguments[2]), Q_ARG(QVariant, arguments[3]));
        break;
    default:
        break;
    }
    // qFail records the failure but doesn't leave the calling test, which goes on with an empty
    // result.
    if (!invoked)
        QTest::qFail(function, __FILE__, __LINE__);
    // JavaScript arrays and objects can arrive wrapped in a QJSValue. Unwrapping them here lets
    // callers use toList and toMap directly.
    return result.canConvert<QJSValue>() ? result.value<QJSValue>().toVariant() : result;
}

// The name entry repeats the number because the model's name role carries the start number.
QVariantMap rowMap(const char *regUuid, int registrations, const char *displayText, const char *num)
{
    return {{"regUuid", regUuid},
            {"registrations", registrations},
            {"displayText", QString::fromUtf8(displayText)},
            {"num", num},
            {"name", num}};
}

} // namespace

class TestRegistrationListQml : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegistrationListModel> list;
    // Members are destroyed in reverse order of declaration, so the QML object goes first and the
    // source list last, the same order cleanup uses.
    std::vector<std::unique_ptr<RegistrationListFilterModel>> views;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> root;

private slots:
    void init()
    {
        list = std::make_unique<RegistrationListModel>();
        engine = std::make_unique<QQmlEngine>();
        for (const char *name : viewNames) {
            views.push_back(std::make_unique<RegistrationListFilterModel>());
            views.back()->setSourceModel(list.get());
            // The context keeps a plain pointer and takes no ownership, so the views must outlive
            // the engine.
            engine->rootContext()->setContextProperty(QString::fromLatin1(name), views.back().get());
        }
        QQmlComponent component(engine.get(),
                                QUrl::fromLocalFile(MivaroTest::testDataPath("reglist/selectors.qml")));
        // A local file loads synchronously, so the object can be created at once. On failure
        // create returns null and the error string says why.
        root.reset(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
    }

    void cleanup()
    {
        // Users go before what they use: the QML object, its engine, the filter views and then
        // their source.
        root.reset();
        engine.reset();
        views.clear();
        list.reset();
    }

    void delegatesReadTheRolesByName()
    {
        QCOMPARE(call(root.get(), "rowsOf", {0}).toList().size(), 0);
        list->reloadRegistrationList(loadedRaces());
        for (int i = 0; i < 6; ++i)
            QCOMPARE(call(root.get(), "rowsOf", {i}).toList().size(), 10);
        QCOMPARE(call(root.get(), "filterRace", {1, QString(raceB)}).toInt(), 5);
        const QVariantList rows = call(root.get(), "rowsOf", {1}).toList();
        // The filter keeps whole groups. Number 12 passes through its registration in raceB, yet
        // the row still shows the lowest registration UUID, from the other race, and a count of 2.
        QCOMPARE(rows, QVariantList({
                           rowMap("b0000003-0000-4000-8000-000000000003", 1, "10 - Олег", "10"),
                           rowMap("a0000001-0000-4000-8000-000000000001", 2, "12 - Иванов Пётр", "12"),
                           rowMap("b0000005-0000-4000-8000-000000000005", 1, "21 - Лебедев Марк", "21"),
                           rowMap("b0000011-0000-4000-8000-000000000011", 1, "4 - Гость Второй", "4"),
                           rowMap("b0000008-0000-4000-8000-000000000008", 1, "7 - Зуев Лев", "7"),
                       }));
        // Four numbers start with 1: 10, 12, 1 and 1A. A match anywhere in the number would add 21
        // and give five.
        QCOMPARE(call(root.get(), "search", {2, "1"}).toInt(), 4);
        QCOMPARE(call(root.get(), "rowsOf", {2}).toList().size(), 4);
        QCOMPARE(call(root.get(), "rowsOf", {0}).toList().size(), 10);
    }

    void delegatesFollowUpdates()
    {
        list->reloadRegistrationList(loadedRaces());
        list->updateFromRemote({updateRegItem("a0000001-0000-4000-8000-000000000001",
                                              {{"racerFullName", "Иванов Павел Петрович"}})},
                               raceA);
        // The racer's two registrations share a row, so one renamed racer means one changed row.
        QCOMPARE(root->property("changedRows").toInt(), 1);
        QCOMPARE(call(root.get(), "rowsOf", {0}).toList().at(1).toMap().value("displayText").toString(),
                 QStringLiteral("12 - Иванов Павел"));
        list->updateFromRemote(readArray("updatelines.json"), raceB);
        QStringList texts;
        for (const QVariant &row : call(root.get(), "rowsOf", {5}).toList())
            texts << row.toMap().value("displayText").toString();
        QCOMPARE(texts, displayTexts(list.get()));
    }

    void lookupsWithJsValues()
    {
        list->reloadRegistrationList(loadedRaces());
        // With this filter the view holds 10, 12, 21, 4 and 7 at rows 0 to 4, so row answers below
        // differ from source rows: 21 is at 2 instead of 4.
        QCOMPARE(call(root.get(), "filterRace", {0, QString(raceB)}).toInt(), 5);
        // Number, racer and car are the three parts of a group's key, which is enough to find its
        // row.
        const QVariantMap item{{"startNum", "7"},
                               {"racerUuid", "88888888-8888-4888-8888-888888888888"},
                               {"carUuid", "c8c8c8c8-0000-4000-8000-000000000008"}};
        const QVariantMap answers =
            call(root.get(), "lookups", {0, item, "b0000005-0000-4000-8000-000000000005", "7"}).toMap();
        QCOMPARE(answers.value("noneIsEmpty").toBool(), true);
        QCOMPARE(answers.value("pastLastIsEmpty").toBool(), true);
        QCOMPARE(answers.value("firstNum").toString(), QStringLiteral("10"));
        QCOMPARE(answers.value("indexOf").toInt(), 4);
        QCOMPARE(answers.value("indexByUuid").toInt(), 2);
        QCOMPARE(answers.value("indexByNum").toInt(), 4);
        QCOMPARE(answers.value("containsNum").toBool(), true);
        QCOMPARE(answers.value("itemByUuid").toMap().value("num").toString(), QStringLiteral("21"));
        // The index lookup and the item lookup differ here: row 4 is the number 7 visible in this
        // race, while the item is the number 7 with the lower registration UUID, whose race the
        // filter hides.
        QCOMPARE(answers.value("itemByNum").toMap().value("regUuid").toString(),
                 QStringLiteral("a0000007-0000-4000-8000-000000000007"));
        QCOMPARE(answers.value("itemByNum").toMap().value("additionalRegistrations").toList().size(), 1);
        QCOMPARE(answers.value("sourceOfFirst").toInt(), 0);
        QCOMPARE(answers.value("viewOfSourceZero").toInt(), 0);
        QCOMPARE(answers.value("unknownName").toString(), QString());
    }
};

MIVARO_TEST_MAIN(TestRegistrationListQml)
#include "tst_registrationlistqml.moc"
