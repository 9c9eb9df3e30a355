#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QVector>

class QTimer;
class QUdpSocket;

// LED scoreboards played on loopback, each on its own address: text boards announce
// themselves to the console's port 4309 and answer commands with "SCOREBOARD:…ACK"
// texts, radio boards (types 152, 154) announce with command-3 Receive Packets to
// port 1309 and echo every frame addressed to their node. Everything received is
// logged; bytes a board's type cannot take count as errors.
class ScoreboardSim : public QObject
{
    Q_OBJECT

public:
    enum class Form { Full, Short, Underscore };
    // How a board answers a command.
    enum class AckMode { Prompt, Never, Late, DropFirst, WrongSequence };
    // How a text board words its answer: "SCOREBOARD:ACK", "SCOREBOARD:<node>:ACK", or 1 then 2.
    enum class AckForm { Plain, Node, Split };

    struct BoardSpec
    {
        int type = 0;
        int node = 0;
        int serial = 0;
        QHostAddress address;
        quint16 port = 0; // the announced fourth number; 0 when none
    };

    struct Options
    {
        QHostAddress console;
        quint16 consoleTextPort = 4309;
        quint16 consoleBinaryPort = 1309;
        Form form = Form::Full;
        int announceIntervalMs = 5000;
        QString logPath;
        QString pngDir;
        QVector<BoardSpec> boards;
    };

    explicit ScoreboardSim(const Options &options, QObject *parent = nullptr);
    ~ScoreboardSim() override;

    bool start(QString *error);

    // Board ids are "TYPE:NODE:SERIAL" as given; an empty id means every board.
    bool knowsBoard(const QString &id) const;
    void setAckMode(const QString &id, AckMode mode, int lateMs = 0, const QString &commandName = QString());
    void setAckForm(const QString &id, AckForm form);
    void setTemperatures(const QString &id, const QByteArray &json);
    void setPlayVideo(const QString &id, bool on);
    void announce(const QString &id);
    void setAnnouncementsEnabled(bool enabled);
    // Commands of that name taken (acknowledged or not) so far, on one board or all.
    int takenCount(const QString &name, const QString &id) const;

    // True for 127.0.0.0/8: the only addresses the simulator talks to.
    static bool isLoopback(const QHostAddress &address);

    void fail(const QString &message);
    int failureCount() const { return failures; }
    void log(const QString &line);

signals:
    void changed();

private:
    struct Board
    {
        BoardSpec spec;
        QString id;
        QUdpSocket *socket = nullptr;
        AckMode ackMode = AckMode::Prompt;
        int lateMs = 0;
        QString dropName;
        AckForm ackForm = AckForm::Plain;
        QByteArray temperatures;
        bool playVideo = false;
        QSet<QByteArray> seen;
        QHash<QString, int> taken;
        int uploads = 0;
    };

    bool isBinary(const Board &board) const { return board.spec.type == 152 || board.spec.type == 154; }
    void readDatagrams(Board &board);
    void handleText(Board &board, const QByteArray &data, const QHostAddress &sender, quint16 senderPort);
    void handleFrame(Board &board, const QByteArray &data, const QHostAddress &sender, quint16 senderPort);
    // Counts the command and answers it as the board's mode says.
    void take(Board &board, const QString &name, const QByteArray &data, const QVector<QByteArray> &answers,
              const QHostAddress &sender, quint16 senderPort);
    void announceBoard(Board &board);
    QString announcementText(const Board &board) const;
    void boardError(const Board &board, const QString &message);
    template <typename Action>
    void forBoards(const QString &id, Action action);

    Options options;
    QVector<Board *> boards;
    QTimer *announceTimer = nullptr;
    QElapsedTimer clock;
    QFile logFile;
    int failures = 0;
};
