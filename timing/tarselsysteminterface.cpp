/*
 * Keeps a copy of every controller's state for the screens and stands between them and the worker
 * that talks to the controllers. Worker updates are merged into the stored copies, and the merged
 * state is then announced by this object's own signals. In the other direction, a screen's write
 * replaces the stored copy and is passed on, while operator commands are passed on without
 * touching any copy. Calls to the worker go by slot name through forward(), so names and argument
 * types are checked at run time, not by the compiler.
 */
#include "tarselsysteminterface.h"

#include "timinglog.h"

#include <QJsonArray>
#include <QStringList>

namespace {

QJsonObject beamsOff()
{
    const QJsonObject lane{{QStringLiteral("stage"), false},
                           {QStringLiteral("preStage"), false},
                           {QStringLiteral("start"), false}};
    return QJsonObject{{QStringLiteral("left"), lane}, {QStringLiteral("right"), lane}};
}

QJsonObject lampsOff()
{
    const QJsonArray lamps{0, 0, 0, 0, 0, 0, 0};
    return QJsonObject{{QStringLiteral("left"), lamps}, {QStringLiteral("right"), lamps}};
}

QJsonObject lineControllerDefaults()
{
    return QJsonObject{{QStringLiteral("isOnline"), false},
                       {QStringLiteral("syncState"), false},
                       {QStringLiteral("leftBeam"), false},
                       {QStringLiteral("rightBeam"), false}};
}

} // namespace

TarselSystemInterface::TarselSystemInterface(QObject *parent)
    : TarselSystemInterface(TimingLinkEnvironment::system(), parent)
{
}

TarselSystemInterface::TarselSystemInterface(TimingLinkEnvironment environment, QObject *parent)
    : QObject(parent), dataExchanger(std::move(environment))
{
    // Defaults go in before the updates are connected, so the first partial update already merges
    // into a full set of keys.
    setDefaults();
    connect(&dataExchanger, &TarselDataExchanger::ipAddressUpdated, this,
            &TarselSystemInterface::ipAddressUpdated);
    using Self = TarselSystemInterface;
    using Worker = TarselDataExchanger;
    mergeUpdates(&Worker::mainControllerUpdated, &Self::mainController, &Self::mainControllerUpdated);
    mergeUpdates(&Worker::finishControllerUpdated, &Self::finishController, &Self::finishControllerUpdated);
    mergeUpdates(&Worker::_18MileControllerUpdated, &Self::_18MileController,
                 &Self::_18MileControllerUpdated);
    mergeUpdates(&Worker::speedControllerUpdated, &Self::speedController, &Self::speedControllerUpdated);
    mergeUpdates(&Worker::_60ftControllerUpdated, &Self::_60ftController, &Self::_60ftControllerUpdated);
    mergeUpdates(&Worker::startCenterControllerUpdated, &Self::startCenterController,
                 &Self::startCenterControllerUpdated);
    mergeUpdates(&Worker::startLeftControllerUpdated, &Self::startLeftController,
                 &Self::startLeftControllerUpdated);
    mergeUpdates(&Worker::startRightControllerUpdated, &Self::startRightController,
                 &Self::startRightControllerUpdated);
    connect(&dataExchanger, &TarselDataExchanger::startWatcherUpdated, this,
            &TarselSystemInterface::parseStartWatcherState);
}

// The worker, declared last, is destroyed first and stops its thread.
TarselSystemInterface::~TarselSystemInterface() = default;

void TarselSystemInterface::setDefaults()
{
    // The worker's states start empty and the screens bind to these until it reports.
    mainController = QJsonObject{{QStringLiteral("isOnline"), false},
                                 {QStringLiteral("syncState"), false},
                                 {QStringLiteral("beams"), beamsOff()},
                                 {QStringLiteral("lights"), lampsOff()}};
    // These seven share one shape; only the main controller has "beams" and "lights" objects in
    // place of the two beam flags.
    for (QJsonObject *controller : {&_18MileController, &finishController, &speedController, &_60ftController,
                                    &startCenterController, &startLeftController, &startRightController})
        *controller = lineControllerDefaults();
}

// Ties one worker signal to one stored state and its notify signal. With this object as the
// connection's context, the lambda runs in this object's thread, so the stored states need no lock
// against the worker.
void TarselSystemInterface::mergeUpdates(WorkerSignal workerSignal,
                                         QJsonObject TarselSystemInterface::*stored, NotifySignal notify)
{
    connect(&dataExchanger, workerSignal, this, [this, stored, notify](const QJsonObject &update) {
        // Keys the update lacks keep their values: an offline report carries "isOnline" alone.
        QJsonObject &state = this->*stored;
        for (auto it = update.constBegin(); it != update.constEnd(); ++it) {
            // The merge is one level deep: an update with "beams" replaces that whole object, both
            // lanes included.
            state.insert(it.key(), it.value());
        }
        emit(this->*notify)(state);
    });
}

