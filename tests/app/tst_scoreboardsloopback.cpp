// The start-up's scoreboards against scoreboard-sim on loopback, a separate process:
// text and type-0 boards announcing on port 4309 get their brightness, the clear
// and then their exact page for a document given to the facade, repeats once a
// board falls silent, and "connected" false 30 s after their last announcement;
// radio boards of types 152 and 154 are announced through the real timing link and
// answer every frame through it.
#include "firstline.h"
#include "loopbacksim.h"
#include "scoreboardcommandbuilder.h"
#include "scoreboardcontrollerproxy.h"
#include "startup.h"
#include "testharness.h"

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QJsonObject timedRun()
{
    const auto lane = [](const QString &num, const QString &name, int rt, int et, int spd) {
        return QJsonObject{{"racerData", QJsonObject{{"num", num}, {"name", name}}},
                           {"rtValue", rt},
                           {"_60ftValue", 1800},
                           {"etValue", et},
                           {"spdValue", spd},
                           {"finishStatus", "OK"}};
    };
    return {{"left", lane("12", QStringLiteral("Иванов Пётр"), 512, 7123, 1585)},
            {"right", lane("7", QStringLiteral("Ёлкин Ян"), 620, 12345, 999)}};
}

QByteArray page(int type, int node)
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = node;
    return builder.resultsCommand(timedRun(), type, 0, node, false);
}

struct BoardSim
{
    QTemporaryDir folder;
    QString logPath = folder.filePath("sim.log");
    QProcess process;

    bool start(const QHostAddress &console, const QStringList &boards)
    {
        QStringList arguments{"--console",
                              console.toString(),
                              "--script",
                              "-",
                              "--log",
                              logPath,
                              "--png-dir",
                              folder.filePath("png"),
                              "--announce-interval",
                              "60000"};
        for (const QString &board : boards)
            arguments << "--board" << board;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(SCOREBOARD_SIM), arguments);
        return MivaroTest::startedAndSaid(process, "ready");
    }
    void script(const QByteArray &lines) { process.write(lines); }
    // Every datagram the board `id` received, in order.
    QVector<QByteArray> received(const QString &id) const
    {
        QVector<QByteArray> datagrams;
        const QRegularExpression rx("^ *\\d+ " + QRegularExpression::escape(id) + " rx \\S+ ([0-9A-F ]+)$");
        for (const QString &line : LoopbackSim::readLines(logPath)) {
            const QRegularExpressionMatch match = rx.match(line);
            if (match.hasMatch())
                datagrams.append(QByteArray::fromHex(match.captured(1).toLatin1()));
        }
        return datagrams;
    }
    // The same without the brightness, which the console re-sends every 5 s.
    QVector<QByteArray> commands(const QString &id) const
    {
        QVector<QByteArray> datagrams = received(id);
        datagrams.removeAll("SCOREBOARD:BRIGHT:16");
        return datagrams;
    }
    int logged(const QString &pattern) const { return LoopbackSim::countLines(logPath, pattern); }
    bool quit()
    {
        process.write("quit\n");
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }
    ~BoardSim()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

int countOf(const QVector<QByteArray> &datagrams, const QByteArray &datagram)
{
    return int(std::count(datagrams.begin(), datagrams.end(), datagram));
}

bool stateSeen(const QSignalSpy &states, const QString &id, bool connected)
{
    for (const QList<QVariant> &arguments : states) {
        const QJsonObject state = arguments.first().toJsonObject();
        if (state.value("scoreboardId").toString() == id && state.value("connected").toBool() == connected)
            return true;
    }
    return false;
}

} // namespace

class TestScoreboardsLoopback : public QObject
{
    Q_OBJECT

private slots:
    void textAndTypeZeroBoards();
    void radioBoardsThroughTheTimingLink_data();
    void radioBoardsThroughTheTimingLink();
};

