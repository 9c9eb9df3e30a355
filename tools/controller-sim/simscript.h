#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

class ControllerSim;
class QTimer;

// Runs script lines against the simulated controllers, one after the other; a line
// that waits (for time, for the console's clock, for a command, for the answers to
// the hits) holds the lines after it. Lines:
//   wait MS                     pause
//   sync [TIMEOUT_MS]           wait until the console has set the controllers' clock
//   expect N [TIMEOUT_MS]       wait for XBee command N (QVTX: frame type N) from the console
//   hit NODE SIGNAL [OFFSET_MS] one hit now (+ offset) on the controllers' clock
//   drag RT 60FT ET RT 60FT ET  a whole drag run, left lane then right, in ms; "-" leaves a lane empty
//   answers [TIMEOUT_MS]        wait until every hit sent has been echoed or acknowledged
//   statuses on|off             start or stop the status datagrams
//   tree pro|full|off [STEP_MS] the start-light sequence a command 24 plays (default pro)
//   replies on|off              whether commands 24 and 37 are answered (default on)
//   run RT 60FT ET RT 60FT ET   wait for the next start sequence's green light, then
//                               the lane hits of a drag run from it
//   watcher TEXT                one start-watcher datagram to the console
//   quit                        exit: 0 when nothing failed, 1 otherwise
// A missed wait is a failure, reported and counted; the script goes on.
class SimScript : public QObject
{
    Q_OBJECT

public:
    SimScript(ControllerSim *sim, double timeScale, QObject *parent = nullptr);

    void addInput(const QByteArray &chunk);
    void endOfInput();

signals:
    void finished(int exitCode);

private slots:
    void step();

private:
    struct ScheduledHit
    {
        qint64 dueMs;
        int node;
        int signal;
        qint64 timestampMs;
    };
    enum class Waiting { Nothing, Time, Sync, Command, Answers, DragRun, Start };

    bool runLine(const QString &line);
    bool isWaitOver();
    // The lane hits from a green light at `greenAt` (controllers' clock); with
    // `withTree` the light-start hit of each lane first.
    void scheduleDragRun(const QStringList &fields, qint64 greenAt, bool withTree);

    ControllerSim *sim;
    double timeScale;
    QByteArray partialLine;
    QStringList lines;
    int lineNumber = 0;
    Waiting waiting = Waiting::Nothing;
    qint64 deadlineMs = 0;
    int awaitedCommand = 0;
    QHash<int, int> commandsConsumed;
    int startsConsumed = 0;
    QStringList runFields;
    QVector<ScheduledHit> scheduled;
    QElapsedTimer clock;
    QTimer *poll;
};
