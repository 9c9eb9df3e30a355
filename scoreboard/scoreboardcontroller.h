#pragma once

#include "networkmetatypes.h"
#include "rejectedsenderlog.h"
#include "scoreboardlinkenvironment.h"
#include "scoreboardlinksettings.h"
#include "sendercheck.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>

class AbstractScoreboardController;
class DatagramChannel;
class QTimer;
struct ScoreboardDatagram;

// One known scoreboard.
struct ScoreboardInfo
{
    QString id;
    int type = -1;
    int node = -1;
    int serial = -1;
    QHostAddress address;
    quint16 port = 0;
    int ttl = 0;
    AbstractScoreboardController *controller = nullptr;
};

// The registry of the LED scoreboards, on its own thread: finds them from their
// announcements on UDP port 4309 and through the timing link, keeps one controller
// per scoreboard, reports their states, ages them, re-sends the brightness, carries
// every controller's commands to its board and fans run data out to all of them.
class ScoreboardController : public QObject
{
    Q_OBJECT

public:
    // The most scoreboards the registry keeps; each has a thread of its own.
    static constexpr int MaxScoreboards = 64;
    static constexpr quint16 ScoreboardPort = 4309;

    ScoreboardController();
    explicit ScoreboardController(ScoreboardLinkEnvironment environment);
    // Stops every scoreboard's controller, then the registry's own thread.
    ~ScoreboardController() override;

signals:
    void pluginSignal(QString event, QJsonObject jsonData);

public slots:
    void decoderScoreboardData(QByteArray data, QHostAddress ha, ushort port);
    void showResults(QJsonObject json);
    void setReversion(bool v);
    void setBrightness(int v);
    void videoControl(QJsonObject json);
    void clearScoreboardQueue();
    void runClosed();
    void pluginSlot(QString event, QJsonObject jsonData);

private slots:
    void setupInThread();
    void teardownInThread();
    void processUdpData();
    void procTimeout();
    void sendToScoreboard(QByteArray data, QString scoreboardId);
    void cycleResultsTimeout();

private:
    void decodeScoreboardDatagram(const QByteArray &data, const QHostAddress &sender, quint16 port);
    // The entry of an announcement, created with its controller when the id is new;
    // null when the registry is full.
    ScoreboardInfo *registerAnnouncement(const ScoreboardDatagram &announcement, const QHostAddress &sender);
    AbstractScoreboardController *createController(const QString &id);
    // The controller of the first entry with the sender's address that may answer.
    AbstractScoreboardController *answeringController(const QByteArray &data,
                                                      const QHostAddress &sender) const;
    // Calls `slot` on every controller, queued into its thread.
    void callEveryController(const char *slot, QGenericArgument first = QGenericArgument(),
                             QGenericArgument second = QGenericArgument());
    void stopControllers();

    QJsonObject storedResults;
    QTimer *cycleTimer = nullptr;
    int cycleStep = 0;
    QHash<QString, ScoreboardInfo> registry;
    DatagramChannel *udpSocket = nullptr;
    QThread thread;
    QTimer *procTimer = nullptr;
    int brightness = 16;
    bool reversion = false;
    int brightnessCountdown = 1;

    ScoreboardLinkEnvironment environment;
    ScoreboardLinkSettings settings;
    SenderCheck::InterfaceList interfaces;
    RejectedSenderLog rejectedSenders;
    bool registryFullWarned = false;
};
