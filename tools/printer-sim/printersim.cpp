/*
 * Listens on a TCP port and turns each connection's bytes into logged commands, PNG files and a
 * count of streams that went wrong. accept() makes a Connection for each socket, readSome() feeds
 * its parser and passes the commands to handle(), and finish() does the last accounting and frees
 * it. At full speed readyRead drives the reading; with a byte rate set, one timer calls
 * readSlowly(), which shares a single budget among all connections. start() must succeed first,
 * and it alone sets up the log, the folder and the timer, while listen() can run again whenever
 * refusing ends.
 */
#include "printersim.h"

#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// A small receive buffer in slow mode, so that the sender's own buffer fills
// as it would against a printer printing at paper speed.
constexpr int slowReceiveBuffer = 4096;
constexpr int slowTickMs = 10;

} // namespace

PrinterSim::PrinterSim(const Options &options, QObject *parent) : QObject(parent), options(options) {}

PrinterSim::~PrinterSim()
{
    // The sockets have no parent, so they are deleted by hand. Signals are cut first, because a
    // socket being deleted can still emit disconnected, which would run finish() and free the same
    // connection a second time.
    for (Connection *connection : qAsConst(connections)) {
        connection->socket->disconnect(this);
        delete connection->socket;
        delete connection;
    }
}

bool PrinterSim::start(QString *error)
{
    if (!options.logPath.isEmpty()) {
        logFile.setFileName(options.logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            *error = QStringLiteral("cannot write the log %1").arg(options.logPath);
            return false;
        }
    }
    if (!options.pngDir.isEmpty() && !QDir().mkpath(options.pngDir)) {
        *error = QStringLiteral("cannot make the folder %1").arg(options.pngDir);
        return false;
    }
    // The timer is made here and not in listen(), so turning refusal off later does not add a
    // second one. It can tick before the first connection, when there is nothing to read.
    if (options.bytesPerSecond > 0) {
        slowTimer = new QTimer(this);
        connect(slowTimer, &QTimer::timeout, this, &PrinterSim::readSlowly);
        slowTimer->start(slowTickMs);
        slowClock.start();
    }
    return listen(error);
}