void TestScoreboardsLoopback::textAndTypeZeroBoards()
{
    const QHostAddress console = MivaroTest::loopbackAddress(1);
    const QHostAddress text = MivaroTest::loopbackAddress(2), typeZero = MivaroTest::loopbackAddress(3);
    LoopbackSim::writeSettings(console, MivaroTest::loopbackAddress(15).toString());
    Startup startup;
    QVERIFY(startup.isWired());
    QSignalSpy states(&startup.scoreboardFacade(), &ScoreboardControllerProxy::scoreboardState);
    BoardSim sim;
    QVERIFY(sim.start(console,
                      {"117:1:0@" + text.toString() + ":7002", "0:1:0@" + typeZero.toString() + ":7003"}));

    QTRY_VERIFY_WITH_TIMEOUT(stateSeen(states, "117:1:0", true) && stateSeen(states, "0:1:0", true), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(sim.received("117:1:0").size() >= 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(sim.received("0:1:0").size() >= 2, 10000);
    for (const char *id : {"117:1:0", "0:1:0"})
        QCOMPARE(sim.received(id).mid(0, 2),
                 (QVector<QByteArray>{"SCOREBOARD:BRIGHT:16", "SCOREBOARD:CLEAR"}));

    startup.scoreboardFacade().showResults(timedRun());
    QTRY_COMPARE_WITH_TIMEOUT(sim.commands("117:1:0").size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(sim.commands("0:1:0").size(), 2, 10000);
    QCOMPARE(sim.commands("117:1:0").last(), page(117, 1));
    const QByteArray typeZeroPage = page(0, 1);
    QCOMPARE(sim.commands("0:1:0").last(), typeZeroPage);
    // The type-0 page as the board shows it: the pixels the builder drew.
    QImage picture(sim.folder.filePath("png/0-1-0-0001.png"));
    QVERIFY(!picture.isNull());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool lit = quint8(typeZeroPage.at(19 + y * 8 + x / 8)) & (0x80 >> (x % 8));
            QCOMPARE(qRed(picture.pixel(x * 8 + 4, y * 8 + 4)) > 200, lit);
        }

    // A board that falls silent gets every copy: the first and five repeats.
    sim.script("ack never 117:1:0\n");
    QTRY_COMPARE_WITH_TIMEOUT(sim.logged("script ack never"), 1, 5000);
    startup.scoreboardFacade().videoControl(QJsonObject());
    QTRY_COMPARE_WITH_TIMEOUT(countOf(sim.received("117:1:0"), "SCOREBOARD:SHOWLOGO"), 6, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(sim.commands("0:1:0").size(), 3, 10000);
    QTest::qWait(700);
    QCOMPARE(sim.commands("0:1:0").size(), 3);
    QCOMPARE(countOf(sim.received("117:1:0"), "SCOREBOARD:SHOWLOGO"), 6);

    // No announcement for 30 s: each board is reported lost once.
    QTRY_VERIFY_WITH_TIMEOUT(stateSeen(states, "117:1:0", false) && stateSeen(states, "0:1:0", false), 40000);
    QVERIFY(sim.quit());
}

void TestScoreboardsLoopback::radioBoardsThroughTheTimingLink_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QList<int>>("sequenceBits");
    // Brightness 16 (no sequence bits: p1 is the brightness), the clear, the results frame.
    QTest::newRow("152") << "152:10:0" << QList<int>{0x2C, 0x28, 0x29} << QList<int>{16, 2, 4};
    // No brightness and no sequence bits for 154: p1 as built (0, start number 7).
    QTest::newRow("154") << "154:11:0" << QList<int>{0x28, 0x29} << QList<int>{0, 6};
}

void TestScoreboardsLoopback::radioBoardsThroughTheTimingLink()
{
    QFETCH(QString, board);
    QFETCH(QList<int>, commands);
    QFETCH(QList<int>, sequenceBits);
    const QHostAddress console = MivaroTest::loopbackAddress(1), radio = MivaroTest::loopbackAddress(4);
    LoopbackSim::writeSettings(console, MivaroTest::loopbackAddress(15).toString());
    Startup startup;
    QVERIFY(startup.isWired());
    QSignalSpy states(&startup.scoreboardFacade(), &ScoreboardControllerProxy::scoreboardState);
    BoardSim sim;
    QVERIFY(sim.start(console, {board + "@" + radio.toString()}));
    QTRY_VERIFY_WITH_TIMEOUT(stateSeen(states, board, true), 10000);
    QCOMPARE(states.first().first().toJsonObject().value("scoreboardIPAddress").toString(), radio.toString());

    const int node = board.section(':', 1, 1).toInt();
    startup.scoreboardFacade().showResults(timedRun());
    // The brightness re-sent every 5 s is left out after its first frame.
    const auto frames152Or154 = [&sim, &board] {
        QVector<QByteArray> frames;
        for (const QByteArray &frame : sim.received(board)) {
            if (frames.isEmpty() || quint8(frame.at(21)) != 0x2C)
                frames.append(frame);
        }
        return frames;
    };
    QTRY_VERIFY_WITH_TIMEOUT(frames152Or154().size() >= commands.size(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(sim.logged(board + " echo ") >= commands.size(), 15000);
    QTest::qWait(300);
    // Each frame was answered through the timing link: taken once, never repeated.
    const QVector<QByteArray> frames = frames152Or154();
    QCOMPARE(frames.size(), commands.size());
    for (int k = 0; k < frames.size(); ++k) {
        const QByteArray payload = frames.at(k).mid(17, 15);
        QCOMPARE(payload.left(2), QByteArray::fromHex("AA55"));
        QCOMPARE(int(quint8(payload.at(3))), node);
        QCOMPARE(int(quint8(payload.at(4))), commands.at(k));
        QCOMPARE(int(quint8(payload.at(5)) & 0x3E), sequenceBits.at(k));
    }
    // The results frame carries the shown lane's start number in p1's upper bits.
    const QByteArray results = frames.last().mid(17, 15);
    const int startNumber =
        (quint8(results.at(5)) | (quint8(results.at(6)) << 8)) >> (board.startsWith("152") ? 6 : 0);
    QCOMPARE(startNumber, node == 10 ? 12 : 7);
    QVERIFY(sim.quit());
}

MIVARO_TEST_MAIN(TestScoreboardsLoopback)
#include "tst_scoreboardsloopback.moc"
