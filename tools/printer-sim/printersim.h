#pragma once

#include "escposstream.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QTimer;

// One network receipt printer on loopback: it takes TCP connections, reads each
// one's bytes as ESC/POS commands, writes every raster image it is sent to a PNG
// and logs the commands; it can read at paper speed, close the connections and
// refuse new ones.
class PrinterSim : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address;
        quint16 port = 8266;
        QString logPath;
        QString pngDir;
        qint64 bytesPerSecond = 0; // 0 reads as fast as the bytes come
    };

    explicit PrinterSim(const Options &options, QObject *parent = nullptr);
    ~PrinterSim() override;

    bool start(QString *error);
    // Closes every open connection at once.
    void closeConnections();
    // Refusing, the port is not listened on, so connections are refused.
    bool setRefusing(bool refusing, QString *error);
    // Whether every stream so far was read without an error.
    bool parsedCleanly() const { return parseErrors == 0; }

    void log(const QString &line);

private:
    struct Connection
    {
        int number = 0;
        QTcpSocket *socket = nullptr;
        SimEscPos::EscPosStream stream;
        qint64 received = 0;
        bool closedByPrinter = false;
    };

    bool listen(QString *error);
    void accept();
    void readSome(Connection *connection, qint64 limit);
    void readSlowly();
    void finish(Connection *connection);
    void handle(Connection *connection, const SimEscPos::Command &command);
    QString writePng(const SimEscPos::Command &command);

    Options options;
    QTcpServer *server = nullptr;
    QTimer *slowTimer = nullptr;
    QElapsedTimer slowClock;
    qint64 slowBudget = 0;
    QList<Connection *> connections;
    int nextConnection = 1;
    int nextImage = 1;
    int parseErrors = 0;
    QFile logFile;
};
