// The commands the link worker sends to the controllers, their repeats, the ping and
// the status report, seen through the fake network below the worker.
#include "linkfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

using namespace LinkFixture;

namespace {

// Unless a test names a probe address, the probe stays off the wire and a ping sends commands only.
QVariantMap quietProbe(QVariantMap settings = {})
{
    // An address given by the test is kept, as pingOrder needs it; the broadcast is switched off
    // in either case.
    if (!settings.contains(QStringLiteral("TimingLink/probeAddress")))
        settings.insert(QStringLiteral("TimingLink/probeAddress"), QString());
    settings.insert(QStringLiteral("TimingLink/probeBroadcast"), false);
    return settings;
}

// One side of a run in the nested form the worker reads. In the expectations below an empty number
// means that the lane is not in use, and result code 0 means that it has no result yet.
QJsonObject lane(const QString &num, int dialIn = 0, int resultCode = 0)
{
    return QJsonObject{
        {"racerData", QJsonObject{{"num", num}}}, {"dialInTime", dialIn}, {"resultCode", resultCode}};
}

QJsonObject runData(const QJsonObject &left, const QJsonObject &right)
{
    return QJsonObject{{"left", left}, {"right", right}};
}

// Decodes each datagram, commands or not, so the result has one entry per datagram in sending
// order. statusReportHostLookup relies on that when it subtracts the reports from the count.
QVector<Command> commandsIn(const QVector<SentDatagram> &sent)
{
    QVector<Command> commands;
    for (const SentDatagram &datagram : sent)
        commands.append(readCommand(datagram.bytes));
    return commands;
}

// Fits only commands to node 1. A failing QCOMPARE returns from this helper alone: the test is
// marked as failed, but the caller carries on with its next line.
void compareCommand(const Command &command, int number, int p1, quint32 p2, int p3)
{
    QCOMPARE(command.node, 1);
    QCOMPARE(command.command, number);
    QCOMPARE(int(command.p1), p1);
    QCOMPARE(command.p2, p2);
    QCOMPARE(int(command.p3), p3);
}

// An XBee link whose main controller has reported, synchronised, from `controller`.
struct OnlineLink : Link
{
    explicit OnlineLink(const QVariantMap &settings = {},
                        const QHostAddress &controller = QHostAddress(QStringLiteral("192.168.66.7")),
                        int lookupTimeoutMs = 2000)
        : Link(quietProbe(settings), 0, lookupTimeoutMs)
    {
        // Clearing has to come after the report, so that what the link sent while starting up does
        // not count and each test begins with an empty wire.
        receive(receivePacket(1, 3, 0x40), controller);
        network.clearSent();
    }

    // Changes single fields of the main controller's state: it takes the last reported object,
    // overwrites the given keys and hands the whole object back, so the other fields keep their
    // reported values.
    void setMain(const QJsonObject &changes)
    {
        QJsonObject main = last(QStringLiteral("main"));
        for (auto it = changes.begin(); it != changes.end(); ++it)
            main.insert(it.key(), it.value());
        call("updateMainController", Q_ARG(QJsonObject, main));
    }

    // A single frame of the other protocol is enough to change how the link treats its
    // controllers; there is no call back to XBee here.
    void switchToQvtx()
    {
        receive(qvtxFrame(0, {{23, 0x01}}), lanController);
        network.clearSent();
    }

    // The port tells repeats from the first sending: that one goes to 1309, while repeats to a
    // controller with its own address go to 9309. Counting a command at 9309 therefore leaves the
    // original out.
    int repeatsOf(int command, quint16 port)
    {
        int count = 0;
        for (const SentDatagram &datagram : network.sent()) {
            if (readCommand(datagram.bytes).command == command && datagram.port == port)
                ++count;
        }
        return count;
    }
};

// Collects every message while it lives, passing each on to the test harness.
class MessageCapture
{
public:
    MessageCapture()
    {
        // The list is static and outlives the object, so messages of an earlier test or row would
        // otherwise show up in this one.
        captured().clear();
        previous() = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() { qInstallMessageHandler(previous()); }
    QStringList messages() const
    {
        QMutexLocker lock(&mutex());
        return captured();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            // The inner block releases the mutex before the message is passed on. The mutex is not
            // recursive, so a previous handler that logged something itself would otherwise
            // deadlock here.
            QMutexLocker lock(&mutex());
            captured().append(message);
        }
        previous()(type, context, message);
    }
    // The state is static because Qt takes a plain function as message handler, with no object to
    // go with it. Only one capture may therefore live at a time.
    static QStringList &captured()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex &mutex()
    {
        static QMutex lock;
        return lock;
    }
};

// The api key of the report tests. It has to appear in the report itself, and the same tests
// search every captured message to make sure it was not logged.
const char *const secretKey = "k3y-0f-the-race-contr0l";

} // namespace

