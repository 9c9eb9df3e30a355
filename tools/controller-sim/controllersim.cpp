/*
 * Plays the controllers over two UDP sockets and two timers on one event loop. Arriving datagrams
 * are split into frames, which can set the clock, clear a pending hit or bring an answer and a
 * light sequence. A sent hit stays in pendingHits until its echo or acknowledgement arrives or the
 * resend limit makes it a failure. start() must succeed before the other methods send or switch
 * anything, because it creates the sockets and timers they use. Controller time is the system
 * clock plus an offset, while resends run on a monotonic clock, so setting the time does not
 * disturb them.
 */
#include "controllersim.h"

#include <QDateTime>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

const int xbeeNodes[] = {1, 2, 3, 4, 5, 6, 7, 12};
const quint16 repeatPort = 9309;
// Set in p1 of the XBee statuses once setClock() has run.
const quint16 xbeeSynchronisedBit = 0x0040;

// Lamps of one side of the tree, lamp k at bit k.
const quint8 preStageLamp = 0x01;
const quint8 stageLamp = 0x02;
const quint8 amberLamps[] = {0x04, 0x08, 0x10};
const quint8 greenLamp = 0x20;
// The light-start hit: node 1, signal 6, both lanes at once.
const int lightStartNode = 1;
const int lightStartSignal = 6;

} // namespace

ControllerSim::ControllerSim(const Options &options, QObject *parent) : QObject(parent), options(options)
{
    monotonic.start();
    // Makes clockMs() begin at clockStartMs and run on from there with the system clock.
    clockOffsetMs = options.clockStartMs - QDateTime::currentMSecsSinceEpoch();
}

// On false, `*error` holds the reason and no timer is running. The log is opened first so that the
// lines written further down reach it.
bool ControllerSim::start(QString *error)
{
    if (!options.logPath.isEmpty()) {
        logFile.setFileName(options.logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            *error = QStringLiteral("cannot open the log %1: %2").arg(options.logPath, logFile.errorString());
            return false;
        }
    }
    controllerSocket = new QUdpSocket(this);
    repeatSocket = new QUdpSocket(this);
    for (QUdpSocket *socket : {controllerSocket, repeatSocket}) {
        const quint16 port = socket == controllerSocket ? 1309 : repeatPort;
        if (!socket->bind(options.address, port)) {
            *error = QStringLiteral("cannot bind %1:%2: %3")
                         .arg(options.address.toString())
                         .arg(port)
                         .arg(socket->errorString());
            return false;
        }
        connect(socket, &QUdpSocket::readyRead, this, &ControllerSim::readDatagrams);
    }
    statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &ControllerSim::sendStatuses);
    statusTimer->start(options.statusIntervalMs);
    resendTimer = new QTimer(this);
    connect(resendTimer, &QTimer::timeout, this, &ControllerSim::resendUnanswered);
    // Checking at a fifth of the interval keeps a resend from being much late: with 500 ms the
    // check runs every 100 ms. The floor of 10 ms stops a very short interval from keeping the
    // timer busy.
    resendTimer->start(qMax(10, options.resendIntervalMs / 5));
    log(QStringLiteral("start family=%1 address=%2 console=%3:%4")
            .arg(options.family == Xbee ? "xbee" : "qvtx", options.address.toString(),
                 options.console.toString())
            .arg(options.consolePort));
    // The console hears the first status at once, not after a whole interval.
    sendStatuses();
    return true;
}

qint64 ControllerSim::clockMs() const
{
    return QDateTime::currentMSecsSinceEpoch() + clockOffsetMs;
}

void ControllerSim::setStatusesEnabled(bool enabled)
{
    log(enabled ? QStringLiteral("statuses on") : QStringLiteral("statuses off"));
    if (enabled) {
        statusTimer->start(options.statusIntervalMs);
        sendStatuses();
    } else {
        statusTimer->stop();
    }
}

