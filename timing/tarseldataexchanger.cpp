/*
 * Links the timing controllers to the rest of the program over UDP, from a worker thread of its
 * own. Datagrams from allowed senders are split into frames, and each frame updates a controller's
 * JSON state, reports a lane hit or passes on scoreboard data through signals. Status frames also
 * teach the address that later commands go to, so until one arrives those commands are dropped. A
 * ping timer refreshes the interface list, sends probes and settings, and marks silent controllers
 * offline. The state objects, the learned address and the single repeat slot are shared by these
 * paths without a lock.
 */
#include "tarseldataexchanger.h"

#include "controllerdatagram.h"
#include "datafolder.h"
#include "datagramchannel.h"
#include "qvtxframe.h"
#include "sendercheck.h"
#include "timinglog.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QTimer>

#include <cstring>

namespace {

const QString controllerSubnetHost = QStringLiteral("192.168.66.1");
const QHostAddress controllerBroadcast(QStringLiteral("192.168.66.255"));

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Lamp k is bit k, so 0x05 gives true for lamps 0 and 2 and false for the other five.
QJsonArray lampStates(quint8 bits)
{
    QJsonArray lamps;
    for (int k = 0; k < 7; ++k)
        lamps.append(((bits >> k) & 1) != 0);
    return lamps;
}

} // namespace

TarselDataExchanger::TarselDataExchanger() : TarselDataExchanger(TimingLinkEnvironment::system()) {}

// Settings and status times are filled in before the thread starts, so the worker finds them
// complete. The object then moves to that thread, where its queued slots run.
TarselDataExchanger::TarselDataExchanger(TimingLinkEnvironment environment)
    : environment(std::move(environment))
{
    qRegisterMetaType<QHostAddress>();
    settings = TimingLinkSettings::load(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)));
    statusReportHost = settings.statusReportHost;
    // -1 means no status yet, which checkOnline treats as stale.
    for (qint64 &at : lastStatusAt)
        at = -1;
    // The run engine writes its daily logs there.
    QDir().mkpath(DataFolder::filePath(QLatin1String(DataFolder::logsFolder)));

    moveToThread(&workerThread);
    // Sockets and timers must be created and deleted in the thread that uses them, so that work
    // hangs on the thread's own start and finish signals instead of running in the constructor and
    // destructor.
    connect(&workerThread, &QThread::started, this, &TarselDataExchanger::setupInThread);
    connect(&workerThread, &QThread::finished, this, &TarselDataExchanger::teardownInThread);
    workerThread.start(QThread::InheritPriority);
}

TarselDataExchanger::~TarselDataExchanger()
{
    workerThread.quit();
    // Returns after teardownInThread has run, as the finished signal is emitted in the worker
    // before it ends; the members may then be destroyed.
    workerThread.wait();
}

void TarselDataExchanger::setupInThread()
{
    // Sized once here and reused for every datagram, so data in the buffers is good only until the
    // next read.
    receiveBuffer.resize(ReceiveBufferSize);
    startWatcherBuffer.resize(ReceiveBufferSize);
    // Read before the sockets open, so the sender check has a list for the first datagram.
    interfaces.entries = environment.interfaceEntries();
    interfaces.readAtMs = environment.monotonicMs();
    if (!settings.probeAddress.isEmpty() && QHostAddress(settings.probeAddress).isNull())
        qCWarning(lcTiming).noquote() << "timing link: probeAddress" << settings.probeAddress
                                      << "is not an IP address; no probe is sent to it";

    controllerSocket = openChannel("timing controller", ControllerPort, 524288);
    connect(controllerSocket, &DatagramChannel::readyRead, this, &TarselDataExchanger::udpDataAvailable);
    startWatcherSocket = openChannel("start watcher", StartWatcherPort, 16384);
    connect(startWatcherSocket, &DatagramChannel::readyRead, this,
            &TarselDataExchanger::startWatcherDataAvailable);

    pingTimer = new QTimer;
    connect(pingTimer, &QTimer::timeout, this, &TarselDataExchanger::pingSystem);
    // The first ping goes out at once instead of one interval later.
    pingSystem();
    pingTimer->start(PingIntervalMs);
}

