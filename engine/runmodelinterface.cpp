/*
 * Stands between the screens and a run model that can be swapped, so connections to the facade
 * survive the swap. Calls go down through forward, which looks up the slot by name at run time;
 * signals come back over the connections made in connectRunProcessor. setRunProcessor swaps in a
 * fixed order: read the run number, disconnect, destroy, create, connect, carry over, publish.
 * Values a replacement must start with are remembered here, since they have to outlast the model
 * that first received them.
 */
#include "runmodelinterface.h"

#include "enginelog.h"
#include "motogymkhanarunmodel.h"
#include "rundocumentkeys.h"
#include "sprintrunmodelstartfin.h"
#include "sprintrunmodelsynclapafter.h"
#include "sprintrunmodelsynclapbefore.h"

#include <QStringList>

// m_store is still null at this point, so the first model gets its store only when
// setDatabaseProvider is called.
RunModelInterface::RunModelInterface(bool isArchive)
    : m_isArchive(isArchive), m_runModel(new DragRunModel(isArchive, nullptr))
{
    connectRunProcessor();
    publishRestoredRun();
}

RunModelInterface::~RunModelInterface()
{
    // Destroyed here because in plain member order m_currentRace and the carry-over values,
    // declared after the model, would be gone before it.
    m_runModel.reset();
}

void RunModelInterface::setIsArchive(bool value)
{
    m_isArchive = value;
}

void RunModelInterface::setDatabaseProvider(RunStore *store)
{
    m_store = store;
    // A null store is remembered for later models but not handed to the current one, which keeps
    // the store it has.
    if (m_runModel && store)
        m_runModel->setDatabaseProvider(store);
}

// Competition kind 0 gives the drag model whatever the distance kind is, so (0, 3) is drag while
// (1, 3) is moto gymkhana. The caller takes ownership of the model.
DragRunModel *RunModelInterface::createRunModel(int competitionKind, int distanceKind, bool isArchive)
{
    if (competitionKind == 0)
        return new DragRunModel(isArchive, nullptr);
    switch (distanceKind) {
    case 0:
        return new SprintRunModelSyncLapBefore(isArchive, nullptr);
    case 1:
        return new SprintRunModelSyncLapAfter(isArchive, nullptr);
    case 2:
        return new SprintRunModelStartFin(isArchive, nullptr);
    case 3:
        return new MotoGymkhanaRunModel(isArchive, nullptr);
    default:
        return nullptr;
    }
}

// Has to run once for each new model, since the connections end with the old one. They are
// automatic connections: a signal emitted in the model's thread is queued to the facade's thread,
// so the documents kept here are written there and need no lock. Two signals go through slots that
// store their data before re-emitting; the others are passed straight on.
void RunModelInterface::connectRunProcessor()
{
    DragRunModel *model = m_runModel.get();
    connect(model, &DragRunModel::runResultsUpdated, this, &RunModelInterface::updateRunResults);
    connect(model, &DragRunModel::remoteRaceUpdated, this, &RunModelInterface::updateRaceFromRemote);
    connect(model, &DragRunModel::externalResetRunRequest, this, &RunModelInterface::externalResetRunRequest);
    connect(model, &DragRunModel::displayWinner, this, &RunModelInterface::displayWinner);
    connect(model, &DragRunModel::resultStatePreForced, this, &RunModelInterface::resultStatePreForced);
    connect(model, &DragRunModel::prepareStart, this, &RunModelInterface::prepareStart);
    connect(model, &DragRunModel::runClosed, this, &RunModelInterface::runClosed);
    connect(model, &DragRunModel::requestFinalBracketPair, this, &RunModelInterface::requestFinalBracketPair);
    connect(model, &DragRunModel::runUpdated, this, &RunModelInterface::runUpdated);
    if (m_store)
        model->setDatabaseProvider(m_store);
}

