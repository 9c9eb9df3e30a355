/*
 * Plays the race control side for tests: an HTTP server and a WebSocket server on one address,
 * both plain or both TLS. Each HTTP request is parsed from its connection's buffer, recorded,
 * announced by a signal and then answered from the scripted replies; WebSocket frames are recorded
 * and announced too. setTls() must come before listen(), which creates the servers. refuse() and
 * resume() take the listeners away and bring them back while accepted connections and records
 * stay. TestCertificates makes the keys and certificates for TLS with the openssl program.
 */
#include "testracecontrolserver.h"

#include "formbody.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

// A TCP server whose connections speak TLS from the first byte.
class TlsTcpServer : public QTcpServer
{
public:
    // failures points to the owner's counter, which must outlive this server and its sockets.
    TlsTcpServer(const QSslConfiguration &configuration, int *failures, QObject *parent)
        : QTcpServer(parent), configuration(configuration), failures(failures)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        // The socket takes over the descriptor here; if that fails, there is no connection to
        // queue.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(configuration);
        QObject::connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                         [this] { ++*failures; });
        // A client that refuses the certificate ends the handshake.
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this, socket] {
            // Errors after the handshake, such as the client closing the connection, are ordinary
            // and not counted.
            if (!socket->isEncrypted())
                ++*failures;
        });
        // The socket is queued before its handshake is done. That is enough for the reader, since
        // readyRead reports decrypted data only.
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration configuration;
    int *failures;
};

// Other codes get a filler word, which keeps the status line well formed; clients go by the
// number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Header names ignore case in HTTP. The first match wins, and a missing header looks the same as
// an empty one.
QByteArray TestRaceControlServer::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

// Splits at the first '=' only: "a=1; b=x=y" gives a as "1" and b as "x=y". Parts without a name
// are skipped, and a repeated name keeps its last value.
QMap<QByteArray, QByteArray> TestRaceControlServer::Request::cookies() const
{
    QMap<QByteArray, QByteArray> pairs;
    for (const QByteArray &pair : header("Cookie").split(';')) {
        const QByteArray trimmed = pair.trimmed();
        const int eq = trimmed.indexOf('=');
        if (eq > 0)
            pairs.insert(trimmed.left(eq), trimmed.mid(eq + 1));
    }
    return pairs;
}

// Text that is not a JSON object gives an empty object.
QJsonObject TestRaceControlServer::Frame::json() const
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

TestRaceControlServer::TestRaceControlServer(QObject *parent) : QObject(parent)
{
    // Times of requests and frames count from here, so they can be compared with each other.
    clock.start();
}

TestRaceControlServer::~TestRaceControlServer()
{
    // abort() can emit disconnected, whose lambda edits webSockets and emits a signal.
    // Disconnecting first keeps it from running during this loop and in a half-destroyed object.
    for (QWebSocket *socket : qAsConst(webSockets)) {
        socket->disconnect(this);
        socket->abort();
    }
    qDeleteAll(webSockets);
}

void TestRaceControlServer::setTls(const QSslConfiguration &configuration)
{
    tls = true;
    tlsConfiguration = configuration;
}

bool TestRaceControlServer::listen(const QHostAddress &on, quint16 http, quint16 webSocket)
{
    address = on;
    httpPort = http;
    webSocketPort = webSocket;
    // When HTTP cannot listen, the WebSocket server is not tried.
    return listenHttp() && listenWebSocket();
}

