// The operations of DragRunModel that change the run as a whole: closing and
// numbering runs, resets, locks, forced hits and states, dial-ins, racers, names,
// run kinds, races, final pairs and the server's updates.
#include "dragrunmodel.h"

#include "enginelog.h"
#include "resultstate.h"
#include "resulttext.h"
#include "rundocumentkeys.h"
#include "runkind.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// These two strings do double duty: the slots take them as lane names, and the run document keeps
// each lane's result under them.
const QString leftKey = QStringLiteral("left");
const QString rightKey = QStringLiteral("right");
const QString registrationsKey = QStringLiteral("additionalRegistrations");
// requestFinalPair() writes this key into the request and setFinalBracketData() reads it from the
// answer to tell late answers from current ones.
const QString requestTsKey = QStringLiteral("requestTs");

// The registration of a racer in one race, from the racer's registrations in every race of the run.
QJsonObject registrationFor(const QJsonObject &racerData, const QString &raceUuid)
{
    // A racer without the list gives an empty array here, so the loop is skipped and the empty
    // object is returned.
    const QJsonArray registrations = racerData.value(registrationsKey).toArray();
    for (const QJsonValue &value : registrations) {
        const QJsonObject registration = value.toObject();
        if (registration.value(RunDocument::raceUuid()).toString() == raceUuid)
            return registration;
    }
    // The empty object means "not registered in this race"; racerForRace() tests for it.
    return QJsonObject();
}

// What a closed run stores as a lane's racer for one race: the whole racer when it is
// registered in that race (under that race's registration), its start number otherwise.
QJsonObject racerForRace(const QJsonObject &racerData, const QString &raceUuid)
{
    // For a racer with num "12" registered only in race A as r1, race A gets the full data with
    // regUuid r1, while race B gets just num "12".
    const QJsonObject registration = registrationFor(racerData, raceUuid);
    if (registration.isEmpty())
        return QJsonObject{{QStringLiteral("num"), racerData.value(QStringLiteral("num")).toString()}};
    QJsonObject racer = racerData;
    racer.insert(RunDocument::regUuid(), registration.value(RunDocument::regUuid()).toString());
    return racer;
}

// Dial-in text (seconds with a decimal point, blanks allowed) in whole ms; 0 for no dial-in.
qint32 parseDialIn(const QString &text)
{
    // Blanks are removed everywhere, not only at the ends, so "1 2.345" reads as 12.345 and gives
    // 12345.
    const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
    // An empty masked field reads as its point alone.
    if (compact.isEmpty() || compact == QLatin1String("."))
        return 0;
    bool ok = false;
    const double seconds = compact.toDouble(&ok);
    // Rounding matters because the binary product can land just below a whole millisecond, and the
    // cast below would cut that millisecond off.
    const double ms = std::round(seconds * 1000.0);
    if (!ok || !std::isfinite(ms) || ms > std::numeric_limits<qint32>::max() ||
        ms < std::numeric_limits<qint32>::min()) {
        qCDebug(lcEngine) << "DragRunModel: dial-in" << text << "is not a time in seconds, no dial-in set";
        return 0;
    }
    return qint32(ms);
}

} // namespace

// The match is exact, and another name gives null, which the callers must check. The model keeps
// ownership of the lane.
DragLaneProcessor *DragRunModel::laneNamed(const QString &name) const
{
    return name == leftKey ? m_leftLane.get() : name == rightKey ? m_rightLane.get() : nullptr;
}

// Both the current and the "next" id of a side lead to the same lane. With an unknown id the lane
// and the partner are both null, so the partner may be used only after the returned lane has been
// checked.
DragLaneProcessor *DragRunModel::laneForRacer(const QString &id, DragLaneProcessor **other) const
{
    DragLaneProcessor *lane = nullptr;
    DragLaneProcessor *partner = nullptr;
    if (id == leftKey || id == QLatin1String("nextLeft")) {
        lane = m_leftLane.get();
        partner = m_rightLane.get();
    } else if (id == rightKey || id == QLatin1String("nextRight")) {
        lane = m_rightLane.get();
        partner = m_leftLane.get();
    }
    if (other)
        *other = partner;
    return lane;
}

