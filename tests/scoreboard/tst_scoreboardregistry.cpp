// The scoreboard registry below its port 4309: boards found from their announcements
// (on the port and through the timing link), where their commands go, whose datagrams
// are heard, how many boards it keeps, ageing and revival, the brightness re-send,
// and whose controller an announcement or an answer reaches.
#include "registryfixture.h"
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QJsonArray>
#include <QtTest>

namespace {

// Whole datagrams as they go to text boards. The tests count exact matches of these bytes per
// port, so a change in spelling would make a count stay at 0 instead of failing to compile.
const QByteArray clear = "SCOREBOARD:CLEAR";
const QByteArray bright16 = "SCOREBOARD:BRIGHT:16";

// The two lanes differ just in number and name. The same object goes into showResults and into a
// ScoreboardCommandBuilder, so an expected page can be compared byte for byte with the one sent.
QJsonObject run(const QString &left, const QString &right)
{
    const auto lane = [](const QString &num) {
        return QJsonObject{{"racerData", QJsonObject{{"num", num}, {"name", "Racer " + num}}},
                           {"rtValue", 512},
                           {"etValue", 7123},
                           {"spdValue", 1585},
                           {"finishStatus", "OK"}};
    };
    return {{"left", lane(left)}, {"right", lane(right)}};
}

QNetworkAddressEntry entry(const char *ip, int prefix)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(ip));
    e.setPrefixLength(prefix);
    return e;
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot named with the suffix _data
// supplies the rows for the slot without it. Since the class with Q_OBJECT stands in a .cpp file,
// the .moc file must be included at its end.
class TestScoreboardRegistry : public QObject
{
    Q_OBJECT

private slots:
    void commandsGoToTheReplyPort_data();
    void commandsGoToTheReplyPort();
    void onlyLocalSendersAreHeard();
    void atMost64Scoreboards();
    void ttlRunsOutOnceAndAnnouncementRevives();
    void brightnessIsResentOnlyToLiveBoards();
    void anAnnouncementReachesOnlyItsOwnController();
    void answersGoToTheFirstEntryOfTheAddress();
    void radioAnswersGoToTheNodeThatSentThem();
    void aFailedBindIsLogged();
    void destroyingWithFullSilentQueuesIsQuick();
};

// Each row gives an announcement and the way it arrives, then the id and port expected from it.
// The sender's port matters just for rows that arrive on 4309; rows through the timing link carry
// a 0 there that is not used.
void TestScoreboardRegistry::commandsGoToTheReplyPort_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("onPort4309");
    QTest::addColumn<int>("senderPort");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("replyPort");
    QTest::addColumn<QByteArray>("firstCommandHex");
    // Commands are compared as hex, so that text and binary frames share one column and a mismatch
    // can be read in the log.
    const QByteArray text = bright16.toHex();
    QTest::newRow("full form") << QByteArray("SCOREBOARD:143:2:15") << true << 5000 << "143:2:15" << 5000
                               << text;
    // A port inside the announcement wins over the port it was sent from: 7000 is expected
    // although the datagram comes from 5000.
    QTest::newRow("full form with its port")
        << QByteArray("SCOREBOARD:143:2:15:7000") << true << 5000 << "143:2:15" << 7000 << text;
    QTest::newRow("short form on 4309")
        << QByteArray("SCOREBOARD:147") << true << 5000 << "147:0:0" << 2309 << text;
    // The same bytes as the row above lead to another reply port, 1309 instead of 2309, because of
    // the way they came in. In the radio rows below, an announcement holds its node in byte 2 and
    // its type in byte 5 (0A is 10, 98 is 152), while a command holds the node in byte 3 and the
    // command in byte 4.
    QTest::newRow("short form through the timing link")
        << QByteArray("SCOREBOARD:147") << false << 0 << "147:0:0" << 1309 << text;
    // Brightness 16 to node 10 (command 2C), framed; then the clear.
    QTest::newRow("radio 152") << QByteArray::fromHex("AA550A00039800000000000000DEAD") << false << 0
                               << "152:10:0" << 1309 << QByteArray("aa55000a2c1000000000000000dead");
    // No brightness for 154: the clear (command 28) comes first.
    QTest::newRow("radio 154 announced as 100")
        << QByteArray::fromHex("AA550B00036400000000000000DEAD") << false << 0 << "154:11:0" << 1309
        << QByteArray("aa55000b280000000000000000dead");
}