// Returns false in every case, so that callers can report and fail in one statement.
bool TestRaceControlServer::cannotListen(quint16 port, const QString &error) const
{
    QWARN(qPrintable(QStringLiteral("test server: cannot listen on %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(error)));
    return false;
}

bool TestRaceControlServer::listenHttp()
{
    if (tls)
        httpServer = new TlsTcpServer(tlsConfiguration, &tlsFailures, this);
    else
        httpServer = new QTcpServer(this);
    connect(httpServer, &QTcpServer::newConnection, this, &TestRaceControlServer::acceptHttp);
    if (!httpServer->listen(address, httpPort))
        return cannotListen(httpPort, httpServer->errorString());
    // Port 0 lets the system choose. Keeping the real port gives httpAddress() a usable value and
    // lets resume() listen on the same one.
    httpPort = httpServer->serverPort();
    return true;
}

bool TestRaceControlServer::listenWebSocket()
{
    webSocketServer =
        new QWebSocketServer(QStringLiteral("race control"),
                             tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    if (tls) {
        webSocketServer->setSslConfiguration(tlsConfiguration);
        connect(webSocketServer, &QWebSocketServer::sslErrors, this, [this] { ++tlsFailures; });
        connect(webSocketServer, &QWebSocketServer::peerVerifyError, this, [this] { ++tlsFailures; });
    }
    // Accept errors count as TLS failures as well, even on a plain server.
    connect(webSocketServer, &QWebSocketServer::acceptError, this, [this] { ++tlsFailures; });
    connect(webSocketServer, &QWebSocketServer::newConnection, this, &TestRaceControlServer::acceptWebSocket);
    if (!webSocketServer->listen(address, webSocketPort))
        return cannotListen(webSocketPort, webSocketServer->errorString());
    return true;
}

QString TestRaceControlServer::httpAddress() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), address.toString())
        .arg(httpPort);
}

// The path is matched against the whole request target, query included: a script for "/a" does not
// answer "/a?x=1". A later script for the same path takes over.
void TestRaceControlServer::script(const QByteArray &path, const Reply &reply)
{
    scripts.insert(path, reply);
}

// New connections are refused from here on. Accepted sockets were given to this object as parent,
// so deleting the servers leaves them open; dropConnections() ends those. A second call does
// nothing.
void TestRaceControlServer::refuse()
{
    delete httpServer;
    httpServer = nullptr;
    delete webSocketServer;
    webSocketServer = nullptr;
}

// Needs a refuse() before it: this creates new servers, which cannot bind while the old ones hold
// the ports.
bool TestRaceControlServer::resume()
{
    return listenHttp() && listenWebSocket();
}

void TestRaceControlServer::dropConnections()
{
    // abort() can run the disconnected lambdas at once, and they remove entries from buffers and
    // webSockets. Both loops therefore walk copies.
    const QList<QTcpSocket *> sockets = buffers.keys();
    for (QTcpSocket *socket : sockets)
        socket->abort();
    const QList<QWebSocket *> open = webSockets;
    for (QWebSocket *socket : open)
        socket->abort();
}

// Reaches the sockets open now; nothing is kept for a client that connects later.
void TestRaceControlServer::push(const QString &frame)
{
    for (QWebSocket *socket : qAsConst(webSockets))
        socket->sendTextMessage(frame);
}

int TestRaceControlServer::openWebSockets() const
{
    return webSockets.size();
}

QVector<TestRaceControlServer::Request> TestRaceControlServer::requestsFor(const QByteArray &path) const
{
    QVector<Request> found;
    for (const Request &request : requests) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// A frame that is not JSON, or has no action, counts as having an empty action.
QVector<TestRaceControlServer::Frame> TestRaceControlServer::framesWithAction(const QString &action) const
{
    QVector<Frame> found;
    for (const Frame &frame : frames) {
        if (frame.json().value(QLatin1String("action")).toString() == action)
            found.append(frame);
    }
    return found;
}

void TestRaceControlServer::acceptHttp()
{
    while (QTcpSocket *socket = httpServer->nextPendingConnection()) {
        // Open connections outlive a refuse(), which only stops the listening.
        socket->setParent(this);
        buffers.insert(socket, QByteArray());
        // Numbers start at 0 and are not reused, so two requests with the same number came over
        // one kept-alive connection.
        connectionIndex.insert(socket, httpConnections++);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHttp(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
            connectionIndex.remove(socket);
            // The socket is still emitting its signal here, so it cannot be deleted directly.
            socket->deleteLater();
        });
    }
}

// TCP may deliver a request in pieces or several at once. Bytes collect in the connection's
// buffer, and the loop takes whole requests off its front until the rest is incomplete; that rest
// waits for the next readyRead.
void TestRaceControlServer::readHttp(QTcpSocket *socket)
{
    QByteArray &buffer = buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // value() gives an empty string when the request line has too few words, where at() would
        // assert.
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        // Without a Content-Length header the request ends at the blank line.
        int contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = line.mid(colon + 1).trimmed().toInt();
        }
        // With the blank line's "\r\n\r\n" at offset 100 and a length of 20, the request is
        // complete at 124 bytes. Until then nothing is removed, and the headers are parsed again
        // on the next read.
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        buffer.remove(0, headerEnd + 4 + contentLength);
        request.form = FormBody::decode(request.body);
        // The JSON document travels as text in the form field jsonParam; without that field, json
        // is an empty object.
        request.json =
            QJsonDocument::fromJson(request.form.value(QStringLiteral("jsonParam")).toUtf8()).object();
        request.connection = connectionIndex.value(socket);
        request.atMs = clock.elapsed();
        requests.append(request);

        // The reply is chosen before the signal, so a script() call made in a slot of
        // requestReceived takes effect from the next request on.
        const Reply reply = replyFor(request);
        emit requestReceived();
        // The client gets no answer and the connection stays open; later requests on it are still
        // read.
        if (reply.hang)
            continue;
        // With the socket as context, the timer's answer is dropped if the socket is deleted
        // during the delay.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, socket, [this, socket, reply] { answer(socket, reply); });
        else
            answer(socket, reply);
    }
}