int RunModelInterface::currentRunNumber() const
{
    // Asked in the model's own thread, behind every call already queued to it (a close
    // among them numbers the next run).
    QJsonObject document;
    // Blocks the caller until the model's thread has answered, so a call from that thread itself
    // would deadlock. The model must exist.
    if (!QMetaObject::invokeMethod(m_runModel.get(), "runResultsJson", Qt::BlockingQueuedConnection,
                                   Q_RETURN_ARG(QJsonObject, document), Q_ARG(bool, false))) {
        qCWarning(lcEngine) << "RunModelInterface: the run number of" << m_runModel->metaObject()->className()
                            << "could not be read, keeping" << m_runNumber;
        return m_runNumber;
    }
    // A document without a numeric "maxRunNum" leaves the known number in force.
    return document.value(QStringLiteral("maxRunNum")).toInt(m_runNumber);
}

void RunModelInterface::setRunProcessor(int competitionKind, int distanceKind)
{
    if (m_runModel) {
        // The number can be read only while the old model lives. Disconnecting before the reset
        // keeps what the model emits during its shutdown away from the screens, and the reset
        // before the creation below means that two models never exist side by side.
        m_runNumber = currentRunNumber();
        m_runModel->disconnect(this);
        // Waits for the model's pending store transactions.
        m_runModel.reset();
    }
    m_runModel.reset(createRunModel(competitionKind, distanceKind, m_isArchive));
    if (!m_runModel) {
        qCWarning(lcEngine) << "RunModelInterface: no run model for competition kind" << competitionKind
                            << "and distance kind" << distanceKind << "- the run is not timed";
        // The remembered values stay in the facade, so the next call with a known kind still
        // carries them over.
        return;
    }
    // Connected before the state is carried over, so that updates caused by those calls already
    // reach the facade.
    connectRunProcessor();
    carryOverRunState();
    publishRestoredRun();
}

void RunModelInterface::carryOverRunState()
{
    // The order matters: the race goes before the races list, because loading a race rebuilds that
    // list. The optionals tell a value that was never set, which is skipped, from an empty one,
    // which is passed on.
    maxRunNumChanged(m_runNumber);
    // The timing screens switch the model whenever a race is loaded: without the races
    // the new model would neither store nor log any run it closes.
    if (m_raceData)
        forward("raceLoaded", Q_ARG(QJsonObject, *m_raceData));
    if (m_racesList)
        forward("setRacesList", Q_ARG(QJsonArray, *m_racesList));
    if (m_targetRace)
        forward("setTargetRace", Q_ARG(QString, *m_targetRace));
    if (m_runUuid)
        forward("setRunUuid", Q_ARG(QString, *m_runUuid));
}

void RunModelInterface::publishRestoredRun()
{
    // The model restores "lastrun.json" as soon as its thread starts, possibly before the
    // facade's connections were made; publishing the run once more from its queue makes
    // sure the restored run reaches the screens. An archive model restores nothing.
    if (m_isArchive)
        return;
    // The model is also the context of the queued call, so the lambda runs in the model's thread
    // and is dropped if the model is destroyed first; the captured pointer cannot dangle.
    DragRunModel *model = m_runModel.get();
    QMetaObject::invokeMethod(
        model, [model] { emit model->runResultsUpdated(model->runResultsJson(true)); }, Qt::QueuedConnection);
}

int RunModelInterface::getRunKindIndex() const
{
    // Read from the last published document, so a kind just set with setRunKindIndex shows only
    // after the model has published again. Without a document the result is 0, practice.
    return m_runResults.value(RunDocument::runKindIndex()).toInt(0);
}

void RunModelInterface::updateRunResults(QJsonObject json)
{
    // A short document of run A leaves A's full one in place; a short one of run B clears it.
    m_runResults = json;
    // Only full documents carry the lanes' timestamps; a short one of another run (the
    // next run after a close) makes the kept one stale.
    if (json.value(QStringLiteral("isFull")).toBool())
        m_lastFullRunResults = json;
    else if (json.value(RunDocument::runUuid()) != m_lastFullRunResults.value(RunDocument::runUuid()))
        m_lastFullRunResults = QJsonObject();
    // Emitted last because runResults and lastFullRunResults both notify through this signal and
    // must both be current when a binding reads them.
    emit runResultsUpdated(json);
}

