/*
 * Runs the scoreboard-sim program as a child process, feeds it commands on standard input and
 * exchanges UDP datagrams with it from two sockets bound to the console address, 4309 for text
 * boards and 1309 for radio boards. After startSim has seen the ready line, a test typically
 * changes a mode with script, confirms it through a say line that waitForLine picks up, sends a
 * datagram and reads the reply. finish ends the run and yields the exit code, and the log and
 * pictures are mostly examined after that. init and cleanup give each test function fresh sockets
 * and leave no process behind.
 */
#include "testharness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

// scoreboard-sim against plain sockets playing the console: the announcement forms,
// the answer modes, the log, the pictures of type-0 uploads, the radio boards'
// announcements and echoes, and the errors that make it exit 1.
class TestScoreboardSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void announcementsOfEveryKind();
    void answerModes();
    void logShowsTheMarkup();
    void uploadBecomesAPicture();
    void radioBoardEchoes();
    void wrongBytesFailTheRun();
    void shortAndUnderscoreForms_data();
    void shortAndUnderscoreForms();
    void outsideAddressesAreRefused();

private:
    // Empty data with port 0 is what the receiving helpers return when their time runs out, so a
    // test checks data before it uses the sender.
    struct Datagram
    {
        QByteArray data;
        QHostAddress sender;
        quint16 port = 0;
    };

    bool startSim(const QStringList &arguments);
    // Callers end each command with a newline. The wait pushes the bytes into the pipe at once,
    // since a test function mostly runs without an event loop that would do it.
    void script(const QByteArray &lines)
    {
        sim->write(lines);
        sim->waitForBytesWritten(3000);
    }
    bool waitForLine(const QByteArray &line);
    // The next datagram on the socket that is not an announcement.
    Datagram nextAnswer(QUdpSocket &socket, int timeoutMs = 3000);
    Datagram nextDatagram(QUdpSocket &socket, int timeoutMs = 3000);
    QString log() const;
    int finish(const QByteArray &lastLines);

    // The boards need addresses of their own: several of them send to the same console socket, and
    // the tests tell them apart by the sender address alone.
    QHostAddress console = MivaroTest::loopbackAddress(0);
    QHostAddress textBoard = MivaroTest::loopbackAddress(1);
    QHostAddress wideBoard = MivaroTest::loopbackAddress(2);
    QHostAddress pictureBoard = MivaroTest::loopbackAddress(3);
    QHostAddress radioBoard = MivaroTest::loopbackAddress(4);
    QHostAddress radioBoard154 = MivaroTest::loopbackAddress(5);
    // QtTest runs the test functions on one object, so they share this folder and each run is
    // given the same log path and picture directory.
    QTemporaryDir folder;
    QProcess *sim = nullptr;
    QUdpSocket *textSocket = nullptr;
    QUdpSocket *radioSocket = nullptr;
};

namespace {

// fromHex skips characters that are not hex digits, so spaces may group the fields freely:
// "0013A20041000 00A" gives the same eight bytes as "0013A2004100000A".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

void TestScoreboardSim::init()
{
    textSocket = new QUdpSocket(this);
    radioSocket = new QUdpSocket(this);
    // Another program on this machine may hold a port on every address for a moment.
    const auto bound = [this](QUdpSocket *socket, quint16 port) {
        // QTRY_VERIFY may evaluate its expression again after it has succeeded, and a second bind
        // on a bound socket would fail. The state check makes the repeat harmless.
        return socket->state() == QAbstractSocket::BoundState || socket->bind(console, port);
    };
    QTRY_VERIFY_WITH_TIMEOUT(bound(textSocket, 4309), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(bound(radioSocket, 1309), 10000);
}

void TestScoreboardSim::cleanup()
{
    // Still running here means that the test stopped before finish, usually on a failed check; a
    // process left alive would keep its board ports from the next run.
    if (sim && sim->state() != QProcess::NotRunning) {
        sim->kill();
        sim->waitForFinished(5000);
    }
    delete sim;
    sim = nullptr;
    // Deleting the sockets frees ports 4309 and 1309, which the next init binds again.
    delete textSocket;
    delete radioSocket;
}

// False when the program cannot be started or does not print ready in time. Waiting for ready
// keeps a test from writing to board ports that are not open yet. Error output goes straight to
// the test's own, so standard output holds only the lines waitForLine reads.
bool TestScoreboardSim::startSim(const QStringList &arguments)
{
    sim = new QProcess;
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim->start(QStringLiteral(SCOREBOARD_SIM),
               QStringList{"--console", console.toString(), "--script", "-", "--log",
                           folder.filePath("sim.log"), "--png-dir", folder.filePath("png")} +
                   arguments);
    return sim->waitForStarted(5000) && waitForLine("ready");
}

// Lines read before the match are discarded, so replies must be awaited in the order they are
// printed, and a line can be matched only once. An unfinished line stays in the buffer until its
// end arrives; trimmed removes the platform's line ending.
bool TestScoreboardSim::waitForLine(const QByteArray &line)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        while (sim->canReadLine())
            if (sim->readLine().trimmed() == line)
                return true;
        sim->waitForReadyRead(500);
    }
    return false;
}

