/*
 * Turns timing hits into a published run. A hit enters processHitLane and goes to one lane or
 * both; when a lane takes it, the lanes are calculated, the winner is decided, the lane states are
 * settled, and the full document is emitted and saved. This work belongs to the model's own
 * thread, where the lanes are created at start and freed at finish, and a hit outside that span is
 * dropped. The saved run is read back at start, so a restart continues it. Archive models share
 * the hit path but neither read nor write the last run file, and they announce no winner.
 */
#include "dragrunmodel.h"

#include "datafolder.h"
#include "enginelog.h"
#include "resultstate.h"
#include "rundocumentkeys.h"
#include "runkind.h"
#include "ticketprinting.h"
#include "wirenames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>
#include <QUuid>

namespace {

// These names serve both as winner values and, for the two lanes, as the keys loadRunJson reads,
// so changing one would orphan documents already saved.
const QString leftName = QStringLiteral("left");
const QString rightName = QStringLiteral("right");
const QString noneName = QStringLiteral("none");

// The winner last announced to the timing link, one for every run model of the process.
QMutex lastWinnerMutex;
// Starting at "none" makes the first real winner count as new.
QString lastWinnerShown = noneName;

// How long a closing model waits for the store's answers: the store gives up a busy
// database 3 s after it is told to stop, and its answer still has to arrive.
constexpr int storeAnswerLimitMs = 3500;
// The limit is only checked between sleeps, so with 200 ms steps a silent store holds the closing
// model for about 3600 ms rather than 3500.
constexpr int pendingPollMs = 200;

} // namespace

// The thread starts only after the delegated constructor has set up the fields and connections, so
// threadStarted finds them complete.
DragRunModel::DragRunModel(int isArchive, QObject *parent) : DragRunModel(isArchive, parent, DeferredStart{})
{
    startThread();
}

// Any nonzero isArchive makes an archive model. The new UUID is provisional: loading a document
// that carries a run UUID replaces it.
DragRunModel::DragRunModel(int isArchive, QObject *parent, DeferredStart)
    : QObject(parent), m_isArchive(isArchive != 0), m_runUuid(newUuid()), m_dataFolder(DataFolder::path())
{
    // Qt refuses to move an object that has a parent, so the model gets a thread of its own only
    // when parent is null. From here on, queued calls to its slots wait for that thread's event
    // loop.
    moveToThread(&m_thread);
    // QThread emits started and finished from the new thread itself, so these slots are called
    // directly there, in the order of connection.
    connect(&m_thread, &QThread::started, this, &DragRunModel::threadStarted);
    // Connected before threadFinished: the hits still queued need the lanes.
    connect(&m_thread, &QThread::finished, this, &DragRunModel::processQueuedCalls);
    connect(&m_thread, &QThread::finished, this, &DragRunModel::threadFinished);
}

DragRunModel::~DragRunModel()
{
    stopThread();
}

void DragRunModel::startThread()
{
    m_thread.start(QThread::InheritPriority);
}

void DragRunModel::stopThread()
{
    // Answers of the store still arrive in the model's thread; leave after the last one,
    // or once the store, told to stop, has had its own time to give up a busy database.
    QDeadlineTimer limit(storeAnswerLimitMs);
    // The sleep blocks the calling thread while the model's thread goes on taking answers off the
    // list. The call must therefore come from another thread, which the wait below needs as well.
    while (hasPendingTransactions() && !limit.hasExpired())
        QThread::msleep(pendingPollMs);
    // This empties the list, so a second call passes the loop above at once.
    giveUpPendingTransactions(QStringLiteral("gave no answer in time to"));
    // Quitting only ends the event loop. The wait then covers the finished handlers too, so the
    // queued hits are done and the lanes freed before this returns.
    m_thread.quit();
    m_thread.wait();
    // A model whose thread never ran still owns what it may have been given.
    m_leftLane.reset();
    m_rightLane.reset();
}