// Drives the link worker through its slots and through received packets, then compares what
// reached the fake network. Each test function builds its own link, and Qt runs a function again
// for every row of its _data partner, so no state carries over between rows. Tests that expect
// silence clear the network first and, where a timer could still send, wait for longer than its
// interval.
class TestControllerCommands : public QObject
{
    Q_OBJECT

private slots:
    // In the flags, bit 0 is keepFS, which counts as 1 when the main data does not have it, and
    // 0x8000 marks a run with a single lane: 0x8001 is both. preparedPro is a column of its own
    // because prepareStart and doStartByLights differ in one row, the one with dial-in -1.
    void startParameters_data()
    {
        QTest::addColumn<QJsonObject>("run");
        QTest::addColumn<QJsonObject>("main");
        QTest::addColumn<int>("pro");
        QTest::addColumn<int>("handicap");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("preparedPro");
        const QJsonObject pro{{"startKind", "PRO"}};
        QTest::newRow("both lanes, PRO tree") << runData(lane("12"), lane("34")) << pro << 1 << 0 << 1 << 1;
        QTest::newRow("FULL tree") << runData(lane("12"), lane("34")) << QJsonObject{{"startKind", "FULL"}}
                                   << 0 << 0 << 1 << 0;
        QTest::newRow("only the left lane numbered")
            << runData(lane("12"), lane("")) << pro << 1 << 0 << 0x8001 << 1;
        QTest::newRow("only the right lane numbered, keepFS 0")
            << runData(lane(""), lane("34")) << QJsonObject{{"startKind", "PRO"}, {"keepFS", 0}} << 1 << 0
            << 0x8000 << 1;
        // A lane that already has a result drops out while the other has none, so this counts as a
        // single-lane run.
        QTest::newRow("one lane has a result")
            << runData(lane("12"), lane("34", 0, 5)) << pro << 1 << 0 << 0x8001 << 1;
        // With results on both sides neither lane drops out, and the flags are those of a fresh
        // two-lane run.
        QTest::newRow("both lanes have results")
            << runData(lane("12", 0, 4), lane("34", 0, 5)) << pro << 1 << 0 << 1 << 1;
        // The handicap is left minus right, 8500 - 8200 = 300. Two dial-ins also turn the pro flag
        // off, although the main controller is set to PRO.
        QTest::newRow("dial-ins 8500 and 8200")
            << runData(lane("12", 8500), lane("34", 8200)) << pro << 0 << 300 << 1 << 0;
        QTest::newRow("dial-ins 8200 and 8500")
            << runData(lane("12", 8200), lane("34", 8500)) << pro << 0 << -300 << 1 << 0;
        // A dial-in of 0 means none. With only one of two lanes having a dial-in there is no
        // handicap, and the PRO setting stands.
        QTest::newRow("one dial-in 0") << runData(lane("12", 8500), lane("34", 0)) << pro << 1 << 0 << 1 << 1;
        // A lone dial-in turns the pro flag off but gives no handicap, as there is no second time
        // to subtract.
        QTest::newRow("single lane, dial-in 8500")
            << runData(lane("12", 8500), lane("")) << pro << 0 << 0 << 0x8001 << 0;
        // The two paths judge a negative dial-in differently: doStartByLights treats it like none
        // and sends pro 1, while prepareStart takes it as set and sends 0.
        QTest::newRow("single lane, dial-in -1")
            << runData(lane("12", -1), lane("")) << pro << 1 << 0 << 0x8001 << 0;
        // JSON may carry the racer number as a number and the dial-ins as strings; both are read,
        // and 9000 - 8750 = 250.
        QTest::newRow("dial-ins and numbers as texts")
            << runData(QJsonObject{{"racerData", QJsonObject{{"num", 7}}}, {"dialInTime", "9000"}},
                       QJsonObject{{"racerData", QJsonObject{{"num", "8"}}}, {"dialInTime", "8750"}})
            << pro << 0 << 250 << 1 << 0;
    }