bool PrinterSim::listen(QString *error)
{
    // The socket is made by hand because its options have to be set before bind and listen.
    // Connections accepted from it inherit the small receive buffer, which would come too late if
    // set on each accepted socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Without SO_REUSEADDR, listening again after a refusal could fail while earlier connections
    // on the port are still open or in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (options.bytesPerSecond > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &slowReceiveBuffer, sizeof slowReceiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.port);
    local.sin_addr.s_addr = htonl(options.address.toIPv4Address());
    // The message is built before the descriptor is closed, since close() may change errno.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 || ::listen(fd, 16) != 0) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(options.address.toString())
                     .arg(options.port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    server = new QTcpServer(this);
    // From here on the server owns the descriptor and closes it when it is deleted.
    if (!server->setSocketDescriptor(fd)) {
        *error = server->errorString();
        ::close(fd);
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, &PrinterSim::accept);
    return true;
}

bool PrinterSim::setRefusing(bool refusing, QString *error)
{
    if (refusing) {
        // Deleting the server closes the listening socket, so the kernel itself turns new
        // connections away. Connections already accepted go on. When already refusing, the pointer
        // is null and the delete does nothing.
        delete server;
        server = nullptr;
        log(QStringLiteral("refusing connections"));
        return true;
    }
    // Already listening counts as success, with no second bind and no log line.
    if (server)
        return true;
    if (!listen(error))
        return false;
    log(QStringLiteral("accepting connections"));
    return true;
}

// Each line is flushed to both places at once, so a test that follows the output sees an event as
// soon as it happens.
void PrinterSim::log(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (logFile.isOpen()) {
        logFile.write(bytes);
        logFile.flush();
    }
}

void PrinterSim::accept()
{
    while (server && server->hasPendingConnections()) {
        auto *connection = new Connection;
        connection->number = nextConnection++;
        connection->socket = server->nextPendingConnection();
        // A pending socket is a child of the server. Unless it is taken away, deleting the server
        // in setRefusing() would delete the open connections too.
        connection->socket->setParent(nullptr);
        connections.append(connection);
        log(QStringLiteral("connection %1 from %2:%3")
                .arg(connection->number)
                .arg(connection->socket->peerAddress().toString())
                .arg(connection->socket->peerPort()));
        // The limit is a twentieth of a second's bytes but at least 256: a rate of 20000 gives
        // 1000, while 2000 would give 100 and is raised to 256.
        if (options.bytesPerSecond > 0) {
            // Qt stops reading from the kernel once this much waits unread.
            connection->socket->setReadBufferSize(qMax<qint64>(256, options.bytesPerSecond / 20));
        } else {
            connect(connection->socket, &QTcpSocket::readyRead, this,
                    [this, connection] { readSome(connection, -1); });
        }
        // At full speed the bytes still waiting are read before finish() judges the stream, or a
        // complete last command could look cut off. In slow mode finish() itself waits for
        // readSlowly() to take them.
        connect(connection->socket, &QTcpSocket::disconnected, this, [this, connection] {
            if (options.bytesPerSecond <= 0)
                readSome(connection, -1);
            finish(connection);
        });
        // Bytes may have come before readyRead was connected, and no signal would follow for them,
        // so they are read now. The limit of 0 in slow mode reads nothing and leaves them to the
        // timer.
        readSome(connection, options.bytesPerSecond > 0 ? 0 : -1);
    }
}

void PrinterSim::readSome(Connection *connection, qint64 limit)
{
    const QByteArray bytes = limit < 0 ? connection->socket->readAll() : connection->socket->read(limit);
    if (bytes.isEmpty())
        return;
    connection->received += bytes.size();
    const bool failedBefore = connection->stream.failed();
    const QVector<SimEscPos::Command> commands = connection->stream.feed(bytes);
    for (const SimEscPos::Command &command : commands)
        handle(connection, command);
    // Only the change to failed during this call is counted and logged, so further bytes on a
    // stream that has already failed do not add another error.
    if (!failedBefore && connection->stream.failed()) {
        ++parseErrors;
        log(QStringLiteral("%1 error at offset %2: %3")
                .arg(connection->number)
                .arg(connection->stream.errorOffset())
                .arg(connection->stream.error()));
    }
}

void PrinterSim::readSlowly()
{
    // The budget grows by the time that really passed, not by the nominal tick: 10 ms at 2000
    // bytes a second adds 20 bytes. Connections are served in the order they were accepted, and an
    // early one can use up the whole tick.
    slowBudget += slowClock.restart() * options.bytesPerSecond / 1000;
    for (Connection *connection : qAsConst(connections)) {
        if (slowBudget <= 0)
            break;
        const qint64 available = connection->socket->bytesAvailable();
        const qint64 take = qMin(available, slowBudget);
        if (take > 0) {
            readSome(connection, take);
            slowBudget -= take;
        }
    }
    // Paper does not wait for bytes: an idle printer saves up no speed.
    if (slowBudget > options.bytesPerSecond / 10)
        slowBudget = options.bytesPerSecond / 10;
}

void PrinterSim::finish(Connection *connection)
{
    // A delayed call from the timer below may arrive after closeConnections() has freed the
    // connection. Only the pointer is compared here, so it must stay ahead of any use of the
    // connection.
    if (!connections.contains(connection))
        return;
    if (options.bytesPerSecond > 0 && connection->socket->bytesAvailable() > 0 &&
        !connection->closedByPrinter) {
        // In slow mode the rest is read at paper speed before the connection counts as closed.
        QTimer::singleShot(slowTickMs, this, [this, connection] { finish(connection); });
        return;
    }
    connections.removeOne(connection);
    const int unfinished = connection->stream.pendingBytes();
    // A stream that had already failed was counted in readSome(). Leftover bytes are an error only
    // when the sender closed; when the printer cut the connection they are merely logged. The
    // error is placed where those bytes begin: offset 100 with 3 pending gives 97.
    if (unfinished > 0 && !connection->stream.failed()) {
        if (connection->closedByPrinter) {
            log(QStringLiteral("%1 dropped %2 bytes of an unfinished command")
                    .arg(connection->number)
                    .arg(unfinished));
        } else {
            ++parseErrors;
            log(QStringLiteral("%1 error at offset %2: the connection closed inside a command")
                    .arg(connection->number)
                    .arg(connection->stream.offset() - unfinished));
        }
    }
    log(QStringLiteral("%1 closed after %2 bytes").arg(connection->number).arg(connection->received));
    // finish() can run inside the socket's own disconnected signal, so the socket may only be
    // deleted later, from the event loop.
    connection->socket->deleteLater();
    delete connection;
}

void PrinterSim::closeConnections()
{
    // The loop runs over a copy because finish() removes each connection from the list. Signals
    // are cut before abort(), which would otherwise emit disconnected and finish the connection
    // before this loop does.
    const QList<Connection *> open = connections;
    for (Connection *connection : open) {
        connection->closedByPrinter = true;
        connection->socket->disconnect(this);
        connection->socket->abort();
        finish(connection);
    }
}

void PrinterSim::handle(Connection *connection, const SimEscPos::Command &command)
{
    QString line =
        QStringLiteral("%1 %2").arg(connection->number).arg(SimEscPos::EscPosStream::describe(command));
    if (command.kind == SimEscPos::Command::Raster) {
        const QString png = writePng(command);
        if (!png.isEmpty())
            line += QStringLiteral(" png %1").arg(png);
    }
    log(line);
}

QString PrinterSim::writePng(const SimEscPos::Command &command)
{
    if (options.pngDir.isEmpty() || command.bytesPerRow == 0 || command.rows == 0)
        return {};
    QImage image(command.bytesPerRow * 8, command.rows, QImage::Format_Mono);
    // In Format_Mono the top bit of a byte is the leftmost pixel and each bit picks a colour from
    // this table, so a set bit comes out black.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Rows are copied one at a time because QImage pads each to a multiple of 4 bytes: 5 bytes
    // make 40 pixels but take 8 bytes in the image. The bits must hold rows × bytesPerRow bytes.
    for (int r = 0; r < command.rows; ++r)
        std::memcpy(image.scanLine(r), command.bits.constData() + r * command.bytesPerRow,
                    size_t(command.bytesPerRow));
    // The number goes up even when saving fails, and all connections share it, so no name is used
    // twice in one run. The first is raster-0001.png.
    const QString path =
        QDir(options.pngDir)
            .filePath(QStringLiteral("raster-%1.png").arg(nextImage++, 4, 10, QLatin1Char('0')));
    if (!image.save(path, "PNG")) {
        log(QStringLiteral("cannot write %1").arg(path));
        return {};
    }
    return path;
}
