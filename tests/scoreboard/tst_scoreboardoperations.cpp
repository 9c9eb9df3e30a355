// The registry's operations for every scoreboard, the generic event entry with its
// results cycling, and the facade: which run documents are shown, stored or
// ignored, where brightness and lane swap go, each event by name, and the states
// that reach the screens.
#include "registryfixture.h"
#include "scoreboardcommandbuilder.h"
#include "scoreboardcontrollerproxy.h"
#include "testharness.h"

#include <QDir>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QByteArray clear = "SCOREBOARD:CLEAR";

// The lanes differ in number, name and etValue, 7123 on the left and 8456 on the right, so a page
// with its lanes swapped can be told from the plain one. An empty string makes a lane without a
// racer number.
QJsonObject run(const QString &left, const QString &right)
{
    const auto lane = [](const QString &num, int et) {
        return QJsonObject{{"racerData", QJsonObject{{"num", num}, {"name", "Racer " + num}}},
                           {"rtValue", 512},
                           {"etValue", et},
                           {"spdValue", 1585},
                           {"finishStatus", "OK"}};
    };
    return {{"left", lane(left, 7123)}, {"right", lane(right, 8456)}};
}

// A sprint run with 20 racers: four standings pages of six on type 144.
QJsonObject standings()
{
    QJsonArray results;
    for (int k = 1; k <= 20; ++k)
        results.append(QJsonObject{{"num", QString::number(k)},
                                   {"laps", k},
                                   {"bestLapTime", 60000 + k},
                                   {"lastLapTime", 61000 + k}});
    QJsonObject document = run("1", "2");
    document.insert("results", results);
    return document;
}

// Builds the expected bytes with the command builder itself, so a comparison shows which document,
// type, step and lane order went out. The literal commands in other tests pin the text format.
QByteArray page(int type, const QJsonObject &document, int step = 0, bool swapped = false, int node = 1)
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = node;
    return builder.resultsCommand(document, type, step, node, swapped);
}

// A registry with an answering text board at loopback address 3, port 5000,
// once its first commands are out.
struct OneBoard : Registry
{
    QHostAddress address = MivaroTest::loopbackAddress(3);

    // The default interval of 7500 ms keeps the cycling from firing within the short waits of
    // tests that do not want it. Tests that watch the cycling pass 100 or 150 ms.
    explicit OneBoard(int cycleIntervalMs = 7500) : Registry(1, 1000, cycleIntervalMs)
    {
        answeringBoards.append(address);
    }
    // Brings the board to a known point: on success its brightness and its clear have been sent,
    // so the next command has index 2 in sent(). False means that binding or the clear took more
    // than 5 s; callers must check it, as their counts rest on those two commands.
    bool start(const QByteArray &announcement)
    {
        if (!QTest::qWaitFor([this] { return bound(); }, 5000))
            return false;
        announce(announcement, address, 5000);
        return QTest::qWaitFor([this] { return countTo(5000, clear) == 1; }, 5000);
    }
    QVector<QByteArray> sent() { return sentTo(5000, address); }
};

} // namespace

// Qt Test feeds a slot from the function of the same name with _data, one run per row. Each test
// builds its own registry or controller, so no stored run, brightness or cycling step passes to
// the next. Where nothing may be sent, a test waits a fixed time and compares a count, as there is
// no event to wait for.
class TestScoreboardOperations : public QObject
{
    Q_OBJECT

private slots:
    void whichDocumentsAreShown_data();
    void whichDocumentsAreShown();
    void reversionResendsTheStoredRun();
    void brightnessIsStoredUnclampedAndClampedByEachBoard();
    void withoutScoreboardsNothingHappensAndClearStopsNoCycling();
    void refreshRunResultsCyclesThePages();
    void clickedClearStopsTheCycling();
    void clickedRefreshRedrawsTheStoredRun();
    void newRunStartedForgetsTheRun();
    void startSignalsAndRunInfo_data();
    void startSignalsAndRunInfo();
    void scoreboardDataFromTheScreens_data();
    void scoreboardDataFromTheScreens();
    void theFacadeForwardsAndRelaysOnlyStates();
    void nothingLeavesForTheFieldAddresses();
};