// Follows one announcement from its arrival to the state signal and then to the first datagram
// sent back, which must go to the board's own address and the row's reply port.
void TestScoreboardRegistry::commandsGoToTheReplyPort()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, onPort4309);
    QFETCH(int, senderPort);
    QFETCH(QString, id);
    QFETCH(int, replyPort);
    QFETCH(QByteArray, firstCommandHex);
    Registry registry;
    QTRY_VERIFY(registry.bound());
    QCOMPARE(registry.network.binding(4309).address, QHostAddress(QHostAddress::AnyIPv4));
    const QHostAddress board = MivaroTest::loopbackAddress(3);
    if (onPort4309)
        registry.announce(data, board, quint16(senderPort));
    else
        registry.viaTimingLink(data, board);
    QTRY_COMPARE(registry.recorder.states.size(), 1);
    QCOMPARE(registry.recorder.events.first(), QString("led_scoreboard_state"));
    QCOMPARE(registry.recorder.states.first().value("scoreboardId").toString(), id);
    QCOMPARE(registry.recorder.states.first().value("scoreboardIPAddress").toString(), board.toString());
    // The first command may leave after the state has been reported, so it has to be waited for
    // before first() is taken; first() on an empty list is not allowed.
    QTRY_VERIFY(!registry.network.sent().isEmpty());
    const SentDatagram first = registry.network.sent().first();
    QCOMPARE(first.address, board);
    QCOMPARE(int(first.port), replyPort);
    // A text command is the whole datagram. A radio command is a 15-byte frame that starts at
    // offset 17 of its datagram, so the bytes in front are cut off before comparing.
    const QByteArray sent = first.bytes.startsWith("SCOREBOARD") ? first.bytes : first.bytes.mid(17, 15);
    QCOMPARE(sent.toHex(), firstCommandHex);
}

void TestScoreboardRegistry::onlyLocalSendersAreHeard()
{
    Registry registry;
    QTRY_VERIFY(registry.bound());
    // An interface that came up after the port was bound: the list is read again
    // once a second has passed.
    registry.network.entries = {entry("10.1.2.3", 24)};
    // The fake clock is moved by hand, so the second passes without a real wait.
    registry.network.clockMs += 1000;
    registry.announce("SCOREBOARD:143:1:1", QHostAddress("192.168.7.50"), 5000);
    registry.announce("SCOREBOARD:143:1:2", QHostAddress("10.1.2.77"), 5000);
    registry.announce("SCOREBOARD:143:1:3", QHostAddress("::ffff:10.1.3.77"), 5000);
    registry.announce("SCOREBOARD:143:1:4", MivaroTest::loopbackAddress(3), 5000);
    QTRY_COMPARE(registry.recorder.states.size(), 2);
    QCOMPARE(registry.recorder.states.at(0).value("scoreboardId").toString(), QString("143:1:2"));
    QCOMPARE(registry.recorder.states.at(1).value("scoreboardId").toString(), QString("143:1:4"));
    for (const SentDatagram &datagram : registry.network.sent())
        QVERIFY(datagram.address == QHostAddress("10.1.2.77") ||
                datagram.address == MivaroTest::loopbackAddress(3));
}

void TestScoreboardRegistry::atMost64Scoreboards()
{
    Registry registry;
    QTRY_VERIFY(registry.bound());
    // QtTest fails the test if an expected message never comes, so this also proves that the
    // warning is given. It has to be registered before the announcements that cause it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already 64 scoreboards known; the announcement of "
                                                          "143:1:64 .* is ignored"));
    // The ids differ while address and port stay the same, so the limit counts ids. Numbers 0 to
    // 63 fill the 64 places; 64 and 65 are turned away.
    for (int k = 0; k < 66; ++k)
        registry.announce("SCOREBOARD:143:1:" + QByteArray::number(k), MivaroTest::loopbackAddress(4), 5000);
    QTRY_COMPARE(registry.recorder.states.size(), 64);
    // A known id is still heard.
    registry.announce("SCOREBOARD:143:1:5", MivaroTest::loopbackAddress(4), 5000);
    QTRY_COMPARE(registry.recorder.states.size(), 65);
    QCOMPARE(registry.recorder.count("143:1:64", true), 0);
    QCOMPARE(registry.recorder.count("143:1:65", true), 0);
}

void TestScoreboardRegistry::ttlRunsOutOnceAndAnnouncementRevives()
{
    Registry registry(1, 10);
    QTRY_VERIFY(registry.bound());
    const QHostAddress board = MivaroTest::loopbackAddress(3);
    registry.announce("SCOREBOARD:117:1:0", board, 5000);
    // The board is announced once and then left silent until its loss is reported.
    QTRY_COMPARE_WITH_TIMEOUT(registry.recorder.count("117:1:0", false), 1, 5000);
    const QJsonObject lost = registry.recorder.states.last();
    // The whole object is compared, so the report of a loss must hold exactly these three fields;
    // an added address, for example, would fail here.
    QCOMPARE(lost, (QJsonObject{{"scoreboardId", "117:1:0"}, {"connected", false}, {"scoreboardType", 117}}));
    // The initial clear's six copies are all out; no second controller sends another.
    QTRY_COMPARE_WITH_TIMEOUT(registry.countTo(5000, clear), 6, 5000);
    // Gives a second report of the same loss time to appear; without the wait the count of 1 would
    // prove nothing about later ticks.
    QTest::qWait(300);
    QCOMPARE(registry.recorder.count("117:1:0", false), 1);
    registry.announce("SCOREBOARD:117:1:0", board, 5000);
    // The first announcement gave one connected state and the revival gives the second. The clear
    // count must then stay at 6, so a revived board is not cleared again.
    QTRY_COMPARE(registry.recorder.count("117:1:0", true), 2);
    QTest::qWait(200);
    QCOMPARE(registry.countTo(5000, clear), 6);
}