// Posted events can only be sent from the receiver's own thread, which holds here because finished
// calls this directly. The MetaCall filter delivers queued slot calls and leaves other event types
// alone.
void DragRunModel::processQueuedCalls()
{
    // Hits that were still waiting when the thread was told to quit are timed and saved
    // like any other, before the lanes go.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

QString DragRunModel::newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString DragRunModel::defaultRunName() const
{
    return tr("Заезд № %1").arg(m_maxRunNum);
}

// The lanes must exist before loadLastRun, which fills them from the document. QThread emits
// started before its event loop runs, so hits queued early wait until both steps are done.
void DragRunModel::threadStarted()
{
    setLaneProcessors(new DragLaneProcessor, new DragLaneProcessor);
    loadLastRun();
}

void DragRunModel::threadFinished()
{
    m_leftLane.reset();
    m_rightLane.reset();
}

// The partner links are raw pointers and are set only once both new lanes are in place. Replacing
// one lane alone would leave the other pointing at a deleted partner.
void DragRunModel::setLaneProcessors(DragLaneProcessor *left, DragLaneProcessor *right)
{
    m_leftLane.reset(left);
    m_rightLane.reset(right);
    m_leftLane->setPartner(m_rightLane.get());
    m_rightLane->setPartner(m_leftLane.get());
}

// Goes through the virtual overload, so a subclass that replaces that one also gets these unforced
// hits.
void DragRunModel::processHitLane(int nodeId, int signalId, qlonglong timestamp)
{
    processHitLane(nodeId, signalId, timestamp, false);
}

// The answer decides whether the run is recalculated and published: false, as for an unknown
// signal, leads finishHit to save without publishing.
bool DragRunModel::routeHitToLanes(int nodeId, int signalId, qint64 timestamp, bool forceHit)
{
    switch (signalId) {
    case HitSignal::LeftBeam:
    case HitSignal::LeftStage:
    case HitSignal::LeftPrestage:
    case HitSignal::LeftLightsStart:
    case HitSignal::LeftCombinedStart:
    case HitSignal::LeftStageOpen:
    case HitSignal::LeftStartViolation:
        return m_leftLane->processHit(nodeId, signalId, timestamp, forceHit);
    case HitSignal::RightBeam:
    case HitSignal::RightStage:
    case HitSignal::RightPrestage:
    case HitSignal::RightLightsStart:
    case HitSignal::RightCombinedStart:
    case HitSignal::RightStageOpen:
    case HitSignal::RightStartViolation:
        return m_rightLane->processHit(nodeId, signalId, timestamp, forceHit);
    case HitSignal::BothLightsStart:
    case HitSignal::Unlock: {
        // Both lanes see the hit, left first, whatever the left one answers.
        const bool left = m_leftLane->processHit(nodeId, signalId, timestamp, forceHit);
        const bool right = m_rightLane->processHit(nodeId, signalId, timestamp, forceHit);
        return left || right;
    }
    // No lane sees this signal; the reset itself is left to whoever listens to the request. An
    // archived run ignores it.
    case HitSignal::ResetRequest:
        if (!m_isArchive)
            emit externalResetRunRequest();
        return false;
    default:
        return false;
    }
}

void DragRunModel::processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit)
{
    // The lanes are null before threadStarted and after threadFinished. A hit dropped here reaches
    // neither the last run file nor the daily log.
    if (!m_leftLane || !m_rightLane) {
        qCDebug(lcEngine) << "DragRunModel: hit before the lanes exist, node" << nodeId << "signal"
                          << signalId;
        return;
    }
    // Every hit reaches the last run file and the daily log, also one that no lane took.
    finishHit(routeHitToLanes(nodeId, signalId, timestamp, forceHit));
    const QString timeFormat = QStringLiteral("hh:mm:ss.zzz");
    // The line carries two clock times, the hit's own and the moment it was processed, so a delay
    // between them can be read from the log.
    appendToDailyLog(QStringLiteral("NODEID:\t%1\tSIGNALID:\t%2\tTIMESTAMP:\t%3\t\t%4\t\t%5")
                         .arg(QString::number(nodeId), QString::number(signalId), QString::number(timestamp),
                              QDateTime::fromMSecsSinceEpoch(timestamp).toString(timeFormat),
                              QDateTime::currentDateTime().toString(timeFormat)));
}

