/*
 * Simulates the boards: each gets its own UDP socket, announces itself to the console on a shared
 * timer and answers what it receives. A datagram goes from readDatagrams to handleFrame for radio
 * boards or handleText for the others; these check it and prepare the answers, and take counts the
 * command and sends, delays or withholds them by the board's mode. Rejected datagrams end in fail,
 * which raises the failure count and returns to the loop, so the run goes on. start must succeed
 * before announcements can be switched on or off, since it creates the timer. Everything runs on
 * the event loop, and changed is emitted after each batch read and each answer sent.
 */
#include "scoreboardsim.h"

#include "boardframes.h"

#include <QDir>
#include <QTextCodec>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

// Short announcements are answered on this port.
const quint16 shortFormPort = 2309;
// Radio boards are bound to this port whatever port their spec names.
const quint16 radioPort = 1309;
const int pngScale = 8;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// The command's name: the word after "SCOREBOARD:" up to a comma or colon.
QString textCommandName(const QByteArray &data)
{
    // Skips the 11 characters of "SCOREBOARD:", which handleText has checked by then.
    // "SCOREBOARD:9,1,128," gives "9", and a text with no comma or colon after the prefix gives
    // all the rest.
    QByteArray rest = data.mid(11);
    int end = 0;
    while (end < rest.size() && rest.at(end) != ',' && rest.at(end) != ':')
        ++end;
    return QString::fromLatin1(rest.left(end));
}

