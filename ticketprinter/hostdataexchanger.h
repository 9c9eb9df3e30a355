#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>

class CookieJar;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWebSocket;

// The ticket printing program's link to the race-control server: one WebSocket
// that announces the program every 5 s and acknowledges every ticket print
// request at once. It runs on a thread of its own; the facade reaches it by
// queued calls and signals. The HTTP request path is kept but nothing calls it.
class HostDataExchanger : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReconnectMs = 3000;
    static constexpr int HelloMs = 5000;

    HostDataExchanger();
    ~HostDataExchanger() override;

    // This program run's identity towards the server; fixed at construction.
    QString getLinkId() const { return linkId; }
    // The server session kept in settings.ini across starts.
    QString getSessionId() const { return sessionId; }

signals:
    void hostReplyReceived(QJsonObject reply);
    void wsSocketMsgReceived(QString msg);
    void hostError(QString errorKind, QString message);
    void serverAddressUpdated(QString address);

public slots:
    void makeHostRequest(QString url, QJsonObject jsonParams);
    void makeHostRequest(QString url);
    void setServerAddress(QString address);
    void setApiKey(QString apiKey);

private slots:
    void requestFinished(QNetworkReply *nr);
    void wsMessageReceived(QString msg);

private:
    void setupInThread();
    void teardownInThread();
    void socketConnected();
    void socketError(QAbstractSocket::SocketError error);
    void reportSocketError(const QString &message);
    void startReconnect(int delayMs);
    void openSocket();
    // Closes a connected socket normally (1000); one still connecting is abandoned.
    void closeSocket();
    void sendHelloIfConnected();
    void sendFrame(const QJsonObject &frame);

    QString sessionId;
    QString apiKey;
    QString serverAddress;
    QString wsUrl;
    QNetworkAccessManager *networkManager = nullptr;
    CookieJar *cookieJar = nullptr;
    QWebSocket *webSocket = nullptr;
    QTimer *reconnectTimer = nullptr;
    QTimer *helloTimer = nullptr;
    QThread workerThread;
    const QString linkId;
    // Only the first WebSocket error of this link is reported.
    bool firstSocketError = true;
};