TestScoreboardSim::Datagram TestScoreboardSim::nextDatagram(QUdpSocket &socket, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Looks at the queue before waiting, because a datagram that is already there need not raise
    // readyRead again. The time left is worked out anew after each wakeup, so wakeups without a
    // datagram cannot stretch the timeout.
    while (!socket.hasPendingDatagrams()) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return {};
    }
    Datagram datagram;
    // Sized from the pending datagram, because readDatagram cuts off whatever does not fit and the
    // rest is lost.
    datagram.data.resize(int(socket.pendingDatagramSize()));
    socket.readDatagram(datagram.data.data(), datagram.data.size(), &datagram.sender, &datagram.port);
    return datagram;
}

// The timeout covers the whole search, not each datagram: with 300 ms allowed and an announcement
// skipped after 100 ms, about 200 ms remain for the next read. With nothing left, a datagram
// already queued is still taken.
TestScoreboardSim::Datagram TestScoreboardSim::nextAnswer(QUdpSocket &socket, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const int left = timeoutMs - int(timer.elapsed());
        Datagram datagram = nextDatagram(socket, qMax(left, 0));
        const QByteArray &data = datagram.data;
        // Answers share the SCOREBOARD: prefix with announcements, so ACK is what tells them
        // apart: SCOREBOARD:2:ACK is returned, SCOREBOARD:143:2:15 is skipped.
        const bool textAnnouncement = data.startsWith("SCOREBOARD:") && !data.contains("ACK");
        // In a 31-byte Receive Packet the payload starts at byte 15 with AA55, then source,
        // destination and, at byte 19, the command. Command 3 marks an announcement; an echo such
        // as 0x29 has the same size but passes.
        const bool radioAnnouncement = data.size() == 31 && quint8(data.at(19)) == 3;
        if (data.isEmpty() || (!textAnnouncement && !radioAnnouncement))
            return datagram;
    }
}