// The pointers are set to null because send, pingSystem and writeXbeeCommand test them.
// repeatTimer may still be null here, as it is created with the first repeated command.
void TarselDataExchanger::teardownInThread()
{
    abortStatusReportLookup();
    delete pingTimer;
    pingTimer = nullptr;
    delete repeatTimer;
    repeatTimer = nullptr;
    delete controllerSocket;
    controllerSocket = nullptr;
    delete startWatcherSocket;
    startWatcherSocket = nullptr;
}

// The channel is returned even when the bind fails, so the caller can connect its signal and the
// program runs on without input from that port. teardownInThread deletes it.
DatagramChannel *TarselDataExchanger::openChannel(const char *name, quint16 port, int receiveBufferBytes)
{
    const QHostAddress address = DatagramChannel::bindAddressFromSetting(settings.bindAddress, "timing link");
    DatagramChannel *channel = environment.createChannel(name);
    if (!channel->bind(address, port, receiveBufferBytes))
        qCWarning(lcTiming).noquote().nospace()
            << "timing link: cannot bind UDP port " << port << " (" << name << ") on " << address.toString()
            << ": " << channel->errorString() << "; nothing arrives on this port";
    return channel;
}

void TarselDataExchanger::send(DatagramChannel *channel, const char *data, int size,
                               const QHostAddress &address, quint16 port)
{
    if (!channel)
        return;
    // A null address is the normal state before the first status frame, hence a debug line and no
    // warning.
    if (address.isNull()) {
        qCDebug(lcTiming).nospace() << "timing link: no controller has reported yet; datagram for port "
                                    << port << " not sent";
        return;
    }
    channel->writeDatagram(data, size, address, port);
}

bool TarselDataExchanger::isAllowedSender(const QHostAddress &sender, quint16 port)
{
    return SenderCheck::admits(sender, interfaces, environment.monotonicMs(), environment.interfaceEntries,
                               rejectedSenders, "timing link", port);
}

// Gives a reference into this object, so callers change the stored state in place. ControllerCount
// shares the last return to give every path a result; processStatus leaves before this call when
// the node is unknown.
QJsonObject &TarselDataExchanger::state(Controller controller)
{
    switch (controller) {
    case Main:
        return mainController;
    case Finish:
        return finishController;
    case EighteenMile:
        return _18MileController;
    case Speed:
        return speedController;
    case SixtyFt:
        return _60ftController;
    case StartCenter:
        return startCenterController;
    case StartLeft:
        return startLeftController;
    case StartRight:
    case ControllerCount:
        break;
    }
    return startRightController;
}

// Sends the state as it stands, so the fields have to be updated before this call.
void TarselDataExchanger::emitUpdated(Controller controller)
{
    switch (controller) {
    case Main:
        emit mainControllerUpdated(mainController);
        break;
    case Finish:
        emit finishControllerUpdated(finishController);
        break;
    case EighteenMile:
        emit _18MileControllerUpdated(_18MileController);
        break;
    case Speed:
        emit speedControllerUpdated(speedController);
        break;
    case SixtyFt:
        emit _60ftControllerUpdated(_60ftController);
        break;
    case StartCenter:
        emit startCenterControllerUpdated(startCenterController);
        break;
    case StartLeft:
        emit startLeftControllerUpdated(startLeftController);
        break;
    case StartRight:
        emit startRightControllerUpdated(startRightController);
        break;
    case ControllerCount:
        break;
    }
}

// Uses the monotonic clock, so a change of the system time cannot make a controller look stale or
// fresh.
void TarselDataExchanger::markStatus(Controller controller)
{
    lastStatusAt[controller] = environment.monotonicMs();
}

// A missing key reads as false, so the controller counts as a radio one until a QVTX status has
// arrived.
bool TarselDataExchanger::isQvtx() const
{
    return mainController.value(QStringLiteral("isQVTX")).toBool();
}