// Ends the current run and prepares the identity of the next one. The document is captured first,
// because the name, the counter, the run UUIDs and the result states are all changed further down.
// Racers and hits stay in the lanes. An archive run is left untouched.
void DragRunModel::close()
{
    if (m_isArchive)
        return;
    // With the mark back at 0, the next pair answer with a positive request time is not held to be
    // out of date.
    m_lastBracketRequest = 0;
    if (m_leftLane->isEmpty() && m_rightLane->isEmpty() &&
        m_leftLane->resultState() == ResultState::NotStarted &&
        m_rightLane->resultState() == ResultState::NotStarted)
        updateRunName();

    // Taken before the caption moves on, so the stored run keeps its own name and not the next
    // one's.
    QJsonObject document = runResultsJson(true);
    // A missing start time reads as 0, so it is handled like a zero or negative one.
    if (ResultText::jsonInt64(document.value(RunDocument::runStartedTs()), 0) < 1) {
        // A run never started by the lights is stored as started when it was closed.
        const QDateTime now = QDateTime::currentDateTime();
        // The three start fields come from one clock reading and therefore agree with each other.
        document.insert(RunDocument::runStartedTs(), now.toMSecsSinceEpoch());
        document.insert(RunDocument::startedDt(), now.toString(RunDocument::localIsoFormat()));
        document.insert(RunDocument::startedAt(), now.toString(RunDocument::shownDateTimeFormat()));
    }

    // The next run is numbered from the caption of the closed one.
    if (m_runName.contains(tr("Заезд № "))) {
        bool ok = false;
        // Only the digits of the caption are kept: "Заезд № 17" sets the counter to 17, and the
        // increment below makes it 18. If the digits do not form an int, the counter keeps its
        // value.
        const int number = QString(m_runName).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toInt(&ok);
        if (ok)
            m_maxRunNum = number;
    }
    appendToDailyLog(QStringLiteral("Run closed"));
    // This step runs for other captions too, so a closed run with a name of its own also uses up a
    // number.
    ++m_maxRunNum;
    m_runName = defaultRunName();

    const QJsonObject leftRacer = m_leftLane->racerData();
    const QJsonObject rightRacer = m_rightLane->racerData();
    // The loop below runs once per entry of this map, so a document without entries is neither
    // announced nor stored.
    const QJsonObject runUuids = document.value(RunDocument::runUuidsByRaceUuids()).toObject();
    // QJsonObject keys iterate in ascending order: one stored run per race, in race order.
    for (auto it = runUuids.constBegin(); it != runUuids.constEnd(); ++it) {
        const QString raceUuid = it.key();
        document.insert(RunDocument::raceUuid(), raceUuid);
        document.insert(RunDocument::runUuid(), it.value());
        document.insert(QStringLiteral("raceName"), m_raceNames.value(raceUuid));
        for (const auto &lane : {qMakePair(leftKey, &leftRacer), qMakePair(rightKey, &rightRacer)}) {
            // The same document is reused for the next race, so the fields that differ by race are
            // overwritten in each pass.
            QJsonObject result = document.value(lane.first).toObject();
            // Each race stores its own lane results.
            if (!result.contains(RunDocument::resultUuid()))
                result.insert(RunDocument::resultUuid(), newUuid());
            // The racer is built from the lane's data captured above and not from the document,
            // whose copy was already narrowed to the previous race by an earlier pass.
            result.insert(RunDocument::racerData(), racerForRace(*lane.second, raceUuid));
            document.insert(lane.first, result);
        }
        emit runClosed(document);
        // The transaction id is not kept here, so transactionComplete() ignores an answer to it
        // unless it is listed as pending.
        emit saveRun(newUuid(), document, false);
        // Dropping the ids after both signals makes the next pass create new ones. With races A
        // and B, A keeps an id the document came with, and B gets a fresh one.
        for (const QString &lane : {leftKey, rightKey}) {
            QJsonObject result = document.value(lane).toObject();
            result.remove(RunDocument::resultUuid());
            document.insert(lane, result);
        }
    }

    // The first race in the list shares m_runUuid and the others get UUIDs of their own.
    // setRunUuid() relies on that shared value to find the entry it has to change.
    m_runUuidsByRace.clear();
    m_runUuid = newUuid();
    for (const QString &raceUuid : qAsConst(m_racesList))
        m_runUuidsByRace.insert(raceUuid, m_runUuidsByRace.isEmpty() ? m_runUuid : newUuid());

    m_leftLane->clearResultState();
    m_rightLane->clearResultState();
    // The lanes keep their hits until the reset that follows; closing them once more (or
    // after a restart from the last run file) must not store a second run under the
    // same lane result identities.
    m_leftLane->renewResultUuid();
    m_rightLane->renewResultUuid();
    // Saved last, so that the file describes the next run with its new name and identities.
    saveLastRun();
}

