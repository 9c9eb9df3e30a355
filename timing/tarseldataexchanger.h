#pragma once

#include "controllerpacket.h"
#include "networkmetatypes.h"
#include "rejectedsenderlog.h"
#include "sendercheck.h"
#include "timinglinkenvironment.h"
#include "timinglinksettings.h"
#include "xbeeframe.h"

#include <QByteArray>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThread>

class DatagramChannel;
class QTimer;

// The timing link: the UDP port 1309 on which the timing controllers speak (XBee
// API frames and QVTX frames) and the port 1441 of the start watcher. It keeps one
// state object per controller, learns where the controllers are, answers hits,
// keeps the controllers' clocks synchronised and passes scoreboard traffic on.
// It runs on a thread of its own; everything else reaches it by queued calls.
class TarselDataExchanger : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 ControllerPort = 1309;
    static constexpr quint16 RepeatPort = 9309;
    static constexpr quint16 StartWatcherPort = 1441;
    static constexpr int ReceiveBufferSize = 262144;
    // A controller whose last status is older than this is offline.
    static constexpr qint64 OnlineTimeoutMs = 5000;
    static constexpr int PingIntervalMs = 5000;
    static constexpr int RepeatIntervalMs = 500;
    // Pings between two status reports: with the first ping and every 13th after it (65 s).
    static constexpr int PingsBetweenReports = 12;
    // prepareStart's pause between its two start-preparation frames.
    static constexpr int PrepareStartPauseMs = 50;

    TarselDataExchanger();
    explicit TarselDataExchanger(TimingLinkEnvironment environment);
    ~TarselDataExchanger() override;

signals:
    void ipAddressUpdated(QString);
    void mainControllerUpdated(QJsonObject);
    void finishControllerUpdated(QJsonObject);
    void _18MileControllerUpdated(QJsonObject);
    void speedControllerUpdated(QJsonObject);
    void _60ftControllerUpdated(QJsonObject);
    void startCenterControllerUpdated(QJsonObject);
    void startLeftControllerUpdated(QJsonObject);
    void startRightControllerUpdated(QJsonObject);
    void laneHitReceived(int nodeId, int signalId, qlonglong timestamp, bool force = false);
    void scoreboardData(QByteArray ba, QHostAddress ha, ushort port);
    void startWatcherUpdated(QString state);

public slots:
    void updateMainController(QJsonObject v);
    void updateFinishController(QJsonObject v);
    void update18MileController(QJsonObject v);
    void udpateSpeedController(QJsonObject v);
    void update60ftController(QJsonObject v);
    void updateStartCenterController(QJsonObject v);
    void updateStartLeftController(QJsonObject v);
    void updateStartRightController(QJsonObject v);

    // Controller commands sent on the operator's request.
    void doStartByLights(bool useProTree, bool engageAutoStart, QJsonObject runData);
    void prepareStart(QJsonObject data);
    void stopRace();
    void displayWinner(int lane);
    void disableStart();
    void selectCompetitionKind(int competitionKind, int distanceKind);
    void setAutoStartParams(QString minimumTime, QString stageToStartTime, QString totalTimeout);
    void setApiKey(QString value);
    void setXmasTreeBrightness(int value);

private slots:
    void setupInThread();
    void teardownInThread();
    void udpDataAvailable();
    void startWatcherDataAvailable();
    void pingSystem();
    void repeatCommand();

private:
    enum Controller {
        Main,
        Finish,
        EighteenMile,
        Speed,
        SixtyFt,
        StartCenter,
        StartLeft,
        StartRight,
        ControllerCount
    };

    QJsonObject &state(Controller controller);
    void emitUpdated(Controller controller);
    void markStatus(Controller controller);
    bool isQvtx() const;

    void processDatagram(const char *data, int size, const QHostAddress &sender);
    void learnControllerAddress(const QHostAddress &sender);
    void processPacket(const ControllerPacket &packet, const QHostAddress &sender);
    void processStatus(const ControllerPacket &packet, const QHostAddress &sender);
    void processStartLights(const ControllerPacket &packet);
    void processRssiReport(const ControllerPacket &packet);
    void updateXbeeControllerState(QJsonObject &controller, const ControllerPacket &packet);
    void processQVTXStatus(const char *frame);
    void processQVTXEvent(const char *frame);
    void updateQVTXControllerState(QJsonObject &controller, bool syncState, int leftBeam, int rightBeam);
    void sendQVTXFrame(const QByteArray &frame);
    void writeXbeeCommand(quint8 node, quint8 command, quint16 p1, quint32 p2, quint16 p3, bool repeat,
                          quint8 awaitedCommand);
    // Command 38 with the tree mode, the handicap and the lane flags of the coming start.
    void sendStartPreparation(quint16 proFlag, qint32 handicap, quint16 singleLaneFlag);
    void updateAutoStartParams();
    void sendStatusReport();
    void statusReportHostFound(const QHostInfo &info);
    void abortStatusReportLookup();
    void checkOnline();
    void sendProbe();
    bool isAllowedSender(const QHostAddress &sender, quint16 port);
    DatagramChannel *openChannel(const char *name, quint16 port, int receiveBufferBytes);
    // The one way out for every datagram of the link.
    void send(DatagramChannel *channel, const char *data, int size, const QHostAddress &address,
              quint16 port);

    // Controller states, in the order the screens know them.
    QJsonObject mainController;
    QJsonObject finishController;
    QJsonObject speedController;
    QJsonObject _60ftController;
    QJsonObject _18MileController;
    QJsonObject startCenterController;
    QJsonObject startLeftController;
    QJsonObject startRightController;

    int minimumTime = 600;
    int stageToStartTime = 1100;
    int totalTimeout = 11000;
    quint16 reportPort = 1309;
    QString statusReportHost;
    QString apiKey;
    int xmasTreeBrightness = 20;
    quint8 awaitedCommand = 0;
    char pendingFrame[XbeeFrame::TransmitRequestSize] = {};
    int pendingLength = 0;
    quint16 beamParam1 = 200;
    quint16 beamParam3 = 1;
    int reportCountdown = 0;
    // The report waiting for its host's address, and the lookup's id (-1: none).
    QByteArray pendingReport;
    int reportLookupId = -1;

    QThread workerThread;
    DatagramChannel *controllerSocket = nullptr;
    DatagramChannel *startWatcherSocket = nullptr;
    QTimer *pingTimer = nullptr;
    QTimer *repeatTimer = nullptr;
    QHostAddress controllerAddress;

    TimingLinkEnvironment environment;
    TimingLinkSettings settings;
    SenderCheck::InterfaceList interfaces;
    RejectedSenderLog rejectedSenders;
    // Monotonic time of each controller's last status; -1 before the first one.
    qint64 lastStatusAt[ControllerCount];
    QByteArray receiveBuffer;
    QByteArray startWatcherBuffer;
};