    void startParameters()
    {
        QFETCH(QJsonObject, run);
        QFETCH(QJsonObject, main);
        QFETCH(int, pro);
        QFETCH(int, handicap);
        QFETCH(int, flags);
        QFETCH(int, preparedPro);
        OnlineLink link;
        link.setMain(main);
        // p2 travels as an unsigned 32-bit value, so a handicap of -300 is compared as 4294966996.
        const quint32 p2 = quint32(qint32(handicap));

        // The second flag picks the start command, 24 when false and 45 when true. Either one
        // follows a 38 that carries the same pro flag and handicap; only 38 has the keepFS and
        // single-lane bits in p3, the start itself has 1.
        link.call("doStartByLights", Q_ARG(bool, true), Q_ARG(bool, false), Q_ARG(QJsonObject, run));
        QVector<Command> sent = commandsIn(link.network.sent());
        QCOMPARE(sent.size(), 2);
        compareCommand(sent.at(0), 38, pro, p2, flags);
        compareCommand(sent.at(1), 24, pro, p2, 1);

        link.network.clearSent();
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(QJsonObject, run));
        sent = commandsIn(link.network.sent());
        QCOMPARE(sent.size(), 2);
        compareCommand(sent.at(0), 38, pro, p2, flags);
        compareCommand(sent.at(1), 45, pro, p2, 1);