// Clears the results of both lanes. With onlyResults set, the final pair is kept, so the same pair
// can run again; otherwise it is dropped too.
void DragRunModel::reset(bool onlyResults)
{
    m_winner = QStringLiteral("none");
    m_runStart = QDateTime();
    m_leftLane->reset(onlyResults);
    m_rightLane->reset(onlyResults);
    if (!onlyResults)
        m_finalBracketData = QJsonObject();
    saveLastRun();
    QJsonObject document = runResultsJson(true);
    // The mark is added after the save and only to this local document, so just the receivers of
    // the signal see it.
    document.insert(QStringLiteral("isEmpty"), true);
    emit runResultsUpdated(document);
}

void DragRunModel::reset()
{
    reset(false);
}

// Both lanes are locked together and the lock is saved with the run. No results update is sent.
void DragRunModel::lock()
{
    m_leftLane->setLocked(true);
    m_rightLane->setLocked(true);
    saveLastRun();
}

void DragRunModel::unlock()
{
    m_leftLane->setLocked(false);
    m_rightLane->setLocked(false);
    saveLastRun();
}

// Runs a hit the lane already has through the processing again. The index counts in the lane's
// current order, which processing changes, so it should be taken afresh before each call. An
// unknown lane or an index outside the list does nothing.
void DragRunModel::forceHitProcess(QString laneName, int hitIndex)
{
    const DragLaneProcessor *lane = laneNamed(laneName);
    if (!lane || hitIndex < 0 || hitIndex >= lane->hits().size())
        return;
    // A copy: processing the hit reorders the lane's list.
    const Hit hit = lane->hits().at(hitIndex);
    processHitLane(hit.nodeId, hit.signalId, hit.hitTimestamp, true);
}

// Sets a lane's result state by hand and marks it as forced. The winner is derived again from the
// two states directly, without updateResults().
void DragRunModel::forceResultState(QString id, int resultStateIndex)
{
    DragLaneProcessor *lane = laneNamed(id);
    if (lane) {
        lane->setResultState(resultStateIndex);
        lane->setForceResultState(true);
    }
    const bool leftWins = m_leftLane->resultState() == ResultState::Win;
    const bool rightWins = m_rightLane->resultState() == ResultState::Win;
    // A winner needs exactly one lane in the Win state: if both lanes are forced to Win, the run
    // has "none", just as when neither is.
    m_winner = leftWins && !rightWins ? leftKey : rightWins && !leftWins ? rightKey : QStringLiteral("none");

    saveLastRun();
    const QJsonObject document = runResultsJson(true);
    emit runResultsUpdated(document);
    // The extra signal goes out only while both lanes are still empty, that is, when the state was
    // forced before there was a result.
    if (m_leftLane->isEmpty() && m_rightLane->isEmpty())
        emit resultStatePreForced(document);
}