void DragRunModel::finishHit(bool laneTook)
{
    // A hit that changed the run writes the document just published rather than building it again.
    if (laneTook)
        saveLastRun(updateResults(false));
    else
        saveLastRun();
}

// Checks run from strongest to weakest: forced wins, who finished, fouls, break-outs, then finish
// order. A later check may overwrite the choice of an earlier one. The lanes are only read, so the
// result depends on their state alone.
QString DragRunModel::decideWinner(const DragLaneProcessor &left, const DragLaneProcessor &right)
{
    // A forced win ends the decision before any times are compared. If both lanes are forced to
    // win, left is returned because it is tested first.
    if (left.isForceResultState() && left.resultState() == ResultState::Win)
        return leftName;
    if (right.isForceResultState() && right.resultState() == ResultState::Win)
        return rightName;

    const int leftState = left.resultState();
    const int rightState = right.resultState();
    // A lone finisher wins unless it fouled against a lane that did start properly.
    const auto loneFinisher = [](const DragLaneProcessor &finisher, int otherState) {
        return otherState == ResultState::NotStarted || !finisher.isFoulStart() ||
               otherState == ResultState::WrongStart;
    };
    if (leftState == ResultState::Finished && rightState != ResultState::Finished)
        return loneFinisher(left, rightState) ? leftName : noneName;
    if (rightState == ResultState::Finished && leftState != ResultState::Finished)
        return loneFinisher(right, leftState) ? rightName : noneName;
    // The two tests above have returned for a single finisher, so the lanes now agree and looking
    // at left is enough: past this line both have finished.
    if (leftState != ResultState::Finished)
        return noneName;

    QString winner = noneName;
    // When both fouled, the larger rt wins: with -20 on the left and -50 on the right, left is
    // chosen. Equal values go to the right.
    if (left.isFoulStart() && right.isFoulStart())
        winner = left.rt() > right.rt() ? leftName : rightName;
    else if (left.isFoulStart())
        winner = rightName;
    else if (right.isFoulStart())
        winner = leftName;

    // A foul weighs more than a break-out. If only left broke out, right wins, unless right
    // fouled, in which case left does.
    if (left.isBreakOut() && !right.isBreakOut()) {
        winner = right.isFoulStart() ? leftName : rightName;
    } else if (right.isBreakOut() && !left.isBreakOut()) {
        winner = left.isFoulStart() ? rightName : leftName;
    } else if (left.isBreakOut() && right.isBreakOut()) {
        // The lane that ran less far under its own index wins.
        const auto margin = [](const DragLaneProcessor &lane) {
            // The lane's own dial-in is the index when it is set, otherwise the break-out index.
            // With index 10000 and et 9950 the margin is 50; against an opponent at 9000 and 8900,
            // margin 100, the first lane wins. This replaces any choice the foul check made, and
            // equal margins go to the right.
            const qint64 index = lane.dialIn() > 0 ? lane.dialIn() : lane.breakOutET();
            return index - lane.et();
        };
        winner = margin(left) < margin(right) ? leftName : rightName;
    }

    // Still "none" here means that neither lane fouled or broke out, so the earlier finish wins.
    // On equal timestamps the smaller rt decides if both lanes have a dial-in, for example 40
    // beats 60; otherwise the higher speed does. If that is equal too, the winner stays "none".
    if (winner == noneName) {
        if (left.finishTimestamp() < right.finishTimestamp()) {
            winner = leftName;
        } else if (right.finishTimestamp() < left.finishTimestamp()) {
            winner = rightName;
        } else if (left.dialIn() > 0 && right.dialIn() > 0) {
            if (left.rt() < right.rt())
                winner = leftName;
            else if (right.rt() < left.rt())
                winner = rightName;
        } else {
            if (left.speed() > right.speed())
                winner = leftName;
            else if (right.speed() > left.speed())
                winner = rightName;
        }
    }
    return winner;
}