// Splits a colon-separated start watcher text into named fields. "1:moving:in:entering:12" gives
// laneId "1", direction "in", action "entering" and num "12"; "1:staying:7" gives num "7" with
// direction and action empty. For other states only laneId and state are filled.
QJsonObject TarselSystemInterface::startWatcherEvent(const QString &text)
{
    // Empty parts are kept so that later fields hold their positions when one in between is blank.
    const QStringList fields = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    // A short text yields empty strings here instead of an index out of range.
    const auto field = [&fields](int index) { return index < fields.size() ? fields.at(index) : QString(); };
    const QString state = field(1);
    QString direction;
    QString action;
    QString numberField;
    if (state == QLatin1String("staying")) {
        numberField = field(2);
    } else if (state == QLatin1String("moving")) {
        direction = field(2);
        if (fields.size() > 3) {
            action = field(3);
            // The action may be left out: in "1:moving:in:12" the fourth field is no known action,
            // so it is read as the number.
            if (action != QLatin1String("entering") && action != QLatin1String("leaving")) {
                action.clear();
                numberField = field(3);
            }
        }
        // A fifth field, when present, overrides a number taken from the fourth.
        if (fields.size() > 4)
            numberField = field(4);
    }
    QString num;
    for (const QChar c : numberField) {
        // Only ASCII digits survive, so "#12" becomes "12" and a field without digits gives an
        // empty num.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            num.append(c);
    }
    return QJsonObject{{QStringLiteral("laneId"), field(0)},
                       {QStringLiteral("state"), state},
                       {QStringLiteral("direction"), direction},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("num"), num}};
}

void TarselSystemInterface::parseStartWatcherState(QString text)
{
    emit startWatcherUpdated(startWatcherEvent(text));
}

// Unlike a merge, this drops stored keys that the new value lacks.
void TarselSystemInterface::replaceState(QJsonObject &stored, const QJsonObject &value,
                                         const char *workerSlot)
{
    // No notify: the screen that wrote it has it, and the worker's next update follows.
    stored = value;
    forward(workerSlot, Q_ARG(QJsonObject, value));
}

void TarselSystemInterface::forward(const char *workerSlot, QGenericArgument a1, QGenericArgument a2,
                                    QGenericArgument a3)
{
    // Across threads the call is queued with copies of its arguments, so success means it was
    // posted, not that it has run. It fails when no slot matches the name and argument types. The
    // warning names the slot but not the arguments, one of which can be the API key.
    if (!QMetaObject::invokeMethod(&dataExchanger, workerSlot, Qt::AutoConnection, a1, a2, a3))
        qCWarning(lcTiming) << "timing link: the worker cannot take the call" << workerSlot;
}

void TarselSystemInterface::updateMainController(QJsonObject jv)
{
    replaceState(mainController, jv, "updateMainController");
}

void TarselSystemInterface::prepareStart(QJsonObject data)
{
    forward("prepareStart", Q_ARG(QJsonObject, data));
}

void TarselSystemInterface::updateFinishController(QJsonObject jv)
{
    replaceState(finishController, jv, "updateFinishController");
}

void TarselSystemInterface::update18MileController(QJsonObject jv)
{
    replaceState(_18MileController, jv, "update18MileController");
}

void TarselSystemInterface::updateSpeedController(QJsonObject jv)
{
    // The string must match the worker's declared slot letter for letter, so rename both together.
    replaceState(speedController, jv, "udpateSpeedController");
}

void TarselSystemInterface::update60ftController(QJsonObject jv)
{
    replaceState(_60ftController, jv, "update60ftController");
}

void TarselSystemInterface::updateStartCenterController(QJsonObject jv)
{
    replaceState(startCenterController, jv, "updateStartCenterController");
}

void TarselSystemInterface::updatestartLeftController(QJsonObject jv)
{
    replaceState(startLeftController, jv, "updateStartLeftController");
}

void TarselSystemInterface::updatestartRightController(QJsonObject jv)
{
    replaceState(startRightController, jv, "updateStartRightController");
}

void TarselSystemInterface::doStartByLights(bool useProTree, bool engageAutostart, QJsonObject runData)
{
    // The worker ignores useProTree and reads the tree mode from "startKind" in its main
    // controller state. engageAutostart selects the auto-start command instead of the repeated
    // start by lights.
    forward("doStartByLights", Q_ARG(bool, useProTree), Q_ARG(bool, engageAutostart),
            Q_ARG(QJsonObject, runData));
}

void TarselSystemInterface::stopRace()
{
    forward("stopRace");
}

void TarselSystemInterface::displayWinner(int lane)
{
    // This is the one operator command for which the worker also has a QVTX frame; the others send
    // nothing to QVTX controllers.
    forward("displayWinner", Q_ARG(int, lane));
}

void TarselSystemInterface::disableStart()
{
    forward("disableStart");
}

void TarselSystemInterface::selectCompetitionKind(int competitionKind, int distanceKind)
{
    // Kind 1 with distance 3 selects beam parameters 2000 and 3, kind 1 with another distance 4000
    // and 30, and any other kind 200 and 1.
    forward("selectCompetitionKind", Q_ARG(int, competitionKind), Q_ARG(int, distanceKind));
}

void TarselSystemInterface::setAutoStartParams(QString minimumTime, QString stageToStartTime,
                                               QString totalTimeout)
{
    // The worker parses each text by itself: with "600", "abc" and "11000" it takes the first and
    // last and keeps its old stage-to-start time, then sends all three.
    forward("setAutoStartParams", Q_ARG(QString, minimumTime), Q_ARG(QString, stageToStartTime),
            Q_ARG(QString, totalTimeout));
}

void TarselSystemInterface::setApiKey(QString value)
{
    // The worker sends no status report while its key is empty.
    forward("setApiKey", Q_ARG(QString, value));
}

void TarselSystemInterface::setXmasTreeBrightness(int value)
{
    forward("setXmasTreeBrightness", Q_ARG(int, value));
}
