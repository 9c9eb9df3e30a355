#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QUrl>
#include <QVector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A race-control server the test scripts: HTTP/1.1 (keep-alive, requests split
// over several reads) on one port and a WebSocket server on another of the same
// loopback address, plain or TLS. It records what arrives and answers each path
// as scripted, including the faults a real server does not make on demand.
class TestRaceControlServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The body decoded as an HTML form, and its "jsonParam" read as JSON.
        QMap<QString, QString> form;
        QJsonObject json;
        // Which HTTP connection carried it (0 = the first accepted).
        int connection = -1;
        // When it was complete, on the server's clock.
        qint64 atMs = 0;

        QByteArray header(const QByteArray &name) const;
        // The "Cookie" header's pairs.
        QMap<QByteArray, QByteArray> cookies() const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray body = QByteArrayLiteral("{\"status\":\"ok\"}");
        QList<QByteArray> setCookies;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        // Never answered; the connection stays open.
        bool hang = false;
    };

    struct Frame
    {
        int connection = -1;
        QString text;
        qint64 atMs = 0;
        QJsonObject json() const;
    };

    // The journal upload; unless scripted, it is confirmed with the request's "logSize".
    static constexpr const char *journalPath = "/journals/process_tarsel_journal.php";

    explicit TestRaceControlServer(QObject *parent = nullptr);
    ~TestRaceControlServer() override;

    // Serves both ports over TLS with this configuration's certificate and key.
    void setTls(const QSslConfiguration &configuration);
    // Listens on address:httpPort (HTTP) and address:webSocketPort; false (and a
    // QWARN naming what failed) when a port cannot be bound.
    bool listen(const QHostAddress &address, quint16 httpPort, quint16 webSocketPort = 3709);
    // The address the product is pointed at: "http://A:P" or "https://A:P".
    QString httpAddress() const;

    void script(const QByteArray &path, const Reply &reply);
    // Back to the path's own answer.
    void unscript(const QByteArray &path) { scripts.remove(path); }

    // Stops listening, so new connections are refused; resume() listens again.
    void refuse();
    bool resume();
    // Drops every open connection (HTTP and WebSocket) without a close frame.
    void dropConnections();
    // Sends a text frame to every open WebSocket connection.
    void push(const QString &frame);
    int openWebSockets() const;
    // Milliseconds since the server was made; requests and frames carry it.
    qint64 clockMs() const { return clock.elapsed(); }

    QVector<Request> requests;
    QVector<Frame> frames;
    int httpConnections = 0;
    int webSocketConnections = 0;
    // The request URL of each WebSocket connection, in order.
    QVector<QUrl> webSocketUrls;
    // The close code of each connection that ended, in order of ending.
    QVector<int> closeCodes;
    // Errors of TLS handshakes the server saw (a client refusing the certificate).
    int tlsFailures = 0;

    // The requests for one path, and the frames with one "action" (hello: none).
    QVector<Request> requestsFor(const QByteArray &path) const;
    QVector<Frame> framesWithAction(const QString &action) const;
    // Every journal chunk received: the upload requests' "jsonParam".
    QVector<QJsonObject> journalChunks() const;

signals:
    void requestReceived();
    void webSocketConnected();
    void frameReceived();
    void webSocketClosed();

private:
    void acceptHttp();
    void readHttp(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);
    Reply replyFor(const Request &request) const;
    void acceptWebSocket();
    bool listenHttp();
    bool listenWebSocket();
    // Says what could not be bound; false.
    bool cannotListen(quint16 port, const QString &error) const;

    QElapsedTimer clock;
    QHostAddress address;
    quint16 httpPort = 0;
    quint16 webSocketPort = 0;
    bool tls = false;
    QSslConfiguration tlsConfiguration;
    QTcpServer *httpServer = nullptr;
    QWebSocketServer *webSocketServer = nullptr;
    QHash<QTcpSocket *, QByteArray> buffers;
    QHash<QTcpSocket *, int> connectionIndex;
    QList<QWebSocket *> webSockets;
    QHash<QByteArray, Reply> scripts;
};

// Certificates made with openssl for a TLS test: a CA and a server certificate it
// signed for one IP address.
struct TestCertificates
{
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey key;
    // Empty on success, else what failed.
    QString error;

    // Runs openssl in `folder`; `serverIp` goes into the subject alternative name.
    static TestCertificates make(const QString &folder, const QHostAddress &serverIp);
    // A server configuration with the certificate and key.
    QSslConfiguration serverConfiguration() const;
};