void DragRunModel::applyWinnerState(DragLaneProcessor &lane, bool isWinner)
{
    if (lane.isForceResultState())
        return;
    int state = lane.resultState();
    // The foul test comes second so that a lane with both faults shows FoulStart. WrongStart is
    // kept over either.
    if (state != ResultState::WrongStart) {
        if (lane.isBreakOut())
            state = ResultState::BreakOut;
        if (lane.isFoulStart())
            state = ResultState::FoulStart;
    }
    // Only a plain finish becomes Win. If both lanes broke out and left is the winner, the
    // document names "left" while its lane state still reads BreakOut.
    if (isWinner && state == ResultState::Finished)
        state = ResultState::Win;
    lane.setResultState(state);
}

QJsonObject DragRunModel::updateResults(bool quiet)
{
    // Both lanes are calculated before the winner is decided, since decideWinner compares their
    // states and times with each other.
    m_leftLane->calculate();
    m_rightLane->calculate();

    qint64 runStart = m_leftLane->lightStartTimestamp();
    const qint64 rightStart = m_rightLane->lightStartTimestamp();
    if (runStart != 0 && rightStart != 0 && rightStart < runStart)
        runStart = rightStart;
    m_runStart = runStart != 0 ? QDateTime::fromMSecsSinceEpoch(runStart) : QDateTime();

    // The decision must come before either state is applied: applyWinnerState turns Finished into
    // Win, and decideWinner would then no longer see that lane as a finisher.
    m_winner = decideWinner(*m_leftLane, *m_rightLane);
    applyWinnerState(*m_leftLane, m_winner == leftName);
    applyWinnerState(*m_rightLane, m_winner == rightName);

    // The screens have the document before the timing link hears of its winner.
    const QJsonObject document = runResultsJson(true);
    emit runResultsUpdated(document);
    signalWinner(quiet);
    return document;
}

void DragRunModel::signalWinner(bool quiet)
{
    bool announce = false;
    {
        // The last winner is shared by models running in different threads. The lock is released
        // before the signal is emitted, so a directly connected slot does not run while holding
        // it.
        QMutexLocker lock(&lastWinnerMutex);
        if (m_winner == noneName || m_isArchive) {
            // A run without a winner clears the memory, so the same lane can be announced again
            // when it wins the next run.
            lastWinnerShown = noneName;
        } else if (m_winner != lastWinnerShown) {
            announce = !quiet;
            // A quiet update also records the winner. A run restored at start therefore stays
            // silent, and so does the next hit that leaves its winner unchanged.
            lastWinnerShown = m_winner;
        }
    }
    // The lane number is 0 for left and 1 for right; "none" never gets this far.
    if (announce)
        emit displayWinner(m_winner == leftName ? 0 : 1);
}