// Reads the file afresh on each call, so a check can poll it while the program is still writing. A
// file that cannot be opened gives an empty string, which a poll takes as not there yet.
QString TestScoreboardSim::log() const
{
    QFile file(folder.filePath("sim.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The given lines run before quit, so they must be empty or end with a newline. A hang or a crash
// gives -1, which no test expects, and so cannot pass for an exit code of 0 or 1.
int TestScoreboardSim::finish(const QByteArray &lastLines)
{
    script(lastLines + "quit\n");
    if (!sim->waitForFinished(10000))
        return -1;
    return sim->exitStatus() == QProcess::NormalExit ? sim->exitCode() : -1;
}

void TestScoreboardSim::announcementsOfEveryKind()
{
    QVERIFY(startSim({"--board", "143:2:15@" + textBoard.toString() + ":7000", "--board",
                      "117:1:3@" + wideBoard.toString(), "--board", "152:10:0@" + radioBoard.toString(),
                      "--board", "154:11:0@" + radioBoard154.toString(), "--announce-interval", "200"}));

    // Keyed by sender, because the order of the boards is not fixed and the 200 ms interval may
    // bring one board twice before the other is heard. A repeat just replaces its own entry.
    QHash<QString, Datagram> texts;
    while (texts.size() < 2) {
        const Datagram datagram = nextDatagram(*textSocket);
        QVERIFY(!datagram.data.isEmpty());
        texts.insert(datagram.sender.toString(), datagram);
    }
    QCOMPARE(texts.value(textBoard.toString()).data, QByteArray("SCOREBOARD:143:2:15:7000"));
    QCOMPARE(texts.value(textBoard.toString()).port, quint16(7000));
    QCOMPARE(texts.value(wideBoard.toString()).data, QByteArray("SCOREBOARD:117:1:3"));
    // This board was given no port, so its text carries none and the test can only require that
    // some port was used.
    QVERIFY(texts.value(wideBoard.toString()).port != 0);

    QHash<QString, Datagram> frames;
    while (frames.size() < 2) {
        const Datagram datagram = nextDatagram(*radioSocket);
        QVERIFY(!datagram.data.isEmpty());
        frames.insert(datagram.sender.toString(), datagram);
    }
    // Receive Packets (0x90) with a command-3 payload from the board's node, p1 its type.
    QCOMPARE(frames.value(radioBoard.toString()).data,
             hex("7E 001B 90 0013A20041000 00A FFFE 01 AA55 0A 00 03 9800 00000000 0000 DEAD 42"));
    QCOMPARE(frames.value(radioBoard.toString()).port, quint16(1309));
    // mid(15, 15) cuts out the payload, leaving the frame header before it and the checksum after
    // it. 0B is node 11, and 9A 00 is 154 with the low byte first.
    QCOMPARE(frames.value(radioBoard154.toString()).data.mid(15, 15),
             hex("AA55 0B 00 03 9A00 00000000 0000 DEAD"));

    script("temps {\"cpu\":41,\"led\":38} 143:2:15\nplayvideo on 143:2:15\nannouncements off\nannounce "
           "143:2:15\n");
    const QByteArray withExtras = "SCOREBOARD:143:2:15:7000:TEMPS:{\"cpu\":41,\"led\":38}:PLAYVIDEO:";
    bool seen = false;
    // Announcements sent before the script took effect may still be queued, from both text boards,
    // so up to 20 datagrams are searched for the one that carries the extras.
    for (int k = 0; k < 20 && !seen; ++k)
        seen = nextDatagram(*textSocket).data == withExtras;
    QVERIFY2(seen, qPrintable(log()));
    QCOMPARE(finish(""), 0);
}

void TestScoreboardSim::answerModes()
{
    QVERIFY(
        startSim({"--board", "143:2:15@" + textBoard.toString() + ":7000", "--announce-interval", "60000"}));
    QCOMPARE(nextDatagram(*textSocket).data, QByteArray("SCOREBOARD:143:2:15:7000"));
    // Commands go to the board's own address and port, from the socket on which the answer is then
    // awaited.
    const auto send = [this](const QByteArray &command) {
        textSocket->writeDatagram(command, textBoard, 7000);
    };

    send("SCOREBOARD:CLEAR");
    Datagram answer = nextAnswer(*textSocket);
    QCOMPARE(answer.data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(answer.sender, textBoard);
    QCOMPARE(answer.port, quint16(7000));

    // Script lines travel by pipe and commands by UDP, with no order between the two. The say line
    // comes back only after the mode line before it was read, so the command that follows meets
    // the new mode.
    script("ackform node\nsay node\n");
    QVERIFY(waitForLine("node"));
    send("SCOREBOARD:MAKESTOP");
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:2:ACK"));

    script("ackform split\nsay split\n");
    QVERIFY(waitForLine("split"));
    send("SCOREBOARD:MAKESTART");
    // One command brings two datagrams in split form, and their order is checked too.
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:1:ACK"));
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:2:ACK"));

    script("ackform plain\nack late 300\nsay late\n");
    QVERIFY(waitForLine("late"));
    // Started before the command leaves, so the measured time includes the whole 300 ms delay and
    // cannot come out shorter than the delay itself.
    QElapsedTimer timer;
    timer.start();
    send("SCOREBOARD:BRIGHT:16");
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QVERIFY(timer.elapsed() >= 300);

    // Never: the command is taken but not answered; the next one, answered, is the only answer.
    script("ack never\nsay never\n");
    QVERIFY(waitForLine("never"));
    send("SCOREBOARD:TEXTOUT,0,0,3,16,A");
    script("expect TEXTOUT\nack prompt\nsay prompt\n");
    QVERIFY(waitForLine("prompt"));
    send("SCOREBOARD:SHOWLOGO");
    // Had TEXTOUT been answered as well, two equal ACKs would arrive: the first would pass here
    // and the second would break the silence checked next.
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(nextAnswer(*textSocket, 300).data, QByteArray());

    // Drop the first copy of CLEAR only: other commands are answered at once, CLEAR's repeat is.
    script("ack drop-first CLEAR\nsay drop\n");
    QVERIFY(waitForLine("drop"));
    send("SCOREBOARD:CLEAR");
    // A dropped command sends nothing back, so the log is the one place to see that the first
    // CLEAR has arrived before the test goes on.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("143:2:15 dropped CLEAR"), 3000);
    send("SCOREBOARD:MAKESTOP");
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    send("SCOREBOARD:CLEAR");
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(finish("expect CLEAR 2\nexpect MAKESTOP 2\n"), 0);
}

void TestScoreboardSim::logShowsTheMarkup()
{
    QVERIFY(startSim({"--board", "117:1:3@" + wideBoard.toString(), "--board",
                      "108:0:0@" + textBoard.toString(), "--announce-interval", "60000"}));
    // Neither board was given a port, so the test learns where to send from the source ports of
    // their announcements.
    quint16 port117 = 0;
    quint16 port108 = 0;
    while (port117 == 0 || port108 == 0) {
        const Datagram announcement = nextDatagram(*textSocket);
        QVERIFY(!announcement.data.isEmpty());
        (announcement.sender == wideBoard ? port117 : port108) = announcement.port;
    }
    // Windows-1251 letters followed by control bytes. The log must show the letters as text and
    // the controls in angle brackets, a code together with its arguments: 80 with one byte after
    // it, 81 with two, and 05, 0D and 0A alone.
    textSocket->writeDatagram("SCOREBOARD:TEXTOUT,0,0,3,16," + hex("C7C0C5C7C4") +
                                  "\x05N\x80\x3C \r\n1\x81\x10\xFF",
                              wideBoard, port117);
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    // C2 B9 is the UTF-8 form of the superscript one. The expected log line therefore needs this
    // board's text read as UTF-8, while the other board's was read as Windows-1251.
    textSocket->writeDatagram("SCOREBOARD:TEXTOUT,0,0,14,14,   N\xC2\xB9 BEST", textBoard, port108);
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(finish(""), 0);
    const QString text = log();
    QVERIFY2(text.contains(QStringLiteral(
                 "117:1:3 text SCOREBOARD:TEXTOUT,0,0,3,16,ЗАЕЗД<05>N<80 3C> <0D><0A>1<81 10 FF>")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("108:0:0 text SCOREBOARD:TEXTOUT,0,0,14,14,   N¹ BEST")));
    // The rx line dumps the raw datagram in hex; 53 43 4F 52 are the letters SCOR that open the
    // command.
    QVERIFY(text.contains(QStringLiteral("117:1:3 rx %1:4309 53 43 4F 52").arg(console.toString())));
}

void TestScoreboardSim::uploadBecomesAPicture()
{
    QVERIFY(
        startSim({"--board", "0:1:1@" + pictureBoard.toString() + ":7100", "--announce-interval", "60000"}));
    QCOMPARE(nextDatagram(*textSocket).data, QByteArray("SCOREBOARD:0:1:1:7100"));
    // 128 bytes are 16 rows of 8 bytes, one bit per pixel, so 64 by 16 pixels. As 37 is odd, the
    // formula gives 128 different values, and a byte put in the wrong place shows up.
    QByteArray pixels(128, '\0');
    for (int k = 0; k < 128; ++k)
        pixels[k] = char((k * 37 + 11) & 0xFF);
    textSocket->writeDatagram("SCOREBOARD:9,1,128," + pixels, pictureBoard, 7100);
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(finish(""), 0);

    QImage picture(folder.filePath("png/0-1-1-0001.png"));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(512, 128));
    // Each board pixel becomes a square of 8 by 8 in the 512 by 128 picture, and the sample is
    // taken at its middle, away from the edges.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The highest bit is the leftmost pixel. Byte 0 is 11, or 00001011, so of the first
            // eight pixels in the top row those at x = 4, 6 and 7 must be lit.
            const bool lit = quint8(pixels.at(y * 8 + x / 8)) & (0x80 >> (x % 8));
            const QRgb centre = picture.pixel(x * 8 + 4, y * 8 + 4);
            QVERIFY2((qRed(centre) > 200) == lit, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(log().contains(QStringLiteral("0:1:1 upload page ") + folder.filePath("png/0-1-1-0001.png")));
}

void TestScoreboardSim::radioBoardEchoes()
{
    QVERIFY(startSim({"--board", "152:10:0@" + radioBoard.toString(), "--announce-interval", "60000"}));
    QCOMPARE(nextDatagram(*radioSocket).data.size(), 31);

    // A Transmit Request (0x10) with frame id 5. Its payload starts at byte 17: AA55, source 00,
    // destination 0A, command 29, three parameters and DEAD.
    const QByteArray results =
        hex("7E 001D 10 05 0000000000 00FFFF FFFE 00 00 AA55 00 0A 29 0203 2300 D31B 3106 DEAD E5");
    radioSocket->writeDatagram(results, radioBoard, 1309);
    Datagram echo = nextDatagram(*radioSocket);
    // The echo swaps source and destination and repeats the command and its parameters. It travels
    // as a Receive Packet, so its header and checksum differ from the request's.
    QCOMPARE(echo.data,
             hex("7E 001B 90 0013A200410000 0A FFFE 01 AA55 0A 00 29 0203 2300 D31B 3106 DEAD 67"));
    QCOMPARE(echo.port, quint16(1309));

    script("ack wrong-seq\nsay wrong\n");
    QVERIFY(waitForLine("wrong"));
    radioSocket->writeDatagram(results, radioBoard, 1309);
    // Only the first parameter byte differs from the proper echo, 00 in place of 02; that byte is
    // the sequence number the log calls seq.
    QCOMPARE(nextDatagram(*radioSocket).data.mid(15, 15), hex("AA55 0A 00 29 0003 2300 D31B 3106 DEAD"));

    // A frame for node 11 is not this board's: no echo, and no error.
    QByteArray forNode11 = results;
    // Byte 20 is the destination node. Raising it from 10 to 11 adds one to the byte sum, so the
    // checksum must fall by one, from E5 to E4; otherwise the frame would be refused for its
    // checksum and not for its node.
    forNode11[20] = 0x0B;
    forNode11[32] = char(quint8(forNode11.at(32)) - 1);
    radioSocket->writeDatagram(forNode11, radioBoard, 1309);
    QCOMPARE(nextDatagram(*radioSocket, 500).data, QByteArray());
    QCOMPARE(finish(""), 0);
    const QString text = log();
    // Parameters are stored low byte first: 02 03 is 0x0302, or 770, and 31 06 is 0x0631, or 1585.
    QVERIFY(text.contains("152:10:0 frame id=5 source=0 destination=10 command=0x29 p1=770 p2=466812963 "
                          "p3=1585 seq=2 checksum ok"));
    QVERIFY(text.contains("152:10:0 ignored: for node 11"));
}

void TestScoreboardSim::wrongBytesFailTheRun()
{
    QVERIFY(startSim({"--board", "152:10:0@" + radioBoard.toString(), "--board",
                      "117:1:3@" + wideBoard.toString() + ":7200", "--board",
                      "0:1:1@" + pictureBoard.toString() + ":7300", "--announce-interval", "60000"}));
    radioSocket->writeDatagram("SCOREBOARD:CLEAR", radioBoard, 1309);
    textSocket->writeDatagram(
        hex("7E 001D 10 01 0000000000 00FFFF FFFE 00 00 AA55 00 0A 28 0000 00000000 0000 DEAD 37"), wideBoard,
        7200);
    textSocket->writeDatagram("SCOREBOARD:9,1,128,short", pictureBoard, 7300);
    // The same frame as the one sent to the text board, whose checksum 37 is right; 38 is one too
    // high.
    const QByteArray badChecksum =
        hex("7E 001D 10 01 0000000000 00FFFF FFFE 00 00 AA55 00 0A 28 0000 00000000 0000 DEAD 38");
    radioSocket->writeDatagram(badChecksum, radioBoard, 1309);
    // Waits for the four errors before quitting, as quit goes through the pipe and could overtake
    // datagrams still on their way.
    QTRY_VERIFY_WITH_TIMEOUT(log().count(" error ") >= 4, 3000);
    QCOMPARE(finish(""), 1);
    const QString text = log();
    QVERIFY(text.contains("152:10:0 error a text for a radio board"));
    QVERIFY(text.contains("117:1:3 error an XBee frame for a text board"));
    QVERIFY(text.contains("152:10:0 error checksum wrong"));
    QVERIFY(text.contains("0:1:1 error an upload of 5 bytes announced as 128"));
}

void TestScoreboardSim::shortAndUnderscoreForms_data()
{
    // The short form keeps the first number only; the underscore form writes a middle number of 0
    // as "_".
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QByteArray>("announcement");

    QTest::newRow("short") << "short"
                           << "147:0:0" << QByteArray("SCOREBOARD:147");
    QTest::newRow("underscore") << "underscore"
                                << "117:0:3" << QByteArray("SCOREBOARD:117:_:3");
}

void TestScoreboardSim::shortAndUnderscoreForms()
{
    QFETCH(QString, form);
    QFETCH(QString, board);
    QFETCH(QByteArray, announcement);
    QVERIFY(startSim(
        {"--form", form, "--board", board + "@" + textBoard.toString(), "--announce-interval", "100"}));
    const Datagram first = nextDatagram(*textSocket);
    QCOMPARE(first.data, announcement);
    // With no port in the board argument, both forms announce from 2309, and commands are sent
    // there too.
    QCOMPARE(first.port, quint16(2309));
    QCOMPARE(nextDatagram(*textSocket).data, announcement);
    textSocket->writeDatagram("SCOREBOARD:PLAYVIDEO:финиш.mp4", textBoard, 2309);
    // Announcements keep coming every 100 ms here, so the answer has to be picked out from among
    // them.
    QCOMPARE(nextAnswer(*textSocket).data, QByteArray("SCOREBOARD:ACK"));
    QCOMPARE(finish("expect PLAYVIDEO\n"), 0);
    QVERIFY(log().contains(QStringLiteral("text SCOREBOARD:PLAYVIDEO:финиш.mp4")));
}

void TestScoreboardSim::outsideAddressesAreRefused()
{
    // Started directly and not through startSim, since a refused argument ends the program before
    // it prints ready. The address is from a range reserved for documentation.
    sim = new QProcess;
    sim->start(QStringLiteral(SCOREBOARD_SIM),
               {"--console", console.toString(), "--board", "117:1:3@192.0.2.7"});
    QVERIFY(sim->waitForFinished(5000));
    // 2 stands for refused arguments, apart from the 1 of a run that met errors.
    QCOMPARE(sim->exitCode(), 2);
    // The finished QProcess can be started again; this time the console address is the one
    // outside.
    sim->start(QStringLiteral(SCOREBOARD_SIM),
               {"--console", "192.0.2.1", "--board", "117:1:3@" + textBoard.toString()});
    QVERIFY(sim->waitForFinished(5000));
    QCOMPARE(sim->exitCode(), 2);
    // The first run had a valid console address, so silence here shows that it announced nothing
    // before it gave up.
    QCOMPARE(nextDatagram(*textSocket, 200).data, QByteArray());
}

MIVARO_TEST_MAIN(TestScoreboardSim)
#include "tst_scoreboardsim.moc"
