#pragma once

#include "apikeys.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include <memory>

class QWebSocket;
class QWebSocketServer;
class RaceStore;
namespace WsFrames {
struct Frame;
}

// The WebSocket on port 3709: each connection's first frame, within 10 s, is a
// hello with an accepted key; frames are relayed only between connections of one
// key ("printTicket" to ticket printers, "ticketPrinted" and printer hellos to
// timing programs, "apiKey" removed), and new lines of the races' update logs are
// pushed to the timing programs that follow them. The log is polled, since an
// import in another process writes it too.
class WsRelay : public QObject
{
    Q_OBJECT

public:
    static constexpr int port = 3709;
    static constexpr int helloTimeoutMs = 10000;
    static constexpr int pollIntervalMs = 250;
    static constexpr quint64 maxMessageSize = 1024 * 1024;

    WsRelay(const ApiKeys &keys, const QString &databasePath, QObject *parent = nullptr);
    ~WsRelay() override;

    // A null configuration gives ws, otherwise wss.
    bool listen(const QHostAddress &address, const QSslConfiguration &tls, QString *error);
    void close();

private:
    struct Peer;
    void accept();
    void receive(Peer *peer, const QString &text);
    void reject(Peer *peer, const QString &reason);
    void greet(Peer *peer, const WsFrames::Frame &hello);
    void relayToPeers(const Peer *from, bool toTicketPrinters, const QString &text);
    void pushUpdates();
    void drop(QWebSocket *socket);

    ApiKeys keys;
    QString databasePath;
    std::unique_ptr<RaceStore> store;
    QWebSocketServer *server = nullptr;
    QHash<QWebSocket *, Peer *> peers;
    QTimer pollTimer;
};