QJsonObject DragRunModel::runResultsJson(bool full)
{
    const QJsonObject left = m_leftLane->toJson(full);
    const QJsonObject right = m_rightLane->toJson(full);

    // Races the lanes' registrations name, ordered by race UUID.
    QMap<QString, QString> registrationRaces;
    // The map is keyed by race, so two lanes registered in the same race give one entry. A race
    // missing from m_raceNames gets an empty name.
    for (const QJsonObject *lane : {&left, &right}) {
        const QJsonArray registrations = lane->value(QStringLiteral("additionalRegistrations")).toArray();
        for (const QJsonValue &registration : registrations) {
            const QString raceUuid = registration.toObject().value(RunDocument::raceUuid()).toString();
            registrationRaces.insert(raceUuid, m_raceNames.value(raceUuid));
        }
    }

    // Every race of the run keeps one run identity for as long as it belongs to the run.
    if (!m_racesList.isEmpty()) {
        // The first race in the list carries the run's own UUID and the others get new ones, kept
        // between calls so that stored runs can be found again.
        const QString &firstRace = m_racesList.first();
        m_runUuidsByRace.insert(firstRace, m_runUuid);
        for (const QString &raceUuid : qAsConst(m_racesList)) {
            // A race that was first before the list changed gives the run's identity back:
            // two races storing one run UUID would mix their stored runs.
            const auto found = m_runUuidsByRace.constFind(raceUuid);
            // Say the list was A, B with run UUID R: A holds R and B holds X. When it becomes B,
            // A, the insert above gives R to B, and A, still holding R but no longer first, gets a
            // new UUID here.
            if (found == m_runUuidsByRace.constEnd() || (raceUuid != firstRace && found.value() == m_runUuid))
                m_runUuidsByRace.insert(raceUuid, newUuid());
        }
    }
    // Races that left the list lose their identity and get a new one if they return. With an empty
    // list the map ends up empty.
    for (auto it = m_runUuidsByRace.begin(); it != m_runUuidsByRace.end();) {
        if (m_racesList.contains(it.key()))
            ++it;
        else
            it = m_runUuidsByRace.erase(it);
    }

    QJsonObject document;
    document.insert(QStringLiteral("isFull"), full);
    document.insert(QStringLiteral("updateTs"), QDateTime::currentMSecsSinceEpoch());
    const bool hasStart = m_runStart.isValid();
    // The start is written as a number, as display text and as ISO text. Without a start they are
    // 0, an empty string and null; loadRunJson reads back only the ISO form.
    document.insert(RunDocument::runStartedTs(), hasStart ? m_runStart.toMSecsSinceEpoch() : qint64(0));
    document.insert(RunDocument::startedAt(),
                    hasStart ? m_runStart.toString(RunDocument::shownDateTimeFormat()) : QString());
    document.insert(RunDocument::startedDt(),
                    hasStart ? QJsonValue(m_runStart.toString(RunDocument::localIsoFormat()))
                             : QJsonValue(QJsonValue::Null));
    // This race is provisional: a target race found further down replaces it under the same key.
    if (!m_runRace.isEmpty())
        document.insert(RunDocument::raceUuid(), m_runRace);

    const QStringList registrationNames = registrationRaces.values();
    // Without registrations the list falls back to the names of all loaded races, while raceName
    // below stays empty.
    document.insert(QStringLiteral("currentRaceNames"),
                    QJsonArray::fromStringList(registrationNames.isEmpty() ? QStringList(m_raceNames.values())
                                                                           : registrationNames));
    // Both keys start with the full list, but a target race narrows only racesUuidList;
    // allRacesList keeps every race.
    const QJsonArray races = QJsonArray::fromStringList(m_racesList);
    document.insert(QStringLiteral("allRacesList"), races);
    document.insert(QStringLiteral("racesUuidList"), races);
    document.insert(QStringLiteral("raceName"), registrationNames.join(QStringLiteral(", ")));

    // A final takes its race from the bracket pair and ignores m_targetRace.
    const QString targetRace = m_runKindIndex == RunKind::Final
                                   ? m_finalBracketData.value(RunDocument::raceUuid()).toString()
                                   : m_targetRace;
    QJsonObject runUuids;
    if (targetRace.isEmpty()) {
        for (auto it = m_runUuidsByRace.cbegin(); it != m_runUuidsByRace.cend(); ++it)
            runUuids.insert(it.key(), it.value());
    } else {
        const QString targetName = m_raceNames.value(targetRace);
        document.insert(RunDocument::raceUuid(), targetRace);
        document.insert(QStringLiteral("currentRaceNames"), QJsonArray{targetName});
        document.insert(QStringLiteral("raceName"), targetName);
        document.insert(QStringLiteral("racesUuidList"), QJsonArray{targetRace});
        // With a target race the document pairs it with the run's main UUID and leaves out the
        // other identities, which remain in the map.
        runUuids.insert(targetRace, m_runUuid);
    }
    document.insert(RunDocument::runUuidsByRaceUuids(), runUuids);

    document.insert(QStringLiteral("isArchive"), m_isArchive);
    document.insert(QStringLiteral("maxRunNum"), m_maxRunNum);
    document.insert(QStringLiteral("left"), left);
    document.insert(QStringLiteral("right"), right);
    document.insert(RunDocument::winner(), m_winner);
    document.insert(RunDocument::runName(), m_runName);
    document.insert(RunDocument::runUuid(), m_runUuid);
    document.insert(QStringLiteral("runKind"), RunKind::name(m_runKindIndex));
    document.insert(RunDocument::runKindIndex(), m_runKindIndex);
    document.insert(RunDocument::finalBracketData(), m_finalBracketData);

    const DragLaneProcessor &leftLane = *m_leftLane;
    const DragLaneProcessor &rightLane = *m_rightLane;
    const bool leftFinished = leftLane.finishTimestamp() != 0;
    const bool rightFinished = rightLane.finishTimestamp() != 0;
    const bool leftHasRacer = !leftLane.racerNum().isEmpty();
    const bool rightHasRacer = !rightLane.racerNum().isEmpty();
    // A run is finished when both lanes are, when the only lane with a racer is, or when one lane
    // finished and the other is out with TechFail. With two racers, left finished and right merely
    // not started, it stays false.
    bool isFinished = false;
    if (leftFinished && rightFinished)
        isFinished = true;
    else if (!leftHasRacer || !rightHasRacer)
        isFinished = (leftHasRacer && leftFinished) || (rightHasRacer && rightFinished);
    else
        isFinished = (leftFinished && rightLane.resultState() == ResultState::TechFail) ||
                     (rightFinished && leftLane.resultState() == ResultState::TechFail);
    document.insert(QStringLiteral("isFinished"), isFinished);
    return document;
}