void TarselDataExchanger::udpDataAvailable()
{
    // Reads until nothing is waiting, since one signal may stand for several datagrams.
    while (controllerSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        const qint64 size = controllerSocket->readDatagram(receiveBuffer.data(), ReceiveBufferSize, &sender);
        // Leaves the loop on a read error, while empty or refused datagrams are merely skipped.
        if (size < 0)
            break;
        if (size == 0 || !isAllowedSender(sender, ControllerPort))
            continue;
        processDatagram(receiveBuffer.constData(), int(size), SenderCheck::plainAddress(sender));
    }
}

void TarselDataExchanger::processDatagram(const char *data, int size, const QHostAddress &sender)
{
    if (ControllerDatagram::isScoreboardText(data, size)) {
        // The byte array takes a copy, because a queued receiver may run after the receive buffer
        // has been overwritten.
        emit scoreboardData(QByteArray(data, size), sender, ControllerPort);
        return;
    }
    const QVector<ControllerDatagram::Frame> frames = ControllerDatagram::scan(data, size);
    // One datagram can carry several frames; they are handled in the order they were sent.
    for (const ControllerDatagram::Frame &frame : frames) {
        switch (frame.kind) {
        case ControllerDatagram::Frame::Payload:
            processPacket(ControllerPacket::fromBytes(data + frame.offset), sender);
            break;
        case ControllerDatagram::Frame::QvtxStatus:
            // Has to precede the status handling, which may answer with a time sync to this
            // address.
            learnControllerAddress(sender);
            processQVTXStatus(data + frame.offset);
            break;
        case ControllerDatagram::Frame::QvtxEvent:
            processQVTXEvent(data + frame.offset);
            break;
        }
    }
}

void TarselDataExchanger::learnControllerAddress(const QHostAddress &sender)
{
    // The controllers' own address answers on the subnet broadcast only.
    controllerAddress = sender.toString() == controllerSubnetHost ? controllerBroadcast : sender;
}

// Status, hit, lamp and signal strength packets return from the switch, so they cannot serve as
// the awaited reply to a repeated command. Other packets reach the two tests below it.
void TarselDataExchanger::processPacket(const ControllerPacket &packet, const QHostAddress &sender)
{
    switch (packet.command) {
    case ControllerCommand::Status:
        // Learned first, so that a time sync sent by processStatus already has its destination.
        learnControllerAddress(sender);
        processStatus(packet, sender);
        return;
    case ControllerCommand::Hit:
        // The node resends the hit until this echo arrives.
        writeXbeeCommand(packet.sourceNode, ControllerCommand::Hit, packet.p1, packet.p2, packet.p3, false,
                         0);
        // p2 counts seconds and p3 the milliseconds within them: 1,700,000,000 and 250 become
        // 1,700,000,000,250 ms. The product needs 64 bits, hence the cast before the
        // multiplication.
        emit laneHitReceived(packet.sourceNode, packet.p1, qlonglong(packet.p2) * 1000 + packet.p3, false);
        return;
    case ControllerCommand::LampStates:
        processStartLights(packet);
        return;
    case ControllerCommand::SignalStrengths:
        processRssiReport(packet);
        return;
    default:
        break;
    }
    // The reply is recognised by its command alone; the node it came from is not compared.
    if (repeatTimer && repeatTimer->isActive() && packet.command == awaitedCommand) {
        pendingLength = 0;
        repeatTimer->stop();
    }
    if (packet.sourceNode == ControllerNode::FirstScoreboard ||
        packet.sourceNode == ControllerNode::SecondScoreboard)
        emit scoreboardData(packet.toByteArray(), controllerAddress, ControllerPort);
}

