/*
 * Exchanges data with the race-control server, by HTTP POST for requests and by a WebSocket for
 * frames, on a worker thread of its own. The socket, the network manager and the timers are
 * created and deleted on that thread by setupInThread and teardownInThread. A closed or failed
 * socket starts one shared timer that leads back to openSocket, and each new connection begins
 * with a hello frame, so a changed key, address or race list takes effect by closing the socket.
 * Frames are not queued while it is down; print tickets alone are repeated.
 */
#include "hostdataexchanger.h"

#include "cookiejar.h"
#include "datafolder.h"
#include "guardednetworkaccessmanager.h"
#include "hostexchangersettings.h"
#include "hostrequest.h"
#include "serveraddress.h"
#include "serverlog.h"
#include "socketframes.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

HostDataExchanger::HostDataExchanger()
    : sessionId(newUuid()), serverAddress(QLatin1String(ServerAddress::defaultHttp)),
      wsUrl(QLatin1String(ServerAddress::defaultWebSocket)), linkId(newUuid())
{
    const HostExchangerSettings settings =
        HostExchangerSettings::load(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), sessionId);
    sessionId = settings.sessionId;
    if (settings.serverAddress) {
        serverAddress = *settings.serverAddress;
        wsUrl = ServerAddress::webSocketUrl(serverAddress, wsUrl);
    }

    GuardedNetworkAccessManager::registerMetaTypes();
    // From here on the started and finished handlers run on the worker. The socket and timers are
    // left to setupInThread because a QObject belongs to the thread that creates it.
    moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, this, &HostDataExchanger::setupInThread);
    connect(&workerThread, &QThread::finished, this, &HostDataExchanger::teardownInThread);
    workerThread.start(QThread::InheritPriority);
}

HostDataExchanger::~HostDataExchanger()
{
    // The finished signal is emitted on the worker itself, so teardownInThread has run by the time
    // wait returns.
    workerThread.quit();
    workerThread.wait();
}

void HostDataExchanger::setupInThread()
{
    networkManager = new GuardedNetworkAccessManager;
    connect(networkManager, &QNetworkAccessManager::finished, this, &HostDataExchanger::requestFinished);
    cookieJar = new CookieJar;
    // The manager becomes the jar's parent, so teardown must delete the jar before the manager,
    // not after it.
    networkManager->setCookieJar(cookieJar);

    webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    connect(webSocket, &QWebSocket::connected, this, &HostDataExchanger::socketConnected);
    connect(webSocket, &QWebSocket::disconnected, this, &HostDataExchanger::socketDisconnected);
    connect(webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &HostDataExchanger::socketError);
    connect(webSocket, &QWebSocket::textMessageReceived, this, &HostDataExchanger::wsMessageReceived);

    reconnectTimer = new QTimer;
    reconnectTimer->setSingleShot(true);
    connect(reconnectTimer, &QTimer::timeout, this, &HostDataExchanger::openSocket);

    finalBracketTimer = new QTimer;
    finalBracketTimer->setSingleShot(true);
    connect(finalBracketTimer, &QTimer::timeout, this,
            [this] { makeHostRequest(QLatin1String(HostRequest::finalBracketPairPath), finalPairRequest); });

    // Repeats, unlike the other timers; resendPrint or an acknowledgement stops it.
    printRetryTimer = new QTimer;
    connect(printRetryTimer, &QTimer::timeout, this, &HostDataExchanger::resendPrint);

    abortTimer = new QTimer;
    abortTimer->setSingleShot(true);
    connect(abortTimer, &QTimer::timeout, this, &HostDataExchanger::abortRequest);
}

