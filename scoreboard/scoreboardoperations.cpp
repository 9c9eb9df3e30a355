// The registry's operations that fan run data and settings out to every scoreboard,
// and the generic event entry with its results cycling.
#include "abstractscoreboardcontroller.h"
#include "scoreboardcontroller.h"
#include "scoreboardlog.h"

#include <QTimer>

namespace {

// Only a JSON true counts; a missing key, a number or the text "true" reads as false.
bool isTrue(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toBool(false);
}

// Goes through QVariant so that a number stored as JSON text or as a JSON number comes out as
// text; a missing lane, racerData or num ends as an empty string.
QString racerNumber(const QJsonObject &runDocument, const char *lane)
{
    return runDocument.value(QLatin1String(lane))
        .toObject()
        .value(QLatin1String("racerData"))
        .toObject()
        .value(QLatin1String("num"))
        .toVariant()
        .toString();
}

} // namespace

// Calls the slot by name, so a misspelt name or a wrong argument type compiles and shows up only
// at run time. A controller on the current thread is called directly, one on another thread gets a
// queued call.
void ScoreboardController::callEveryController(const char *slot, QGenericArgument first,
                                               QGenericArgument second)
{
    // Over a copy: nothing here may change the registry, but a slot name must never
    // meet a rehash half-way.
    const QHash<QString, ScoreboardInfo> entries = registry;
    for (const ScoreboardInfo &entry : entries)
        QMetaObject::invokeMethod(entry.controller, slot, Qt::AutoConnection, first, second);
}

void ScoreboardController::showResults(QJsonObject json)
{
    // Results with no racer number in either lane are dropped, and the earlier ones stay stored,
    // unless forceScoreboardUpdate is true.
    if (racerNumber(json, "left").isEmpty() && racerNumber(json, "right").isEmpty() &&
        !isTrue(json, "forceScoreboardUpdate"))
        return;
    // Stored before the archive check: an archived run is not sent from here, but cycling and
    // refreshScoreboard pass it on.
    storedResults = json;
    if (isTrue(json, "isArchive"))
        return;
    callEveryController("refreshRunResults", Q_ARG(QJsonObject, json), Q_ARG(int, 0));
}

void ScoreboardController::setReversion(bool v)
{
    reversion = v;
    callEveryController("setReversion", Q_ARG(bool, v));
    // Resent after the setting, so the results reach each controller behind it. The checks in
    // showResults apply again, so empty or archived results stay unsent.
    showResults(storedResults);
}

void ScoreboardController::setBrightness(int v)
{
    brightness = v;
    callEveryController("setBrightness", Q_ARG(int, v));
}

void ScoreboardController::videoControl(QJsonObject json)
{
    callEveryController("videoControl", Q_ARG(QJsonObject, json));
}

void ScoreboardController::clearScoreboardQueue()
{
    callEveryController("clearScoreboardQueue");
}

void ScoreboardController::runClosed()
{
    callEveryController("runClosed");
}

void ScoreboardController::cycleResultsTimeout()
{
    // The step goes out before it is raised, so after a reset the first call sends 0 and the next
    // one 1.
    callEveryController("cycleResults", Q_ARG(int, cycleStep), Q_ARG(QJsonObject, storedResults));
    ++cycleStep;
}

void ScoreboardController::pluginSlot(QString event, QJsonObject jsonData)
{
    if (event == QLatin1String("clicked")) {
        const QString key = jsonData.value(QLatin1String("key")).toString();
        if (key == QLatin1String("refreshScoreboard")) {
            callEveryController("refreshScoreboard", Q_ARG(int, cycleStep),
                                Q_ARG(QJsonObject, storedResults));
        } else if (key == QLatin1String("clearScoreboard")) {
            const QHash<QString, ScoreboardInfo> entries = registry;
            for (const ScoreboardInfo &entry : entries) {
                // The cycling stops so that it does not bring the results back; they stay stored,
                // and refreshScoreboard can send them again.
                cycleTimer->stop();
                cycleStep = 0;
                QMetaObject::invokeMethod(entry.controller, "clearScoreboard", Qt::AutoConnection);
            }
        }
    } else if (event == QLatin1String("refresh_run_info")) {
        const bool byLaps =
            jsonData.value(QLatin1String("finishType")).toString() == QLatin1String("finishByLaps");
        callEveryController(byLaps ? "setLapsToGo" : "setRuntime", Q_ARG(QJsonObject, jsonData));
    } else if (event == QLatin1String("new_run_started")) {
        // Dropped along with the cycling, so no later tick sends the previous run's results into
        // the new run.
        storedResults = QJsonObject();
        cycleTimer->stop();
        cycleStep = 0;
        callEveryController("startNewRun", Q_ARG(QJsonObject, jsonData));
    } else if (event == QLatin1String("make_start_signals")) {
        callEveryController("makeStartLights", Q_ARG(QJsonObject, jsonData));
    } else if (event == QLatin1String("refresh_run_results")) {
        storedResults = jsonData;
        // A running timer is left alone: restarting it on updates that come faster than the
        // interval would keep the step from ever advancing.
        if (!cycleTimer->isActive())
            cycleTimer->start(environment.cycleIntervalMs);
        callEveryController("refreshRunResults", Q_ARG(QJsonObject, jsonData), Q_ARG(int, cycleStep));
    } else if (event == QLatin1String("scoreboard_data")) {
        const QByteArray answer = jsonData.value(QLatin1String("scoreboardAnswer")).toString().toUtf8();
        const QString addressText = jsonData.value(QLatin1String("scoreboardIpAddress")).toString();
        QHostAddress address(addressText);
        if (address.isNull()) {
            qCDebug(lcScoreboard).noquote() << "scoreboards: scoreboard_data with the address" << addressText
                                            << ", which is no IP address, ignored";
            return;
        }
        // Holds for every address but the fixed one below, which is compared as text and replaces
        // both address and port.
        quint16 port = 2309;
        // The controllers' fixed address stands for their whole subnet.
        if (addressText == QLatin1String("192.168.66.1")) {
            address = QHostAddress(QStringLiteral("192.168.66.255"));
            port = 1309;
        }
        decodeScoreboardDatagram(answer, address, port);
    }
}
