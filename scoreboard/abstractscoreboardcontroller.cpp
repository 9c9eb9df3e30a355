/*
 * Queues the commands of one board and sends them in turn, repeating most of them until they are
 * acknowledged or their repeats run out. Public slots let the builder make the data,
 * enqueueCommand() files it by name, and startProcessing() enters processQueue() unless that is
 * already running. While it waits, processQueue() handles events, so scoreboardAnswerReceived()
 * can set ackState and other slots can change the queue in the middle of a send; tickets find the
 * item again afterwards. Binary controller frames and SCOREBOARD text share the one queue. All of
 * this runs on the object's own thread, which stop() interrupts.
 */
#include "abstractscoreboardcontroller.h"

#include "binarypayloads.h"
#include "controllerpacket.h"
#include "scoreboarddatagram.h"
#include "scoreboardlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

namespace {

// Frame bytes of a Transmit Request carrying a controller payload.
constexpr int MinimumFrameBytes = 33;
// Offsets into the whole frame. The payload starts at byte 17, so these are its bytes 4 and 5: the
// command and the low byte of p1.
constexpr int CommandByte = 21;
constexpr int SequenceByte = 22;
// Bits 1 to 5 of the sequence byte. The other three bits belong to the payload and must survive a
// change of sequence.
constexpr int SequenceMask = 0x3E;

bool isTextCommand(const QByteArray &data)
{
    return data.startsWith("SCOREBOARD");
}

// Checks the size first, which also covers the fixed offsets that processQueue() reads and writes
// later. The two marker pairs enclose a 15-byte payload at offset 17.
bool isWellFormedFrame(const QByteArray &frame)
{
    return frame.size() >= MinimumFrameBytes && quint8(frame.at(17)) == 0xAA &&
           quint8(frame.at(18)) == 0x55 && quint8(frame.at(30)) == 0xDE && quint8(frame.at(31)) == 0xAD;
}

// Sums everything after the three leading bytes except the checksum itself. A sum of 0x1234 keeps
// 0x34 and gives 0xCB.
void writeChecksum(QByteArray &frame)
{
    unsigned sum = 0;
    for (int k = 3; k < frame.size() - 1; ++k)
        sum += quint8(frame.at(k));
    frame[frame.size() - 1] = char(0xFF - (sum & 0xFF));
}

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"));
}

QByteArray controlPayloadFrame(int node, quint8 command, quint16 parameter)
{
    ControllerPacket packet;
    packet.destinationNode = quint8(node & 0xFF);
    packet.command = command;
    packet.p1 = parameter;
    return wrapXbeeTransmitFrame(packet.toByteArray());
}

} // namespace

AbstractScoreboardController::AbstractScoreboardController(const QString &scoreboardId)
    : AbstractScoreboardController(scoreboardId, Timing())
{
}

AbstractScoreboardController::AbstractScoreboardController(const QString &scoreboardId, Timing timing)
    : scoreboardId(scoreboardId), timing(timing)
{
    // The id begins with type and node: "152:3" gives type 152 and node 3. A part that is no
    // number leaves its field at -1, and with type -1 nothing is sent until an answer reports the
    // type.
    const QStringList parts = scoreboardId.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() >= 2) {
        bool ok = false;
        const int parsedNode = parts.at(1).toInt(&ok, 10);
        if (ok)
            node = parsedNode;
        const int parsedType = parts.at(0).toInt(&ok, 10);
        if (ok)
            type = parsedType;
    }
    builder.nodeId = node;
    // From here on, queued calls to the slots run on the member thread rather than on the
    // creator's.
    moveToThread(&thread);
    thread.start(QThread::InheritPriority);
}

AbstractScoreboardController::~AbstractScoreboardController()
{
    stop();
    // Only after the thread has ended may the queue be read from here.
    thread.wait();
    for (const ScoreboardQueueItem &item : qAsConst(queue))
        qCDebug(lcScoreboard).noquote()
            << "scoreboard" << scoreboardId << "stopped with" << item.name << "unsent";
}

void AbstractScoreboardController::stop()
{
    // Both are needed: the interruption ends the loops of processQueue() and its waits, while
    // quit() ends the event loop they return to.
    thread.requestInterruption();
    thread.quit();
}

bool AbstractScoreboardController::stopRequested() const
{
    return thread.isInterruptionRequested();
}