bool validUtf8(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // Both counts are needed: a sequence cut off at the very end, such as a lone C3 byte, is not
    // counted as invalid but as remaining.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

ScoreboardSim::ScoreboardSim(const Options &options, QObject *parent) : QObject(parent), options(options)
{
    // Times in the log are milliseconds since this point, not since start().
    clock.start();
}

// Opens the log, makes the picture folder, then binds the boards in the order given. It stops at
// the first failure with error set; boards made before that stay in the list until the destructor
// frees them.
bool ScoreboardSim::start(QString *error)
{
    if (!options.logPath.isEmpty()) {
        logFile.setFileName(options.logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            *error = QStringLiteral("cannot write the log %1").arg(options.logPath);
            return false;
        }
    }
    if (!options.pngDir.isEmpty() && !QDir().mkpath(options.pngDir)) {
        *error = QStringLiteral("cannot make %1").arg(options.pngDir);
        return false;
    }
    for (const BoardSpec &spec : qAsConst(options.boards)) {
        auto *board = new Board;
        board->spec = spec;
        board->id = QStringLiteral("%1:%2:%3").arg(spec.type).arg(spec.node).arg(spec.serial);
        board->socket = new QUdpSocket(this);
        // The spec's port is used for binding only by text boards with full announcements. With
        // the short or underscore form they bind to 2309 instead. A port of 0 lets the system pick
        // a free one, which is why the log line below asks the socket for its real port.
        quint16 port = spec.port;
        if (isBinary(*board))
            port = radioPort;
        else if (options.form != Form::Full)
            port = shortFormPort;
        // Added before bind so that a board whose bind fails is still freed by the destructor.
        boards.append(board);
        if (!board->socket->bind(spec.address, port)) {
            *error = QStringLiteral("cannot bind board %1 to %2:%3: %4")
                         .arg(board->id, spec.address.toString())
                         .arg(port)
                         .arg(board->socket->errorString());
            return false;
        }
        // The lambda keeps the Board's address. That holds because the list stores pointers:
        // growing it moves the pointers, not the boards.
        connect(board->socket, &QUdpSocket::readyRead, this, [this, board] { readDatagrams(*board); });
        log(QStringLiteral("%1 bound %2:%3")
                .arg(board->id, spec.address.toString())
                .arg(board->socket->localPort()));
    }
    announceTimer = new QTimer(this);
    announceTimer->setInterval(options.announceIntervalMs);
    connect(announceTimer, &QTimer::timeout, this, [this] { announce(QString()); });
    announceTimer->start();
    // The timer first fires after a whole interval, so this sends a first announcement as soon as
    // the event loop runs.
    QTimer::singleShot(0, this, [this] { announce(QString()); });
    return true;
}

ScoreboardSim::~ScoreboardSim()
{
    // Boards are plain structs without a parent and must be deleted here. Their sockets and the
    // timer are children of this object and go with it.
    qDeleteAll(boards);
}

// Runs the action on each board whose id matches, or on all for an empty id. An unknown id does
// nothing and reports nothing, so callers that care ask knowsBoard first. Two boards given the
// same type, node and serial share an id and are both reached.
template <typename Action>
void ScoreboardSim::forBoards(const QString &id, Action action)
{
    for (Board *board : qAsConst(boards))
        if (id.isEmpty() || board->id == id)
            action(*board);
}

bool ScoreboardSim::isLoopback(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 && (v4 >> 24) == 127;
}

bool ScoreboardSim::knowsBoard(const QString &id) const
{
    for (const Board *board : boards)
        if (board->id == id)
            return true;
    return false;
}

void ScoreboardSim::setAckMode(const QString &id, AckMode mode, int lateMs, const QString &commandName)
{
    forBoards(id, [&](Board &board) {
        board.ackMode = mode;
        board.lateMs = lateMs;
        board.dropName = commandName;
        // Forgets what was dropped before, so setting DropFirst again makes the board drop the
        // first copy of each datagram once more.
        board.seen.clear();
    });
}

void ScoreboardSim::setAckForm(const QString &id, AckForm form)
{
    forBoards(id, [&](Board &board) { board.ackForm = form; });
}

void ScoreboardSim::setTemperatures(const QString &id, const QByteArray &json)
{
    forBoards(id, [&](Board &board) { board.temperatures = json; });
}

void ScoreboardSim::setPlayVideo(const QString &id, bool on)
{
    forBoards(id, [&](Board &board) { board.playVideo = on; });
}

void ScoreboardSim::announce(const QString &id)
{
    forBoards(id, [this](Board &board) { announceBoard(board); });
}

// Affects the timer only; announce() still sends while it is stopped. Enabling begins a full new
// interval, even if the timer was already running.
void ScoreboardSim::setAnnouncementsEnabled(bool enabled)
{
    if (enabled)
        announceTimer->start();
    else
        announceTimer->stop();
}

int ScoreboardSim::takenCount(const QString &name, const QString &id) const
{
    int count = 0;
    for (const Board *board : boards)
        if (id.isEmpty() || board->id == id)
            count += board->taken.value(name);
    return count;
}

void ScoreboardSim::fail(const QString &message)
{
    ++failures;
    log(QStringLiteral("fail ") + message);
    std::fprintf(stderr, "scoreboard-sim: %s\n", qPrintable(message));
}

void ScoreboardSim::log(const QString &line)
{
    if (!logFile.isOpen())
        return;
    // The time is padded to 7 places, so 42 ms is written as five spaces and "42". The line is
    // filled in last, so a percent sign inside it is not taken for a placeholder. Flushing each
    // line lets others read the log while the simulator runs.
    logFile.write(QStringLiteral("%1 %2\n").arg(clock.elapsed(), 7).arg(line).toUtf8());
    logFile.flush();
}

// For type 108, node 5, serial 77 and port 4000 the forms give "SCOREBOARD:108:5:77:4000",
// "SCOREBOARD:108" and "SCOREBOARD:108:_:77". Temperatures and then the video mark are appended to
// any of them.
QString ScoreboardSim::announcementText(const Board &board) const
{
    const BoardSpec &spec = board.spec;
    QString text;
    switch (options.form) {
    case Form::Full:
        text = QStringLiteral("SCOREBOARD:%1:%2:%3").arg(spec.type).arg(spec.node).arg(spec.serial);
        if (spec.port != 0)
            text += QStringLiteral(":%1").arg(spec.port);
        break;
    case Form::Short:
        text = QStringLiteral("SCOREBOARD:%1").arg(spec.type);
        break;
    case Form::Underscore:
        text = QStringLiteral("SCOREBOARD:%1:_:%2").arg(spec.type).arg(spec.serial);
        break;
    }
    if (!board.temperatures.isEmpty())
        text += QStringLiteral(":TEMPS:") + QString::fromUtf8(board.temperatures);
    if (board.playVideo)
        text += QStringLiteral(":PLAYVIDEO:");
    return text;
}

void ScoreboardSim::announceBoard(Board &board)
{
    if (isBinary(board)) {
        // The node comes first and 0 second, the same pair handleFrame writes into an echo; 3 is
        // the command, and the board's type travels as its value.
        const QByteArray status = BoardFrames::payload(board.spec.node, 0, 3, quint16(board.spec.type), 0, 0);
        const QByteArray frame = BoardFrames::receivePacket(board.spec.node, status);
        board.socket->writeDatagram(frame, options.console, options.consoleBinaryPort);
        log(QStringLiteral("%1 announce %2").arg(board.id, hex(frame)));
        return;
    }
    const QByteArray text = announcementText(board).toUtf8();
    board.socket->writeDatagram(text, options.console, options.consoleTextPort);
    log(QStringLiteral("%1 announce %2").arg(board.id, QString::fromUtf8(text)));
}

void ScoreboardSim::readDatagrams(Board &board)
{
    // Drains the socket completely, because readyRead is not emitted again while a datagram is
    // left unread.
    while (board.socket->hasPendingDatagrams()) {
        // The pending size can be -1, which must not become the length of the array.
        QByteArray data(int(qMax<qint64>(board.socket->pendingDatagramSize(), 0)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = board.socket->readDatagram(data.data(), data.size(), &sender, &senderPort);
        if (size < 0)
            continue;
        data.resize(int(size));
        // Logged before any check, so the raw bytes of a rejected datagram are on record too.
        log(QStringLiteral("%1 rx %2:%3 %4").arg(board.id, sender.toString()).arg(senderPort).arg(hex(data)));
        if (isBinary(board))
            handleFrame(board, data, sender, senderPort);
        else
            handleText(board, data, sender, senderPort);
    }
    emit changed();
}

void ScoreboardSim::boardError(const Board &board, const QString &message)
{
    fail(QStringLiteral("%1 error %2").arg(board.id, message));
}

// Each failed check reports one error and returns before take(), so a rejected text is neither
// counted nor answered.
void ScoreboardSim::handleText(Board &board, const QByteArray &data, const QHostAddress &sender,
                               quint16 senderPort)
{
    if (!data.startsWith("SCOREBOARD:")) {
        boardError(board, data.startsWith('\x7E') ? QStringLiteral("an XBee frame for a text board")
                                                  : QStringLiteral("a datagram without \"SCOREBOARD:\""));
        return;
    }
    const QString name = textCommandName(data);
    // Pictures for type 0 have a fixed head of 15 characters: "SCOREBOARD:" fills 0 to 10, the 9
    // is at 11 and the digit telling logo (0) from page (1) at 13. The byte count runs from 15 to
    // the next comma, and all that follows is pixels. These are raw bytes and may contain commas
    // or zeros, so only that first comma is looked for.
    if (board.spec.type == 0 && (data.startsWith("SCOREBOARD:9,1,") || data.startsWith("SCOREBOARD:9,0,"))) {
        const int comma = data.indexOf(',', 15);
        bool ok = false;
        const int count = comma < 0 ? -1 : data.mid(15, comma - 15).toInt(&ok);
        const QByteArray pixels = comma < 0 ? QByteArray() : data.mid(comma + 1);
        if (!ok || count != 128 || pixels.size() != 128) {
            boardError(board,
                       QStringLiteral("an upload of %1 bytes announced as %2").arg(pixels.size()).arg(count));
            return;
        }
        const bool logo = data.at(13) == '0';
        QString line = QStringLiteral("%1 upload %2")
                           .arg(board.id, logo ? QStringLiteral("logo") : QStringLiteral("page"));
        if (!options.pngDir.isEmpty()) {
            // Board 0:5:77 writes its first picture as 0-5-77-0001.png. The id is copied first
            // because replace() changes the string it is called on. The counter moves only when a
            // picture folder is set. A picture that cannot be written counts as a failure, yet the
            // upload is still taken and answered.
            const QString path =
                QStringLiteral("%1/%2-%3.png")
                    .arg(options.pngDir, QString(board.id).replace(QLatin1Char(':'), QLatin1Char('-')))
                    .arg(++board.uploads, 4, 10, QLatin1Char('0'));
            if (!BoardFrames::writeUploadPng(pixels, path, pngScale))
                fail(QStringLiteral("cannot write %1").arg(path));
            line += QLatin1Char(' ') + path;
        }
        log(line);
    } else {
        // Type 108 takes UTF-8 for all its texts, other types only for PLAYVIDEO. The flag decides
        // both how the text is logged and whether its encoding is checked below.
        const bool utf8 = board.spec.type == 108 || data.startsWith("SCOREBOARD:PLAYVIDEO:");
        log(QStringLiteral("%1 text %2").arg(board.id, BoardFrames::markupText(data, utf8)));
        if (board.spec.type == 0 && name != QLatin1String("CLEAR") && name != QLatin1String("BRIGHT")) {
            boardError(board, QStringLiteral("type 0 takes pictures, not the text %1").arg(name));
            return;
        }
        if (data.contains('\0')) {
            boardError(board, QStringLiteral("a zero byte in the text"));
            return;
        }
        if (!BoardFrames::markupComplete(data)) {
            boardError(board, QStringLiteral("80 or 81 without its bytes at the end"));
            return;
        }
        if (utf8 && !validUtf8(data)) {
            boardError(board, QStringLiteral("text that is not UTF-8"));
            return;
        }
    }

    // One entry is one datagram, sent in this order. Split therefore answers a single command
    // twice, while Node for node 5 sends "SCOREBOARD:5:ACK".
    QVector<QByteArray> answers;
    switch (board.ackForm) {
    case AckForm::Plain:
        answers << QByteArrayLiteral("SCOREBOARD:ACK");
        break;
    case AckForm::Node:
        answers << QStringLiteral("SCOREBOARD:%1:ACK").arg(board.spec.node).toUtf8();
        break;
    case AckForm::Split:
        answers << QByteArrayLiteral("SCOREBOARD:1:ACK") << QByteArrayLiteral("SCOREBOARD:2:ACK");
        break;
    }
    take(board, name, data, answers, sender, senderPort);
}

void ScoreboardSim::handleFrame(Board &board, const QByteArray &data, const QHostAddress &sender,
                                quint16 senderPort)
{
    const BoardFrames::TransmitRequest frame = BoardFrames::readTransmitRequest(data);
    if (!frame.valid) {
        // A text sent to a radio board is also logged in readable form, as the rx line holds only
        // its hex.
        if (data.startsWith("SCOREBOARD:"))
            log(QStringLiteral("%1 text %2").arg(board.id, BoardFrames::markupText(data, false)));
        boardError(board, data.startsWith("SCOREBOARD:") ? QStringLiteral("a text for a radio board")
                                                         : frame.problem);
        return;
    }
    log(QStringLiteral("%1 frame id=%2 %3 checksum ok")
            .arg(board.id)
            .arg(frame.frameId)
            .arg(BoardFrames::describePayload(frame.payload)));
    // A frame for another node is no error: it is logged but neither counted nor echoed. This and
    // the lines below index the payload up to byte 5, so they rely on a valid frame having at
    // least six payload bytes.
    if (quint8(frame.payload.at(3)) != board.spec.node) {
        log(QStringLiteral("%1 ignored: for node %2").arg(board.id).arg(quint8(frame.payload.at(3))));
        return;
    }
    // The echo is the received payload with its addressing turned round: the board's node goes
    // into byte 2 and 0 into byte 3, so for node 5 the pair becomes 05 00.
    QByteArray echo = frame.payload;
    echo[2] = char(board.spec.node);
    echo[3] = 0;
    if (board.ackMode == AckMode::WrongSequence)
        echo[5] = char(quint8(echo.at(5)) ^ 0x02); // bit 1 of the sequence number
    // Two lower-case hex digits, so command 26 is "0x1a". Names given to setAckMode or takenCount
    // must be spelled the same way to match.
    const QString name = QStringLiteral("0x%1").arg(quint8(frame.payload.at(4)), 2, 16, QLatin1Char('0'));
    // The radio gateway hands every answer to the console's radio port, whichever
    // port the frame came from.
    Q_UNUSED(senderPort)
    take(board, name, data, {BoardFrames::receivePacket(board.spec.node, echo)}, sender,
         options.consoleBinaryPort);
}

void ScoreboardSim::take(Board &board, const QString &name, const QByteArray &data,
                         const QVector<QByteArray> &answers, const QHostAddress &sender, quint16 senderPort)
{
    // Drops are remembered by the whole datagram, not the name. An identical resend is let
    // through, counted and answered, but one that differs in a single byte, such as a new sequence
    // number, is dropped first as well. An empty dropName applies this to every command.
    if (board.ackMode == AckMode::DropFirst && (board.dropName.isEmpty() || board.dropName == name) &&
        !board.seen.contains(data)) {
        board.seen.insert(data);
        log(QStringLiteral("%1 dropped %2").arg(board.id, name));
        return;
    }
    // Placed after the drop and before the other exits: dropped datagrams do not count, while
    // unanswered ones do.
    board.taken[name] += 1;
    if (!isLoopback(sender)) {
        fail(QStringLiteral("%1 not answering %2 outside loopback").arg(board.id, sender.toString()));
        return;
    }
    if (board.ackMode == AckMode::Never) {
        log(QStringLiteral("%1 took %2, no answer").arg(board.id, name));
        return;
    }
    const int delay = board.ackMode == AckMode::Late ? board.lateMs : 0;
    QUdpSocket *socket = board.socket;
    const QString id = board.id;
    const bool binary = isBinary(board);
    // Even with no delay the answer leaves from the event loop, after the current handler has
    // returned. The lambda holds copies of all it needs, so a later change of mode neither recalls
    // nor alters an answer already under way. Passing this as context cancels the call if the
    // simulator is destroyed first.
    QTimer::singleShot(delay, this, [this, socket, answers, sender, senderPort, id, name, binary] {
        for (const QByteArray &answer : answers) {
            socket->writeDatagram(answer, sender, senderPort);
            log(QStringLiteral("%1 %2 %3 %4")
                    .arg(id, binary ? QStringLiteral("echo") : QStringLiteral("ack"), name,
                         binary ? hex(answer) : QString::fromUtf8(answer)));
        }
        emit changed();
    });
}
