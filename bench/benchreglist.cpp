// Benchmarks of the registration list and its six selector views: how the
// cost of a search text, a reload and an update line grows with the list.
// Every figure of the larger list is a ratio to the same figure of the
// smaller list, measured in the same run in alternating blocks.
#include "benchstats.h"
#include "benchsupport.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const QString raceA = QStringLiteral("a1a1a1a1-0000-4000-8000-00000000000a");
const QString raceB = QStringLiteral("b2b2b2b2-0000-4000-8000-00000000000b");

QString uuidText(quint32 kind, quint32 number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", kind, number);
    return QString::fromLatin1(text);
}

// Five-digit start numbers spread evenly, so that a prefix matches the same
// share of a small and a large list ("1" a ninth, "12" a ninetieth).
QString startNum(int racer)
{
    return QString::number(10000 + (qint64(racer) * 7919) % 90000);
}

// A race document of `groups` racers, each with its own car and start number;
// every fifth racer is registered in both races.
QJsonObject raceDocument(int groups)
{
    QJsonObject regItemsA;
    QJsonObject regItemsB;
    for (int i = 0; i < groups; ++i) {
        const QJsonObject racer{{"racerUuid", uuidText(0x11111111, quint32(i))},
                                {"lastName", QStringLiteral("Гонщик")},
                                {"firstName", QString::number(i)},
                                {"city", QStringLiteral("Казань")}};
        const auto item = [&](quint32 kind) {
            return QJsonObject{{"regUuid", uuidText(kind, quint32(i))},
                               {"startNum", startNum(i)},
                               {"classesList", QJsonArray{"Pro"}},
                               {"racer", racer},
                               {"car", QJsonObject{{"carUuid", uuidText(0xc1c1c1c1, quint32(i))},
                                                   {"carBrand", "Lada"},
                                                   {"carModel", "Vesta"}}},
                               {"arrivedToRace", true},
                               {"passedToRace", true}};
        };
        if (i % 2 == 0 || i % 5 == 0)
            regItemsA.insert(uuidText(0xa0000000, quint32(i)), item(0xa0000000));
        if (i % 2 == 1 || i % 5 == 0)
            regItemsB.insert(uuidText(0xb0000000, quint32(i)), item(0xb0000000));
    }
    return QJsonObject{
        {"races", QJsonObject{{raceA, QJsonObject{{"raceUuid", raceA}, {"regItems", regItemsA}}},
                              {raceB, QJsonObject{{"raceUuid", raceB}, {"regItems", regItemsB}}}}}};
}

// The list and the console's six views: two follow a race, as the run
// control panel's lanes do, the others show every race.
struct Console
{
    explicit Console(int groups) : groupCount(groups), document(raceDocument(groups))
    {
        for (int i = 0; i < 6; ++i) {
            views.push_back(std::make_unique<RegistrationListFilterModel>());
            views.back()->setSourceModel(&list);
        }
        list.reloadRegistrationList(document);
        views[0]->setRaceFilter(raceA);
        views[1]->setRaceFilter(raceB);
    }

    int groupCount;
    QJsonObject document;
    RegistrationListModel list;
    std::vector<std::unique_ptr<RegistrationListFilterModel>> views;
};

// What an operator types into the number field and clears again. The
// selector asks for the row count right after the text, which is when the
// view filters (it maps its rows lazily).
const QString searchTexts[] = {QStringLiteral("1"), QStringLiteral("12"), QString()};

qint64 searchOnce(Console &console, int step)
{
    const QString &text = searchTexts[step % 3];
    const qint64 start = Bench::nowNs();
    int shown = 0;
    for (const auto &view : console.views) {
        view->setSearchText(text);
        shown += view->rowCount();
    }
    if (shown < 0)
        std::abort();
    return Bench::nowNs() - start;
}

qint64 reloadOnce(Console &console, int)
{
    const qint64 start = Bench::nowNs();
    console.list.reloadRegistrationList(console.document);
    return Bench::nowNs() - start;
}

qint64 publishOnce(Console &console, int)
{
    const qint64 start = Bench::nowNs();
    console.list.publishRegistrationList();
    return Bench::nowNs() - start;
}

// One line that moves a racer to a new number (a group goes, another comes),
// and a second that moves it back.
qint64 updateOnce(Console &console, int step)
{
    const int racer = console.groupCount / 2;
    const QString num = step % 2 == 0 ? QStringLiteral("X%1").arg(racer) : startNum(racer);
    const QJsonArray lines{QJsonObject{
        {"action", "updateRegItem"},
        {"data", QJsonObject{{"regUuid", uuidText(racer % 2 == 0 ? 0xa0000000 : 0xb0000000, quint32(racer))},
                             {"updData", QJsonObject{{"startNum", num}}}}}}};
    const qint64 start = Bench::nowNs();
    console.list.updateFromRemote(lines, racer % 2 == 0 ? raceA : raceB);
    return Bench::nowNs() - start;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int samples = quick ? 30 : 300;
    const bool searchOnly = app.arguments().contains(QStringLiteral("--search-only"));
    // The list's debug line on every reload would flood the table.
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.store.debug=false"));

    Console small(1000);
    Console large(4000);
    printBenchNote(
        "6 registration list",
        QStringLiteral("%1 and %2 groups (%3 and %4 registrations), six views, two with a race filter")
            .arg(small.list.rowCount())
            .arg(large.list.rowCount())
            .arg(small.list.regItemsByUuid().size())
            .arg(large.list.regItemsByUuid().size()));
    // Four times the groups should cost about four times as much, not sixteen.
    measureScaling("6 search text, six views, 4,000 groups", "  baseline: the same at 1,000 groups", small,
                   large, samples, 6, searchOnce, 8.0);
    if (searchOnly)
        return 0;
    measureScaling("6 reload with six views, 4,000 groups", "  baseline: the same at 1,000 groups", small,
                   large, quick ? 10 : 50, 6, reloadOnce, 8.0);
    measureScaling("6 update line moving a group, 4,000", "  baseline: the same at 1,000 groups", small,
                   large, samples, 6, updateOnce, 8.0);
    measureScaling("6 publication alone, 4,000 groups", "  baseline: the same at 1,000 groups", small, large,
                   quick ? 10 : 50, 6, publishOnce, 8.0);
    return 0;
}