// The value has the form lane:name with a single colon. Text with another number of parts, or with
// an unknown lane, changes nothing and saves nothing.
void DragRunModel::removeResult(QString value)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return;
    DragLaneProcessor *lane = laneNamed(parts.at(0));
    if (!lane)
        return;
    // The hit behind the value loses its mark too: a used hit would bring the value back
    // when the run is read back from the last run file or the store.
    lane->removeValue(parts.at(1));
    updateResults(true);
    saveLastRun();
}

// Unreadable text clears the dial-in, because parseDialIn() returns 0 for it. An unknown lane id
// changes no dial-in, yet the results are still updated and saved.
void DragRunModel::setDialIn(QString id, QString dialInText)
{
    const qint32 dialIn = parseDialIn(dialInText);
    DragLaneProcessor *lane = laneNamed(id);
    if (lane)
        lane->setDialIn(dialIn);
    updateResults(true);
    if (!m_isArchive)
        emit prepareStart(runResultsJson(false));
    saveLastRun();
}

// Exchanges only racers and dial-ins; hits and result states stay with their lanes.
void DragRunModel::switchRacers()
{
    // The left lane's values are copied first, since the next assignments overwrite them before
    // the right lane can take them.
    const QJsonObject leftRacer = m_leftLane->racerData();
    const qint32 leftDialIn = m_leftLane->dialIn();
    m_leftLane->replaceRacerData(m_rightLane->racerData());
    m_leftLane->setDialIn(m_rightLane->dialIn());
    m_rightLane->replaceRacerData(leftRacer);
    m_rightLane->setDialIn(leftDialIn);
    if (!m_isArchive)
        emit prepareStart(runResultsJson(false));
    updateResults(true);
    // Switched racers survive a restart like every other change of the run.
    saveLastRun();
}

void DragRunModel::setRunName(QString value)
{
    // Compared before the assignment. Setting the same name again still saves, but sends no
    // update.
    const bool changed = value != m_runName;
    m_runName = value;
    saveLastRun();
    if (changed)
        emit runResultsUpdated(runResultsJson(false));
}

// The number set here holds until close() reads one from the caption of the run being closed.
void DragRunModel::maxRunNumChanged(int v)
{
    m_maxRunNum = v;
    updateRunName();
    saveLastRun();
}

void DragRunModel::setRunKindIndex(int v)
{
    m_runKindIndex = v;
    // A pair has meaning only for finals, so another kind drops it. Choosing the final kind does
    // not ask for a pair here; prepareRun() or a change of racer does.
    if (v != RunKind::Final)
        m_finalBracketData = QJsonObject();
    updateRunName();
    saveLastRun();
    emit runResultsUpdated(runResultsJson(false));
}

void DragRunModel::setTargetRace(QString value)
{
    m_targetRace = value;
    saveLastRun();
    emit runResultsUpdated(runResultsJson(false));
}

// Gives the current run another UUID, both in the model and in the race entry that shares it;
// other races keep theirs.
void DragRunModel::setRunUuid(QString value)
{
    // This must come before m_runUuid is assigned, because the old value is what identifies the
    // entry.
    for (auto it = m_runUuidsByRace.begin(); it != m_runUuidsByRace.end(); ++it) {
        if (it.value() == m_runUuid)
            it.value() = value;
    }
    m_runUuid = value;
}

// Replaces the list in the given order. The run UUIDs by race stay as they are here; close()
// rebuilds them from this list for the next run.
void DragRunModel::setRacesList(QJsonArray raceUuidList)
{
    m_racesList.clear();
    for (const QJsonValue &race : qAsConst(raceUuidList)) {
        const QString raceUuid = race.toObject().value(RunDocument::raceUuid()).toString();
        // A race without a UUID would have the run stored for no race at all.
        if (raceUuid.isEmpty()) {
            qCDebug(lcEngine) << "DragRunModel: races list entry without a race UUID skipped:" << race;
            continue;
        }
        m_racesList.append(raceUuid);
    }
    saveLastRun();
}

