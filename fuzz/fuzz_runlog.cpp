// The run log fed with what the server sends: a race document with its races' runs,
// then stored-looking runs, a registration publication, edited and closed runs, and
// the filter view's codes and search texts. The rows must stay in start order, the
// counts and the next number consistent, every journal action well formed.
#include "fuzzsupport.h"
#include "runlogfiltermodel.h"
#include "runlogmodel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <limits>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

qint64 startKey(const QJsonObject &item)
{
    const QDateTime start =
        QDateTime::fromString(item.value(QLatin1String("startedDt")).toString(), Qt::ISODateWithMs);
    return start.isValid() ? start.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

void checkLog(const RunLogModel &log)
{
    for (int row = 1; row < log.rowCount(); ++row)
        check(startKey(log.item(row - 1)) <= startKey(log.item(row)));
    check(log.maxRunNum() >= 0);
    check(log.item(-1).isEmpty() && log.item(log.rowCount()).isEmpty());
}

void checkView(RunLogFilterModel &view)
{
    for (int row = 0; row < view.rowCount(); ++row) {
        const QModelIndex source = view.mapToSource(view.index(row, 0));
        check(source.isValid() && source.row() < view.runLog().rowCount());
    }
    check(view.uniqRunsCount() >= 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

// Input: one JSON object, the race document itself ("races" with their "runs"), with
// "stored" (runs as the store loads them), "regList" (the registration list's
// publication), "closed" and "edited" (run documents) and "search" (texts) beside it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    if (FuzzSupport::repeatsKey(bytes))
        return 0;
    const QJsonObject input = QJsonDocument::fromJson(bytes).object();

    RunLogFilterModel view(nullptr, nullptr);
    RunLogModel &log = view.runLog();
    int actions = 0;
    QObject::connect(&log, &RunLogModel::journalAction,
                     [&actions](const QString &, const QJsonObject &action) {
                         const QString name = action.value(QLatin1String("action")).toString();
                         check(name == QLatin1String("addNewRun") || name == QLatin1String("runUpdated") ||
                               name == QLatin1String("markRunDeleted"));
                         const QJsonObject run = action.value(QLatin1String("data")).toObject();
                         if (name != QLatin1String("markRunDeleted")) {
                             check(run.value(QLatin1String("left")).isObject() &&
                                   run.value(QLatin1String("right")).isObject());
                             const int winner = run.value(QLatin1String("winner")).toInt(-2);
                             check(winner >= -1 && winner <= 1);
                         }
                         ++actions;
                     });
    QObject::connect(&log, &RunLogModel::markRunDeleted,
                     [&log](const QString &transactionId, const QJsonObject &item, bool doRecover) {
                         log.transactionComplete(transactionId, {{"action", "markRunDeleted"},
                                                                 {"deletedStatus", doRecover ? 0 : 1},
                                                                 {"runItem", item}});
                     });

    log.raceLoaded(input);
    checkLog(log);
    log.reloadRunLog(input.value(QLatin1String("stored")).toArray());
    checkLog(log);
    // Server runs are never re-saved; a stored run whose racer changes would be, and this
    // log has no store: its re-save model only says so.
    log.regListUpdated(input.value(QLatin1String("regList")).toObject());
    checkLog(log);
    // Closed and edited runs keep their place until the next reload sorts them.
    int expectedActions = 0;
    for (const QJsonValue &closed : input.value(QLatin1String("closed")).toArray()) {
        log.addNewRun(closed.toObject());
        ++expectedActions;
    }
    for (const QJsonValue &edited : input.value(QLatin1String("edited")).toArray())
        log.runUpdated(edited.toObject());
    for (int row = 0; row < log.rowCount() && row < 8; ++row) {
        view.setRunKindFilter(-1);
        if (view.rowCount() > 0)
            view.markRunDeleted(
                view.index(0, 0).data(RunLogModel::ItemRole).toJsonObject().value("runUuid").toString(), 0,
                false);
    }
    check(actions >= expectedActions);
    for (int code = -1; code <= 4; ++code) {
        view.setRunKindFilter(code);
        checkView(view);
    }
    for (const QJsonValue &text : input.value(QLatin1String("search")).toArray()) {
        view.setSearchFilterText(text.toString());
        checkView(view);
    }
    log.reloadRunLog({});
    checkLog(log);
    view.clearAll();
    check(log.rowCount() == 0 && view.rowCount() == 0);
    return 0;
}
