/*
 * Accepts WebSocket connections, ties each to an API key and passes frames between those that
 * share one. accept() makes a Peer per socket; receive() checks each text frame and hands hellos
 * to greet() and ticket frames to relayToPeers(). Separately, pollTimer runs pushUpdates(), which
 * reads the store from the positions that greet() recorded. A refused peer goes through reject(),
 * which only starts the closing; drop() frees it once the socket disconnects. listen() has to
 * succeed first, since it opens the store that greet() and pushUpdates() use.
 */
#include "wsrelay.h"

#include "racestore.h"
#include "wsframes.h"

#include <QDebug>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

// Created in accept() and deleted only in drop(). The lambdas connected in accept() hold it as a
// raw pointer.
struct WsRelay::Peer
{
    QWebSocket *socket = nullptr;
    bool greeted = false;
    // Set by reject(). The peer stays in the hash until its socket disconnects, so receiving,
    // relaying and pushing all test this flag.
    bool rejected = false;
    bool ticketPrinter = false;
    // Digest of the key in the hello. Later frames must match it, and relaying compares it to find
    // peers of the same key.
    QByteArray keyDigest;
    QStringList raceUuids;
    // Per race, where the next read of the update log starts: the position found at the hello,
    // then that of the last line sent.
    QHash<QString, qint64> positions;
    QTimer helloTimer;
};

WsRelay::WsRelay(const ApiKeys &keys, const QString &databasePath, QObject *parent)
    : QObject(parent), keys(keys), databasePath(databasePath)
{
    pollTimer.setInterval(pollIntervalMs);
    connect(&pollTimer, &QTimer::timeout, this, &WsRelay::pushUpdates);
}

WsRelay::~WsRelay()
{
    close();
}

bool WsRelay::listen(const QHostAddress &address, const QSslConfiguration &tls, QString *error)
{
    // Opened before the server, so that no hello can arrive without a store to look up its races
    // in.
    store = std::make_unique<RaceStore>(QStringLiteral("racecontrol-relay"));
    if (!store->open(databasePath)) {
        *error = store->lastError();
        return false;
    }
    server = new QWebSocketServer(
        QStringLiteral("racecontrol"),
        tls.isNull() ? QWebSocketServer::NonSecureMode : QWebSocketServer::SecureMode, this);
    if (!tls.isNull())
        server->setSslConfiguration(tls);
    if (!server->listen(address, port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(server->errorString());
        return false;
    }
    connect(server, &QWebSocketServer::newConnection, this, &WsRelay::accept);
    // Started last: a listen() that fails leaves nothing polling.
    pollTimer.start();
    return true;
}

void WsRelay::close()
{
    pollTimer.stop();
    // A copy of the keys, because drop() removes entries from the hash during the loop.
    const QList<QWebSocket *> sockets = peers.keys();
    for (QWebSocket *socket : sockets) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        // Closing may already have emitted disconnected and so run drop(); this second call then
        // finds no entry and returns.
        drop(socket);
    }
    if (server)
        server->close();
}