void TestScoreboardRegistry::brightnessIsResentOnlyToLiveBoards()
{
    Registry registry(1, 10);
    QTRY_VERIFY(registry.bound());
    QTest::qWait(100);
    // With no scoreboard known, the ticks send nothing.
    QCOMPARE(registry.network.sentCount(), 0);
    const QHostAddress board = MivaroTest::loopbackAddress(3);
    registry.announce("SCOREBOARD:117:1:1", board, 5001);
    registry.announce("SCOREBOARD:117:1:2", board, 5002);
    QTRY_COMPARE(registry.recorder.states.size(), 2);
    // Board 117:1:1 is announced again every 100 ms while 117:1:2 falls silent, so just the second
    // one ages out. The timer runs in the event loop that the QTRY macros keep turning. It is
    // declared after the registry and the address its lambda refers to, and so is destroyed before
    // them.
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout,
                     [&] { registry.announce("SCOREBOARD:117:1:1", board, 5001); });
    keepAlive.start(100);
    QTRY_COMPARE_WITH_TIMEOUT(registry.recorder.count("117:1:2", false), 1, 5000);
    // A brightness queued on the lost board's own controller just before its last
    // tick may still be on its way: count from two rounds of the live board later.
    const int liveAtLoss = registry.countTo(5001, bright16);
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5001, bright16) > liveAtLoss + 1, 5000);
    const int lostBoardBright = registry.countTo(5002, bright16);
    const int liveBoardBright = registry.countTo(5001, bright16);
    // The live board serves as the clock: from a count of 7, this waits until 10. In those three
    // or more re-sends the lost board's count must not move.
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5001, bright16) > liveBoardBright + 2, 5000);
    QCOMPARE(registry.countTo(5002, bright16), lostBoardBright);
    QCOMPARE(registry.recorder.count("117:1:1", false), 0);
}

void TestScoreboardRegistry::anAnnouncementReachesOnlyItsOwnController()
{
    // Two boards behind one address: the second one's announcement must not retype
    // the first one's controller, which keeps drawing type-0 pages.
    Registry registry;
    QTRY_VERIFY(registry.bound());
    const QHostAddress address = MivaroTest::loopbackAddress(3);
    registry.announce("SCOREBOARD:0:1:1", address, 5001);
    QTRY_COMPARE(registry.recorder.states.size(), 1);
    // The repeated announcement covers both cases, a new id at a known address and an id already
    // known. Together with the first board that makes three states.
    registry.announce("SCOREBOARD:117:1:2", address, 5002);
    registry.announce("SCOREBOARD:117:1:2", address, 5002);
    QTRY_COMPARE(registry.recorder.states.size(), 3);
    registry.call("showResults", Q_ARG(QJsonObject, run("7", "8")));
    // The expected page is built here with the node of 143-style ids left aside: type 0 is given
    // node 1, as in 0:1:1, while the type 117 page below comes from a builder with its defaults.
    ScoreboardCommandBuilder builder;
    builder.nodeId = 1;
    const QByteArray typeZeroPage = builder.resultsCommand(run("7", "8"), 0, 0, 1, false);
    // Pins the expected page itself, so that the wait below looks for a page of the form that
    // begins with 9.
    QVERIFY(typeZeroPage.startsWith("SCOREBOARD:9,"));
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5001, typeZeroPage) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5002, ScoreboardCommandBuilder().resultsCommand(
                                                        run("7", "8"), 117, 0, 1, false)) >= 1,
                             10000);
}