        link.network.clearSent();
        QElapsedTimer prepare;
        prepare.start();
        link.call("prepareStart", Q_ARG(QJsonObject, run));
        // Only a lower bound is checked, so a slow machine cannot fail it.
        QVERIFY(prepare.elapsed() >= 50);
        sent = commandsIn(link.network.sent());
        QCOMPARE(sent.size(), 3);
        // Preparation sends 38 twice and then 51. No auto start values were set on this link, so
        // 51 carries the defaults 600, 11000 and 1100.
        compareCommand(sent.at(0), 38, preparedPro, p2, flags);
        compareCommand(sent.at(1), 38, preparedPro, p2, flags);
        compareCommand(sent.at(2), 51, 600, 11000, 1100);
    }

    void commandFramesOnTheWire()
    {
        OnlineLink link;
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, false),
                  Q_ARG(QJsonObject, runData(lane("12", 8200), lane("34", 8500))));
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, false),
                  Q_ARG(QJsonObject, runData(lane("12", 0), lane("", 0))));
        const auto sent = link.network.sent();
        // Each start sends 38 and then 24, so index 1 is the 24 of the first run and index 2 the
        // 38 of the second. Both calls fit well within the 500 ms repeat interval, so no repeat
        // gets in between.
        QCOMPARE(sent.size(), 4);
        // The length 00 1D is 29: the 14 header bytes after it plus 15 bytes of payload, without
        // the checksum at the end. The payload values lie low byte first, so D4 FE FF FF is -300
        // and 01 80 is 0x8001.
        const QByteArray header = hex("7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00");
        // 24, pro flag 0, handicap -300, p3 1.
        QCOMPARE(sent.at(1).bytes, header + hex("AA 55 00 01 18 00 00 D4 FE FF FF 01 00 DE AD 80"));
        // 38, pro flag 1, handicap 0, keepFS 1 with the single-lane bit.
        QCOMPARE(sent.at(2).bytes, header + hex("AA 55 00 01 26 01 00 00 00 00 00 01 80 DE AD C1"));
        for (const SentDatagram &datagram : sent) {
            QCOMPARE(datagram.address, lanController);
            QCOMPARE(datagram.port, quint16(1309));
        }
    }

    void operatorCommands_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QVector<int>>("expected"); // command, p1, p2, p3 per command sent
        QTest::newRow("stop") << QByteArray("stopRace") << QVariantList() << QVector<int>{37, 0, 0, 0};
        QTest::newRow("disable start")
            << QByteArray("disableStart") << QVariantList() << QVector<int>{50, 0, 0, 0};
        QTest::newRow("winner left") << QByteArray("displayWinner") << QVariantList{0}
                                     << QVector<int>{27, 0, 0, 0};
        QTest::newRow("winner right")
            << QByteArray("displayWinner") << QVariantList{1} << QVector<int>{27, 1, 0, 0};
        QTest::newRow("brightness") << QByteArray("setXmasTreeBrightness") << QVariantList{35}
                                    << QVector<int>{25, 35, 0, 0};
        // Mind the order: the second argument goes to p3 and the third to p2. Here 650 becomes p1,
        // 900 becomes p2, and the unreadable "abc" leaves p3 at its default 1100.
        QTest::newRow("auto start 650, abc, 900")
            << QByteArray("setAutoStartParams") << QVariantList{"650", "abc", "900"}
            << QVector<int>{51, 650, 900, 1100};
        // "1,5" is not a whole number and counts as unreadable, so all three defaults remain.
        QTest::newRow("auto start, nothing readable")
            << QByteArray("setAutoStartParams") << QVariantList{"", "1,5", "x"}
            << QVector<int>{51, 600, 11000, 1100};
        QTest::newRow("archive run prepares nothing")
            << QByteArray("prepareStart")
            << QVariantList{QJsonObject{{"isArchive", true}, {"left", lane("12")}, {"right", lane("")}}}
            << QVector<int>{};
        // The choice is only stored; command 10 carries it out with the next ping, as
        // beamParameters checks.
        QTest::newRow("competition kind waits for the ping")
            << QByteArray("selectCompetitionKind") << QVariantList{1, 3} << QVector<int>{};
        QTest::newRow("api key is no command")
            << QByteArray("setApiKey") << QVariantList{"x"} << QVector<int>{};
    }

    void operatorCommands()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QVariantList, arguments);
        QFETCH(QVector<int>, expected);
        OnlineLink link;
        invoke(link, slot, arguments);
        const QVector<Command> sent = commandsIn(link.network.sent());
        // The expected values lie flat in groups of four, so an empty list means that nothing may
        // be sent. This check also keeps the indexes in the loop within the list.
        QCOMPARE(sent.size(), expected.size() / 4);
        for (int k = 0; k < sent.size(); ++k)
            compareCommand(sent.at(k), expected.at(4 * k), expected.at(4 * k + 1),
                           quint32(expected.at(4 * k + 2)), expected.at(4 * k + 3));
    }

    void autoStartValuesAreKept()
    {
        OnlineLink link;
        link.call("setAutoStartParams", Q_ARG(QString, "650"), Q_ARG(QString, "abc"), Q_ARG(QString, "900"));
        // An unreadable text keeps the value set last rather than going back to the default: 650
        // and 900 stay from the first call, and only the second argument changes p3, from 1100 to
        // 1200.
        link.call("setAutoStartParams", Q_ARG(QString, "-"), Q_ARG(QString, "1200"), Q_ARG(QString, ""));
        link.network.clearSent();
        link.call("prepareStart", Q_ARG(QJsonObject, runData(lane("1"), lane("2"))));
        compareCommand(commandsIn(link.network.sent()).last(), 51, 650, 900, 1200);
    }

    // Only kind 1 looks at the distance kind: 3 gives 2000 and 3, 0 gives 4000 and 30. The other
    // kinds here, the unknown 2 among them, get 200 and 1.
    void beamParameters_data()
    {
        QTest::addColumn<int>("competitionKind");
        QTest::addColumn<int>("distanceKind");
        QTest::addColumn<int>("p1");
        QTest::addColumn<int>("p3");
        QTest::newRow("moto gymkhana") << 1 << 3 << 2000 << 3;
        QTest::newRow("sprint") << 1 << 0 << 4000 << 30;
        QTest::newRow("drag") << 0 << 3 << 200 << 1;
        QTest::newRow("unknown kind") << 2 << 1 << 200 << 1;
    }

    void beamParameters()
    {
        QFETCH(int, competitionKind);
        QFETCH(int, distanceKind);
        QFETCH(int, p1);
        QFETCH(int, p3);
        OnlineLink link;
        // From a kind with other values, so that each row shows a change.
        link.call("selectCompetitionKind", Q_ARG(int, competitionKind == 1 ? 0 : 1), Q_ARG(int, 3));
        link.call("selectCompetitionKind", Q_ARG(int, competitionKind), Q_ARG(int, distanceKind));
        link.ping();
        const QVector<Command> sent = commandsIn(sentCommands(link.network.sent(), 10));
        // Six because command 10 goes to nodes 1 to 5 and 12. The brightness command of the same
        // ping is filtered out above.
        QCOMPARE(sent.size(), 6);
        for (const Command &command : sent) {
            QCOMPARE(int(command.p1), p1);
            QCOMPARE(command.p2, quint32(0));
            QCOMPARE(int(command.p3), p3);
        }
    }

    // After the switch the start, stop and setting slots must send nothing at all, while
    // displayWinner still works but in a frame of the other format.
    void qvtxControllersTakeOnlyTheWinner()
    {
        OnlineLink link;
        link.switchToQvtx();
        const QJsonObject run = runData(lane("1"), lane(""));
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, false), Q_ARG(QJsonObject, run));
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, true), Q_ARG(QJsonObject, run));
        link.call("prepareStart", Q_ARG(QJsonObject, run));
        link.call("stopRace");
        link.call("disableStart");
        link.call("setAutoStartParams", Q_ARG(QString, "1"), Q_ARG(QString, "2"), Q_ARG(QString, "3"));
        link.call("setXmasTreeBrightness", Q_ARG(int, 7));
        QCOMPARE(link.network.sentCount(), 0);

        // The brightness was not taken: the ping still sends the old one, and no beam parameters.
        link.ping();
        QVector<Command> sent = commandsIn(link.network.sent());
        QCOMPARE(sent.size(), 1);
        compareCommand(sent.first(), 25, 20, 0, 0);

        link.network.clearSent();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        link.call("displayWinner", Q_ARG(int, 1));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const auto frames = link.network.sent();
        QCOMPARE(frames.size(), 1);
        const QByteArray frame = frames.first().bytes;
        // 26 bytes: 7 of fixed start, 8 of time, 10 of data and 1 that completes the checksum.
        QCOMPARE(frame.size(), 26);
        QCOMPARE(frame.left(7), hex("54 AB 00 00 01 00 04"));
        // The time lies low byte first in bytes 7 to 14, so it is put together from byte 14 down.
        // Without the cast to unsigned char, bytes from 0x80 up could be sign-extended and spoil
        // the value.
        qint64 us = 0;
        for (int k = 14; k >= 7; --k)
            us = (us << 8) | static_cast<unsigned char>(frame[k]);
        // The frame counts microseconds and the clock here milliseconds, cut off. The sending may
        // fall within the last millisecond, hence the 1 added to the upper bound.
        QVERIFY(us >= before * 1000 && us <= (after + 1) * 1000);
        // The first data byte is the lane given to displayWinner, here 1.
        QCOMPARE(frame.mid(15, 10), hex("01 00 00 00 00 00 00 00 00 00"));
        // The last byte is chosen so that all 26 add up to a multiple of 256, which is why the sum
        // includes it.
        int sum = 0;
        for (char c : frame)
            sum += static_cast<unsigned char>(c);
        QCOMPARE(sum % 256, 0);
        QCOMPARE(frames.first().address, lanController);
        QCOMPARE(frames.first().port, quint16(1309));
    }

    void repeatPort_data()
    {
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("repeatsTo");
        QTest::addColumn<int>("port");
        QTest::newRow("behind the gateway") << "192.168.66.1"
                                            << "192.168.66.255" << 1309;
        QTest::newRow("own address") << "192.168.66.7"
                                     << "192.168.66.7" << 9309;
        QTest::newRow("loopback") << "127.0.0.2"
                                  << "127.0.0.2" << 9309;
    }

    void repeatPort()
    {
        QFETCH(QString, controller);
        QFETCH(QString, repeatsTo);
        QFETCH(int, port);
        OnlineLink link({}, QHostAddress(controller));
        QElapsedTimer sinceSent;
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, false),
                  Q_ARG(QJsonObject, runData(lane("1"), lane("2"))));
        sinceSent.start();
        // Two repeats, the same frame each time, 500 ms apart.
        QTRY_VERIFY_WITH_TIMEOUT(sentCommands(link.network.sent(), 24).size() >= 3, 3000);
        // The clock starts after the call has returned, a little later than the first sending. Two
        // intervals of 500 ms may therefore measure slightly under 1000, and 950 leaves room for
        // that.
        QVERIFY(sinceSent.elapsed() >= 950);
        const auto sent = sentCommands(link.network.sent(), 24);
        QCOMPARE(sent.first().port, quint16(1309));
        // Starts at 1 because entry 0 is the first sending, which goes to port 1309 whatever the
        // controller's address is.
        for (int k = 1; k < sent.size(); ++k) {
            QCOMPARE(sent.at(k).bytes, sent.first().bytes);
            QCOMPARE(sent.at(k).address, QHostAddress(repeatsTo));
            QCOMPARE(int(sent.at(k).port), port);
        }
        // The first stop answers it.
        link.receive(receivePacket(1, 11), QHostAddress(controller));
    }

    // Command 24 counts as answered by 11 or by a hit, not by 12. A ping or another command ends
    // the repeats as well; of the two commands tried, disableStart is not repeated itself, but
    // stopRace is.
    void repeatEnds_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("stillRepeated"); // the command repeated after the event, 0 for none
        QTest::newRow("command 11 arrives") << "answer 11" << 0;
        QTest::newRow("a hit is echoed") << "hit" << 0;
        QTest::newRow("the next ping") << "ping" << 0;
        QTest::newRow("another command") << "disableStart" << 0;
        QTest::newRow("stop replaces it") << "stopRace" << 37;
        QTest::newRow("another answer") << "answer 12" << 24;
    }

    void repeatEnds()
    {
        QFETCH(QString, event);
        QFETCH(int, stillRepeated);
        OnlineLink link;
        link.call("doStartByLights", Q_ARG(bool, false), Q_ARG(bool, false),
                  Q_ARG(QJsonObject, runData(lane("1"), lane("2"))));
        // Waits for a first repeat, so that the event meets a running repeat and the silence
        // afterwards can only come from the event.
        QTRY_VERIFY_WITH_TIMEOUT(link.repeatsOf(24, 9309) >= 1, 2000);

        // A text that matches none of the branches is the name of a slot without arguments and is
        // called as it stands.
        if (event == QLatin1String("answer 11"))
            link.receive(receivePacket(1, 11), lanController);
        else if (event == QLatin1String("answer 12"))
            link.receive(receivePacket(1, 12), lanController);
        else if (event == QLatin1String("hit"))
            link.receive(receivePacket(2, 4, 0, 1000, 5), lanController);
        else if (event == QLatin1String("ping"))
            link.ping();
        else
            link.call(event.toLatin1().constData());
        // Drops what the event itself sent, such as the commands of the ping or the first 37, so
        // that from here on only repeats are counted.
        link.network.clearSent();
        if (stillRepeated != 0) {
            QTRY_VERIFY_WITH_TIMEOUT(link.repeatsOf(stillRepeated, 9309) >= 2, 3000);
            if (stillRepeated != 24)
                QCOMPARE(link.repeatsOf(24, 9309), 0);
        } else {
            // Absence takes waiting: two repeat intervals without a repeat.
            QTest::qWait(2 * TarselDataExchanger::RepeatIntervalMs + 100);
            QCOMPARE(link.network.sentCount(), 0);
        }
        // The stop is repeated until the main controller echoes its own number, 37; after that the
        // wire must stay quiet.
        if (stillRepeated == 37) {
            link.receive(receivePacket(1, 37), lanController);
            link.network.clearSent();
            QTest::qWait(2 * TarselDataExchanger::RepeatIntervalMs + 100);
            QCOMPARE(link.network.sentCount(), 0);
        }
    }

    void pingOrder()
    {
        OnlineLink link(
            {{"TimingLink/probeAddress", "127.0.0.3"}, {"ProcessingSettings/statusReportHost", "127.0.0.9"}});
        link.call("setApiKey", Q_ARG(QString, "key"));
        link.call("setXmasTreeBrightness", Q_ARG(int, 12));
        // Uses up the pings that carry no report, so that the one after the clearing below is due
        // to send it.
        for (int k = 0; k < TarselDataExchanger::PingsBetweenReports; ++k)
            link.ping();
        link.receive(receivePacket(1, 3, 0x40), lanController);
        link.network.clearSent();
        link.ping();
        QStringList order;
        for (const SentDatagram &datagram : link.network.sent()) {
            const Command command = readCommand(datagram.bytes);
            // Sorts by content: a report is JSON and starts with a brace, the probe has a fixed
            // text, and the rest are commands. The decoded command is used only in that last case.
            if (datagram.bytes.startsWith('{'))
                order << QStringLiteral("report %1:%2").arg(datagram.address.toString()).arg(datagram.port);
            else if (datagram.bytes == "BELVANE")
                order << QStringLiteral("probe %1:%2").arg(datagram.address.toString()).arg(datagram.port);
            else
                order << QStringLiteral("%1 node %2 p1 %3")
                             .arg(command.command)
                             .arg(command.node)
                             .arg(command.p1);
        }
        // The report and the probe go out before the commands. The brightness goes to node 1
        // alone, and the beam parameters follow node by node with 200, the value for drag, as no
        // competition kind was chosen.
        QCOMPARE(order, (QStringList{"report 127.0.0.9:1309", "probe 127.0.0.3:1309", "25 node 1 p1 12",
                                     "10 node 1 p1 200", "10 node 2 p1 200", "10 node 3 p1 200",
                                     "10 node 4 p1 200", "10 node 5 p1 200", "10 node 12 p1 200"}));
    }

    void statusReportNeedsHostAndKey_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVector<int>>("reportedAtPings");
        // Twelve pings pass without a report and the 13th sends one. Then the count starts again,
        // which gives 26.
        QTest::newRow("host and key") << "127.0.0.9" << secretKey << QVector<int>{13, 26};
        QTest::newRow("no host") << "" << secretKey << QVector<int>{};
        QTest::newRow("no key") << "127.0.0.9"
                                << "" << QVector<int>{};
    }

    void statusReportNeedsHostAndKey()
    {
        QFETCH(QString, host);
        QFETCH(QString, key);
        QFETCH(QVector<int>, reportedAtPings);
        // Created before the link, so that messages from the link's start are searched for the key
        // too.
        MessageCapture capture;
        // The first ping, at start, had no key yet; with one, the 13th ping after it reports.
        OnlineLink link({{"ProcessingSettings/statusReportHost", host}});
        // The signal strength -50 travels as the unsigned 65486 and has to come back negative;
        // checkReport looks for it as localRSSI in the finish controller's part.
        link.receive(receivePacket(2, 3, 0x41, 0, quint16(qint16(-50))), lanController);
        link.call("setApiKey", Q_ARG(QString, key));
        QVector<int> reported;
        // 27 pings cover both reports and one ping beyond, which must not report again.
        for (int ping = 1; ping <= 27; ++ping) {
            link.network.clearSent();
            link.ping();
            for (const SentDatagram &datagram : link.network.sent()) {
                if (!datagram.bytes.startsWith('{'))
                    continue;
                reported << ping;
                QCOMPARE(datagram.address, QHostAddress(QStringLiteral("127.0.0.9")));
                QCOMPARE(datagram.port, quint16(1309));
                // The expected text is built from the states last signalled by the worker, so the
                // report has to agree with what the rest of the program was told.
                checkReport(datagram.bytes, link.last(QStringLiteral("main")),
                            link.last(QStringLiteral("finish")));
            }
        }
        QCOMPARE(reported, reportedAtPings);
        for (const QString &message : capture.messages())
            QVERIFY2(!message.contains(QLatin1String(secretKey)), qPrintable(message));
    }

    void statusReportHostLookup_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("delayMs"); // -1: the lookup never answers
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("reportedTo");
        QTest::addColumn<QString>("message");
        // The IPv6 address is passed over and the first IPv4 one is used; the report goes to that
        // one only.
        QTest::newRow("IPv4 answer first")
            << "localhost" << 0 << QStringList{"::1", "127.0.0.9", "127.0.0.10"} << "127.0.0.9"
            << "";
        QTest::newRow("no address") << "localhost" << 0 << QStringList{} << ""
                                    << "status report host localhost not found (host not found (fake))";
        QTest::newRow("no answer") << "localhost" << -1 << QStringList{"127.0.0.9"} << ""
                                   << "status report host localhost not found within 100 ms";
        // The answer after 300 ms comes later than the limit of 100 ms that the test gives the
        // link.
        QTest::newRow("late answer") << "localhost" << 300 << QStringList{"127.0.0.9"} << ""
                                     << "status report host localhost not found within 100 ms";
        // This name is dropped before any lookup, so the address prepared for it is never used.
        QTest::newRow("name off loopback")
            << "reports.example" << 0 << QStringList{"127.0.0.9"} << ""
            << "loopback-only: dropped status report connection to \"reports.example\":1309";
    }

    void statusReportHostLookup()
    {
        QFETCH(QString, host);
        QFETCH(int, delayMs);
        QFETCH(QStringList, addresses);
        QFETCH(QString, reportedTo);
        QFETCH(QString, message);
        MessageCapture capture;
        OnlineLink link({{"ProcessingSettings/statusReportHost", host}}, lanController, 100);
        QList<QHostAddress> hostAddresses;
        for (const QString &address : addresses)
            hostAddresses.append(QHostAddress(address));
        link.network.hostAddresses.insert(host, hostAddresses);
        link.network.lookupDelayMs = delayMs;
        link.call("setApiKey", Q_ARG(QString, secretKey));
        for (int k = 0; k < TarselDataExchanger::PingsBetweenReports; ++k)
            link.ping();
        // The pings so far were not due to report, and the name is looked up only when a report
        // is.
        QCOMPARE(link.network.lookups(), QStringList());
        link.network.clearSent();

        const auto reports = [&link] {
            QVector<SentDatagram> found;
            for (const SentDatagram &datagram : link.network.sent()) {
                if (datagram.bytes.startsWith('{'))
                    found.append(datagram);
            }
            return found;
        };
        // The ping does not wait for the answer.
        link.ping();
        // Seven commands: one for the brightness and six with beam parameters. The report is
        // subtracted because commandsIn counts it too, and it may or may not be out yet.
        QCOMPARE(commandsIn(link.network.sent()).size() - reports().size(), 7);
        const bool looksUp = host == QLatin1String("localhost");
        QCOMPARE(link.network.lookups(), looksUp ? QStringList{host} : QStringList());
        if (!reportedTo.isEmpty()) {
            QTRY_COMPARE(reports().size(), 1);
            QCOMPARE(reports().first().address, QHostAddress(reportedTo));
            QCOMPARE(reports().first().port, quint16(1309));
        } else {
            const auto logged = [&capture, &message] {
                return !capture.messages().filter(message).isEmpty();
            };
            QTRY_VERIFY_WITH_TIMEOUT(logged(), 2000);
            // A late answer finds the report given up.
            if (delayMs > 0)
                QTest::qWait(delayMs);
            link.sync();
            QCOMPARE(reports().size(), 0);
            // Only a lookup still open at the time limit is aborted. With a delay of 0 it was
            // either answered or never started.
            QCOMPARE(link.network.aborted().size(), delayMs == 0 ? 0 : 1);
        }
        for (const QString &line : capture.messages())
            QVERIFY2(!line.contains(QLatin1String(secretKey)), qPrintable(line));
    }