// Takes names and race list from one object keyed by race UUID, so the list comes out in ascending
// key order. Without races both end up empty.
void DragRunModel::raceLoaded(QJsonObject raceData)
{
    m_raceNames.clear();
    m_racesList.clear();
    const QJsonObject races = raceData.value(QStringLiteral("races")).toObject();
    for (auto it = races.constBegin(); it != races.constEnd(); ++it) {
        // "Cup<br>Town" is stored as "Cup". Without a line break indexOf() gives -1, and left(-1)
        // returns the whole name.
        const QString name = it.value().toObject().value(QStringLiteral("raceName")).toString();
        // The server's race names carry the place after a line break.
        m_raceNames.insert(it.key(), name.left(name.indexOf(QStringLiteral("<br>"))));
        m_racesList.append(it.key());
    }
    saveLastRun();
    emit runResultsUpdated(runResultsJson(false));
}

// Stamps the request with the current time and forgets the old pair at once, so the run has no
// pair until an answer is accepted.
void DragRunModel::requestFinalPair(QJsonObject document)
{
    document.insert(requestTsKey, QDateTime::currentMSecsSinceEpoch());
    m_finalBracketData = QJsonObject();
    emit requestFinalBracketPair(document);
}

// Puts a racer known only by number into a lane. The lane's racer data is replaced as a whole, so
// earlier names and registrations go with it; an empty number leaves the lane without a racer.
void DragRunModel::updateRacerNum(QString id, QString numText, bool doUpdateResults, bool resetInitial)
{
    Q_UNUSED(resetInitial)
    DragLaneProcessor *other = nullptr;
    if (DragLaneProcessor *lane = laneForRacer(id, &other)) {
        lane->replaceRacerData(QJsonObject{{QStringLiteral("num"), numText}});
        // One racer cannot stand in both lanes.
        if (!numText.isEmpty() && other->racerNum() == numText)
            other->replaceRacerData(QJsonObject{{QStringLiteral("num"), QString()}});
    }
    // Built after both lanes have been settled, so a racer moved from one lane to the other shows
    // up once.
    QJsonObject document = runResultsJson(false);
    if (doUpdateResults && !m_isArchive) {
        document.insert(QStringLiteral("forceScoreboardUpdate"), true);
        emit runResultsUpdated(document);
    }
    // In a final the pair depends on who is racing, so a new number asks for it again, even when
    // no results update was wanted.
    if (m_runKindIndex == RunKind::Final)
        requestFinalPair(document);
    saveLastRun();
}

void DragRunModel::updateRacerNum(QString id, QString numText, bool doUpdateResults)
{
    updateRacerNum(id, numText, doUpdateResults, true);
}