void TarselDataExchanger::processStatus(const ControllerPacket &packet, const QHostAddress &sender)
{
    Q_UNUSED(sender)
    const auto bit = [&packet](int k) { return ((packet.p1 >> k) & 1) != 0; };
    Controller controller = ControllerCount;
    switch (packet.sourceNode) {
    case ControllerNode::Main: {
        // Defaults go in only while the key is absent, so a start kind set through
        // updateMainController survives later status packets.
        if (!mainController.contains(QStringLiteral("startKind"))) {
            mainController.insert(QStringLiteral("startKind"), QStringLiteral("PRO"));
            mainController.insert(QStringLiteral("keepFS"), 1);
        }
        mainController.insert(QStringLiteral("lastUpdateDt"), nowText());
        mainController.insert(QStringLiteral("syncState"), bit(6));
        mainController.insert(QStringLiteral("isOnline"), true);
        mainController.insert(QStringLiteral("autoStartEngaged"), bit(13));
        const QJsonObject left{{QStringLiteral("preStage"), bit(4)},
                               {QStringLiteral("stage"), bit(1)},
                               {QStringLiteral("start"), bit(0)}};
        const QJsonObject right{{QStringLiteral("preStage"), bit(5)},
                                {QStringLiteral("stage"), bit(3)},
                                {QStringLiteral("start"), bit(2)}};
        mainController.insert(QStringLiteral("beams"),
                              QJsonObject{{QStringLiteral("left"), left}, {QStringLiteral("right"), right}});
        markStatus(Main);
        // An unsynchronised main controller gets the current UTC time in whole seconds. The
        // request is repeated with each status until bit 6 is set; QVTX controllers get their time
        // in a frame of their own.
        if (!bit(6) && !isQvtx())
            writeXbeeCommand(ControllerNode::Main, ControllerCommand::TimeSync, 1,
                             quint32(QDateTime::currentSecsSinceEpoch()), 0, false, 0);
        emit mainControllerUpdated(mainController);
        return;
    }
    case ControllerNode::Finish:
        controller = Finish;
        break;
    case ControllerNode::StartCentre:
        controller = StartCenter;
        break;
    case ControllerNode::SpeedTrap:
        controller = Speed;
        break;
    case ControllerNode::SixtyFeet:
        controller = SixtyFt;
        break;
    case ControllerNode::StartLeft:
        controller = StartLeft;
        break;
    case ControllerNode::StartRight:
        controller = StartRight;
        break;
    case ControllerNode::EighthMile:
        controller = EighteenMile;
        break;
    case ControllerNode::FirstScoreboard:
    case ControllerNode::SecondScoreboard:
        // Scoreboards have no state object here; their status is handed on as raw bytes.
        emit scoreboardData(packet.toByteArray(), controllerAddress, ControllerPort);
        return;
    default:
        // Unknown nodes stop here, which keeps ControllerCount from being used as an index into
        // lastStatusAt.
        return;
    }
    updateXbeeControllerState(state(controller), packet);
    markStatus(controller);
    emitUpdated(controller);
}

// Writes only the keys a status packet carries and leaves the others, such as mainRSSI, as they
// were.
void TarselDataExchanger::updateXbeeControllerState(QJsonObject &controller, const ControllerPacket &packet)
{
    const auto bit = [&packet](int k) { return ((packet.p1 >> k) & 1) != 0; };
    controller.insert(QStringLiteral("lastUpdateDt"), nowText());
    controller.insert(QStringLiteral("syncState"), bit(6));
    controller.insert(QStringLiteral("isOnline"), true);
    controller.insert(QStringLiteral("leftBeam"), bit(0));
    controller.insert(QStringLiteral("rightBeam"), bit(2));
    controller.insert(QStringLiteral("leftStageBeam"), bit(1));
    controller.insert(QStringLiteral("rightStageBeam"), bit(3));
    // The strength is a signed number in an unsigned field: 0xFFC4 becomes -60.
    controller.insert(QStringLiteral("localRSSI"), qint16(packet.p3));
}

void TarselDataExchanger::processStartLights(const ControllerPacket &packet)
{
    if (packet.sourceNode != ControllerNode::Main)
        return;
    // The low byte is the left lane and the high byte the right: p1 = 0x0201 lights left lamp 0
    // and right lamp 1.
    mainController.insert(QStringLiteral("lights"),
                          QJsonObject{{QStringLiteral("left"), lampStates(quint8(packet.p1 & 0xFF))},
                                      {QStringLiteral("right"), lampStates(quint8(packet.p1 >> 8))}});
    emit mainControllerUpdated(mainController);
}

