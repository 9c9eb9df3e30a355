#pragma once

#include "scoreboardcommandbuilder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

// One queued command of a scoreboard: a newer command of the same name replaces
// its data while it waits.
struct ScoreboardQueueItem
{
    QString name;
    bool updated = false;
    QByteArray data;
    // Tells the item in flight apart from whatever the queue holds after a wait,
    // in which nested slots may have emptied or refilled it.
    quint64 ticket = 0;
};

// The controller of one scoreboard, on its own thread: turns run data into the
// board's commands through its builder, queues them by name, sends one at a time
// through sendToScoreboard and waits for the board's acknowledgement, repeating
// what goes unanswered. Reached only by queued calls by slot name.
class AbstractScoreboardController : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        int waitTickMs = 10;
        int makeStartHoldMs = 7000;
    };

    explicit AbstractScoreboardController(const QString &scoreboardId);
    AbstractScoreboardController(const QString &scoreboardId, Timing timing);
    // Stops the thread (a wait in progress ends at its next tick) and waits for it.
    // Called from another thread than the controller's own.
    ~AbstractScoreboardController() override;

    // Asks the thread to end: the wait, the sends and the start hold stop at once.
    void stop();

signals:
    void sendToScoreboard(QByteArray data, QString scoreboardId);

public slots:
    void clearScoreboardQueue();
    void scoreboardAnswerReceived(QByteArray answer);
    void clearScoreboard();
    void setBrightness(int value);
    void setReversion(bool v);
    void setRuntime(QJsonObject jsonData);
    void startNewRun(QJsonObject jsonData);
    void makeStartLights(QJsonObject jsonData);
    void setLapsToGo(QJsonObject jsonData);
    void refreshRunResults(QJsonObject jsonData, int cycleResultsStep);
    void refreshScoreboard(int cycleResultsStep, QJsonObject jsonData);
    void cycleResults(int cycleStep, QJsonObject jsonData);
    void videoControl(QJsonObject jsonData);
    void runClosed();

private:
    // Queues without sending; the calling slot starts the sending once all its
    // commands are in, so that its own commands keep their order.
    void enqueueCommand(const QString &name, const QByteArray &data);
    void startProcessing();
    void processQueue();
    void queueClear();
    void queueResults(const QJsonObject &runDocument, int cycleStep);
    void queueRunState(const QJsonObject &runInfo, bool withLaps);

    int indexOfTicket(quint64 ticket) const;
    bool stopRequested() const;
    // Up to waitTicks ticks of sleeping and event processing; true when the
    // command was acknowledged.
    bool waitForAcknowledgement();
    bool sequenced(const QByteArray &frame) const;
    void writeSequence(QByteArray &frame) const;
    void holdForStart();

    bool busy = false;
    int seq = 0;
    uchar lastCommand = 0xFF;
    QList<ScoreboardQueueItem> queue;
    ScoreboardCommandBuilder builder;
    QThread thread;
    int brightness = 16;
    bool reversion = false;
    int ackState = 0;
    int type = -1;
    int node = -1;
    int serial = -1;
    QString lastRunState;
    QString scoreboardId;
    int repeatCount = 5;
    int waitTicks = 50;

    Timing timing;
    quint64 nextTicket = 1;
    // Set by an enqueue while a brightness command waits: processing then goes on,
    // as that enqueue would have started it had it come after the send.
    bool enqueuedDuringBrightWait = false;
};