// The two flags agree in every row: a document that is not shown is not kept either, so a later
// reversion has nothing to send. A number in one lane is enough, and forceScoreboardUpdate makes
// up for missing numbers.
void TestScoreboardOperations::whichDocumentsAreShown_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("storedForReversion");
    QJsonObject noNumbers = run("", "");
    QTest::newRow("with numbers") << run("7", "8") << true << true;
    QTest::newRow("one number") << run("", "8") << true << true;
    QTest::newRow("no numbers") << noNumbers << false << false;
    noNumbers.insert("forceScoreboardUpdate", true);
    QTest::newRow("no numbers, forced") << noNumbers << true << true;
    QJsonObject archived = run("7", "8");
    archived.insert("isArchive", true);
    QTest::newRow("archived") << archived << false << false;
}

// Checks showing and storing in one pass, since a reversion can only re-send what was stored. With
// two commands from start(), an accepted document ends at 2 + 1 + 1 = 4 and a refused one stays at
// 2.
void TestScoreboardOperations::whichDocumentsAreShown()
{
    QFETCH(QJsonObject, document);
    QFETCH(bool, shown);
    QFETCH(bool, storedForReversion);
    OneBoard board;
    QVERIFY(board.start("SCOREBOARD:117:1:0"));
    // Positions count from here. value(before) gives an empty array while the page is not there
    // yet, where at() would be out of range, so the comparison can be polled.
    const int before = board.sent().size();
    board.call("showResults", Q_ARG(QJsonObject, document));
    if (shown)
        QTRY_COMPARE(board.sent().value(before), page(117, document));
    else
        QTest::qWait(200);
    QCOMPARE(board.sent().size(), before + (shown ? 1 : 0));
    // A stored archived run is re-sent by a reversion only when it was shown.
    board.call("setReversion", Q_ARG(bool, true));
    if (storedForReversion)
        QTRY_COMPARE(board.sent().value(before + 1), page(117, document, 0, true));
    else
        QTest::qWait(200);
    QCOMPARE(board.sent().size(), before + (shown ? 1 : 0) + (storedForReversion ? 1 : 0));
}

// Two boards of different types get the same stored run, each page built for its own type. The
// test does not wait for the boards' first commands, so it counts pages by content and address and
// not by position.
void TestScoreboardOperations::reversionResendsTheStoredRun()
{
    Registry registry(1);
    QTRY_VERIFY(registry.bound());
    const QHostAddress first = MivaroTest::loopbackAddress(3), second = MivaroTest::loopbackAddress(4);
    registry.answeringBoards = {first, second};
    registry.announce("SCOREBOARD:117:1:0", first, 5000);
    registry.announce("SCOREBOARD:148:1:0", second, 5000);
    registry.call("showResults", Q_ARG(QJsonObject, run("7", "8")));
    QTRY_COMPARE(registry.countTo(5000, page(117, run("7", "8")), first), 1);
    QTRY_COMPARE(registry.countTo(5000, page(148, run("7", "8")), second), 1);
    registry.call("setReversion", Q_ARG(bool, true));
    QTRY_COMPARE(registry.countTo(5000, page(117, run("7", "8"), 0, true), first), 1);
    QTRY_COMPARE(registry.countTo(5000, page(148, run("7", "8"), 0, true), second), 1);
    QVERIFY(page(117, run("7", "8"), 0, true) != page(117, run("7", "8")));
}

