/*
 * Keeps a WebSocket to the server alive from a worker thread and turns its traffic into signals.
 * The constructor starts the thread, setupInThread creates the network objects there and
 * teardownInThread destroys them there as it ends. No connection is tried until setApiKey calls
 * openSocket; after that an error or a disconnect leads through startReconnect and its single-shot
 * timer back to openSocket, and socketConnected sends the hello. The slots use the sockets and
 * timers without locks, so they must run on the worker thread and not before setup.
 */
#include "hostdataexchanger.h"

#include "cookiejar.h"
#include "datafolder.h"
#include "formbody.h"
#include "guardednetworkaccessmanager.h"
#include "printerframes.h"
#include "printerlog.h"
#include "serveraddress.h"

#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>

namespace {

const QString program = QLatin1String(DataFolder::ticketPrinterProgram);

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// [hostExchanger] "sessionId" of the program's settings, written when missing.
QString storedSessionId()
{
    // The path and format are given outright, so the value lands in the program's own INI file and
    // not in the platform's default store.
    QSettings settings(DataFolder::filePath(QLatin1String(DataFolder::settingsFile), program),
                       QSettings::IniFormat);
    const QString key = QStringLiteral("hostExchanger/sessionId");
    if (!settings.contains(key))
        settings.setValue(key, newUuid());
    return settings.value(key).toString();
}

} // namespace

HostDataExchanger::HostDataExchanger()
    : sessionId(storedSessionId()), serverAddress(QLatin1String(ServerAddress::defaultHttp)),
      wsUrl(QLatin1String(ServerAddress::defaultWebSocket)), linkId(newUuid())
{
    GuardedNetworkAccessManager::registerMetaTypes();
    // Both connections below reach this object on the new thread: started and finished are emitted
    // from that thread, where the object now lives, so the slots are called directly there.
    moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, this, &HostDataExchanger::setupInThread);
    connect(&workerThread, &QThread::finished, this, &HostDataExchanger::teardownInThread);
    workerThread.start(QThread::InheritPriority);
}

// wait returns after teardownInThread has run, so nothing on the worker thread touches this object
// while its members are destroyed.
HostDataExchanger::~HostDataExchanger()
{
    workerThread.quit();
    workerThread.wait();
}

void HostDataExchanger::setupInThread()
{
    // Created here and not in the constructor, because sockets and timers have to be used in the
    // thread they belong to. Most have no parent, so teardownInThread deletes them by hand.
    networkManager = new GuardedNetworkAccessManager;
    connect(networkManager, &QNetworkAccessManager::finished, this, &HostDataExchanger::requestFinished);
    cookieJar = new CookieJar(program);
    networkManager->setCookieJar(cookieJar);

    webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    connect(webSocket, &QWebSocket::connected, this, &HostDataExchanger::socketConnected);
    helloTimer = new QTimer;
    connect(helloTimer, &QTimer::timeout, this, &HostDataExchanger::sendHelloIfConnected);
    helloTimer->start(HelloMs);
    connect(webSocket, &QWebSocket::disconnected, this, [this] { startReconnect(ReconnectMs); });
    connect(webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &HostDataExchanger::socketError);
    connect(webSocket, &QWebSocket::textMessageReceived, this, &HostDataExchanger::wsMessageReceived);

    reconnectTimer = new QTimer;
    reconnectTimer->setSingleShot(true);
    connect(reconnectTimer, &QTimer::timeout, this, &HostDataExchanger::openSocket);
}

void HostDataExchanger::teardownInThread()
{
    // Disconnected first, because abort may emit disconnected, which would start the reconnect
    // timer in the middle of the teardown.
    webSocket->disconnect(this);
    webSocket->abort();
    delete webSocket;
    webSocket = nullptr;
    delete reconnectTimer;
    reconnectTimer = nullptr;
    networkManager->disconnect(this);
    // setCookieJar made the manager the jar's parent. Deleting the jar first removes it from the
    // manager's children, so it is not deleted twice.
    delete cookieJar; // saves the cookies
    cookieJar = nullptr;
    delete networkManager;
    networkManager = nullptr;
    helloTimer->stop();
    delete helloTimer;
    helloTimer = nullptr;
}

// url is joined to the server address as it stands, so the slash between them must come from one
// of the two. The reply arrives later in requestFinished.
void HostDataExchanger::makeHostRequest(QString url, QJsonObject jsonParams)
{
    QNetworkRequest request(QUrl(serverAddress + url));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // insert replaces an existing entry, so this link's key and id win over parameters of the same
    // name. The object is a copy, and the caller's stays unchanged.
    jsonParams.insert(QStringLiteral("apiKey"), apiKey);
    jsonParams.insert(QStringLiteral("linkId"), linkId);
    networkManager->post(request, FormBody::jsonParamBody(jsonParams));
    qCDebug(lcTicketPrinter).noquote() << "Network request" << url;
}