void ControllerSim::sendStatuses()
{
    if (options.family == Qvtx) {
        sendToConsole(SimFrames::qvtxStatus(synchronised, false));
        return;
    }
    // The radio nodes take their time from the main controller, so all share its state.
    const quint16 syncBit = synchronised ? xbeeSynchronisedBit : 0;
    for (int node : xbeeNodes) {
        // The negative value travels as 16-bit two's complement: node 7 gives -47, sent as 0xFFD1.
        // Node 1 reports 0.
        const quint16 localRssi = node == 1 ? 0 : quint16(qint16(-40 - node));
        sendToConsole(SimFrames::xbeeReceivePacket(node, 3, syncBit, 0, localRssi));
    }
}

void ControllerSim::sendHit(int node, int signal, qint64 timestampMs)
{
    PendingHit hit;
    if (options.family == Qvtx) {
        int kind = 0;
        int lane = 0;
        if (!SimFrames::qvtxKindOf(node, signal, &kind, &lane)) {
            fail(QStringLiteral("no QVTX event for node %1 signal %2").arg(node).arg(signal));
            return;
        }
        // The id is taken only after the event is known to exist, so a refused hit uses none up.
        // Resends keep the id, which lets the acknowledgement of any copy clear the hit.
        hit.eventId = nextEventId++;
        hit.datagram = SimFrames::qvtxEvent(quint64(timestampMs) * 1000, lane, kind, hit.eventId);
    } else {
        hit.echo.node = node;
        hit.echo.command = 4;
        hit.echo.p1 = quint16(signal);
        // The time is split into whole seconds and the remaining milliseconds: 1000000250 gives p2
        // = 1000000 and p3 = 250. The QVTX branch sends microseconds instead.
        hit.echo.p2 = quint32(timestampMs / 1000);
        hit.echo.p3 = quint16(timestampMs % 1000);
        hit.datagram = SimFrames::xbeeReceivePacket(node, 4, hit.echo.p1, hit.echo.p2, hit.echo.p3);
    }
    hit.sentAt = monotonic.elapsed();
    log(QStringLiteral("hit node=%1 signal=%2 timestamp=%3").arg(node).arg(signal).arg(timestampMs));
    // If this send fails the hit still becomes pending, and the resend timer tries again. The
    // answer cannot be handled before the append, since datagrams are read only from the event
    // loop.
    sendToConsole(hit.datagram);
    pendingHits.append(hit);
}

void ControllerSim::resendUnanswered()
{
    const qint64 now = monotonic.elapsed();
    // The index moves on only when the hit stays; after a removal the next hit has already slid
    // into place k.
    for (int k = 0; k < pendingHits.size();) {
        PendingHit &hit = pendingHits[k];
        if (now - hit.sentAt < options.resendIntervalMs) {
            ++k;
            continue;
        }
        // With 20 resends at 500 ms a hit goes out 21 times in all and fails about 10.5 seconds
        // after the first. fail() reads the hit, so it has to come before the removal.
        if (hit.resends >= options.maxResends) {
            fail(QStringLiteral("no answer to a hit after %1 resends: %2")
                     .arg(hit.resends)
                     .arg(SimFrames::hex(hit.datagram)));
            pendingHits.removeAt(k);
            emit changed();
            continue;
        }
        ++hit.resends;
        hit.sentAt = now;
        log(QStringLiteral("resend %1").arg(SimFrames::hex(hit.datagram)));
        sendToConsole(hit.datagram);
        ++k;
    }
}

void ControllerSim::readDatagrams()
{
    // Either socket's signal empties both, so the handler need not know which one fired.
    for (QUdpSocket *socket : {controllerSocket, repeatSocket}) {
        while (socket->hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(socket->pendingDatagramSize(), 0)), Qt::Uninitialized);
            QHostAddress sender;
            quint16 senderPort = 0;
            const qint64 size = socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
            // Leaves only this socket's loop; the other socket is still read.
            if (size < 0)
                break;
            datagram.resize(int(size));
            log(QStringLiteral("rx %1 %2:%3 %4")
                    .arg(socket->localPort())
                    .arg(sender.toString())
                    .arg(senderPort)
                    .arg(datagram.startsWith('{') ? QStringLiteral("(report)") : SimFrames::hex(datagram)));
            handleDatagram(datagram, socket->localPort());
        }
    }
    // Sent once after the whole batch, so a listener sees the state that all its frames have left
    // behind.
    emit changed();
}

