/*
 * Runs the scoreboard registry in its own thread, where the socket and both timers are created,
 * used and destroyed. Datagrams come from the socket or through decoderScoreboardData and meet in
 * decodeScoreboardDatagram: an announcement creates or refreshes a registry entry, anything else
 * goes to the controller that answers for the sender's address. Commands travel back by signal to
 * sendToScoreboard, which looks up the address last announced. procTimeout counts down the
 * lifetime of the entries, which announcements refill.
 */
#include "scoreboardcontroller.h"

#include "abstractscoreboardcontroller.h"
#include "datafolder.h"
#include "datagramchannel.h"
#include "scoreboarddatagram.h"
#include "scoreboardlog.h"

#include <QTimer>

namespace {

// The length field of UDP has 16 bits, so a datagram of the largest size still fits uncut.
constexpr int MaxDatagramBytes = 65536;
constexpr int ReceiveBufferBytes = 524288;
const QString stateEvent = QStringLiteral("led_scoreboard_state");

} // namespace

ScoreboardController::ScoreboardController() : ScoreboardController(ScoreboardLinkEnvironment::system()) {}

ScoreboardController::ScoreboardController(ScoreboardLinkEnvironment environment)
    : environment(std::move(environment))
{
    // Lets a QHostAddress travel as an argument of queued calls.
    qRegisterMetaType<QHostAddress>();
    settings = ScoreboardLinkSettings::load(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)));
    moveToThread(&thread);
    // Connected before the thread starts, so the signal cannot be missed. The object already
    // belongs to the thread, so both slots run there.
    connect(&thread, &QThread::started, this, &ScoreboardController::setupInThread);
    connect(&thread, &QThread::finished, this, &ScoreboardController::teardownInThread);
    thread.start(QThread::InheritPriority);
}

ScoreboardController::~ScoreboardController()
{
    thread.quit();
    // Returns after teardownInThread is through, because finished is emitted in the ending thread
    // itself; the members it uses are still alive until then.
    thread.wait();
}

void ScoreboardController::setupInThread()
{
    interfaces.entries = environment.interfaceEntries();
    interfaces.readAtMs = environment.monotonicMs();

    const QHostAddress address = DatagramChannel::bindAddressFromSetting(settings.bindAddress, "scoreboards");
    udpSocket = environment.createChannel("scoreboards");
    udpSocket->setParent(this);
    if (!udpSocket->bind(address, ScoreboardPort, ReceiveBufferBytes))
        qCWarning(lcScoreboard).noquote().nospace()
            << "scoreboards: cannot bind UDP port " << ScoreboardPort << " on " << address.toString() << ": "
            << udpSocket->errorString() << "; scoreboards are found only through the timing link";
    connect(udpSocket, &DatagramChannel::readyRead, this, &ScoreboardController::processUdpData);

    procTimer = new QTimer(this);
    connect(procTimer, &QTimer::timeout, this, &ScoreboardController::procTimeout);
    procTimer->start(environment.procIntervalMs);

    // Has no parent, unlike procTimer, so teardownInThread must delete it; it stays idle here.
    cycleTimer = new QTimer;
    connect(cycleTimer, &QTimer::timeout, this, &ScoreboardController::cycleResultsTimeout);
}

void ScoreboardController::teardownInThread()
{
    // The controllers go first, while the socket that carries their commands still exists.
    stopControllers();
    cycleTimer->stop();
    delete cycleTimer;
    cycleTimer = nullptr;
    procTimer->stop();
    delete procTimer;
    procTimer = nullptr;
    delete udpSocket;
    udpSocket = nullptr;
}

void ScoreboardController::stopControllers()
{
    // All threads are asked first, so that the waits below overlap.
    for (const ScoreboardInfo &entry : qAsConst(registry))
        entry.controller->stop();
    for (ScoreboardInfo &entry : registry) {
        delete entry.controller;
        // The entries stay behind in the registry, so the pointer must not dangle.
        entry.controller = nullptr;
    }
}

void ScoreboardController::processUdpData()
{
    QByteArray buffer(MaxDatagramBytes, Qt::Uninitialized);
    while (udpSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = udpSocket->readDatagram(buffer.data(), buffer.size(), &sender, &senderPort);
        if (size <= 0)
            continue;
        if (!SenderCheck::admits(sender, interfaces, environment.monotonicMs(), environment.interfaceEntries,
                                 rejectedSenders, "scoreboards", ScoreboardPort))
            continue;
        const QByteArray datagram = buffer.left(int(size));
        // From the socket just this text form goes on. Binary announcements, which begin with AA
        // 55, and answers without the prefix reach the decoder through decoderScoreboardData,
        // which passes on any bytes.
        if (datagram.startsWith("SCOREBOARD:"))
            decodeScoreboardDatagram(datagram, sender, senderPort);
    }
}

void ScoreboardController::decoderScoreboardData(QByteArray data, QHostAddress ha, ushort port)
{
    decodeScoreboardDatagram(data, ha, port);
}