// A scripted reply comes first, for the journal path too. An unscripted journal chunk is confirmed
// with the position the client sent, so logSize 500 comes back as newLogPos 500. Other unscripted
// paths get a default Reply.
TestRaceControlServer::Reply TestRaceControlServer::replyFor(const Request &request) const
{
    if (scripts.contains(request.path) || request.path != journalPath)
        return scripts.value(request.path, Reply());
    // A server that took the whole chunk.
    Reply confirmation;
    confirmation.body = QJsonDocument(QJsonObject{{"status", "ok"},
                                                  {"raceUuid", request.json.value("raceUuid")},
                                                  {"newLogPos", request.json.value("logSize")}})
                            .toJson(QJsonDocument::Compact);
    return confirmation;
}

QVector<QJsonObject> TestRaceControlServer::journalChunks() const
{
    QVector<QJsonObject> chunks;
    for (const Request &request : requestsFor(journalPath))
        chunks.append(request.json);
    return chunks;
}

// Content-Length counts the body's bytes, which tells the client where the answer ends, since the
// connection is not closed after it.
void TestRaceControlServer::answer(QTcpSocket *socket, const Reply &reply)
{
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
        "\r\n";
    // Each cookie needs a Set-Cookie line of its own, because cookies cannot be joined in one
    // header.
    for (const QByteArray &cookie : reply.setCookies)
        response += "Set-Cookie: " + cookie + "\r\n";
    for (const auto &header : reply.headers)
        response += header.first + ": " + header.second + "\r\n";
    response += "\r\n" + reply.body;
    socket->write(response);
}

void TestRaceControlServer::acceptWebSocket()
{
    while (QWebSocket *socket = webSocketServer->nextPendingConnection()) {
        // The index numbers connections in order of acceptance and tags their frames. It is not a
        // position in webSockets, which shrinks as sockets close.
        const int index = webSocketConnections++;
        socket->setParent(this);
        webSockets.append(socket);
        webSocketUrls.append(socket->requestUrl());
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
            frames.append(Frame{index, text, clock.elapsed()});
            emit frameReceived();
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // The list is updated and the close code stored before webSocketClosed, so its slots
            // see the new state.
            webSockets.removeAll(socket);
            closeCodes.append(int(socket->closeCode()));
            socket->deleteLater();
            emit webSocketClosed();
        });
        emit webSocketConnected();
    }
}

// Makes an authority, then a server key with a signing request, then the server's certificate
// signed by that authority, all as files in folder. The first failure is kept in error and the
// later steps do nothing, so callers check error before using the rest.
TestCertificates TestCertificates::make(const QString &folder, const QHostAddress &serverIp)
{
    TestCertificates made;
    const auto run = [&folder, &made](const QStringList &arguments) {
        if (!made.error.isEmpty())
            return;
        QProcess openssl;
        openssl.setWorkingDirectory(folder);
        // Brings openssl's error output into readAll() for the message below.
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() is also false when openssl cannot be started or runs longer than 60
        // seconds; errorString() then says which.
        if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0)
            made.error = QStringLiteral("openssl %1 failed: %2 %3")
                             .arg(arguments.join(QLatin1Char(' ')), openssl.errorString(),
                                  QString::fromLocal8Bit(openssl.readAll()));
    };
    {
        // The inner block closes the file, and so flushes it, before openssl reads it.
        QFile extensions(folder + QStringLiteral("/server.ext"));
        if (!extensions.open(QIODevice::WriteOnly)) {
            made.error = QStringLiteral("cannot write %1").arg(extensions.fileName());
            return made;
        }
        // The address goes in as a subjectAltName of type IP, which is what clients compare when
        // they connect to a bare address.
        extensions.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\nsubjectAltName=IP:" +
                         serverIp.toString().toLatin1() + "\n");
    }
    // -nodes leaves the key unencrypted, so openssl asks for no passphrase.
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=Mivaro test authority", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"});
    run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
         "/CN=" + serverIp.toString()});
    // x509 takes the extensions from server.ext; the signing request carries none of them.
    run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.pem", "-days", "2", "-extfile", "server.ext"});
    if (!made.error.isEmpty())
        return made;
    // An unreadable file gives empty data and so a null certificate or key, which the check below
    // turns into an error.
    const auto read = [&folder](const char *name) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    made.authority = QSslCertificate(read("ca.pem"), QSsl::Pem);
    made.server = QSslCertificate(read("server.pem"), QSsl::Pem);
    made.key = QSslKey(read("server.key"), QSsl::Rsa, QSsl::Pem);
    if (made.authority.isNull() || made.server.isNull() || made.key.isNull())
        made.error = QStringLiteral("the certificates openssl made cannot be read");
    return made;
}

QSslConfiguration TestCertificates::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(server);
    configuration.setPrivateKey(key);
    // The server asks clients for no certificate; only the client checks its peer.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}
