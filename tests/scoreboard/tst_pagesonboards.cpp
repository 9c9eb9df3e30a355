/*
 * Starts the simulator as a child process with ten boards, each on its own loopback address, and
 * sends them the non-empty commands of a builder one at a time. receive() skips announcements and
 * returns the answer, which has to arrive before the next command goes out, so an answer is
 * matched to its command. Text and radio boards use separate sockets and answer in different
 * forms. The type-0 picture is compared only after the simulator has exited.
 */
#include "binarypayloads.h"
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <climits>

// The builder's commands played to scoreboard-sim's boards over loopback: every
// board takes what its type is given, answers it, and the type-0 page arrives as
// the picture the builder drew.
class TestPagesOnBoards : public QObject
{
    Q_OBJECT

private slots:
    void everyBoardTakesItsCommands();
};

namespace {

struct Board
{
    int type;
    int node;
    QHostAddress address;
    quint16 port;
};

// The timeout covers the whole call, so skipped announcements do not extend it. An empty result
// means that no answer came in time.
QByteArray receive(QUdpSocket &socket, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        while (!socket.hasPendingDatagrams()) {
            const int left = timeoutMs - int(timer.elapsed());
            if (left <= 0 || !socket.waitForReadyRead(left))
                return QByteArray();
        }
        QByteArray data(int(socket.pendingDatagramSize()), Qt::Uninitialized);
        socket.readDatagram(data.data(), data.size());
        // A text answer also begins with SCOREBOARD:, and only the ACK in it tells it from an
        // announcement. The size is tested first because at(19) needs 20 bytes.
        const bool announcement = (data.startsWith("SCOREBOARD:") && !data.contains("ACK")) ||
                                  (data.size() == 31 && quint8(data.at(19)) == 3);
        if (!announcement)
            return data;
    }
}

// One document carries both lanes and a standings list, so it can feed either kind of page. Times
// are in milliseconds: the left lane totals 7123 + 512 = 7635, the right one 12345 - 20 = 12325.
QJsonObject timedRun()
{
    const auto lane = [](const QString &num, const QString &name, int rt, int et, int spd) {
        return QJsonObject{
            {"racerData", QJsonObject{{"num", num}, {"name", name}, {"city", QStringLiteral("Тверь")}}},
            {"rtValue", rt},
            {"_60ftValue", 1800},
            {"etValue", et},
            {"etRtValue", et + rt},
            {"spdValue", spd},
            {"finishStatus", "OK"}};
    };
    return {{"left", lane("12", QStringLiteral("Иванов Пётр"), 512, 7123, 1585)},
            {"right", lane("7", QStringLiteral("Ёлкин\tЯн"), -20, 12345, 999)},
            {"results", QJsonArray{QJsonObject{
                            {"num", "12"}, {"laps", 3}, {"bestLapTime", 61000}, {"lastLapTime", 62000}}}}};
}

} // namespace