void TarselDataExchanger::processRssiReport(const ControllerPacket &packet)
{
    // Payload bytes 5, 7, 9 and 10: p1's low byte and p2's bytes 0, 2 and 3.
    const auto signedByte = [](unsigned value) { return int(qint8(quint8(value & 0xFF))); };
    const QString key = QStringLiteral("mainRSSI");
    // No signal is emitted here; the new values travel with each controller's next update.
    finishController.insert(key, signedByte(packet.p2));
    _18MileController.insert(key, signedByte(packet.p1));
    speedController.insert(key, signedByte(packet.p2 >> 16));
    _60ftController.insert(key, signedByte(packet.p2 >> 24));
}

// One QVTX status stands for the main, finish, speed and sixty-foot controllers together, so it
// refreshes all four states and their times. Beam values are stored as the numbers 0 and 1 here,
// where radio packets store booleans, and readers of the state have to accept both.
void TarselDataExchanger::processQVTXStatus(const char *frame)
{
    const QvtxFrame::StatusFields status = QvtxFrame::readStatus(frame);
    if (!mainController.contains(QStringLiteral("startKind"))) {
        mainController.insert(QStringLiteral("startKind"), QStringLiteral("PRO"));
        mainController.insert(QStringLiteral("keepFS"), 1);
    }
    mainController.insert(QStringLiteral("lastUpdateDt"), nowText());
    mainController.insert(QStringLiteral("syncState"), status.synchronised);
    mainController.insert(QStringLiteral("isOnline"), true);
    mainController.insert(QStringLiteral("autoStartEngaged"), int(status.autoStartEngaged));
    const QJsonObject left{{QStringLiteral("preStage"), status.leftPreStage},
                           {QStringLiteral("stage"), status.leftStage},
                           {QStringLiteral("start"), status.leftStart}};
    const QJsonObject right{{QStringLiteral("preStage"), status.rightPreStage},
                            {QStringLiteral("stage"), status.rightStage},
                            {QStringLiteral("start"), status.rightStart}};
    mainController.insert(QStringLiteral("beams"),
                          QJsonObject{{QStringLiteral("left"), left}, {QStringLiteral("right"), right}});
    markStatus(Main);
    // The clock gives milliseconds and the frame takes microseconds, hence the factor of 1000.
    if (!status.synchronised)
        sendQVTXFrame(QvtxFrame::timeSync(QDateTime::currentMSecsSinceEpoch() * 1000));
    emit mainControllerUpdated(mainController);

    updateQVTXControllerState(finishController, status.synchronised, status.finishLeft, status.finishRight);
    markStatus(Finish);
    emit finishControllerUpdated(finishController);
    updateQVTXControllerState(speedController, status.synchronised, status.speedLeft, status.speedRight);
    markStatus(Speed);
    emit speedControllerUpdated(speedController);
    updateQVTXControllerState(_60ftController, status.synchronised, status.sixtyFtLeft, status.sixtyFtRight);
    markStatus(SixtyFt);
    emit _60ftControllerUpdated(_60ftController);

    mainController.insert(QStringLiteral("lights"),
                          QJsonObject{{QStringLiteral("left"), lampStates(status.leftLamps)},
                                      {QStringLiteral("right"), lampStates(status.rightLamps)}});
    // From here on isQvtx is true, so the radio time sync and the beam parameters are no longer
    // sent.
    mainController.insert(QStringLiteral("isQVTX"), true);
    emit mainControllerUpdated(mainController);
}

void TarselDataExchanger::updateQVTXControllerState(QJsonObject &controller, bool syncState, int leftBeam,
                                                    int rightBeam)
{
    controller.insert(QStringLiteral("lastUpdateDt"), nowText());
    controller.insert(QStringLiteral("syncState"), syncState);
    controller.insert(QStringLiteral("isOnline"), true);
    controller.insert(QStringLiteral("leftBeam"), leftBeam);
    controller.insert(QStringLiteral("rightBeam"), rightBeam);
}