void RunModelInterface::loadRaceFromDb(QJsonArray racesList)
{
    QJsonArray raceUuids;
    QStringList names;
    for (const QJsonValue &value : qAsConst(racesList)) {
        const QJsonObject item = value.toObject();
        raceUuids.append(item.value(RunDocument::raceUuid()));
        const QString name = item.value(QStringLiteral("raceName")).toString();
        // "Cup<br>Day 1" is shortened to "Cup"; several races are joined as "Cup, Trophy".
        const int cut = name.indexOf(QStringLiteral("<br>"));
        names.append(cut < 0 ? name : name.left(cut));
    }
    m_currentRace.insert(QStringLiteral("raceName"), names.join(QStringLiteral(", ")));
    // The model gets only the uuids, in list order. In m_currentRace just "raceName" has changed;
    // its other keys remain from before.
    forward("loadRaceFromDb", Q_ARG(QJsonArray, raceUuids));
    emit currentRaceUpdated(m_currentRace);
}

void RunModelInterface::updateRaceFromRemote(QJsonObject data)
{
    // A merge: keys that the data lacks keep their old values. "name" and "location" are the
    // exception, as they follow "raceName" and "raceLocation" and are removed when those are
    // absent, even if the loop has just copied them.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        m_currentRace.insert(it.key(), it.value());
    const auto copyOrRemove = [this, &data](const QString &target, const QString &source) {
        if (data.contains(source))
            m_currentRace.insert(target, data.value(source));
        else
            m_currentRace.remove(target);
    };
    copyOrRemove(QStringLiteral("name"), QStringLiteral("raceName"));
    copyOrRemove(QStringLiteral("location"), QStringLiteral("raceLocation"));
    // The run document itself is unchanged; emitting it again makes its bindings read it once
    // more.
    emit runResultsUpdated(m_runResults);
    emit currentRaceUpdated(m_currentRace);
}

void RunModelInterface::disableStart() {}

void RunModelInterface::forward(const char *slot, QGenericArgument a1, QGenericArgument a2,
                                QGenericArgument a3, QGenericArgument a4)
{
    // Without a model for the loaded race's kind there is nothing to call.
    if (!m_runModel)
        return;
    // The slot name and the types in Q_ARG are matched at run time only, so a slot renamed in the
    // model shows up as this warning and not as a build error. Across threads the arguments are
    // copied and the call returns once queued, so success says that the slot was found, not that
    // it has run. Calls from one thread keep their order.
    if (!QMetaObject::invokeMethod(m_runModel.get(), slot, Qt::AutoConnection, a1, a2, a3, a4))
        qCWarning(lcEngine) << "RunModelInterface: the run model" << m_runModel->metaObject()->className()
                            << "did not take the call" << slot;
}

void RunModelInterface::setRunKindIndex(int v)
{
    forward("setRunKindIndex", Q_ARG(int, v));
}

void RunModelInterface::setTargetRace(QString raceUuid)
{
    // Stored even when there is no model to take it, so that the next one created receives it.
    m_targetRace = raceUuid;
    forward("setTargetRace", Q_ARG(QString, raceUuid));
}

void RunModelInterface::setRunUuid(QString runUuid)
{
    m_runUuid = runUuid;
    forward("setRunUuid", Q_ARG(QString, runUuid));
}

void RunModelInterface::unlock()
{
    forward("unlock");
}

void RunModelInterface::lock()
{
    forward("lock");
}

void RunModelInterface::reset(bool onlyResults)
{
    forward("reset", Q_ARG(bool, onlyResults));
}

void RunModelInterface::reset()
{
    // The short overloads fix the last argument: here false, so not only the results are reset.
    reset(false);
}

void RunModelInterface::updateRacerNum(QString id, QString numText, bool updateResults, bool checkInitial)
{
    // Uses all four arguments that forward can carry; a slot with more would need forward
    // extended.
    forward("updateRacerNum", Q_ARG(QString, id), Q_ARG(QString, numText), Q_ARG(bool, updateResults),
            Q_ARG(bool, checkInitial));
}

void RunModelInterface::updateRacerNum(QString id, QString numText, bool updateResults)
{
    updateRacerNum(id, numText, updateResults, false);
}