// The registry keeps the number it is given and each board limits it when sending. The count of 2
// for BRIGHT:16 is one from the announcement plus one for 20 clamped to 16; 3 is in range and goes
// out as it is.
void TestScoreboardOperations::brightnessIsStoredUnclampedAndClampedByEachBoard()
{
    OneBoard board;
    QVERIFY(board.start("SCOREBOARD:117:1:0"));
    board.call("setBrightness", Q_ARG(int, 20));
    QTRY_COMPARE(board.countTo(5000, "SCOREBOARD:BRIGHT:16"), 2);
    board.call("setBrightness", Q_ARG(int, 3));
    QTRY_COMPARE(board.countTo(5000, "SCOREBOARD:BRIGHT:3"), 1);
    board.call("setBrightness", Q_ARG(int, 20));
    // A board announced later is given 20 and clamps it.
    const QHostAddress later = MivaroTest::loopbackAddress(4);
    board.answeringBoards.append(later);
    board.announce("SCOREBOARD:117:1:9", later, 5000);
    QTRY_VERIFY(!board.sentTo(5000, later).isEmpty());
    QCOMPARE(board.sentTo(5000, later).first(), QByteArray("SCOREBOARD:BRIGHT:16"));
}

// With no board known the operations send nothing, yet refresh_run_results still starts the
// cycling. The board announced at the end shows that the cycling went on through the clear click.
void TestScoreboardOperations::withoutScoreboardsNothingHappensAndClearStopsNoCycling()
{
    Registry registry(1, 1000, 100);
    QTRY_VERIFY(registry.bound());
    registry.call("showResults", Q_ARG(QJsonObject, run("7", "8")));
    registry.call("setBrightness", Q_ARG(int, 5));
    registry.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    registry.call("clearScoreboardQueue");
    registry.call("runClosed");
    registry.call("pluginSlot", Q_ARG(QString, "refresh_run_results"), Q_ARG(QJsonObject, standings()));
    // No controller to stop it for: the cycling goes on.
    registry.call("pluginSlot", Q_ARG(QString, "clicked"),
                  Q_ARG(QJsonObject, (QJsonObject{{"key", "clearScoreboard"}})));
    QTest::qWait(150);
    QCOMPARE(registry.network.sentCount(), 0);
    const QHostAddress address = MivaroTest::loopbackAddress(3);
    registry.answeringBoards = {address};
    registry.announce("SCOREBOARD:144:1:0", address, 5000);
    // Step 1 can come only from the cycling, since the event itself sends step 0.
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5000, page(144, standings(), 1), address) >= 1, 5000);
}

void TestScoreboardOperations::refreshRunResultsCyclesThePages()
{
    OneBoard board(150);
    QVERIFY(board.start("SCOREBOARD:144:1:0"));
    board.call("pluginSlot", Q_ARG(QString, "refresh_run_results"), Q_ARG(QJsonObject, standings()));
    // Eight datagrams are the two from start(), the event's page and five firings; the five
    // compared below are indexes 2 to 6.
    QTRY_VERIFY_WITH_TIMEOUT(board.sent().size() >= 8, 5000);
    // The event's own page at step 0, then one page per firing: steps 0, 1, 2, 3 …
    const QVector<QByteArray> pages = board.sent().mid(2, 5);
    QCOMPARE(pages.at(0), page(144, standings(), 0));
    QCOMPARE(pages.at(1), page(144, standings(), 0));
    QCOMPARE(pages.at(2), page(144, standings(), 1));
    QCOMPARE(pages.at(3), page(144, standings(), 2));
    QCOMPARE(pages.at(4), page(144, standings(), 3));
    QVERIFY(pages.at(4) != pages.at(3));
}

