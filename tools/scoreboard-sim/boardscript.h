#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class ScoreboardSim;
class QTimer;

// Runs script lines against the simulated boards, one after the other; a line that
// waits holds the lines after it. ID is a board's TYPE:NODE:SERIAL; without it a
// line applies to every board. Lines:
//   wait MS                          pause
//   ack prompt|never|wrong-seq [ID]  answer at once, never, or (radio boards) echo
//                                    with other sequence bits
//   ack late MS [ID]                 answer MS later
//   ack drop-first [NAME] [ID]       ignore the first copy of each command (or of the
//                                    commands named NAME), answer the repeats
//   ackform plain|node|split [ID]    "SCOREBOARD:ACK", "SCOREBOARD:<node>:ACK", or 1 then 2
//   announce [ID]                    announce now
//   announcements on|off             the periodic announcements
//   temps JSON|off [ID]              add ":TEMPS:" and the JSON object to announcements
//   playvideo on|off [ID]            add ":PLAYVIDEO:" to announcements
//   expect NAME [COUNT] [TIMEOUT_MS] wait until COUNT commands NAME have been taken
//   say TEXT                         print TEXT on standard output
//   quit                             exit: 0 when nothing failed, 1 otherwise
class BoardScript : public QObject
{
    Q_OBJECT

public:
    explicit BoardScript(ScoreboardSim *sim, QObject *parent = nullptr);

    void addInput(const QByteArray &chunk);
    void endOfInput();

signals:
    void finished(int exitCode);

private slots:
    void step();

private:
    bool runLine(const QString &line);
    bool isWaitOver();
    // Takes a trailing board id off the fields; false when it names no board.
    bool takeBoardId(QStringList &fields, QString *id);

    ScoreboardSim *sim;
    QByteArray partialLine;
    QStringList lines;
    int lineNumber = 0;
    enum class Waiting { Nothing, Time, Command } waiting = Waiting::Nothing;
    qint64 deadlineMs = 0;
    QString awaitedName;
    int awaitedCount = 0;
    QElapsedTimer clock;
    QTimer *poll;
};