void RunModelInterface::updateRegisteredRacer(QString id, QJsonObject json, bool doUpdateResults)
{
    forward("updateRegisteredRacer", Q_ARG(QString, id), Q_ARG(QJsonObject, json),
            Q_ARG(bool, doUpdateResults));
}

void RunModelInterface::updateRegisteredRacer(QString id, QJsonObject json)
{
    // Updates the results by default, unlike updateRacerNum, whose callers must always choose.
    updateRegisteredRacer(id, json, true);
}

void RunModelInterface::close()
{
    forward("close");
}

void RunModelInterface::forceResultState(QString id, int resultStateIndex)
{
    forward("forceResultState", Q_ARG(QString, id), Q_ARG(int, resultStateIndex));
}

void RunModelInterface::doPrintTicket(QImage img, int printCount)
{
    forward("doPrintTicket", Q_ARG(QImage, img), Q_ARG(int, printCount));
}

void RunModelInterface::forceHitProcess(QString laneName, int hitIndex)
{
    forward("forceHitProcess", Q_ARG(QString, laneName), Q_ARG(int, hitIndex));
}

void RunModelInterface::switchRacers()
{
    forward("switchRacers");
}

void RunModelInterface::setRunData(QJsonObject runData)
{
    // Not remembered here: a model created later does not receive this run data, and with no model
    // the call is dropped silently.
    forward("setRunData", Q_ARG(QJsonObject, runData));
}

void RunModelInterface::updateRunToDb(QString raceUuid)
{
    forward("updateRunToDb", Q_ARG(QString, raceUuid));
}

void RunModelInterface::setRunName(QString value)
{
    forward("setRunName", Q_ARG(QString, value));
}

void RunModelInterface::removeResult(QString value)
{
    forward("removeResult", Q_ARG(QString, value));
}

void RunModelInterface::prepareRun()
{
    forward("prepareRun");
}

void RunModelInterface::setFinalBracketData(QJsonObject data, bool setRacers)
{
    forward("setFinalBracketData", Q_ARG(QJsonObject, data), Q_ARG(bool, setRacers));
}

void RunModelInterface::setFinalBracketData(QJsonObject data)
{
    setFinalBracketData(data, false);
}

void RunModelInterface::setDialIn(QString mId, QString dialInText)
{
    forward("setDialIn", Q_ARG(QString, mId), Q_ARG(QString, dialInText));
}

void RunModelInterface::processHitLane(int nodeId, int signalId, qlonglong timestamp, bool force)
{
    // The timestamp is passed as qlonglong, and the model's slot has to take that type for the
    // lookup by name to succeed.
    forward("processHitLane", Q_ARG(int, nodeId), Q_ARG(int, signalId), Q_ARG(qlonglong, timestamp),
            Q_ARG(bool, force));
}

void RunModelInterface::processHitLane(int nodeId, int signalId, qlonglong timestamp)
{
    // A hit passed without the flag is an ordinary, unforced one.
    processHitLane(nodeId, signalId, timestamp, false);
}

void RunModelInterface::maxRunNumChanged(int v)
{
    // Also the way in for carryOverRunState, which passes m_runNumber itself, so the assignment
    // then changes nothing.
    m_runNumber = v;
    forward("maxRunNumChanged", Q_ARG(int, v));
}

void RunModelInterface::raceLoaded(QJsonObject raceData)
{
    // A loaded race rebuilds the model's races list; a list set before it is gone.
    m_raceData = raceData;
    // After raceLoaded, setRacesList and another raceLoaded, a new model gets only the second
    // race; replaying the older list would overwrite the one built from it.
    m_racesList.reset();
    forward("raceLoaded", Q_ARG(QJsonObject, raceData));
}

void RunModelInterface::updateFromRemote(QJsonArray updateItems, QString raceUuid)
{
    // Applies to the current model only; the items are not kept for a replacement.
    forward("updateFromRemote", Q_ARG(QJsonArray, updateItems), Q_ARG(QString, raceUuid));
}

void RunModelInterface::setRacesList(QJsonArray lst)
{
    // Kept until the next raceLoaded, so a replacement gets this list on top of the race it was
    // set for.
    m_racesList = lst;
    forward("setRacesList", Q_ARG(QJsonArray, lst));
}