void HostDataExchanger::makeHostRequest(QString url)
{
    makeHostRequest(url, QJsonObject());
}

void HostDataExchanger::requestFinished(QNetworkReply *nr)
{
    qCDebug(lcTicketPrinter).noquote()
        << "Network request finished, error:"
        << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(nr->error()) << nr->errorString();
    // Deletion waits for the event loop, so the reply can still be read below, and both ways out
    // of the slot free it.
    nr->deleteLater();
    if (nr->error() != QNetworkReply::NoError) {
        emit hostError(tr("Ошибка обмена с сервером race-контроля"), nr->errorString());
        return;
    }
    // A body that is not a JSON object, whether broken or an array, is dropped without a signal.
    const QJsonDocument reply = QJsonDocument::fromJson(nr->readAll());
    if (reply.isObject())
        emit hostReplyReceived(reply.object());
}

void HostDataExchanger::setServerAddress(QString address)
{
    serverAddress = address;
    const QString derived = ServerAddress::webSocketUrl(address, wsUrl);
    // Closing is enough to move the link. A live connection ends in disconnected, and the
    // reconnect that follows reads the new wsUrl; a retry already waiting does the same. Before
    // the first key nothing is open, and nothing is opened here.
    if (derived != wsUrl) {
        wsUrl = derived;
        closeSocket();
    }
    emit serverAddressUpdated(address);
}

// The key is stored before openSocket, because the hello sent on connecting carries it. An
// unchanged key skips the close, but openSocket still runs.
void HostDataExchanger::setApiKey(QString key)
{
    if (key != apiKey)
        closeSocket();
    apiKey = key;
    openSocket();
}

void HostDataExchanger::wsMessageReceived(QString msg)
{
    // The server stops re-sending a request once it hears this, so it goes first.
    if (PrinterFrames::printRequest(msg))
        sendFrame(PrinterFrames::acknowledgement(apiKey));
    emit wsSocketMsgReceived(msg);
}

void HostDataExchanger::socketConnected()
{
    // A reconnection still pending would drop this fresh connection.
    reconnectTimer->stop();
    // Sent at once, so that the server need not wait up to 5 s for the next tick of helloTimer.
    sendFrame(PrinterFrames::hello(linkId, apiKey));
}

void HostDataExchanger::sendHelloIfConnected()
{
    // Without this check sendFrame would log a dropped frame every 5 s while the link is down.
    if (webSocket->isValid())
        sendFrame(PrinterFrames::hello(linkId, apiKey));
}

void HostDataExchanger::socketError(QAbstractSocket::SocketError)
{
    reportSocketError(webSocket->errorString());
    startReconnect(ReconnectMs);
}

void HostDataExchanger::reportSocketError(const QString &message)
{
    qCDebug(lcTicketPrinter).noquote() << "WebSocket error:" << message;
    if (!firstSocketError)
        return;
    firstSocketError = false;
    emit hostError(tr("Ошибка соединения с управляющим webSocket"), message);
}

// One failure can raise both error and disconnected. The first call sets the time and later ones
// leave it: an error at 0 ms and a disconnect at 10 ms give a retry at 3000 ms, not 3010.
void HostDataExchanger::startReconnect(int delayMs)
{
    if (!reconnectTimer->isActive())
        reconnectTimer->start(delayMs);
}

void HostDataExchanger::openSocket()
{
    qCDebug(lcTicketPrinter).noquote() << "connecting ws to" << wsUrl;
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

void HostDataExchanger::closeSocket()
{
    const QAbstractSocket::SocketState state = webSocket->state();
    if (state == QAbstractSocket::ConnectedState) {
        // No reconnect is started here, because the disconnected signal does it once the close
        // completes.
        webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    } else if (state != QAbstractSocket::UnconnectedState) {
        // Closing a socket that is still connecting would write on it before it can.
        webSocket->abort();
        startReconnect(ReconnectMs);
    }
}

void HostDataExchanger::sendFrame(const QJsonObject &frame)
{
    // Frames are not queued for later; a lost hello is made good by the one sent on connecting. A
    // hello has no "action", hence the fallback name in the log.
    if (!webSocket->isValid()) {
        qCDebug(lcTicketPrinter).noquote()
            << "WebSocket not connected; frame"
            << frame.value(QLatin1String("action")).toString(QStringLiteral("hello")) << "dropped";
        return;
    }
    webSocket->sendTextMessage(QString::fromUtf8(PrinterFrames::text(frame)));
}
