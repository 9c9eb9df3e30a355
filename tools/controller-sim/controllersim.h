#pragma once

#include "simframes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QVector>

class QTimer;
class QUdpSocket;

// The timing controllers of one installation, played on loopback: the XBee family
// (main controller, finish, speed trap, 60 ft, 1/8 mile and start nodes behind one
// radio gateway) or one QVTX controller. It sends statuses, takes the time the
// console sends, sends hits and resends them until they are echoed (XBee) or
// acknowledged (QVTX), and records every datagram it receives.
class ControllerSim : public QObject
{
    Q_OBJECT

public:
    enum Family { Xbee, Qvtx };
    // What the start-light tree plays after a command 24: all ambers at once, one
    // amber after the other, or nothing at all.
    enum class Tree { Pro, Full, Off };

    struct Options
    {
        QHostAddress address;
        QHostAddress console;
        quint16 consolePort = 1309;
        Family family = Xbee;
        int statusIntervalMs = 1000;
        int resendIntervalMs = 500;
        int maxResends = 20;
        QString logPath;
        // The console's start-watcher port.
        quint16 watcherPort = 1441;
        // Real time per controller time of the start-light sequence; 0 plays it at once.
        double timeScale = 1;
        // The controllers' clock before the console sets it, in ms since 1970.
        qint64 clockStartMs = 1000000000;
    };

    explicit ControllerSim(const Options &options, QObject *parent = nullptr);

    bool start(QString *error);

    Family family() const { return options.family; }
    qint64 clockMs() const;
    bool isSynchronised() const { return synchronised; }
    void setStatusesEnabled(bool enabled);

    // Sends a hit with the controllers' timestamp and keeps resending it until answered.
    void sendHit(int node, int signal, qint64 timestampMs);
    int unansweredHits() const { return pendingHits.size(); }
    // How many commands (XBee) or frames of a type (QVTX) the console has sent so far.
    int receivedCount(int commandOrType) const { return received.value(commandOrType); }

    // The sequence that the next command 24 plays; stepMs < 0 keeps the tree's usual pace.
    void setTree(Tree tree, int stepMs);
    // Whether the controllers answer commands 24 (with 11) and 37 (with 37).
    void setRepliesEnabled(bool enabled);
    // Start-light sequences that have reached the green light, and when (controllers' clock).
    int startsPlayed() const { return starts; }
    qint64 greenAtMs() const { return greenAt; }
    // One datagram of the start watcher to the console.
    void sendStartWatcher(const QString &text);

    void fail(const QString &message);
    int failureCount() const { return failures; }
    void log(const QString &line);

signals:
    // Anything arrived or changed that a waiting script line may be looking for.
    void changed();

private slots:
    void readDatagrams();
    void sendStatuses();
    void resendUnanswered();

private:
    struct PendingHit
    {
        QByteArray datagram;
        SimFrames::Command echo; // XBee: the echo that answers it
        quint32 eventId = 0;     // QVTX: the id the acknowledgement carries
        qint64 sentAt = 0;
        int resends = 0;
    };

    void handleDatagram(const QByteArray &datagram, quint16 localPort);
    // What the controllers do with a console command; new answers go here.
    void handleXbeeCommand(const SimFrames::Command &command);
    void handleQvtxFrame(const char *frame);
    void setClock(qint64 consoleTimeMs);
    void answer(int command);
    void playStartLights();
    void showLamps(quint8 lamps);
    void sendToConsole(const QByteArray &datagram);

    Options options;
    QUdpSocket *controllerSocket = nullptr;
    QUdpSocket *repeatSocket = nullptr;
    QTimer *statusTimer = nullptr;
    QTimer *resendTimer = nullptr;
    QElapsedTimer monotonic;
    qint64 clockOffsetMs = 0;
    bool synchronised = false;
    QVector<PendingHit> pendingHits;
    quint32 nextEventId = 1;
    QHash<int, int> received;
    Tree tree = Tree::Pro;
    int treeStepMs = -1;
    bool replies = true;
    bool sequenceRunning = false;
    int starts = 0;
    qint64 greenAt = 0;
    int failures = 0;
    QFile logFile;
};