void TestPagesOnBoards::everyBoardTakesItsCommands()
{
    const QHostAddress console = MivaroTest::loopbackAddress(0);
    QUdpSocket textSocket;
    QUdpSocket radioSocket;
    QVERIFY(textSocket.bind(console, 4309));
    QVERIFY(radioSocket.bind(console, 1309));

    // The two radio boards share port 1309 with the console's radio socket, which works only
    // because their addresses differ.
    const QVector<Board> boards = {
        {117, 1, MivaroTest::loopbackAddress(1), 7001},  {108, 0, MivaroTest::loopbackAddress(2), 7002},
        {0, 1, MivaroTest::loopbackAddress(3), 7003},    {143, 2, MivaroTest::loopbackAddress(4), 7004},
        {145, 1, MivaroTest::loopbackAddress(5), 7005},  {150, 0, MivaroTest::loopbackAddress(6), 7006},
        {162, 0, MivaroTest::loopbackAddress(7), 7007},  {147, 0, MivaroTest::loopbackAddress(8), 7008},
        {152, 10, MivaroTest::loopbackAddress(9), 1309}, {154, 11, MivaroTest::loopbackAddress(10), 1309}};
    // Declared before the process, so it is destroyed after it: if a check returns early, the
    // simulator is killed before its folder is removed.
    QTemporaryDir folder;
    QStringList arguments{"--console",
                          console.toString(),
                          "--script",
                          "-",
                          "--log",
                          folder.filePath("sim.log"),
                          "--png-dir",
                          folder.filePath("png"),
                          "--announce-interval",
                          "60000"};
    // Type 117, node 1 becomes 117:1:0@, the address and :7001. Port 1309 is left out of the
    // argument.
    for (const Board &board : boards)
        arguments
            << "--board"
            << QStringLiteral("%1:%2:0@%3").arg(board.type).arg(board.node).arg(board.address.toString()) +
                   (board.port == 1309 ? QString() : QStringLiteral(":%1").arg(board.port));
    QProcess sim;
    // Only the error output is forwarded; standard output stays readable here for the ready line.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(SCOREBOARD_SIM), arguments);
    QVERIFY(sim.waitForStarted(5000));
    // One read may bring part of a line, so this waits for a whole one. If none comes, the
    // comparison below fails on an empty line.
    while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
    }
    QCOMPARE(sim.readLine().trimmed(), QByteArray("ready"));

    const QJsonObject run = timedRun();
    const QJsonObject startPage{{"waitFirstPassing", true},
                                {"runName", QStringLiteral("Заезд № 5")},
                                {"finishType", 1},
                                {"finishParam", 600}};
    QByteArray typeZeroPage;
    int sent = 0;
    for (const Board &board : boards) {
        // A new builder for each board keeps state such as videoMode from reaching the next one.
        ScoreboardCommandBuilder builder;
        builder.nodeId = board.node;
        const bool radio = board.type == 152 || board.type == 154;
        // A braced list is evaluated from left to right, so the builder sees these calls in the
        // order written, all before the first command is sent.
        QVector<QByteArray> commands = {
            builder.resultsCommand(run, board.type, 0, board.node, false),
            builder.resultsCommand(run, board.type, 1, board.node, true),
            builder.videoControlCommand(board.type, {{"command", QStringLiteral("финиш.mp4")}}),
            builder.runClosedCommand(board.type),
            builder.runtimeCommand(3725, board.type),
            builder.lapsToGoCommand({{"lapsToGo", 3}}, board.type),
            builder.finishFlagCommand(run, board.type)};
        // Radio boards take frames only: their start run is a text (kept as it is), not sent here.
        if (!radio)
            commands << builder.startRunCommand(startPage, board.type);
        if (board.type == 0)
            typeZeroPage = commands.first();
        for (const QByteArray &command : qAsConst(commands)) {
            // An empty command means that the builder has nothing for this type; sending it would
            // only wait for an answer.
            if (command.isEmpty())
                continue;
            QUdpSocket &socket = radio ? radioSocket : textSocket;
            socket.writeDatagram(command, board.address, board.port);
            const QByteArray answer = receive(socket);
            QVERIFY2(!answer.isEmpty(), qPrintable(QStringLiteral("type %1: %2")
                                                       .arg(board.type)
                                                       .arg(QString::fromLatin1(command.toHex(' ')))));
            if (radio)
                QCOMPARE(answer.mid(15, 5),
                         QByteArray::fromHex("AA55") + char(board.node) + '\0' + command.at(21));
            else
                QCOMPARE(answer, QByteArray("SCOREBOARD:ACK"));
            ++sent;
        }
    }
    // Skipped commands do not fail the loop, so this floor catches a builder that returns mostly
    // empty ones. The upper bound is 8 * 8 + 2 * 7 = 78.
    QVERIFY(sent >= 30);

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);

    // The type-0 results page as the board shows it: the pixels the builder drew.
    QImage picture(folder.filePath("png/0-1-0-0001.png"));
    QVERIFY(!picture.isNull());
    QCOMPARE(typeZeroPage.size(), 147);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            // The last pixel, x 63 and y 15, is in byte 19 + 120 + 7 = 146, the end of the
            // command. The picture is sampled at steps of 8, so that pixel is read at 508, 124.
            const bool lit = quint8(typeZeroPage.at(19 + y * 8 + x / 8)) & (0x80 >> (x % 8));
            QCOMPARE(qRed(picture.pixel(x * 8 + 4, y * 8 + 4)) > 200, lit);
        }
}

MIVARO_TEST_MAIN(TestPagesOnBoards)
#include "tst_pagesonboards.moc"