// Must run in the registry's thread, since the registry has no lock. The state is reported on
// every announcement, not just the first, so listeners see repeats while a board stays alive.
void ScoreboardController::decodeScoreboardDatagram(const QByteArray &data, const QHostAddress &sender,
                                                    quint16 port)
{
    const ScoreboardDatagram datagram = ScoreboardDatagram::decode(data, sender, port);
    AbstractScoreboardController *receiver = nullptr;
    if (datagram.isAnnouncement()) {
        ScoreboardInfo *entry = registerAnnouncement(datagram, sender);
        if (!entry)
            return;
        emit pluginSignal(stateEvent, datagram.state);
        // An announcement belongs to its own id: forwarded by address, a second
        // board behind the same address would retype the first one's controller.
        receiver = entry->controller;
    } else {
        receiver = answeringController(data, sender);
    }
    // An answer from an address that fits no entry is dropped. The decoded copy is passed on
    // instead of the raw bytes, because decode may have rewritten the type inside a binary
    // announcement.
    if (receiver)
        QMetaObject::invokeMethod(receiver, "scoreboardAnswerReceived", Qt::AutoConnection,
                                  Q_ARG(QByteArray, datagram.data));
}

// The returned pointer leads into the registry, so it must be used before an entry is added or
// removed.
ScoreboardInfo *ScoreboardController::registerAnnouncement(const ScoreboardDatagram &announcement,
                                                           const QHostAddress &sender)
{
    auto found = registry.find(announcement.id);
    if (found == registry.end()) {
        // Reached for new ids only: with 64 boards known, a 65th is refused while the known ones
        // are still refreshed. The flag keeps a refused board from logging a warning with every
        // announcement.
        if (registry.size() >= MaxScoreboards) {
            if (!registryFullWarned)
                qCWarning(lcScoreboard).noquote()
                    << "scoreboards: already" << MaxScoreboards << "scoreboards known; the announcement of"
                    << announcement.id << "from" << SenderCheck::plainAddress(sender).toString()
                    << "and of every further new scoreboard is ignored";
            registryFullWarned = true;
            return nullptr;
        }
        ScoreboardInfo entry;
        entry.id = announcement.id;
        entry.controller = createController(announcement.id);
        found = registry.insert(announcement.id, entry);
    }
    // Refreshed every time, so a board that comes back under the same id with another address or
    // port is followed there and keeps its controller.
    ScoreboardInfo &entry = found.value();
    entry.type = announcement.type;
    entry.node = announcement.node;
    entry.serial = announcement.serial;
    entry.address = SenderCheck::plainAddress(sender);
    entry.port = announcement.replyPort;
    // Counted in ticks of procTimer: after 30 ticks without an announcement the board is reported
    // as disconnected.
    entry.ttl = 30;
    return &entry;
}

// The controller has no parent and belongs to its registry entry until stopControllers deletes it.
// A board may appear long after the settings were made, so the current brightness and reversion
// are handed over first, then the board is cleared. The slots are found by name at run time, so
// renaming one does not fail the build.
AbstractScoreboardController *ScoreboardController::createController(const QString &id)
{
    auto *controller = new AbstractScoreboardController(
        id, AbstractScoreboardController::Timing{environment.waitTickMs, environment.makeStartHoldMs});
    connect(controller, &AbstractScoreboardController::sendToScoreboard, this,
            &ScoreboardController::sendToScoreboard);
    QMetaObject::invokeMethod(controller, "setBrightness", Qt::AutoConnection, Q_ARG(int, brightness));
    QMetaObject::invokeMethod(controller, "setReversion", Qt::AutoConnection, Q_ARG(bool, reversion));
    QMetaObject::invokeMethod(controller, "clearScoreboard", Qt::AutoConnection);
    return controller;
}

AbstractScoreboardController *ScoreboardController::answeringController(const QByteArray &data,
                                                                        const QHostAddress &sender) const
{
    const QHostAddress address = SenderCheck::plainAddress(sender);
    // The third byte is taken as the node; a datagram shorter than three bytes gives -1.
    const int sourceNode = data.size() > 2 ? quint8(data.at(2)) : -1;
    const QHash<QString, ScoreboardInfo> entries = registry;
    for (const ScoreboardInfo &entry : entries) {
        if (entry.address != address)
            continue;
        // Boards of these two types can share an address and are told apart by node: with nodes 1
        // and 2 behind one address, an answer whose third byte is 2 goes to the second. For other
        // types the address alone decides.
        if ((entry.type == 152 || entry.type == 154) && entry.node != sourceNode)
            continue;
        return entry.controller;
    }
    return nullptr;
}

void ScoreboardController::sendToScoreboard(QByteArray data, QString scoreboardId)
{
    const auto found = registry.constFind(scoreboardId);
    // Port 0 cannot be sent to, and the socket is null after teardown. The lifetime is not
    // checked, so a board reported as disconnected is still sent its commands.
    if (found == registry.constEnd() || found->port == 0 || !udpSocket)
        return;
    udpSocket->writeDatagram(data.constData(), data.size(), found->address, found->port);
}

void ScoreboardController::procTimeout()
{
    // The old value is tested: starting at 1, the first tick sends at once and sets 5, the next
    // four ticks see 5, 4, 3 and 2, and the one after sends again.
    const int countdown = brightnessCountdown--;
    if (countdown == 1) {
        for (const ScoreboardInfo &entry : qAsConst(registry)) {
            if (entry.ttl != 0)
                QMetaObject::invokeMethod(entry.controller, "setBrightness", Qt::AutoConnection,
                                          Q_ARG(int, -1));
        }
        brightnessCountdown = 5;
    }
    for (ScoreboardInfo &entry : registry) {
        // Zero is the resting state of a silent board, so its disconnection is reported once.
        // Entry and controller are kept for its return.
        if (entry.ttl == 0)
            continue;
        if (--entry.ttl == 0)
            emit pluginSignal(stateEvent, QJsonObject{{QStringLiteral("scoreboardId"), entry.id},
                                                      {QStringLiteral("connected"), false},
                                                      {QStringLiteral("scoreboardType"), entry.type}});
    }
}