private:
    static void invoke(Link &link, const QByteArray &slot, const QVariantList &arguments)
    {
        QGenericArgument a[3];
        QVector<QString> texts;
        QVector<int> numbers;
        QVector<QJsonObject> objects;
        // Q_ARG stores just the address of its value, so the values must stay in place until the
        // call below. The reserved room for three keeps append from moving earlier ones; a slot
        // with more arguments would need more here and in the array.
        texts.reserve(3);
        numbers.reserve(3);
        objects.reserve(3);
        for (int k = 0; k < arguments.size(); ++k) {
            const QVariant &value = arguments.at(k);
            if (value.userType() == QMetaType::QString) {
                texts.append(value.toString());
                a[k] = Q_ARG(QString, texts.last());
            } else if (value.userType() == QMetaType::QJsonObject) {
                objects.append(value.toJsonObject());
                a[k] = Q_ARG(QJsonObject, objects.last());
            } else {
                numbers.append(value.toInt());
                a[k] = Q_ARG(int, numbers.last());
            }
        }
        // Entries that were not filled stay empty and count as no argument, so the same call
        // serves slots with none to three.
        link.call(slot.constData(), a[0], a[1], a[2]);
    }

    static void checkReport(const QByteArray &datagram, const QJsonObject &main, const QJsonObject &finish)
    {
        // Compact JSON with the keys in order, the key in clear: the receiver's format.
        const QString expected =
            QStringLiteral(
                R"({"_18MileController":%1,"_60ftController":%1,"apiKey":"%2","finishController":%3,)"
                R"("mainController":%4,"speedController":%1})")
                .arg(QStringLiteral(R"({"isOnline":false})"), QLatin1String(secretKey),
                     QString::fromUtf8(QJsonDocument(finish).toJson(QJsonDocument::Compact)),
                     QString::fromUtf8(QJsonDocument(main).toJson(QJsonDocument::Compact)));
        QCOMPARE(QString::fromUtf8(datagram), expected);
        // Fixed values guard against a comparison of two equally empty states, which would pass
        // above.
        QCOMPARE(finish.value("localRSSI"), QJsonValue(-50));
        QCOMPARE(main.value("isOnline"), QJsonValue(true));
    }
};

MIVARO_TEST_MAIN(TestControllerCommands)
#include "tst_controllercommands.moc"
