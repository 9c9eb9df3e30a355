#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class CookieJar;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWebSocket;

// The timing program's link to the race-control server: form-encoded HTTP POST
// requests (race lists, races, updates, final pairs) with the server's cookies
// kept between starts, and one WebSocket that subscribes to the loaded races,
// publishes the live run and sends ticket print requests. It runs on a thread of
// its own; the facade and start-up reach it by queued calls and signals.
class HostDataExchanger : public QObject
{
    Q_OBJECT

public:
    // Pending requests are aborted this long after the last one started.
    static constexpr int AbortMs = 5000;
    // Final pair requests closer together than this go out as one, the last.
    static constexpr int FinalBracketDelayMs = 330;
    static constexpr int ReconnectMs = 3000;
    // After a race load the socket reconnects soon, so the hello names the new races.
    static constexpr int RaceLoadReconnectMs = 200;
    static constexpr int PrintRetryMs = 3000;
    static constexpr int PrintRetries = 5;

    HostDataExchanger();
    ~HostDataExchanger() override;

    // This program run's identity towards the server; fixed at construction.
    QString getLinkId() const { return linkId; }

signals:
    void hostReplyReceived(QJsonObject reply);
    void wsSocketMsgReceived(QString msg);
    void hostError(QString errorKind, QString message);
    void serverAddressUpdated(QString address);

public slots:
    void makeHostRequest(QString url, QJsonObject jsonParams);
    void makeHostRequest(QString url);
    void updateCurrentRun(QJsonObject json);
    void requestFinalBracketPair(QJsonObject run);
    void setServerAddress(QString address);
    void setApiKey(QString apiKey);
    void racesLoaded(QJsonObject data);
    void printRemoteTicket(QJsonObject data, int printCount);

private slots:
    void requestFinished(QNetworkReply *nr);
    void wsMessageReceived(QString msg);
    void abortRequest();

private:
    void setupInThread();
    void teardownInThread();
    void socketConnected();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void reportSocketError(const QString &message);
    void startReconnect(int delayMs);
    void openSocket();
    // Closes a connected socket normally (1000); one still connecting is abandoned.
    void closeSocket();
    void sendFrame(const QJsonObject &frame);
    void resendPrint();

    QJsonObject pendingPrintMessage;
    int printRetriesLeft = 0;
    QTimer *printRetryTimer = nullptr;
    QString sessionId;
    QString apiKey;
    QString serverAddress;
    QString wsUrl;
    QStringList raceUuids;
    QNetworkAccessManager *networkManager = nullptr;
    CookieJar *cookieJar = nullptr;
    QWebSocket *webSocket = nullptr;
    QTimer *reconnectTimer = nullptr;
    QTimer *abortTimer = nullptr;
    QThread workerThread;
    QTimer *finalBracketTimer = nullptr;
    QJsonObject finalPairRequest;
    QList<QNetworkReply *> pendingReplies;
    const QString linkId;
    // Only the first WebSocket error of this link is shown to the operator.
    bool firstSocketError = true;
};