void DragRunModel::saveLastRun()
{
    // Tested here as well as in the overload, so that an archive model does not build a document
    // only to discard it.
    if (!m_isArchive)
        saveLastRun(runResultsJson(true));
}

void DragRunModel::saveLastRun(const QJsonObject &document)
{
    if (m_isArchive)
        return;
    // Written beside the old file and renamed over it, so a crash or power loss
    // mid-write leaves the previous run whole.
    QSaveFile file(m_dataFolder + QLatin1Char('/') + QLatin1String(DataFolder::lastRunFile));
    // Unbuffered, so that a short write (disk full, size limit) shows in the count that
    // write returns: the buffered flush lets it pass and would commit a torn file.
    QString problem;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (written) {
        const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
        const qint64 count = file.write(bytes);
        // A failed write returns -1, which also differs from the size. The error text is read
        // before cancelWriting, which sets an error message of its own.
        if (count != bytes.size()) {
            problem = QStringLiteral("%1 of %2 bytes written: %3")
                          .arg(count)
                          .arg(bytes.size())
                          .arg(file.errorString());
            file.cancelWriting();
        }
        // The commit is reached only after a full write. Without it QSaveFile discards its
        // temporary file and the old one stays in place.
        written = count == bytes.size() && file.commit();
    }
    // An empty text here means that opening or committing failed, not the write.
    if (!written && problem.isEmpty())
        problem = file.errorString();
    // One line per streak of failures, not one per hit.
    if (!written && !m_saveFailing)
        qCDebug(lcEngine) << "DragRunModel: lastrun.json not written:" << problem;
    // A success clears the flag, so the next streak of failures is logged again.
    m_saveFailing = !written;
}

void DragRunModel::loadLastRun()
{
    if (m_isArchive)
        return;
    QFile file(m_dataFolder + QLatin1Char('/') + QLatin1String(DataFolder::lastRunFile));
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (document.isObject()) {
            // Recomputing settles the winner from the restored lanes, quietly. The name is updated
            // afterwards because the loaded document has just overwritten it.
            loadRunJson(document.object(), true);
            updateRunName();
            return;
        }
        qCDebug(lcEngine) << "DragRunModel: lastrun.json holds no run, starting an empty one:"
                          << error.errorString();
    }
    // Reached when the file cannot be opened, as on a first start, and when its content is not a
    // JSON object, such as an empty file.
    m_runName = defaultRunName();
}

void DragRunModel::appendToDailyLog(const QString &text)
{
    // The time is taken once, so a line written around midnight carries the same day as the file
    // it goes into.
    const QDateTime now = QDateTime::currentDateTime();
    QFile file(m_dataFolder + QLatin1Char('/') + QLatin1String(DataFolder::logsFolder) + QLatin1Char('/') +
               now.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    // Opening creates a missing file but not a missing folder, so the line is dropped without
    // notice if the folder is absent.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(
        (now.toString(RunDocument::shownDateTimeFormat()) + QLatin1Char(' ') + text + QLatin1Char('\n'))
            .toUtf8());
}