void AbstractScoreboardController::enqueueCommand(const QString &name, const QByteArray &data)
{
    // The frame wrapper returns an empty array for an oversized payload, and such a command is
    // dropped here.
    if (data.isEmpty())
        return;
    // A command already queued keeps its place and its ticket; only its data changes. Queuing a
    // runtime every second therefore never makes the queue longer than one runtime.
    for (ScoreboardQueueItem &item : queue) {
        if (item.name != name)
            continue;
        // The same clear already on its way is not news: sent again behind the
        // commands queued after it, it would blank what they show.
        const bool clearInFlight =
            busy && name == QLatin1String("clear") && &item == &queue.first() && item.data == data;
        item.data = data;
        // Tells processQueue() that the data is newer than what it last sent, so the item must not
        // be removed yet.
        if (!clearInFlight)
            item.updated = true;
        enqueuedDuringBrightWait = true;
        return;
    }
    // A new clear makes everything queued before it pointless, including an item in flight, whose
    // ticket processQueue() will then no longer find.
    if (name == QLatin1String("clear"))
        queue.clear();
    else if (type == 154 && name == QLatin1String("bright"))
        return;
    ScoreboardQueueItem item;
    item.name = name;
    item.data = data;
    item.ticket = nextTicket++;
    queue.append(item);
    enqueuedDuringBrightWait = true;
}

void AbstractScoreboardController::startProcessing()
{
    // A slot that runs during a wait finds busy set and only leaves its command in the queue; the
    // outer loop picks it up.
    if (!busy)
        processQueue();
}

// Positions and references do not survive a wait, so the item is looked up again after each one.
// Returns -1 once it has been removed.
int AbstractScoreboardController::indexOfTicket(quint64 ticket) const
{
    for (int k = 0; k < queue.size(); ++k) {
        if (queue.at(k).ticket == ticket)
            return k;
    }
    return -1;
}

// Decided by the id's prefix and not by type, which an answer can change. Brightness frames keep
// their p1 untouched, as the sequence would overwrite bits of the value.
bool AbstractScoreboardController::sequenced(const QByteArray &frame) const
{
    return quint8(frame.at(CommandByte)) != ScoreboardPayload::Brightness &&
           !scoreboardId.startsWith(QLatin1String("154"));
}

void AbstractScoreboardController::writeSequence(QByteArray &frame) const
{
    // Keeps bits 0, 6 and 7 and replaces the rest: 0x41 with seq 6 becomes 0x47. The checksum
    // covers this byte and has to follow.
    frame[SequenceByte] = char((quint8(frame.at(SequenceByte)) & 0xC1) | (seq & SequenceMask));
    writeChecksum(frame);
}

// Blocks for up to waitTicks times waitTickMs, 50 times 10 ms being about half a second. The
// answer arrives as a queued call, so it is only seen because events are processed here; the same
// step lets other slots change the queue.
bool AbstractScoreboardController::waitForAcknowledgement()
{
    for (int tick = 0; tick < waitTicks; ++tick) {
        if (ackState == 3)
            return true;
        if (stopRequested())
            return false;
        QThread::msleep(ulong(timing.waitTickMs));
        QCoreApplication::processEvents();
    }
    // The answer may have come in during the last tick, after the check at its start.
    return ackState == 3;
}

// Sleeps without processing events, so calls queued meanwhile wait until the hold is over. It
// sleeps in short ticks to notice a stop.
void AbstractScoreboardController::holdForStart()
{
    // The board runs its start sequence; nothing else may reach it meanwhile.
    for (int held = 0; held < timing.makeStartHoldMs && !stopRequested(); held += timing.waitTickMs)
        QThread::msleep(ulong(timing.waitTickMs));
}