// Merges a registered racer into a lane, and takes the racer out of the other lane if the
// registration is the same. An unknown lane, an empty object or data equal to the lane's own ends
// the call before anything changes.
void DragRunModel::updateRegisteredRacer(QString id, QJsonObject json, bool doUpdateResults)
{
    QJsonObject registration = json;
    if (!m_runRace.isEmpty()) {
        // A run opened from the run log belongs to one race: take the racer's registration there.
        const QJsonArray registrations = json.value(registrationsKey).toArray();
        for (const QJsonValue &value : registrations) {
            const QJsonObject entry = value.toObject();
            if (entry.value(RunDocument::raceUuid()).toString() == m_runRace)
                registration.insert(RunDocument::regUuid(), entry.value(RunDocument::regUuid()).toString());
        }
    }
    DragLaneProcessor *other = nullptr;
    DragLaneProcessor *lane = laneForRacer(id, &other);
    if (!lane || registration.isEmpty() || lane->racerData() == registration)
        return;

    // New fields are laid over the existing ones, so a field missing from the registration keeps
    // its old value.
    QJsonObject racerData = lane->racerData();
    for (auto it = registration.constBegin(); it != registration.constEnd(); ++it)
        racerData.insert(it.key(), it.value());
    lane->replaceRacerData(racerData);
    // Racers without a registration UUID are not compared, or two unregistered ones would count as
    // the same. The other lane is emptied with updates off, so that the results signal below shows
    // both lanes in their final state.
    const QString regUuid = racerData.value(RunDocument::regUuid()).toString();
    if (!regUuid.isEmpty() && regUuid == other->racerData().value(RunDocument::regUuid()).toString())
        updateRacerNum(lane == m_leftLane.get() ? rightKey : leftKey, QString(), false);

    const QJsonObject document = runResultsJson(false);
    if (doUpdateResults && !m_isArchive)
        emit runResultsUpdated(document);
    if (m_runKindIndex == RunKind::Final)
        requestFinalPair(document);
    saveLastRun();
}

void DragRunModel::updateRegisteredRacer(QString id, QJsonObject json)
{
    updateRegisteredRacer(id, json, true);
}

// Reduces the server's pair to the fields the run keeps and composes its caption. Class "Pro" with
// pair caption "1/4" gives "Pro - 1/4"; the class "_" leaves "1/4" alone. The round caption stands
// in for an empty pair caption.
QJsonObject DragRunModel::finalBracketFromPair(const QJsonObject &pair)
{
    const QString className = pair.value(QStringLiteral("className")).toString();
    QString pairCaption = pair.value(QStringLiteral("pairCaption")).toString();
    if (pairCaption.isEmpty())
        pairCaption = pair.value(QStringLiteral("roundCaption")).toString();
    QString caption;
    if (className == QLatin1String("_"))
        caption = pairCaption;
    else if (!className.isEmpty() || !pairCaption.isEmpty())
        caption = QStringLiteral("%1 - %2").arg(className, pairCaption);

    QJsonObject finalBracket{{RunDocument::raceUuid(), pair.value(RunDocument::raceUuid()).toString()},
                             {QStringLiteral("caption"), caption}};
    for (const QString &key : {RunDocument::classUuid(), RunDocument::roundIndex(), RunDocument::pairIndex(),
                               QStringLiteral("racers"), RunDocument::breakOutET()}) {
        // A field the pair lacks stays absent and does not turn into null.
        const QJsonValue value = pair.value(key);
        if (!value.isUndefined())
            finalBracket.insert(key, value);
    }
    return finalBracket;
}