void ControllerSim::handleDatagram(const QByteArray &datagram, quint16 localPort)
{
    Q_UNUSED(localPort)
    if (datagram.startsWith('{')) {
        // A status report carries the race-control key: its size only goes to the log.
        log(QStringLiteral("report %1 bytes").arg(datagram.size()));
        return;
    }
    if (datagram == "BELVANE") {
        log(QStringLiteral("probe"));
        return;
    }
    const char *data = datagram.constData();
    const int size = datagram.size();
    // One datagram may hold several frames, so 66 bytes can be two XBee frames. A byte that starts
    // no known frame is skipped singly, which lets the scan find a frame behind stray bytes. Both
    // families are recognised whatever options.family says, and they share the `received` counts.
    for (int i = 0; i < size;) {
        SimFrames::Command command;
        if (SimFrames::readXbeeTransmitRequest(data + i, size - i, &command)) {
            log(QStringLiteral("frame xbee node=%1 command=%2 p1=%3 p2=%4 p3=%5")
                    .arg(command.node)
                    .arg(command.command)
                    .arg(command.p1)
                    .arg(command.p2)
                    .arg(command.p3));
            received[command.command] += 1;
            handleXbeeCommand(command);
            i += 33;
        } else if (SimFrames::isQvtxFrame(data + i, size - i)) {
            const int type = SimFrames::qvtxType(data + i);
            log(QStringLiteral("frame qvtx type=%1 %2").arg(type).arg(SimFrames::hex(datagram.mid(i, 26))));
            received[type] += 1;
            handleQvtxFrame(data + i);
            i += 26;
        } else {
            ++i;
        }
    }
}

void ControllerSim::handleXbeeCommand(const SimFrames::Command &command)
{
    switch (command.command) {
    case 4:
        // One echo clears at most one hit, so two hits with equal node, signal and time need two
        // echoes. An echo of a hit already cleared finds no match and is ignored.
        for (int k = 0; k < pendingHits.size(); ++k) {
            const SimFrames::Command &echo = pendingHits.at(k).echo;
            if (echo.node == command.node && echo.p1 == command.p1 && echo.p2 == command.p2 &&
                echo.p3 == command.p3) {
                pendingHits.removeAt(k);
                break;
            }
        }
        break;
    case 15:
        if (command.node == 1)
            setClock(qint64(command.p2) * 1000);
        break;
    case 24:
        // A repeated 24 means the 11 was lost: answer again, but the tree plays once.
        if (command.node == 1 && replies) {
            answer(11);
            // The flag falls at green, so a 24 that arrives later starts a new sequence. With
            // Tree::Off the 11 is still sent but no lamps follow.
            if (!sequenceRunning)
                playStartLights();
        }
        break;
    case 27:
        if (command.node == 1)
            log(QStringLiteral("winner lane=%1").arg(command.p1));
        break;
    case 37:
        if (command.node == 1 && replies)
            answer(37);
        break;
    default:
        break;
    }
}

void ControllerSim::answer(int command)
{
    log(QStringLiteral("answer %1").arg(command));
    sendToConsole(SimFrames::xbeeReceivePacket(1, command, 0, 0, 0));
}

// A sequence already under way keeps its steps and pace, since its timers were set when it began.
void ControllerSim::setTree(Tree newTree, int stepMs)
{
    tree = newTree;
    treeStepMs = stepMs;
}

void ControllerSim::setRepliesEnabled(bool enabled)
{
    log(enabled ? QStringLiteral("replies on") : QStringLiteral("replies off"));
    replies = enabled;
}