void AbstractScoreboardController::processQueue()
{
    // The busy test keeps a nested call from sending a second command while the first still waits
    // for its answer.
    if (type == -1 || busy)
        return;
    busy = true;
    while (!queue.isEmpty() && !stopRequested()) {
        ScoreboardQueueItem &head = queue.first();
        head.updated = false;
        // Reset before the send, so that an acknowledgement left from the previous command does
        // not count for this one.
        ackState = 0;
        // Ticket, name and data are copied because the reference to the head may dangle once
        // events have been processed.
        const quint64 ticket = head.ticket;
        const QString name = head.name;
        QByteArray data = head.data;

        const bool binary = !isTextCommand(data);
        bool withSequence = false;
        if (binary) {
            if (!isWellFormedFrame(data)) {
                qCWarning(lcScoreboard).noquote()
                    << "scoreboard" << scoreboardId << ": the queued" << name << "command of" << data.size()
                    << "bytes is no controller frame; sending stops until the next command";
                busy = false;
                return;
            }
            withSequence = sequenced(data);
            if (withSequence) {
                // Steps by 2 because the sequence starts at bit 1; under the mask, 62 is followed
                // by 64, which reads as 0. It rises once per command and not per repeat, so a late
                // answer to the first send still matches.
                seq += 2;
                writeSequence(data);
            }
            // One send and 20 repeats of about 500 ms each give a silent board some 10 seconds.
            // Ids starting with 154 get 11 sends of about a second each.
            waitTicks = 50;
            repeatCount = 20;
            if (scoreboardId.startsWith(QLatin1String("154"))) {
                repeatCount = 10;
                waitTicks = 100;
            }
            // Answers are compared with this, so it must be set before the frame goes out.
            lastCommand = uchar(data.at(CommandByte));
            qCDebug(lcScoreboard).noquote()
                << nowText() << " Command sent is " << quint8(data.at(CommandByte)) << quint8(data.at(20))
                << (quint8(data.at(SequenceByte)) & SequenceMask);
        }

        emit sendToScoreboard(data, scoreboardId);
        // Brightness is sent once and never repeated, whether or not the board answers.
        if (name == QLatin1String("bright")) {
            // Cleared before the wait, so that afterwards it reports only what nested slots queued
            // during it.
            enqueuedDuringBrightWait = false;
            // Its answer must not be taken for the next command's.
            waitForAcknowledgement();
            // A brightness asked for during the wait was folded into this item: it
            // goes out next instead of vanishing with the one just answered.
            const int index = indexOfTicket(ticket);
            if (index >= 0 && !queue.at(index).updated)
                queue.removeAt(index);
            if (!enqueuedDuringBrightWait)
                break;
            continue;
        }

        bool acknowledged = waitForAcknowledgement();
        for (int repeat = 0; repeat < repeatCount && !acknowledged && !stopRequested(); ++repeat) {
            const int index = indexOfTicket(ticket);
            // The item was cleared away during the wait, so repeating it would show something
            // already withdrawn.
            if (index < 0)
                break;
            ScoreboardQueueItem &item = queue[index];
            // The repeat takes the newest data from the queue, which settles any replacement made
            // so far.
            item.updated = false;
            data = item.data;
            if (binary) {
                if (!isWellFormedFrame(data))
                    break;
                // The queued data never holds the sequence, only the sent copy does, so each
                // repeat writes it again.
                if (withSequence)
                    writeSequence(data);
            }
            emit sendToScoreboard(data, scoreboardId);
            if (binary)
                qCDebug(lcScoreboard).noquote()
                    << nowText() << " Repeat sent " << quint8(data.at(20)) << quint8(data.at(CommandByte))
                    << (quint8(data.at(SequenceByte)) & SequenceMask);
            else
                qCDebug(lcScoreboard).noquote() << nowText() << " Repeat sent ";
            acknowledged = waitForAcknowledgement();
        }

        if (name == QLatin1String("startrun") && data == "SCOREBOARD:MAKESTART")
            holdForStart();
        // Stopped: what was not acknowledged stays for the leftover lines.
        if (stopRequested())
            break;

        // Reached with or without an acknowledgement: a command whose repeats are used up is
        // removed as well, so a silent board does not block those behind it.
        const int index = indexOfTicket(ticket);
        if (queue.isEmpty()) {
            qCDebug(lcScoreboard) << "empty!";
        } else if (index >= 0) {
            // Replaced while it waited: the newer data goes out on its next turn.
            if (queue.at(index).updated)
                queue.move(index, queue.size() - 1);
            else
                queue.removeAt(index);
        }
    }
    busy = false;
}

// Also drops an item in flight; processQueue() then misses its ticket and stops repeating it.
void AbstractScoreboardController::clearScoreboardQueue()
{
    queue.clear();
}