// Accepts a final pair for this run and passes its break-out time, and on request its racers, to
// the lanes. An answer is checked first for its age and then for the run it names.
void DragRunModel::setFinalBracketData(QJsonObject data, bool setRacers)
{
    // If the answer to request 200 was taken, one to request 100 is dropped, and so is a second
    // answer to 200. Data without a request time skips this check.
    const QJsonValue requestTs = data.value(requestTsKey);
    // An answer to an older request than the pair already taken is out of date.
    if (!requestTs.isUndefined() && m_lastBracketRequest >= ResultText::jsonInt64(requestTs, 0))
        return;

    const QString runUuid = data.value(RunDocument::runUuid()).toString();
    // "currentRun" stands for whichever run is open, and an archive model takes the pair whatever
    // run it names.
    if (runUuid != m_runUuid && runUuid != QLatin1String("currentRun") && !m_isArchive) {
        if (m_maxRunNum == 0) {
            m_runName.clear();
            saveLastRun();
            emit runResultsUpdated(runResultsJson(false));
        }
        return;
    }

    m_runName.clear();
    m_lastBracketRequest = ResultText::jsonInt64(requestTs, 0);
    m_finalBracketData = finalBracketFromPair(data);
    // A pair without this value gives 0, which replaces the limit left in the lanes by an earlier
    // pair.
    const int breakOutET = m_finalBracketData.value(RunDocument::breakOutET()).toInt(0);
    m_leftLane->setBreakOutET(breakOutET);
    m_rightLane->setBreakOutET(breakOutET);

    if (setRacers) {
        const QJsonArray regData = data.value(QStringLiteral("regData")).toArray();
        const QString raceUuid = m_finalBracketData.value(RunDocument::raceUuid()).toString();
        // The racer gets a registration list holding just the pair's race, the form in which
        // racerForRace() looks it up on closing. An index beyond the array gives a racer with no
        // other fields.
        const auto racerOf = [&regData, &raceUuid](int index) {
            QJsonObject racer = regData.at(index).toObject();
            racer.insert(registrationsKey,
                         QJsonArray{QJsonObject{
                             {RunDocument::raceUuid(), raceUuid},
                             {RunDocument::regUuid(), racer.value(RunDocument::regUuid()).toString()}}});
            return racer;
        };
        // The order of regData decides the lanes: entry 0 goes left, entry 1 goes right.
        m_leftLane->replaceRacerData(racerOf(0));
        m_rightLane->replaceRacerData(racerOf(1));
    }

    const QString caption = m_finalBracketData.value(QStringLiteral("caption")).toString();
    const QJsonValue pairRace = data.value(RunDocument::raceUuid());
    const bool hasRace = !pairRace.isUndefined() && !pairRace.isNull();
    if (hasRace || !caption.isEmpty() || setRacers) {
        if (!data.isEmpty())
            m_runName = caption;
        else if (m_maxRunNum != 0)
            m_runName = defaultRunName();
        QJsonObject document = runResultsJson(false);
        // Marks an update whose racers came with the pair itself.
        if (setRacers)
            document.insert(QStringLiteral("skipPairRequest"), true);
        emit runResultsUpdated(document);
    }
    saveLastRun();
}

// Takes the pair but leaves the racers in the lanes as they are.
void DragRunModel::setFinalBracketData(QJsonObject data)
{
    setFinalBracketData(data, false);
}

// Asks for the pair of the coming run; for kinds other than the final it does nothing.
void DragRunModel::prepareRun()
{
    if (m_runKindIndex != RunKind::Final)
        return;
    requestFinalPair(runResultsJson(false));
    saveLastRun();
}

// Applies a batch of server updates. Changes to the lanes are collected in one flag, so three
// changed registrations cause one save and one results signal.
void DragRunModel::updateFromRemote(QJsonArray updateItems, QString raceUuid)
{
    Q_UNUSED(raceUuid)
    bool laneChanged = false;
    for (const QJsonValue &value : qAsConst(updateItems)) {
        const QJsonObject item = value.toObject();
        const QString action = item.value(QStringLiteral("action")).toString();
        const QJsonObject data = item.value(QStringLiteral("data")).toObject();
        if (action == QLatin1String("updateRegItem")) {
            const QString regUuid = data.value(RunDocument::regUuid()).toString();
            // A lane without a registration is nobody's racer, whatever the update names.
            if (regUuid.isEmpty())
                continue;
            for (DragLaneProcessor *lane : {m_leftLane.get(), m_rightLane.get()}) {
                if (lane->racerData().value(RunDocument::regUuid()).toString() != regUuid)
                    continue;
                // Comparing before and after keeps an update that changes nothing from triggering
                // a save.
                const QJsonObject before = lane->racerData();
                lane->setRacerData(data.value(QStringLiteral("updData")).toObject());
                laneChanged = laneChanged || lane->racerData() != before;
            }
        } else if (action == QLatin1String("updateRace")) {
            // Race updates are only passed on; they do not count as a lane change.
            emit remoteRaceUpdated(data);
        }
    }
    if (laneChanged) {
        saveLastRun();
        emit runResultsUpdated(runResultsJson(false));
    }
}