void ControllerSim::playStartLights()
{
    if (tree == Tree::Off)
        return;
    const bool pro = tree == Tree::Pro;
    const int stepMs = treeStepMs >= 0 ? treeStepMs : (pro ? 400 : 500);
    const quint8 staged = preStageLamp | stageLamp;
    QVector<quint8> steps;
    // With the staged lamps 0x03, the pro tree shows 0x1F and then 0x23; the full tree shows 0x07,
    // 0x0B, 0x13 and then 0x23.
    if (pro)
        steps << quint8(staged | amberLamps[0] | amberLamps[1] | amberLamps[2]);
    else
        steps << quint8(staged | amberLamps[0]) << quint8(staged | amberLamps[1])
              << quint8(staged | amberLamps[2]);
    steps << quint8(staged | greenLamp);
    // Raised before any timer fires, so a repeated 24 in the meantime cannot start a second
    // sequence.
    sequenceRunning = true;
    log(QStringLiteral("start lights %1 step=%2").arg(pro ? "pro" : "full").arg(stepMs));
    const int realStepMs = int(stepMs * options.timeScale);
    for (int k = 0; k < steps.size(); ++k) {
        const quint8 lamps = steps.at(k);
        const bool green = k == steps.size() - 1;
        // Step k fires k intervals from now: at the usual pace green comes after 400 ms (pro) or
        // 1500 ms (full). Lamps and flag are captured by value because `steps` is gone by then,
        // and the context `this` drops the timers if the object is destroyed.
        QTimer::singleShot(k * realStepMs, this, [this, lamps, green] {
            showLamps(lamps);
            if (!green)
                return;
            // The hit carries the same time that greenAtMs() returns. changed() comes last, when
            // the hit is pending, the start is counted and a new sequence may begin.
            greenAt = clockMs();
            sendHit(lightStartNode, lightStartSignal, greenAt);
            sequenceRunning = false;
            ++starts;
            emit changed();
        });
    }
}

void ControllerSim::showLamps(quint8 lamps)
{
    log(QStringLiteral("lights left=%1 right=%1").arg(lamps, 2, 16, QLatin1Char('0')));
    // p1 holds one lane's lamps in each byte, both alike here: 0x23 is sent as 0x2323.
    sendToConsole(SimFrames::xbeeReceivePacket(1, 23, quint16(lamps | (lamps << 8)), 0, 0));
}

// The text goes out as bare UTF-8 with no frame around it and is not resent; a failed send is only
// logged.
void ControllerSim::sendStartWatcher(const QString &text)
{
    log(QStringLiteral("watcher %1").arg(text));
    if (controllerSocket->writeDatagram(text.toUtf8(), options.console, options.watcherPort) < 0)
        log(QStringLiteral("send failed: %1").arg(controllerSocket->errorString()));
}

void ControllerSim::handleQvtxFrame(const char *frame)
{
    switch (SimFrames::qvtxType(frame)) {
    case 1:
        // The frame's time is in microseconds, the simulator's clock in milliseconds.
        setClock(SimFrames::qvtxTime(frame) / 1000);
        break;
    case 3: {
        const quint32 eventId = SimFrames::qvtxEventId(frame);
        for (int k = 0; k < pendingHits.size(); ++k) {
            if (pendingHits.at(k).eventId == eventId) {
                pendingHits.removeAt(k);
                break;
            }
        }
        break;
    }
    case 4:
        // The cast makes arg() print the byte as a number instead of a character.
        log(QStringLiteral("winner lane=%1").arg(static_cast<quint8>(frame[15])));
        break;
    default:
        break;
    }
}

// Each call moves the clock, but only the first is logged. Hits already sent keep their old
// timestamps, and `synchronised` never falls back to false.
void ControllerSim::setClock(qint64 consoleTimeMs)
{
    clockOffsetMs = consoleTimeMs - QDateTime::currentMSecsSinceEpoch();
    if (!synchronised)
        log(QStringLiteral("synchronised clock=%1").arg(consoleTimeMs));
    synchronised = true;
}

void ControllerSim::sendToConsole(const QByteArray &datagram)
{
    if (controllerSocket->writeDatagram(datagram, options.console, options.consolePort) < 0)
        log(QStringLiteral("send failed: %1").arg(controllerSocket->errorString()));
}

// Counts the failure and goes on running. The message also goes to stderr, so it is seen when no
// log file was asked for.
void ControllerSim::fail(const QString &message)
{
    ++failures;
    log(QStringLiteral("fail ") + message);
    std::fprintf(stderr, "controller-sim: %s\n", qPrintable(message));
}

void ControllerSim::log(const QString &line)
{
    if (!logFile.isOpen())
        return;
    const QByteArray text = line.toUtf8() + '\n';
    logFile.write(text);
    // Flushed line by line, so the file can be followed while the simulator runs and keeps its
    // last lines if the process dies.
    logFile.flush();
}