// Takes both text and binary answers. Some acknowledge the command in flight by bringing ackState
// to 3, others report type, node or serial. Learning the type does not start the sending; the next
// command does.
void AbstractScoreboardController::scoreboardAnswerReceived(QByteArray answer)
{
    if (answer.startsWith("SCOREBOARD:ACK")) {
        ackState = 3;
        return;
    }
    if (answer.startsWith("SCOREBOARD")) {
        int numbers[3] = {0, 0, 0};
        if (!answer.contains("ACK")) {
            // Tried from the fullest form to the barest. The second form leaves node as it was,
            // and the last one sets node and serial to 0.
            if (scanScoreboardNumbers(answer, "SCOREBOARD:%d:%d:%d", numbers) == 3) {
                type = numbers[0];
                node = numbers[1];
                serial = numbers[2];
            } else if (scanScoreboardNumbers(answer, "SCOREBOARD:%d:_:%d", numbers) == 2) {
                type = numbers[0];
                serial = numbers[1];
            } else if (scanScoreboardNumbers(answer, "SCOREBOARD:%d", numbers) == 1) {
                type = numbers[0];
                node = 0;
                serial = 0;
            }
        } else if (scanScoreboardNumbers(answer, "SCOREBOARD:%d:ACK", numbers) == 1) {
            const int k = numbers[0];
            // The board's own node completes the acknowledgement at once. Other numbers are
            // collected as bits: with node 0, answers from 1 and 2 give 1 | 2 = 3, so both are
            // needed.
            ackState |= (k == node) ? 3 : k;
        }
        return;
    }
    // Same 15-byte layout as the payload that is sent, with its markers at both ends, but without
    // the surrounding transmit frame.
    if (answer.size() < 15 || quint8(answer.at(0)) != 0xAA || quint8(answer.at(1)) != 0x55 ||
        quint8(answer.at(13)) != 0xDE || quint8(answer.at(14)) != 0xAD)
        return;
    const quint8 sourceNode = quint8(answer.at(2));
    const quint8 command = quint8(answer.at(4));
    // Low byte first: 0x98 0x00 is 152.
    const int p1 = quint8(answer.at(5)) | (quint8(answer.at(6)) << 8);
    if (command == 3) {
        type = p1;
        serial = 0;
        return;
    }
    if (type == 152) {
        // The sequence must match too, so a late answer to an earlier command of the same kind is
        // not taken for this one.
        if (command == lastCommand && (p1 & SequenceMask) == (seq & SequenceMask)) {
            ackState = 3;
            qCDebug(lcScoreboard).noquote() << "sc ack! " << sourceNode << command << (p1 & SequenceMask);
        }
    } else if (type == 154) {
        qCDebug(lcScoreboard).noquote() << nowText() << "sc ack!" << sourceNode << command << scoreboardId;
        // These frames carry no sequence, so command and node have to identify the answer.
        if (command == lastCommand && sourceNode == node) {
            ackState = 3;
            qCDebug(lcScoreboard).noquote()
                << nowText() << "sc ack!" << sourceNode << command << scoreboardId;
        }
    }
}

// Only queues, so that callers can add what is to be shown after the clear before anything is
// sent. The builder's finish and video state is reset along with the board.
void AbstractScoreboardController::queueClear()
{
    builder.finishShown = false;
    builder.videoMode = false;
    if (type == 152 || type == 154)
        enqueueCommand(QStringLiteral("clear"), controlPayloadFrame(node, ScoreboardPayload::Clear, 0));
    else
        enqueueCommand(QStringLiteral("clear"), QByteArrayLiteral("SCOREBOARD:CLEAR"));
}

void AbstractScoreboardController::clearScoreboard()
{
    queueClear();
    startProcessing();
}

void AbstractScoreboardController::setBrightness(int value)
{
    // -1 keeps the stored value and sends it again. Other values are limited to 1 to 16, so 0
    // becomes 1 and 40 becomes 16.
    if (value != -1)
        brightness = qBound(1, value, 16);
    if (type == 152)
        enqueueCommand(QStringLiteral("bright"),
                       controlPayloadFrame(node, ScoreboardPayload::Brightness, quint16(brightness)));
    else
        enqueueCommand(QStringLiteral("bright"),
                       QStringLiteral("SCOREBOARD:BRIGHT:%1").arg(brightness).toUtf8());
    startProcessing();
}