void TestScoreboardOperations::clickedClearStopsTheCycling()
{
    OneBoard board(100);
    QVERIFY(board.start("SCOREBOARD:144:1:0"));
    board.call("pluginSlot", Q_ARG(QString, "refresh_run_results"), Q_ARG(QJsonObject, standings()));
    // Five means brightness, clear, the event's page and two firings, so the step has moved past 0
    // before the click; otherwise the restart at step 0 could not be seen.
    QTRY_VERIFY_WITH_TIMEOUT(board.sent().size() >= 5, 5000);
    board.call("pluginSlot", Q_ARG(QString, "clicked"),
               Q_ARG(QJsonObject, (QJsonObject{{"key", "clearScoreboard"}})));
    QTRY_COMPARE(board.sent().last(), clear);
    const int after = board.sent().size();
    QTest::qWait(350);
    QCOMPARE(board.sent().size(), after);
    // The next cycling starts again at step 0.
    board.call("pluginSlot", Q_ARG(QString, "refresh_run_results"), Q_ARG(QJsonObject, standings()));
    // The three new commands are the event's page and the first two firings. Had the step been
    // kept, the firings would go on from where the click stopped them.
    QTRY_VERIFY_WITH_TIMEOUT(board.sent().size() >= after + 3, 5000);
    QCOMPARE(board.sent().mid(after, 3),
             (QVector<QByteArray>{page(144, standings(), 0), page(144, standings(), 0),
                                  page(144, standings(), 1)}));
}

// A refresh sends a clear and then the stored page, so the count goes from 3 to 5 and mid(3) holds
// just those two.
void TestScoreboardOperations::clickedRefreshRedrawsTheStoredRun()
{
    OneBoard board;
    QVERIFY(board.start("SCOREBOARD:117:1:0"));
    board.call("showResults", Q_ARG(QJsonObject, run("7", "8")));
    QTRY_COMPARE(board.sent().size(), 3);
    board.call("pluginSlot", Q_ARG(QString, "clicked"),
               Q_ARG(QJsonObject, (QJsonObject{{"key", "refreshScoreboard"}})));
    QTRY_COMPARE(board.sent().size(), 5);
    QCOMPARE(board.sent().mid(3), (QVector<QByteArray>{clear, page(117, run("7", "8"))}));
    // Both the event and the key have to match: a click with an unknown key does nothing, and
    // neither does a known key under an unknown event.
    board.call("pluginSlot", Q_ARG(QString, "clicked"), Q_ARG(QJsonObject, (QJsonObject{{"key", "other"}})));
    board.call("pluginSlot", Q_ARG(QString, "unknown_event"),
               Q_ARG(QJsonObject, (QJsonObject{{"key", "clearScoreboard"}})));
    QTest::qWait(150);
    QCOMPARE(board.sent().size(), 5);
}

// A new run has to stop the cycling and drop the stored document together; otherwise the next
// firing or a reversion would bring the old run back to the board after MAKESTART.
void TestScoreboardOperations::newRunStartedForgetsTheRun()
{
    OneBoard board(100);
    QVERIFY(board.start("SCOREBOARD:144:1:0"));
    board.call("pluginSlot", Q_ARG(QString, "refresh_run_results"), Q_ARG(QJsonObject, standings()));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent().size() >= 4, 5000);
    board.call("pluginSlot", Q_ARG(QString, "new_run_started"), Q_ARG(QJsonObject, QJsonObject()));
    QTRY_COMPARE(board.sent().last(), QByteArray("SCOREBOARD:MAKESTART"));
    const int after = board.sent().size();
    QTest::qWait(300);
    QCOMPARE(board.sent().size(), after);
    // The stored run is gone: a reversion re-sends nothing.
    board.call("setReversion", Q_ARG(bool, true));
    QTest::qWait(150);
    QCOMPARE(board.sent().size(), after);
}

