// Benchmarks of the run log: a reload of the stored runs of a large race with the
// filter view attached, and one registration update over every run. Every figure of
// the larger log is a ratio to the same figure of a log a quarter of its size,
// measured in the same run in alternating blocks.
#include "benchstats.h"
#include "benchsupport.h"
#include "runlogfiltermodel.h"
#include "runlogmodel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QString raceA = QStringLiteral("a1a1a1a1-0000-4000-8000-00000000000a");

QString uuidText(quint32 kind, quint32 number)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", kind, number);
    return QString::fromLatin1(text);
}

QString startNum(int racer)
{
    return QString::number(10000 + (qint64(racer) * 7919) % 90000);
}

QJsonObject lane(int run, int side, int racers)
{
    const int racer = (run * 2 + side) % racers;
    return {{"id", run * 2 + side},
            {"resultUuid", uuidText(0xd0000000 + quint32(side), quint32(run))},
            {"racerData", QJsonObject{{"racerUuid", uuidText(0x11111111, quint32(racer))},
                                      {"regUuid", uuidText(0xa0000000, quint32(racer))},
                                      {"num", startNum(racer)},
                                      {"carUuid", uuidText(0xc1c1c1c1, quint32(racer))}}},
            {"rtValue", 400 + run % 100},
            {"_60ftValue", 1800 + run % 50},
            {"_18MileValue", 5300 + run % 70},
            {"etValue", 8000 + run % 900},
            {"etRtValue", 8400 + run % 900},
            {"spdValue", 1800 + run % 200},
            {"limitSwitchValue", 0},
            {"partialFinishValue", 0},
            {"dialInTime", 0},
            {"resultCode", 2},
            {"resultString", "finished"}};
}

// The stored runs of one race as the store delivers them, a minute apart, in an
// order the log must sort (the store's own order is by start; a second race's runs
// come after).
QJsonArray storedRuns(int count, int racers)
{
    QJsonArray runs;
    const QDateTime first(QDate(2026, 6, 13), QTime(9, 0));
    for (int i = 0; i < count; ++i) {
        const int run = (i * 7) % count;
        const QString started = first.addSecs(60 * run).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
        runs.append(QJsonObject{{"id", run},
                                {"runUuid", uuidText(0xe0000000, quint32(run))},
                                {"raceUuid", raceA},
                                {"runName", QStringLiteral("Заезд № %1").arg(run + 1)},
                                {"runKindIndex", run % 3},
                                {"startedDt", started},
                                {"startedAt", QString()},
                                {"isDeleted", 0},
                                {"winnerIndex", run % 2},
                                {"finalBracketData", QJsonObject{{"roundIndex", -1}, {"pairIndex", -1}}},
                                {"left", lane(run, 0, racers)},
                                {"right", lane(run, 1, racers)}});
    }
    return runs;
}

// The registration list's publication for the racers the runs use, unchanged: the
// update walks every run and re-saves none.
QJsonObject registrationList(int racers)
{
    QJsonObject byNum;
    QJsonObject byRegUuid;
    for (int racer = 0; racer < racers; ++racer) {
        const QJsonObject item{{"regUuid", uuidText(0xa0000000, quint32(racer))},
                               {"racerUuid", uuidText(0x11111111, quint32(racer))},
                               {"carUuid", uuidText(0xc1c1c1c1, quint32(racer))},
                               {"num", startNum(racer)},
                               {"name", QStringLiteral("Гонщик %1").arg(racer)},
                               {"raceUuid", raceA}};
        byNum.insert(startNum(racer), QJsonArray{item});
        byRegUuid.insert(item.value("regUuid").toString(), item);
    }
    return {{"byNum", byNum}, {"byRegUuid", byRegUuid}};
}

struct Console
{
    explicit Console(int runs) : runs(storedRuns(runs, 400)), registrations(registrationList(400))
    {
        view.runLog().reloadRunLog(this->runs);
    }

    QJsonArray runs;
    QJsonObject registrations;
    RunLogFilterModel view{nullptr, nullptr};
};

qint64 reloadOnce(Console &console, int)
{
    console.view.clearAll();
    const qint64 start = Bench::nowNs();
    console.view.runLog().reloadRunLog(console.runs);
    const int shown = console.view.rowCount();
    const qint64 elapsed = Bench::nowNs() - start;
    if (shown != console.runs.size())
        std::abort();
    return elapsed;
}

qint64 updateOnce(Console &console, int)
{
    const qint64 start = Bench::nowNs();
    console.view.runLog().regListUpdated(console.registrations);
    const int shown = console.view.rowCount();
    const qint64 elapsed = Bench::nowNs() - start;
    if (shown != console.runs.size())
        std::abort();
    return elapsed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int samples = quick ? 10 : 50;
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.store.debug=false"));

    Console small(750);
    Console large(3000);
    printBenchNote("10 run log",
                   QStringLiteral("%1 and %2 stored runs of one race, 400 racers, the filter view attached")
                       .arg(small.view.rowCount())
                       .arg(large.view.rowCount()));
    // Four times the runs should cost about four times as much; the sort adds a little.
    measureScaling("10 reloadRunLog, 3,000 runs", "  baseline: the same, 750 runs", small, large, samples, 4,
                   reloadOnce, 8.0);
    measureScaling("10 registration update, 3,000 runs", "  baseline: the same, 750 runs", small, large,
                   samples, 4, updateOnce, 8.0);
    return 0;
}