void TestScoreboardRegistry::answersGoToTheFirstEntryOfTheAddress()
{
    Registry registry(10);
    QTRY_VERIFY(registry.bound());
    const QHostAddress address = MivaroTest::loopbackAddress(3);
    registry.announce("SCOREBOARD:117:1:1", address, 5001);
    registry.announce("SCOREBOARD:117:1:2", address, 5002);
    // Both clears must be under way before the answer arrives, or it could not stop one of them
    // after its first copy.
    QTRY_VERIFY_WITH_TIMEOUT(registry.countTo(5001, clear) >= 1 && registry.countTo(5002, clear) >= 1, 5000);
    registry.announce("SCOREBOARD:ACK", address, 5001);
    // An unanswered clear goes out six times and the answered one stops after its first copy: 6 +
    // 1 = 7. If neither had stopped, the sum could pass through 7 on its way to 12, so the wait
    // and the split into 1 and 6 below are needed too.
    QTRY_COMPARE_WITH_TIMEOUT(registry.countTo(5001, clear) + registry.countTo(5002, clear), 7, 8000);
    QTest::qWait(700);
    const int first = registry.countTo(5001, clear), second = registry.countTo(5002, clear);
    // Smallest and largest are compared because the test leaves open which of the two entries
    // takes the answer.
    QCOMPARE(qMin(first, second), 1);
    QCOMPARE(qMax(first, second), 6);
}

void TestScoreboardRegistry::radioAnswersGoToTheNodeThatSentThem()
{
    Registry registry(2);
    QTRY_VERIFY(registry.bound());
    const QHostAddress address = MivaroTest::loopbackAddress(3);
    registry.viaTimingLink(QByteArray::fromHex("AA550A00039800000000000000DEAD"), address);
    registry.viaTimingLink(QByteArray::fromHex("AA550B00039800000000000000DEAD"), address);
    // Offsets 20 and 21 are bytes 3 and 4 of the frame that starts at 17: the node and the
    // command, 28 being the clear. Datagrams to port 1309 must therefore be at least 22 bytes
    // long.
    const auto clearsTo = [&registry](int node) {
        int n = 0;
        for (const QByteArray &frame : registry.sentTo(1309))
            n += quint8(frame.at(20)) == node && quint8(frame.at(21)) == 0x28;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(clearsTo(10) >= 1 && clearsTo(11) >= 1, 5000);
    // Node 11's echo of its clear (sequence bits 2): only node 11's controller hears it.
    registry.viaTimingLink(QByteArray::fromHex("AA550B00280200000000000000DEAD"), address);
    // Node 10 gets no answer, so its clear runs to the full 21 copies. Node 11 must end below
    // that; the exact number depends on how many copies left before the echo was handled, hence
    // the check for less than 21.
    QTRY_COMPARE_WITH_TIMEOUT(clearsTo(10), 21, 10000);
    QTest::qWait(300);
    QVERIFY2(clearsTo(11) < 21, qPrintable(QString::number(clearsTo(11))));
}

// Builds the controller directly so that the port can be made to fail beforehand. The network is
// declared first and so outlives the controller that uses it. A board announced through the timing
// link must still be found.
void TestScoreboardRegistry::aFailedBindIsLogged()
{
    FakeNetwork network;
    network.failingPort = 4309;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("cannot bind UDP port 4309 on 0.0.0.0: address in use "
                                            "\\(fake\\); scoreboards are found only through the "
                                            "timing link"));
    auto controller = std::make_unique<ScoreboardController>(network.scoreboardEnvironment());
    StateRecorder recorder;
    QObject::connect(controller.get(), &ScoreboardController::pluginSignal, &recorder, &StateRecorder::take,
                     Qt::QueuedConnection);
    // The slot is looked up by name at run time, so its name and argument types must match
    // exactly; a mismatch would show up as a missing state, not as a compile error.
    QMetaObject::invokeMethod(controller.get(), "decoderScoreboardData", Qt::QueuedConnection,
                              Q_ARG(QByteArray, "SCOREBOARD:147"),
                              Q_ARG(QHostAddress, MivaroTest::loopbackAddress(3)), Q_ARG(ushort, 1309));
    QTRY_COMPARE(recorder.states.size(), 1);
}

void TestScoreboardRegistry::destroyingWithFullSilentQueuesIsQuick()
{
    // Held by pointer so that reset() runs the destructor at a chosen moment and its time can be
    // measured.
    auto registry = std::make_unique<Registry>(10);
    QTRY_VERIFY(registry->bound());
    for (int k = 0; k < 8; ++k)
        registry->announce("SCOREBOARD:143:1:" + QByteArray::number(k), MivaroTest::loopbackAddress(3),
                           quint16(5000 + k));
    QTRY_COMPARE(registry->recorder.states.size(), 8);
    registry->call("showResults", Q_ARG(QJsonObject, run("1", "2")));
    registry->call("pluginSlot", Q_ARG(QString, "new_run_started"), Q_ARG(QJsonObject, QJsonObject()));
    registry->call("setBrightness", Q_ARG(int, 5));
    // Sending must have begun, with no board ever answering, so that commands are still waiting
    // when the registry is destroyed. The message expected below confirms that some were left
    // unsent.
    QTRY_VERIFY(registry->network.sentCount() >= 8);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("stopped with .* unsent"));
    QElapsedTimer timer;
    timer.start();
    registry.reset();
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

MIVARO_TEST_MAIN(TestScoreboardRegistry)
#include "tst_scoreboardregistry.moc"