void TarselDataExchanger::processQVTXEvent(const char *frame)
{
    // Acknowledged first, whether or not it is a hit: the controller resends until then.
    sendQVTXFrame(QvtxFrame::eventAck(frame));
    const QvtxFrame::Hit hit = QvtxFrame::readEventHit(frame);
    if (hit.valid)
        emit laneHitReceived(hit.nodeId, hit.signalId, hit.timestampMs, false);
}

// QVTX frames leave on the same socket and port as the radio commands, but without the XBee
// wrapping.
void TarselDataExchanger::sendQVTXFrame(const QByteArray &frame)
{
    send(controllerSocket, frame.constData(), frame.size(), controllerAddress, ControllerPort);
}

// Sends one command and, with `repeat`, keeps sending it until a packet with `awaitedCommand`
// arrives or another command replaces it. Without `repeat`, `awaitedCommand` is ignored.
void TarselDataExchanger::writeXbeeCommand(quint8 node, quint8 command, quint16 p1, quint32 p2, quint16 p3,
                                           bool repeat, quint8 awaitedCommand)
{
    // Every command sent ends the repeating of the previous one.
    if (repeatTimer) {
        repeatTimer->stop();
        pendingLength = 0;
    }
    ControllerPacket packet;
    packet.destinationNode = node;
    packet.command = command;
    packet.p1 = p1;
    packet.p2 = p2;
    packet.p3 = p3;
    char frame[XbeeFrame::TransmitRequestSize];
    XbeeFrame::writeTransmitRequest(packet, frame);
    send(controllerSocket, frame, XbeeFrame::TransmitRequestSize, controllerAddress, ControllerPort);
    if (!repeat)
        return;
    // Created on first use, in the worker thread, and then kept for later commands.
    if (!repeatTimer) {
        repeatTimer = new QTimer;
        connect(repeatTimer, &QTimer::timeout, this, &TarselDataExchanger::repeatCommand);
    }
    // The parameter hides the member of the same name, so `this->` is needed.
    this->awaitedCommand = awaitedCommand;
    // The frame is a local array, so its bytes are copied for the later timer calls.
    std::memcpy(pendingFrame, frame, sizeof frame);
    pendingLength = XbeeFrame::TransmitRequestSize;
    repeatTimer->start(RepeatIntervalMs);
}

void TarselDataExchanger::repeatCommand()
{
    // With nothing pending, the timer stops itself instead of sending an empty datagram.
    if (pendingLength <= 0) {
        repeatTimer->stop();
        return;
    }
    qCDebug(lcTiming, "repeat command");
    // Behind the radio gateway the controllers listen on 1309; on their own address, on 9309.
    const QString address = controllerAddress.toString();
    const bool viaGateway = address == controllerSubnetHost || address == controllerBroadcast.toString();
    send(controllerSocket, pendingFrame, pendingLength, controllerAddress,
         viaGateway ? ControllerPort : RepeatPort);
}

// Runs once at start-up and then on every timer tick. checkOnline comes before the beam
// parameters, so that these are not sent on the strength of a main controller that has just gone
// silent.
void TarselDataExchanger::pingSystem()
{
    // After a report the counter has to run down to 0 first: with PingsBetweenReports at 3, ping 1
    // reports, pings 2 to 4 count down and ping 5 reports again.
    if (reportCountdown == 0) {
        sendStatusReport();
        reportCountdown = PingsBetweenReports;
    } else {
        --reportCountdown;
    }
    // Read afresh each time, so the sender check and the probe broadcasts follow changes in the
    // network.
    interfaces.entries = environment.interfaceEntries();
    interfaces.readAtMs = environment.monotonicMs();
    if (controllerSocket) {
        sendProbe();
        writeXbeeCommand(ControllerNode::Main, ControllerCommand::TreeBrightness, quint16(xmasTreeBrightness),
                         0, 0, false, 0);
    }
    checkOnline();
    if (mainController.value(QStringLiteral("isOnline")).toBool() && !isQvtx()) {
        for (quint8 node : {ControllerNode::Main, ControllerNode::Finish, ControllerNode::StartCentre,
                            ControllerNode::SpeedTrap, ControllerNode::SixtyFeet, ControllerNode::EighthMile})
            writeXbeeCommand(node, ControllerCommand::BeamParameters, beamParam1, 0, beamParam3, false, 0);
    }
}