void WsRelay::accept()
{
    while (QWebSocket *socket = server->nextPendingConnection()) {
        // A message can be split over several frames, so the whole and the single frame are both
        // limited.
        socket->setMaxAllowedIncomingMessageSize(maxMessageSize);
        socket->setMaxAllowedIncomingFrameSize(maxMessageSize);
        auto *peer = new Peer;
        peer->socket = socket;
        peers.insert(socket, peer);
        peer->helloTimer.setSingleShot(true);
        connect(&peer->helloTimer, &QTimer::timeout, this,
                [this, peer] { reject(peer, QStringLiteral("no hello within 10 s")); });
        peer->helloTimer.start(helloTimeoutMs);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, peer](const QString &text) { receive(peer, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, peer](const QByteArray &) {
            // Once greeted, a peer may send binary frames; they are ignored.
            if (!peer->greeted)
                reject(peer, QStringLiteral("a binary frame before the hello"));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void WsRelay::drop(QWebSocket *socket)
{
    // Taking the entry out first makes a repeated call for the same socket harmless: it gets null.
    Peer *peer = peers.take(socket);
    if (!peer)
        return;
    delete peer;
    // Deferred, because this can run inside the socket's own disconnected signal.
    socket->deleteLater();
}

void WsRelay::reject(Peer *peer, const QString &reason)
{
    if (!peer->rejected) {
        // The reason only: keys and frames stay out of the log.
        qInfo().noquote() << "racecontrol: WebSocket from" << peer->socket->peerAddress().toString()
                          << "closed:" << reason;
        peer->rejected = true;
    }
    peer->helloTimer.stop();
    peer->socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

void WsRelay::receive(Peer *peer, const QString &text)
{
    // Frames can still arrive between the start of the closing and the disconnect.
    if (peer->rejected)
        return;
    const WsFrames::Frame frame = WsFrames::read(text);
    if (!peer->greeted) {
        // Text that is not JSON also ends the connection here, while after the hello it is merely
        // ignored.
        if (frame.kind != WsFrames::Kind::Hello)
            return reject(peer, QStringLiteral("the first frame is not a hello"));
        if (!frame.hasKey || !keys.accepts(frame.apiKey))
            return reject(peer, QStringLiteral("the hello's key is not accepted"));
        return greet(peer, frame);
    }
    if (frame.kind == WsFrames::Kind::NotJson)
        return;
    // Checked before the kind is looked at, so even a frame that the switch ignores must repeat
    // the key of the hello.
    if (!frame.hasKey || ApiKeys::digest(frame.apiKey) != peer->keyDigest)
        return reject(peer, QStringLiteral("a frame with another key"));
    switch (frame.kind) {
    case WsFrames::Kind::Hello:
        // A further hello under the same key replaces the list of followed races without a new
        // connection.
        return greet(peer, frame);
    case WsFrames::Kind::PrintTicket:
        return relayToPeers(peer, true, WsFrames::relayed(frame.object));
    case WsFrames::Kind::TicketPrinted:
        return relayToPeers(peer, false, WsFrames::relayed(frame.object));
    default:
        return;
    }
}

void WsRelay::greet(Peer *peer, const WsFrames::Frame &hello)
{
    peer->helloTimer.stop();
    peer->greeted = true;
    // Has to be set before the relay below, which picks its receivers by this digest.
    peer->keyDigest = ApiKeys::digest(hello.apiKey);
    peer->ticketPrinter = hello.fromTicketPrinter;
    if (peer->ticketPrinter) {
        relayToPeers(peer, false, WsFrames::relayed(hello.object));
        return;
    }
    QHash<QString, qint64> positions;
    for (const QString &raceUuid : hello.raceUuids) {
        // A race already followed keeps its position, so a repeated hello skips nothing: with 40
        // stored and the log now at 45, the next poll still reads from 40. A new race starts at
        // the log's last position, so its older lines are not pushed.
        qint64 position = peer->positions.value(raceUuid, -1);
        if (position < 0 && !store->lastPosition(raceUuid, &position)) {
            qWarning().noquote() << "racecontrol: cannot follow a race's update log:" << store->lastError();
            position = 0;
        }
        positions.insert(raceUuid, position);
    }
    peer->raceUuids = hello.raceUuids;
    // Replaced as a whole: a race missing from this hello loses its position and starts afresh if
    // it is named again later.
    peer->positions = positions;
}

void WsRelay::relayToPeers(const Peer *from, bool toTicketPrinters, const QString &text)
{
    for (Peer *peer : qAsConst(peers)) {
        if (peer != from && peer->greeted && !peer->rejected && peer->keyDigest == from->keyDigest &&
            peer->ticketPrinter == toTicketPrinters)
            peer->socket->sendTextMessage(text);
    }
}

void WsRelay::pushUpdates()
{
    for (Peer *peer : qAsConst(peers)) {
        if (!peer->greeted || peer->rejected || peer->ticketPrinter)
            continue;
        bool registrationsChanged = false;
        for (const QString &raceUuid : qAsConst(peer->raceUuids)) {
            QList<QPair<qint64, QByteArray>> lines;
            if (!store->updateLines(raceUuid, peer->positions.value(raceUuid), 500, &lines)) {
                qWarning().noquote() << "racecontrol: cannot read an update log:" << store->lastError();
                // Ends the round for the remaining peers too. This race's position has not moved,
                // so the next tick reads from the same place.
                return;
            }
            for (const auto &line : lines) {
                peer->socket->sendTextMessage(WsFrames::journalUpdated(raceUuid, line.second));
                const QByteArray action = QJsonDocument::fromJson(line.second)
                                              .object()
                                              .value(QLatin1String("action"))
                                              .toString()
                                              .toUtf8();
                // One flag for all races and lines of the round: three such actions give three
                // journal frames but a single registrations frame. A line that is no JSON object
                // yields an empty action and is still passed on.
                registrationsChanged = registrationsChanged || action.endsWith("RegItem");
            }
            if (!lines.isEmpty())
                peer->positions.insert(raceUuid, lines.last().first);
        }
        if (!registrationsChanged)
            continue;
        // The client replaces its whole list from this frame, so it names every race of the hello.
        QList<QPair<QString, QList<QPair<QString, QByteArray>>>> races;
        for (const QString &raceUuid : qAsConst(peer->raceUuids)) {
            QList<QPair<QString, QByteArray>> registrations;
            if (!store->registrations(raceUuid, &registrations)) {
                qWarning().noquote() << "racecontrol: cannot read registrations:" << store->lastError();
                return;
            }
            races.append({raceUuid, registrations});
        }
        peer->socket->sendTextMessage(WsFrames::regItemsUpdated(races));
    }
}