void TestScoreboardOperations::startSignalsAndRunInfo_data()
{
    QTest::addColumn<QByteArray>("announcement");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("start lights on the start board (serial 15)")
        << QByteArray("SCOREBOARD:143:2:15") << "make_start_signals"
        << QJsonObject{{"startVariant", "STANDING_START"}} << QByteArray("SCOREBOARD:MAKESTART");
    // The expected command is built from lapsToGo alone, so the elapsed time in the event must not
    // influence it.
    QTest::newRow("laps to go") << QByteArray("SCOREBOARD:146:1:0") << "refresh_run_info"
                                << QJsonObject{{"runState", "running"},
                                               {"finishType", "finishByLaps"},
                                               {"lapsToGo", 4},
                                               {"timeElapsed", 61000}}
                                << ScoreboardCommandBuilder().lapsToGoCommand(QJsonObject{{"lapsToGo", 4}},
                                                                              146);
    // timeToGo is in seconds: 95 = 60 + 35 gives 0:01:35, while the elapsed 61000 ms would give
    // 0:01:01.
    QTest::newRow("running time") << QByteArray("SCOREBOARD:146:1:0") << "refresh_run_info"
                                  << QJsonObject{{"runState", "running"},
                                                 {"finishType", "finishByTime"},
                                                 {"timeToGo", 95},
                                                 {"timeElapsed", 61000}}
                                  << QByteArray("SCOREBOARD:TEXTOUT,0,177,3,16, 0:01:35");
}

void TestScoreboardOperations::startSignalsAndRunInfo()
{
    QFETCH(QByteArray, announcement);
    QFETCH(QString, event);
    QFETCH(QJsonObject, data);
    QFETCH(QByteArray, command);
    OneBoard board;
    QVERIFY(board.start(announcement));
    board.call("pluginSlot", Q_ARG(QString, event), Q_ARG(QJsonObject, data));
    QTRY_COMPARE(board.sent().size(), 3);
    QCOMPARE(board.sent().last(), command);
}

// An empty sentTo marks the row that must be refused: 300 is above the 255 that fits in one part
// of an IPv4 address.
void TestScoreboardOperations::scoreboardDataFromTheScreens_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sentTo");
    QTest::addColumn<int>("port");
    QTest::newRow("the controllers' address stands for their subnet") << "192.168.66.1"
                                                                      << "192.168.66.255" << 1309;
    QTest::newRow("another address") << MivaroTest::loopbackAddress(5).toString()
                                     << MivaroTest::loopbackAddress(5).toString() << 2309;
    QTest::newRow("no address") << "192.168.66.300"
                                << "" << 0;
}

void TestScoreboardOperations::scoreboardDataFromTheScreens()
{
    QFETCH(QString, address);
    QFETCH(QString, sentTo);
    QFETCH(int, port);
    Registry registry;
    QTRY_VERIFY(registry.bound());
    registry.call("pluginSlot", Q_ARG(QString, "scoreboard_data"),
                  Q_ARG(QJsonObject, (QJsonObject{{"scoreboardAnswer", "SCOREBOARD:147"},
                                                  {"scoreboardIpAddress", address}})));
    if (sentTo.isEmpty()) {
        QTest::qWait(150);
        QCOMPARE(registry.recorder.states.size(), 0);
        QCOMPARE(registry.network.sentCount(), 0);
        return;
    }
    QTRY_COMPARE(registry.recorder.states.size(), 1);
    QCOMPARE(registry.recorder.states.first().value("scoreboardIPAddress").toString(), sentTo);
    QTRY_VERIFY(registry.network.sentCount() >= 1);
    const SentDatagram first = registry.network.sent().first();
    QCOMPARE(first.address, QHostAddress(sentTo));
    QCOMPARE(int(first.port), port);
    QCOMPARE(first.bytes, QByteArray("SCOREBOARD:BRIGHT:16"));
}