void TarselDataExchanger::sendProbe()
{
    static const char probe[] = "BELVANE";
    // Leaves out the terminating zero, so 7 bytes are sent.
    const int probeSize = int(sizeof(probe)) - 1;
    const QHostAddress probeTarget(settings.probeAddress);
    // An empty or unreadable setting gives a null address, and this probe is left out.
    if (!probeTarget.isNull())
        send(controllerSocket, probe, probeSize, probeTarget, ControllerPort);
    if (!settings.probeBroadcast)
        return;
    for (const QNetworkAddressEntry &entry : qAsConst(interfaces.entries)) {
        // IPv6 entries and links without a broadcast address, such as point-to-point ones, are
        // passed over.
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().toString().isEmpty())
            send(controllerSocket, probe, probeSize, entry.broadcast(), ControllerPort);
    }
}

void TarselDataExchanger::checkOnline()
{
    const qint64 now = environment.monotonicMs();
    const auto isStale = [this, now](Controller controller) {
        // A silence of exactly OnlineTimeoutMs still counts as online; one millisecond more does
        // not.
        return lastStatusAt[controller] < 0 || now - lastStatusAt[controller] > OnlineTimeoutMs;
    };
    const auto setOffline = [this](Controller controller) {
        // Only the online flag changes; the last known beams and times stay in the state.
        state(controller).insert(QStringLiteral("isOnline"), false);
        emitUpdated(controller);
    };
    // Without the main controller none of the radio nodes is reachable.
    if (isStale(Main)) {
        for (int controller = Main; controller < ControllerCount; ++controller)
            setOffline(Controller(controller));
    }
    for (int controller = Finish; controller < ControllerCount; ++controller) {
        if (isStale(Controller(controller)))
            setOffline(Controller(controller));
    }
}

void TarselDataExchanger::startWatcherDataAvailable()
{
    while (startWatcherSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        // One byte is kept for the terminating zero.
        const qint64 size =
            startWatcherSocket->readDatagram(startWatcherBuffer.data(), ReceiveBufferSize - 1, &sender);
        if (size < 0)
            break;
        if (size == 0 || !isAllowedSender(sender, StartWatcherPort))
            continue;
        // size is at most ReceiveBufferSize - 1, so this index lies within the buffer.
        startWatcherBuffer[int(size)] = '\0';
        const char *text = startWatcherBuffer.constData();
        // The text ends at the first zero byte or at the datagram's end, whichever comes first:
        // the bytes "GO", 0, "xx" give "GO".
        emit startWatcherUpdated(QString::fromUtf8(text, int(qstrnlen(text, uint(size)))));
    }
}

// Replaces the whole object, so keys missing from `v` are gone: without isQVTX the controller
// counts as a radio one until the next QVTX status, and without startKind the next status restores
// the defaults. Like the setters below, it needs to run in the worker thread, which writes the
// same objects.
void TarselDataExchanger::updateMainController(QJsonObject v)
{
    mainController = v;
}

// Replacing the state does not touch lastStatusAt, so an isOnline flag in `v` does not delay the
// next timeout.
void TarselDataExchanger::updateFinishController(QJsonObject v)
{
    finishController = v;
}

void TarselDataExchanger::update18MileController(QJsonObject v)
{
    _18MileController = v;
}

void TarselDataExchanger::udpateSpeedController(QJsonObject v)
{
    speedController = v;
}

void TarselDataExchanger::update60ftController(QJsonObject v)
{
    _60ftController = v;
}

void TarselDataExchanger::updateStartCenterController(QJsonObject v)
{
    startCenterController = v;
}

void TarselDataExchanger::updateStartLeftController(QJsonObject v)
{
    startLeftController = v;
}

// Emits no update, like the other setters; the new content goes out with the next status or
// offline notice.
void TarselDataExchanger::updateStartRightController(QJsonObject v)
{
    startRightController = v;
}