void HostDataExchanger::teardownInThread()
{
    delete abortTimer;
    abortTimer = nullptr;
    // Cut off before the abort, which could otherwise run socketDisconnected and start a
    // reconnection during teardown.
    webSocket->disconnect(this);
    webSocket->abort();
    delete webSocket;
    webSocket = nullptr;
    delete reconnectTimer;
    reconnectTimer = nullptr;
    // Replies still running end with the manager; none of them reports any more.
    networkManager->disconnect(this);
    pendingReplies.clear();
    delete cookieJar; // saves the cookies
    cookieJar = nullptr;
    delete networkManager;
    networkManager = nullptr;
    delete finalBracketTimer;
    finalBracketTimer = nullptr;
    delete printRetryTimer;
    printRetryTimer = nullptr;
}

void HostDataExchanger::makeHostRequest(QString url, QJsonObject jsonParams)
{
    // The path is appended to the address as it stands, with no slash added.
    QNetworkRequest request(QUrl(QStringLiteral("%1%2").arg(serverAddress, url)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(HostRequest::contentType));
    pendingReplies.append(networkManager->post(request, HostRequest::body(jsonParams, apiKey, linkId)));
    // One timer serves all requests: each new one restarts it, and when it fires every reply still
    // running is aborted.
    abortTimer->start(AbortMs);
    qCDebug(lcServer).noquote() << "Network request" << url;
}

void HostDataExchanger::makeHostRequest(QString url)
{
    makeHostRequest(url, QJsonObject());
}

// Nothing stops the timer when replies finish, so this also runs with an empty list and then
// aborts nothing.
void HostDataExchanger::abortRequest()
{
    qCDebug(lcServer) << "Network request abort";
    // Each abort finishes its reply at once, which takes it off the list.
    const QList<QNetworkReply *> replies = pendingReplies;
    for (QNetworkReply *reply : replies) {
        if (pendingReplies.contains(reply))
            reply->abort();
    }
}

void HostDataExchanger::requestFinished(QNetworkReply *nr)
{
    qCDebug(lcServer).noquote() << "Network request finished, error:"
                                << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(nr->error())
                                << nr->errorString();
    pendingReplies.removeAll(nr);
    // Deleted later, as the reply is still involved in this signal; its error and data stay
    // readable until control returns to the event loop.
    nr->deleteLater();
    if (nr->error() != QNetworkReply::NoError) {
        emit hostError(tr("Ошибка обмена с сервером race-контроля"), nr->errorString());
        return;
    }
    if (const std::optional<QJsonObject> reply = HostRequest::parseReply(nr->readAll()))
        emit hostReplyReceived(*reply);
}

void HostDataExchanger::requestFinalBracketPair(QJsonObject run)
{
    finalPairRequest = HostRequest::finalBracketPairRequest(run);
    // A second call within the delay restarts it and replaces the run, so one request goes out,
    // with the latest run.
    finalBracketTimer->start(FinalBracketDelayMs);
}

void HostDataExchanger::setServerAddress(QString address)
{
    serverAddress = address;
    // An unchanged WebSocket address leaves the connection up. Otherwise closing it brings a
    // reconnection, and openSocket then reads the new wsUrl; a socket already down picks it up at
    // the next attempt.
    const QString derived = ServerAddress::webSocketUrl(address, wsUrl);
    if (derived != wsUrl) {
        wsUrl = derived;
        closeSocket();
    }
    emit serverAddressUpdated(address);
}

void HostDataExchanger::setApiKey(QString key)
{
    if (key != apiKey)
        closeSocket();
    // Set before openSocket, as the hello sent on connecting carries it.
    apiKey = key;
    openSocket();
}

void HostDataExchanger::racesLoaded(QJsonObject data)
{
    raceUuids = data.value(QLatin1String("races")).toObject().keys();
    closeSocket();
    // Started directly, not through startReconnect, so that this delay replaces one already
    // running; a later disconnected signal finds the timer active and leaves it.
    reconnectTimer->start(RaceLoadReconnectMs);
}

void HostDataExchanger::updateCurrentRun(QJsonObject json)
{
    const QVector<QJsonObject> frames = SocketFrames::currentRunUpdates(json, apiKey, linkId);
    for (const QJsonObject &frame : frames)
        sendFrame(frame);
}

void HostDataExchanger::printRemoteTicket(QJsonObject data, int printCount)
{
    // Only one ticket is repeated at a time: a new one ends the retries of the last.
    printRetryTimer->stop();
    pendingPrintMessage = SocketFrames::printTicket(linkId, apiKey, data, printCount);
    qCDebug(lcServer) << "Sending print try";
    sendFrame(pendingPrintMessage);
    printRetriesLeft = PrintRetries;
    printRetryTimer->start(PrintRetryMs);
}

// Sends the same frame again and lowers the count, so a ticket goes out once and then at most
// PrintRetries times more.
void HostDataExchanger::resendPrint()
{
    if (printRetriesLeft == 0)
        return;
    qCDebug(lcServer) << "Resending print retry";
    sendFrame(pendingPrintMessage);
    if (--printRetriesLeft == 0)
        printRetryTimer->stop();
}

void HostDataExchanger::wsMessageReceived(QString msg)
{
    if (SocketFrames::isPrintAcknowledgement(msg))
        printRetryTimer->stop();
    emit wsSocketMsgReceived(msg);
}

void HostDataExchanger::socketConnected()
{
    // A reconnection still pending would drop this fresh connection.
    reconnectTimer->stop();
    sendFrame(SocketFrames::hello(linkId, apiKey, raceUuids));
}

void HostDataExchanger::socketDisconnected()
{
    startReconnect(ReconnectMs);
}

void HostDataExchanger::socketError(QAbstractSocket::SocketError)
{
    reportSocketError(webSocket->errorString());
    // A disconnected signal may follow the error; the second startReconnect then changes nothing.
    startReconnect(ReconnectMs);
}

void HostDataExchanger::reportSocketError(const QString &message)
{
    qCDebug(lcServer).noquote() << "WebSocket error:" << message;
    // Each retry can fail the same way, so only the first error is signalled and later ones are
    // just logged.
    if (!firstSocketError)
        return;
    firstSocketError = false;
    emit hostError(tr("Ошибка соединения с управляющим webSocket"), message);
}

void HostDataExchanger::startReconnect(int delayMs)
{
    // A running delay is kept, so repeated errors cannot push the reconnection back.
    if (!reconnectTimer->isActive())
        reconnectTimer->start(delayMs);
}

void HostDataExchanger::openSocket()
{
    qCDebug(lcServer).noquote() << "connecting ws to" << wsUrl;
    const QUrl url(wsUrl);
    if (!GuardedNetworkAccessManager::permits(url, "WebSocket")) {
        // Handled as a refused connection: reported once, tried again later.
        webSocket->abort();
        reportSocketError(QStringLiteral("Connection to %1 dropped: loopback only").arg(url.host()));
        startReconnect(ReconnectMs);
        return;
    }
    webSocket->open(url);
}

// A connected socket closes normally and reconnects through socketDisconnected. One that is
// connecting or closing is aborted and the reconnection is asked for here. An unconnected one is
// left as it is.
void HostDataExchanger::closeSocket()
{
    const QAbstractSocket::SocketState state = webSocket->state();
    if (state == QAbstractSocket::ConnectedState) {
        webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    } else if (state != QAbstractSocket::UnconnectedState) {
        // Closing a socket that is still connecting would write on it before it can.
        webSocket->abort();
        startReconnect(ReconnectMs);
    }
}

void HostDataExchanger::sendFrame(const QJsonObject &frame)
{
    // The frame is lost, not kept for the next connection; one without an action key is logged as
    // hello.
    if (!webSocket->isValid()) {
        qCDebug(lcServer).noquote() << "WebSocket not connected; frame"
                                    << frame.value(QLatin1String("action")).toString(QStringLiteral("hello"))
                                    << "dropped";
        return;
    }
    webSocket->sendTextMessage(QString::fromUtf8(SocketFrames::text(frame)));
}