void DragRunModel::updateRunName()
{
    const QString previous = m_runName;
    // Kinds below Final are named by number, so 7 gives "Заезд № 7" and 0 gives no name. Final and
    // later kinds keep the name they have.
    if (m_runKindIndex < RunKind::Final)
        m_runName = m_maxRunNum == 0 ? QString() : defaultRunName();
    if (m_runName != previous)
        emit runResultsUpdated(runResultsJson(true));
}

void DragRunModel::loadRunJson(const QJsonObject &document, bool recompute)
{
    // Both lanes must exist, so this can only run between threadStarted and threadFinished. A lane
    // missing from the document is loaded from an empty object.
    m_leftLane->fromJson(document.value(leftName).toObject());
    m_rightLane->fromJson(document.value(rightName).toObject());
    m_winner = document.value(RunDocument::winner()).toString(noneName);
    m_runName = document.value(RunDocument::runName()).toString();
    const QString runUuid = document.value(RunDocument::runUuid()).toString();
    // A document without a run UUID leaves the current one, so the run is not left without an
    // identity.
    if (!runUuid.isEmpty())
        m_runUuid = runUuid;

    // Old identities are cleared so they do not mix with the loaded run's. The next
    // runResultsJson, called at the end of this method, keeps only those whose race is in
    // m_racesList.
    m_runUuidsByRace.clear();
    const QJsonObject runUuids = document.value(RunDocument::runUuidsByRaceUuids()).toObject();
    for (auto it = runUuids.constBegin(); it != runUuids.constEnd(); ++it)
        m_runUuidsByRace.insert(it.key(), it.value().toString());

    // A null or missing start gives an invalid date, which the model treats as no start.
    // Recomputing derives it again from the lanes.
    m_runStart =
        QDateTime::fromString(document.value(RunDocument::startedDt()).toString(), Qt::ISODateWithMs);
    m_runKindIndex = document.value(RunDocument::runKindIndex()).toInt(0);
    m_finalBracketData = document.value(RunDocument::finalBracketData()).toObject();

    // A final opened from the run log takes its break-out index back; the current
    // run gets it from the server's pair instead.
    const QJsonValue breakOutET = m_finalBracketData.value(RunDocument::breakOutET());
    // The index has to be in the lanes before the recompute below, because the break-out margin in
    // decideWinner falls back to it when a lane has no dial-in.
    if (m_isArchive && !breakOutET.isUndefined()) {
        m_leftLane->setBreakOutET(breakOutET.toInt());
        m_rightLane->setBreakOutET(breakOutET.toInt());
    }

    // Without a recompute the stored winner and start are published as they were saved.
    if (recompute)
        updateResults(true);
    else
        emit runResultsUpdated(runResultsJson(true));
}

void DragRunModel::addPendingTransaction(const QString &transactionId)
{
    QMutexLocker lock(&m_pendingMutex);
    m_pendingTransactions.append(transactionId);
}

// Lookup and removal share one lock, so when two callers ask for the same id only one gets true.
bool DragRunModel::takePendingTransaction(const QString &transactionId)
{
    QMutexLocker lock(&m_pendingMutex);
    return m_pendingTransactions.removeAll(transactionId) > 0;
}

void DragRunModel::giveUpPendingTransactions(const QString &why)
{
    QStringList unanswered;
    {
        QMutexLocker lock(&m_pendingMutex);
        // The swap takes the whole list in one step under the lock, and the log line is written
        // after it is released. An answer that comes later finds its id no longer pending.
        unanswered.swap(m_pendingTransactions);
    }
    if (!unanswered.isEmpty())
        qCWarning(lcEngine).noquote() << "DragRunModel: the run store" << why << unanswered.size()
                                      << "request(s):" << unanswered.join(QStringLiteral(", "));
}

bool DragRunModel::hasPendingTransactions() const
{
    QMutexLocker lock(&m_pendingMutex);
    return !m_pendingTransactions.isEmpty();
}

// Ticket printing on the system printer.
void DragRunModel::doPrintTicket(QImage url, int printCount)
{
    // When this slot is reached through a queued call it runs in the model's thread, so waiting
    // hits are processed only after printTicket returns.
    TicketPrinting::printTicket(url, printCount);
}