void TestScoreboardOperations::theFacadeForwardsAndRelaysOnlyStates()
{
    OneBoard board;
    // Declared after the board and so destroyed before it, while the controller that it points to
    // still exists.
    ScoreboardControllerProxy proxy(board.controller.get());
    // The spy and the connection have to be in place before start(), or the state from the
    // announcement would be missed.
    QSignalSpy states(&proxy, &ScoreboardControllerProxy::scoreboardState);
    QObject::connect(
        board.controller.get(), &ScoreboardController::pluginSignal, &proxy,
        [&proxy](const QString &event, const QJsonObject &jsonData) {
            ScoreboardControllerProxy::relayPluginSignal(&proxy, event, jsonData);
        },
        Qt::QueuedConnection);
    QVERIFY(board.start("SCOREBOARD:117:1:0"));
    QTRY_COMPARE(states.size(), 1);
    QCOMPARE(states.first().first().toJsonObject().value("scoreboardId").toString(), QString("117:1:0"));
    ScoreboardControllerProxy::relayPluginSignal(&proxy, "other_event", QJsonObject{{"x", 1}});
    QCOMPARE(states.size(), 1);

    // Each forwarded call adds one datagram, from 3 to 6. runClosed and clearScoreboardQueue are
    // forwarded too but give this type 117 board nothing to send.
    proxy.showResults(run("7", "8"));
    QTRY_COMPARE(board.sent().size(), 3);
    QCOMPARE(board.sent().last(), page(117, run("7", "8")));
    proxy.setReversion(true);
    QTRY_COMPARE(board.sent().size(), 4);
    QCOMPARE(board.sent().last(), page(117, run("7", "8"), 0, true));
    proxy.setBrightness(4);
    QTRY_COMPARE(board.sent().size(), 5);
    QCOMPARE(board.sent().last(), QByteArray("SCOREBOARD:BRIGHT:4"));
    proxy.videoControl(QJsonObject());
    QTRY_COMPARE(board.sent().size(), 6);
    QCOMPARE(board.sent().last(), QByteArray("SCOREBOARD:SHOWLOGO"));
    proxy.runClosed();
    proxy.clearScoreboardQueue();
    QTest::qWait(100);
    QCOMPARE(board.sent().size(), 6);
}

void TestScoreboardOperations::nothingLeavesForTheFieldAddresses()
{
    // The product's own UDP channel on this test's loopback address, with the guard on.
    QVERIFY(qgetenv("MIVARO_LOOPBACK_ONLY") == "1");
    QDir().mkpath(MivaroTest::dataFolder());
    {
        // The inner block destroys the settings object, which writes the file, before the
        // controller is constructed and can read it.
        QSettings ini(MivaroTest::dataFolder() + "/settings.ini", QSettings::IniFormat);
        ini.setValue("ScoreboardLink/bindAddress", MivaroTest::loopbackAddress(0).toString());
    }
    // Static because a message handler is a plain function pointer and its lambda cannot capture;
    // atomic because Qt may call the handler from any thread.
    static std::atomic<int> dropped{0};
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.startsWith("loopback-only: dropped scoreboards send to") &&
                text.contains("192.168.66.255") && text.endsWith(":1309"))
                ++dropped;
            // Every message is passed on, so Qt Test still sees the one that ignoreMessage()
            // expects below.
            previous(type, context, text);
        });
    {
        ScoreboardController controller;
        QMetaObject::invokeMethod(&controller, "pluginSlot", Qt::QueuedConnection,
                                  Q_ARG(QString, "scoreboard_data"),
                                  Q_ARG(QJsonObject, (QJsonObject{{"scoreboardAnswer", "SCOREBOARD:147"},
                                                                  {"scoreboardIpAddress", "192.168.66.1"}})));
        // The brightness and the clear's six copies, each dropped.
        QTRY_VERIFY_WITH_TIMEOUT(dropped.load() >= 2, 5000);
        // Waiting for two drops and not for all seven leaves the clear still repeating, so the
        // destructor reports it as unsent. Qt Test fails if this expected message does not come.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("stopped with clear unsent"));
    }
    qInstallMessageHandler(previous);
}

MIVARO_TEST_MAIN(TestScoreboardOperations)
#include "tst_scoreboardoperations.moc"