void AbstractScoreboardController::setReversion(bool v)
{
    // Sends nothing; the value takes effect with the next results command.
    reversion = v;
}

void AbstractScoreboardController::queueRunState(const QJsonObject &runInfo, bool withLaps)
{
    const QString runState = runInfo.value(QLatin1String("runState")).toString();
    // Milliseconds to whole seconds, rounded down: 61500 gives 61.
    const int elapsedSeconds = runInfo.value(QLatin1String("timeElapsed")).toInt() / 1000;
    if (runState == QLatin1String("running")) {
        if (withLaps) {
            const QByteArray laps = builder.lapsToGoCommand(runInfo, type);
            // Without a laps command for this run, the elapsed time is shown in its place.
            if (!laps.isEmpty())
                enqueueCommand(QStringLiteral("lapsToGo"), laps);
            else
                enqueueCommand(QStringLiteral("runtime"), builder.runtimeCommand(elapsedSeconds, type));
        } else {
            const bool byTime =
                runInfo.value(QLatin1String("finishType")).toString() == QLatin1String("finishByTime");
            const int seconds = byTime ? runInfo.value(QLatin1String("timeToGo")).toInt() : elapsedSeconds;
            enqueueCommand(QStringLiteral("runtime"), builder.runtimeCommand(seconds, type));
        }
    }
    // Only the change to finished queues the flag; further documents of the same finished run do
    // not repeat it.
    if (runState == QLatin1String("finished") && lastRunState != QLatin1String("finished"))
        enqueueCommand(QStringLiteral("finishFlag"), builder.finishFlagCommand(runInfo, type));
    lastRunState = runState;
}

void AbstractScoreboardController::setRuntime(QJsonObject jsonData)
{
    queueRunState(jsonData, false);
    startProcessing();
}

void AbstractScoreboardController::setLapsToGo(QJsonObject jsonData)
{
    queueRunState(jsonData, true);
    startProcessing();
}

void AbstractScoreboardController::startNewRun(QJsonObject jsonData)
{
    // Forgets the previous run's state, so that this run's finish is flagged even if no other
    // state is reported in between.
    lastRunState.clear();
    enqueueCommand(QStringLiteral("startrun"), builder.startRunCommand(jsonData, type));
    startProcessing();
}

void AbstractScoreboardController::makeStartLights(QJsonObject jsonData)
{
    enqueueCommand(QStringLiteral("startlights"), builder.startLightsCommand(jsonData, type, serial));
    startProcessing();
}

void AbstractScoreboardController::queueResults(const QJsonObject &runDocument, int cycleStep)
{
    // While video is on, an empty document leaves it alone. A document with content first queues a
    // clear, which also ends video mode.
    if (builder.videoMode) {
        if (runDocument.value(QLatin1String("isEmpty")).toBool())
            return;
        if (type != 0)
            queueClear();
    }
    enqueueCommand(QStringLiteral("results"),
                   builder.resultsCommand(runDocument, type, cycleStep, node, reversion));
}

void AbstractScoreboardController::refreshRunResults(QJsonObject jsonData, int cycleResultsStep)
{
    queueResults(jsonData, cycleResultsStep);
    startProcessing();
}

void AbstractScoreboardController::refreshScoreboard(int cycleResultsStep, QJsonObject jsonData)
{
    // The clear comes first because queuing it can empty the queue, and results queued earlier
    // would be lost.
    queueClear();
    queueResults(jsonData, cycleResultsStep);
    startProcessing();
}

void AbstractScoreboardController::cycleResults(int cycleStep, QJsonObject jsonData)
{
    // Shares its name with the ordinary results, so whichever comes later replaces one still
    // waiting.
    enqueueCommand(QStringLiteral("results"),
                   builder.cycleResultsCommand(type, cycleStep, node, jsonData, reversion));
    startProcessing();
}

void AbstractScoreboardController::videoControl(QJsonObject jsonData)
{
    enqueueCommand(QStringLiteral("videocontrol"), builder.videoControlCommand(type, jsonData));
    startProcessing();
}

void AbstractScoreboardController::runClosed()
{
    // Uses the name of the video command on purpose: a video command still waiting is replaced by
    // the closing of the run.
    enqueueCommand(QStringLiteral("videocontrol"), builder.runClosedCommand(type));
    startProcessing();
}
