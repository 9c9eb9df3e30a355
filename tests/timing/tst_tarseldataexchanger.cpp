/*
 * Runs the timing link worker against a fake network and checks what it reports and what it sends.
 * Each test builds a Link, hands it datagrams with receive() or calls ping(), then reads the
 * recorder's events and the network's list of sent datagrams. The worker remembers things between
 * datagrams, above all the controllers' address and when each node last reported, so many tests
 * begin with a status and then clear what it caused. An event's sentBefore, the number of
 * datagrams already sent when it was reported, ties the two lists together in time.
 */
#include "linkfixture.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QSettings>

#include <memory>

using namespace LinkFixture;

// Qt calls a test once per row of its _data function. Since the Link is a local variable, a
// learned address, signal strength or clock value does not carry over from one row to the next.
class TestTarselDataExchanger : public QObject
{
    Q_OBJECT

private slots:
    void bindsTheConfiguredAddress()
    {
        {
            // Without settings both ports listen on every IPv4 address. The inner block ends this
            // link before the one with a configured address is built.
            Link link;
            QCOMPARE(link.network.binding(1309).address, QHostAddress(QHostAddress::AnyIPv4));
            QCOMPARE(link.network.binding(1441).address, QHostAddress(QHostAddress::AnyIPv4));
            // The buffer sizes are per port: 512 KiB for the controllers' port 1309 and 16 KiB for
            // the start watcher's port 1441.
            QCOMPARE(link.network.binding(1309).receiveBufferBytes, 524288);
            QCOMPARE(link.network.binding(1441).receiveBufferBytes, 16384);
        }
        Link link({{QStringLiteral("TimingLink/bindAddress"), QStringLiteral("127.0.0.1")}});
        QCOMPARE(link.network.binding(1309).address, QHostAddress(QStringLiteral("127.0.0.1")));
        QCOMPARE(link.network.binding(1441).address, QHostAddress(QStringLiteral("127.0.0.1")));
    }

    void failedBindIsReported()
    {
        // Must come before the Link is built, because the ports are bound while it is being set
        // up. The test also fails if the warning does not appear, so this checks the message as
        // well as hiding it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "cannot bind UDP port 1441 \\(start watcher\\)")));
        // The second argument names the port whose bind is to fail. The other port must still be
        // bound afterwards.
        Link link({}, 1441);
        QVERIFY(link.network.isBound(1309));
        QVERIFY(!link.network.isBound(1441));
    }

    void mainControllerStatus_data()
    {
        QTest::addColumn<int>("p1");
        QTest::addColumn<bool>("synchronised");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QJsonObject>("beams");
        // The parameters are bool, so the 0 and 1 in the rows become JSON true and false. JSON
        // compares types too: a worker that reported the numbers 0 and 1 here would fail, whereas
        // QVTX beams are expected as numbers.
        const auto beams = [](bool lp, bool ls, bool lst, bool rp, bool rs, bool rst) {
            return QJsonObject{{"left", QJsonObject{{"preStage", lp}, {"stage", ls}, {"start", lst}}},
                               {"right", QJsonObject{{"preStage", rp}, {"stage", rs}, {"start", rst}}}};
        };
        QTest::newRow("idle, not synchronised") << 0x0000 << false << false << beams(0, 0, 0, 0, 0, 0);
        QTest::newRow("synchronised") << 0x0040 << true << false << beams(0, 0, 0, 0, 0, 0);
        // 0x53 is 0x40 + 0x10 + 0x02 + 0x01: bit 6 for synchronised, bit 4 for pre-stage, bit 1
        // for stage and bit 0 for start.
        QTest::newRow("left staged") << 0x0053 << true << false << beams(1, 1, 1, 0, 0, 0);
        // 0x206C is 0x2000 + 0x40 + 0x20 + 0x08 + 0x04: bit 13 for auto start, bit 6 for
        // synchronised, then bits 5, 3 and 2 for the three right beams.
        QTest::newRow("right staged, auto start") << 0x206C << true << true << beams(0, 0, 0, 1, 1, 1);
        // One beam at a time, so that no two bits can stand in for each other.
        QTest::newRow("bit 0: left start") << 0x0041 << true << false << beams(0, 0, 1, 0, 0, 0);
        QTest::newRow("bit 1: left stage") << 0x0042 << true << false << beams(0, 1, 0, 0, 0, 0);
        QTest::newRow("bit 2: right start") << 0x0044 << true << false << beams(0, 0, 0, 0, 0, 1);
        QTest::newRow("bit 3: right stage") << 0x0048 << true << false << beams(0, 0, 0, 0, 1, 0);
        QTest::newRow("bit 4: left pre-stage") << 0x0050 << true << false << beams(1, 0, 0, 0, 0, 0);
        QTest::newRow("bit 5: right pre-stage") << 0x0060 << true << false << beams(0, 0, 0, 1, 0, 0);
    }

    void mainControllerStatus()
    {
        QFETCH(int, p1);
        QFETCH(bool, synchronised);
        QFETCH(bool, autoStart);
        QFETCH(QJsonObject, beams);
        Link link;
        // Taken before the status arrives, so that the time sent in reply can be checked against a
        // lower limit. It is in whole seconds, like p2 of the command.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        link.receive(receivePacket(1, 3, quint16(p1)), gateway);

        const auto updates = link.recorder->events(QStringLiteral("main"));
        QCOMPARE(updates.size(), 1);
        const QJsonObject main = updates.first().state;
        QCOMPARE(main.value("isOnline"), QJsonValue(true));
        QCOMPARE(main.value("syncState"), QJsonValue(synchronised));
        QCOMPARE(main.value("autoStartEngaged"), QJsonValue(autoStart));
        QCOMPARE(main.value("beams").toObject(), beams);
        // startKind and keepFS are not in the packet. The worker has to supply these starting
        // values with the first status, when no screen has set them yet.
        QCOMPARE(main.value("startKind"), QJsonValue("PRO"));
        QCOMPARE(main.value("keepFS"), QJsonValue(1));
        QVERIFY(!main.contains("isQVTX"));
        const QDateTime updated =
            QDateTime::fromString(main.value("lastUpdateDt").toString(), Qt::ISODateWithMs);
        QVERIFY(updated.isValid());
        // Five seconds leave room for a slow machine. The check is that the text is in local time
        // and recent, not that it is exact.
        QVERIFY(qAbs(updated.msecsTo(QDateTime::currentDateTime())) < 5000);

        // An unsynchronised controller gets the time at once, before the update is reported.
        const auto sync = sentCommands(link.network.sent(), 15);
        // Synchronised rows expect no time command at all, so a controller that already has the
        // time is not set again with every status.
        QCOMPARE(sync.size(), synchronised ? 0 : 1);
        if (!synchronised) {
            const Command command = readCommand(sync.first().bytes);
            QCOMPARE(command.node, 1);
            QCOMPARE(int(command.p1), 1);
            QVERIFY(qint64(command.p2) >= before && qint64(command.p2) <= QDateTime::currentSecsSinceEpoch());
            QCOMPARE(int(command.p3), 0);
            // The status came from the gateway address, so the reply goes to the broadcast address
            // of the subnet instead of back to the sender.
            QCOMPARE(sync.first().address, QHostAddress(QStringLiteral("192.168.66.255")));
            QCOMPARE(sync.first().port, quint16(1309));
            // One datagram was already out when the update was recorded, which proves the order
            // and not just that both happened.
            QCOMPARE(updates.first().sentBefore, 1);
        }
    }

    void screensKeepTheirStartKind()
    {
        Link link;
        link.receive(receivePacket(1, 3, 0x40), gateway);
        QJsonObject main = link.last(QStringLiteral("main"));
        main.insert("startKind", "FULL");
        // The whole state goes back with one value changed, as a screen would do it. The slot is
        // found by its name at run time, so renaming it still compiles, and the comparison with
        // "FULL" below is what would notice.
        QMetaObject::invokeMethod(link.worker.get(), "updateMainController", Q_ARG(QJsonObject, main));
        // A second status must update the stored state, not build a new one, or startKind would
        // fall back to "PRO".
        link.receive(receivePacket(1, 3, 0x40), gateway);
        QCOMPARE(link.last(QStringLiteral("main")).value("startKind"), QJsonValue("FULL"));
        QCOMPARE(link.last(QStringLiteral("main")).value("keepFS"), QJsonValue(1));
    }

    void addressLearning_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("commandsTo");
        // The status is from node 2, so the address must be learned from other nodes' statuses as
        // well, not just from the main controller's.
        const QByteArray xbee = receivePacket(2, 3, 0x40);
        const QByteArray qvtx = qvtxFrame(0, {{23, 0x01}});
        QTest::newRow("gateway, XBee") << "192.168.66.1" << xbee << "192.168.66.255";
        QTest::newRow("own address, XBee") << "192.168.66.7" << xbee << "192.168.66.7";
        QTest::newRow("loopback, XBee") << "127.0.0.2" << xbee << "127.0.0.2";
        QTest::newRow("gateway, QVTX") << "192.168.66.1" << qvtx << "192.168.66.255";
        QTest::newRow("own address, QVTX") << "192.168.66.9" << qvtx << "192.168.66.9";
    }

    void addressLearning()
    {
        QFETCH(QString, sender);
        QFETCH(QByteArray, status);
        QFETCH(QString, commandsTo);
        Link link;
        // Before any status the controllers' address is unknown: the echo goes nowhere.
        link.receive(receivePacket(5, 4, 0, 1000, 1), QHostAddress(sender));
        QCOMPARE(link.network.sentCount(), 0);
        // The hit is reported even though it cannot be echoed yet, so a missing address must not
        // cost a hit.
        QCOMPARE(link.recorder->events(QStringLiteral("hit")).size(), 1);

        link.receive(status, QHostAddress(sender));
        // Drops whatever the status itself caused, so that the echo is looked for among the
        // datagrams sent after it.
        link.network.clearSent();
        // This hit comes from lanController, but the echo has to go to the address learned from
        // the status. Its p3 differs from that of the first hit, so the two are distinct hits.
        link.receive(receivePacket(5, 4, 0, 1000, 2), lanController);
        const auto echoes = sentCommands(link.network.sent(), 4);
        QCOMPARE(echoes.size(), 1);
        QCOMPARE(echoes.first().address, QHostAddress(commandsTo));
        QCOMPARE(echoes.first().port, quint16(1309));
    }

    void otherNodes_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("controller");
        QTest::newRow("finish") << 2 << "finish";
        QTest::newRow("start centre") << 3 << "startCenter";
        QTest::newRow("speed") << 4 << "speed";
        QTest::newRow("60 ft") << 5 << "60ft";
        QTest::newRow("start left") << 6 << "startLeft";
        QTest::newRow("start right") << 7 << "startRight";
        QTest::newRow("1/8 mile") << 12 << "18mile";
    }

    void otherNodes()
    {
        QFETCH(int, node);
        QFETCH(QString, controller);
        Link link;
        // Beams 0 and 3 (left beam, right stage beam), synchronised, local signal -70.
        link.receive(receivePacket(node, 3, 0x0049, 0, quint16(qint16(-70))), lanController);
        const auto events = link.recorder->events();
        // A single event for the reporting node: its status must not cause updates of the main
        // controller or of the other nodes.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().name, controller);
        const QJsonObject state = events.first().state;
        QCOMPARE(state.value("isOnline"), QJsonValue(true));
        QCOMPARE(state.value("syncState"), QJsonValue(true));
        QCOMPARE(state.value("leftBeam"), QJsonValue(true));
        QCOMPARE(state.value("rightBeam"), QJsonValue(false));
        QCOMPARE(state.value("leftStageBeam"), QJsonValue(false));
        QCOMPARE(state.value("rightStageBeam"), QJsonValue(true));
        // The signal travels in p3 as 0xFFBA and has to be read as signed. Taken as unsigned, its
        // low byte 0xBA would be 186.
        QCOMPARE(state.value("localRSSI"), QJsonValue(-70));
        QVERIFY(QDateTime::fromString(state.value("lastUpdateDt").toString(), Qt::ISODateWithMs).isValid());
        // Other nodes are never sent the time.
        QCOMPARE(sentCommands(link.network.sent(), 15).size(), 0);
    }

    void otherNodeBeamBits_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("beam");
        QTest::newRow("bit 0") << 0 << "leftBeam";
        QTest::newRow("bit 1") << 1 << "leftStageBeam";
        QTest::newRow("bit 2") << 2 << "rightBeam";
        QTest::newRow("bit 3") << 3 << "rightStageBeam";
    }

    void otherNodeBeamBits()
    {
        QFETCH(int, bit);
        QFETCH(QString, beam);
        Link link;
        // 0x40 keeps the node synchronised while a single beam bit is set. Bit 2, for example,
        // gives 0x44 and must set rightBeam alone.
        link.receive(receivePacket(2, 3, quint16(0x40 | (1 << bit))), lanController);
        const QJsonObject state = link.last(QStringLiteral("finish"));
        for (const char *key : {"leftBeam", "leftStageBeam", "rightBeam", "rightStageBeam"})
            QCOMPARE(state.value(key), QJsonValue(beam == QLatin1String(key)));
    }

    void ignoredNodes()
    {
        Link link;
        // The sender is one that other tests get events from, so it is the node number that has to
        // make the worker drop these statuses.
        link.receive(receivePacket(8, 3, 0x40), lanController);
        link.receive(receivePacket(9, 3, 0x40), lanController);
        QCOMPARE(link.recorder->events().size(), 0);
    }

    void startLights()
    {
        Link link;
        // The low byte holds the left lamps and the high byte the right ones, with bit 0 as the
        // first array element. 0x55 has bits 0, 2, 4 and 6 set, and 0x0A has bits 1 and 3.
        link.receive(receivePacket(1, 23, 0x0A55), gateway);
        const auto updates = link.recorder->events(QStringLiteral("main"));
        QCOMPARE(updates.size(), 1);
        const QJsonObject lights = updates.first().state.value("lights").toObject();
        // The extra parentheses around the array are needed because the preprocessor would
        // otherwise take its commas as separating arguments of QCOMPARE.
        QCOMPARE(lights.value("left").toArray(), (QJsonArray{true, false, true, false, true, false, true}));
        QCOMPARE(lights.value("right").toArray(),
                 (QJsonArray{false, true, false, true, false, false, false}));

        link.recorder->clear();
        // The same command from a node other than the main controller must not change the lamps,
        // even with all fourteen lamp bits set.
        link.receive(receivePacket(2, 23, 0x7F7F), gateway);
        QCOMPARE(link.recorder->events().size(), 0);
    }

    void signalStrengths()
    {
        Link link;
        // Payload bytes 5, 7, 9 and 10: 1/8 mile -1, finish -60, speed 127, 60 ft -128.
        link.receive(receivePacket(1, 30, 0x00FF, 0x807F00C4), gateway);
        // The strengths are stored without an event and come out with the next status of each node
        // they belong to. That is why the four statuses follow and are not sent first.
        QCOMPARE(link.recorder->events().size(), 0);
        link.receive(receivePacket(2, 3, 0x40), gateway);
        link.receive(receivePacket(12, 3, 0x40), gateway);
        link.receive(receivePacket(4, 3, 0x40), gateway);
        link.receive(receivePacket(5, 3, 0x40), gateway);
        // p2 is sent lowest byte first, so 0x807F00C4 arrives as C4 00 7F 80 in bytes 7 to 10. As
        // signed bytes C4 is 196 - 256 = -60 and 80 is -128.
        QCOMPARE(link.last(QStringLiteral("finish")).value("mainRSSI"), QJsonValue(-60));
        QCOMPARE(link.last(QStringLiteral("18mile")).value("mainRSSI"), QJsonValue(-1));
        QCOMPARE(link.last(QStringLiteral("speed")).value("mainRSSI"), QJsonValue(127));
        QCOMPARE(link.last(QStringLiteral("60ft")).value("mainRSSI"), QJsonValue(-128));
    }

    void hitIsEchoedBeforeItIsReported_data()
    {
        QTest::addColumn<int>("p3");
        QTest::addColumn<qlonglong>("timestamp");
        QTest::newRow("milliseconds") << 1234 - 1000 << qlonglong(1600000000234);
        // p2 is seconds and p3 milliseconds: 1600000000 * 1000 + 1234 = 1600000001234. The extra
        // second is carried over and not cut off with a modulo.
        QTest::newRow("p3 of 1000 or more is added whole") << 1234 << qlonglong(1600000001234);
    }

    void hitIsEchoedBeforeItIsReported()
    {
        QFETCH(int, p3);
        QFETCH(qlonglong, timestamp);
        Link link;
        // Teaches the worker where to send the echo. Without a status first, nothing would be sent
        // and sentBefore would be 0.
        link.receive(receivePacket(2, 3, 0x40), lanController);
        link.network.clearSent();
        link.receive(receivePacket(2, 4, 2, 1600000000, quint16(p3)), lanController);

        const auto hits = link.recorder->events(QStringLiteral("hit"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().nodeId, 2);
        QCOMPARE(hits.first().signalId, 2);
        QCOMPARE(hits.first().timestamp, timestamp);
        QCOMPARE(hits.first().sentBefore, 1);
        const auto sent = link.network.sent();
        QCOMPARE(sent.size(), 1);
        // The echo keeps command, p1, p2 and p3 but swaps the nodes: the hit came from 2 to 0, the
        // echo goes from 0 to 2. It is written out here byte by byte so that the worker's own
        // frame builder is not used to check itself.
        QByteArray echo =
            hex("7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00 AA 55 00 02 04 02 00 00 10 5E 5F") +
            littleEndian(quint16(p3), 2) + hex("DE AD");
        int sum = 0;
        // The checksum leaves out the start byte and the two length bytes. Bytes 3 to 31 are 29
        // bytes, the 0x1D given as the length.
        for (int k = 3; k < 32; ++k)
            sum += static_cast<unsigned char>(echo[k]);
        echo.append(char(0xFF - (sum & 0xFF)));
        QCOMPARE(sent.first().bytes, echo);
        QCOMPARE(sent.first().address, lanController);
        QCOMPARE(sent.first().port, quint16(1309));
    }

    void hitTimestampsAre64Bit()
    {
        Link link;
        // The largest p2 gives 4294967295 * 1000 + 999 ms. In 32-bit arithmetic the product would
        // wrap, so it has to be widened before it is multiplied.
        link.receive(receivePacket(1, 4, 0, 0xFFFFFFFF, 999), lanController);
        const auto hits = link.recorder->events(QStringLiteral("hit"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.first().timestamp, qlonglong(4294967295999));
    }

    void twoHitsInOneDatagram()
    {
        Link link;
        // Signals 7 and 8 tell the hits apart, so the test notices both a lost second frame and a
        // changed order.
        link.receive(receivePacket(1, 4, 7, 1000, 1) + receivePacket(1, 4, 8, 1000, 2), lanController);
        const auto hits = link.recorder->events(QStringLiteral("hit"));
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(0).signalId, 7);
        QCOMPARE(hits.at(1).signalId, 8);
    }

    void scoreboardTraffic()
    {
        Link link;
        const QByteArray text = "SCOREBOARD:ANNOUNCE:152:10:77";
        link.receive(text, QHostAddress(QStringLiteral("192.168.66.40")));
        // Makes lanController the learned address before the payload of node 10 arrives from a
        // different one. It causes no scoreboard event itself, so the count below is 3.
        link.receive(receivePacket(1, 3, 0x40), lanController);
        link.receive(receivePacket(10, 7, 1, 2, 3), QHostAddress(QStringLiteral("192.168.66.41")));
        link.receive(receivePacket(11, 3, 0x40), QHostAddress(QStringLiteral("192.168.66.42")));
        const auto events = link.recorder->events(QStringLiteral("scoreboard"));
        QCOMPARE(events.size(), 3);
        // Scoreboard text is passed on unchanged with the address it came from, while a packet
        // loses its XBee framing and goes on as the 15 payload bytes.
        QCOMPARE(events.at(0).bytes, text);
        QCOMPARE(events.at(0).address, QHostAddress(QStringLiteral("192.168.66.40")));
        QCOMPARE(events.at(0).port, 1309);
        // Payloads go on with the learned controller address, not the sender's.
        QCOMPARE(events.at(1).bytes, receivePacket(10, 7, 1, 2, 3).mid(15, 15));
        QCOMPARE(events.at(1).address, lanController);
        QCOMPARE(events.at(1).port, 1309);
        // Node 11 sent a status, so its own address appears at once, unlike that of node 10, whose
        // packet had command 7.
        QCOMPARE(events.at(2).address, QHostAddress(QStringLiteral("192.168.66.42")));
    }

    void qvtxBeamBits_data()
    {
        // Bytes 15 and 16 carry the left lane and bytes 17 and 18 the right one, with the same bit
        // layout. The row names the controller that must show the beam, as one frame is spread
        // over several of them.
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("controller");
        QTest::addColumn<QString>("beam");
        QTest::newRow("left pre-stage") << 15 << 1 << "main"
                                        << "left.preStage";
        QTest::newRow("left stage") << 15 << 3 << "main"
                                    << "left.stage";
        QTest::newRow("left start") << 15 << 4 << "main"
                                    << "left.start";
        QTest::newRow("60 ft left") << 15 << 5 << "60ft"
                                    << "leftBeam";
        QTest::newRow("speed left") << 16 << 4 << "speed"
                                    << "leftBeam";
        QTest::newRow("finish left") << 16 << 5 << "finish"
                                     << "leftBeam";
        QTest::newRow("right pre-stage") << 17 << 1 << "main"
                                         << "right.preStage";
        QTest::newRow("right stage") << 17 << 3 << "main"
                                     << "right.stage";
        QTest::newRow("right start") << 17 << 4 << "main"
                                     << "right.start";
        QTest::newRow("60 ft right") << 17 << 5 << "60ft"
                                     << "rightBeam";
        QTest::newRow("speed right") << 18 << 4 << "speed"
                                     << "rightBeam";
        QTest::newRow("finish right") << 18 << 5 << "finish"
                                      << "rightBeam";
    }

    // One beam at a time: every beam bit lands in its own place and nowhere else.
    void qvtxBeamBits()
    {
        QFETCH(int, byte);
        QFETCH(int, bit);
        QFETCH(QString, controller);
        QFETCH(QString, beam);
        Link link;
        // Byte 23 is 0x01, synchronised, so that the worker has no reason to send the time and the
        // one beam bit is what differs between rows.
        link.receive(qvtxFrame(0, {{byte, 1 << bit}, {23, 0x01}}), gateway);
        QStringList set;
        const auto events = link.recorder->events();
        QVERIFY(!events.isEmpty());
        // The first main update carries the beams; the nodes' own updates follow it.
        bool mainSeen = false;
        for (const auto &event : events) {
            if (event.name == QLatin1String("main")) {
                // Later main updates repeat the state, and counting them too would put the same
                // beam into the list twice.
                if (mainSeen)
                    continue;
                mainSeen = true;
                const QJsonObject beams = event.state.value("beams").toObject();
                // toInt gives 0 for a JSON true, so beams reported as booleans would leave the
                // list empty and fail the comparison below.
                for (const char *side : {"left", "right"})
                    for (const char *key : {"preStage", "stage", "start"})
                        if (beams.value(side).toObject().value(key).toInt() != 0)
                            set << QStringLiteral("main %1.%2").arg(side, key);
            } else {
                for (const char *key : {"leftBeam", "rightBeam"})
                    if (event.state.value(key).toInt() != 0)
                        set << event.name + QLatin1Char(' ') + QLatin1String(key);
            }
        }
        // The list must hold exactly this one entry. A beam that is missing, misplaced or set
        // twice makes it differ.
        QCOMPARE(set, QStringList({controller + QLatin1Char(' ') + beam}));
    }

    void qvtxStatus_data()
    {
        QTest::addColumn<int>("byte23");
        QTest::addColumn<bool>("synchronised");
        // An int, unlike the bool column of the XBee test: for QVTX controllers the worker reports
        // auto start as the number 0 or 1, and QJsonValue(1) does not equal QJsonValue(true).
        QTest::addColumn<int>("autoStart");
        // In byte 23, bit 0 means synchronised and bit 2 auto start, so 0x05 sets both and 0x04
        // auto start alone.
        QTest::newRow("synchronised, auto start") << 0x05 << true << 1;
        QTest::newRow("not synchronised, auto start") << 0x04 << false << 1;
        QTest::newRow("not synchronised") << 0x00 << false << 0;
    }

    void qvtxStatus()
    {
        QFETCH(int, byte23);
        QFETCH(bool, synchronised);
        QFETCH(int, autoStart);
        Link link;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        // Left: pre-stage, stage, 60 ft; speed left; right: start; finish right; left lamps all on.
        link.receive(
            qvtxFrame(0,
                      {{2, 0x99}, {15, 0x2A}, {16, 0x10}, {17, 0x10}, {18, 0x20}, {19, 0x7F}, {23, byte23}}),
            gateway);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const auto events = link.recorder->events();
        QStringList order;
        for (const auto &event : events)
            order << event.name;
        // One status frame gives five updates: main with the beams, the three nodes that QVTX
        // beams are split over, then main again with the lamps.
        QCOMPARE(order, (QStringList{"main", "finish", "speed", "60ft", "main"}));
        const QJsonObject first = events.first().state;
        QCOMPARE(first.value("syncState"), QJsonValue(synchronised));
        QCOMPARE(first.value("autoStartEngaged"), QJsonValue(autoStart));
        QCOMPARE(first.value("isOnline"), QJsonValue(true));
        QCOMPARE(first.value("startKind"), QJsonValue("PRO"));
        QCOMPARE(first.value("beams").toObject(),
                 (QJsonObject{{"left", QJsonObject{{"preStage", 1}, {"stage", 1}, {"start", 0}}},
                              {"right", QJsonObject{{"preStage", 0}, {"stage", 0}, {"start", 1}}}}));
        // The mark is missing from the first update and present in the last one, so it is set
        // between the two main updates.
        QVERIFY(!first.contains("isQVTX"));
        const QJsonObject main = events.last().state;
        QCOMPARE(main.value("isQVTX"), QJsonValue(true));
        QCOMPARE(main.value("lights").toObject().value("left").toArray(),
                 (QJsonArray{true, true, true, true, true, true, true}));
        QCOMPARE(main.value("lights").toObject().value("right").toArray(),
                 (QJsonArray{false, false, false, false, false, false, false}));
        const auto state = [&events](int index) { return events.at(index).state; };
        // The finish got 0x20 in byte 18, the right lane's byte. Speed got 0x10 in byte 16 and the
        // 60 ft beam is bit 5 of 0x2A in byte 15, both on the left.
        QCOMPARE(state(1).value("leftBeam"), QJsonValue(0));
        QCOMPARE(state(1).value("rightBeam"), QJsonValue(1));
        QCOMPARE(state(2).value("leftBeam"), QJsonValue(1));
        QCOMPARE(state(2).value("rightBeam"), QJsonValue(0));
        QCOMPARE(state(3).value("leftBeam"), QJsonValue(1));
        QCOMPARE(state(3).value("rightBeam"), QJsonValue(0));
        for (int k = 1; k <= 3; ++k) {
            // The nodes have no synchronisation of their own in a QVTX frame and take over that of
            // the whole status.
            QCOMPARE(state(k).value("syncState"), QJsonValue(synchronised));
            QCOMPARE(state(k).value("isOnline"), QJsonValue(true));
        }

        // The time goes out before the first update, in microseconds, to the broadcast address.
        const auto sent = link.network.sent();
        QCOMPARE(sent.size(), synchronised ? 0 : 1);
        QCOMPARE(events.first().sentBefore, synchronised ? 0 : 1);
        if (!synchronised) {
            const QByteArray frame = sent.first().bytes;
            QCOMPARE(frame.size(), 26);
            // Bytes 2 and 3 are 0 although the status had 0x99 in byte 2, so the reply is built
            // afresh and does not copy the received header.
            QCOMPARE(frame.left(7), hex("54 AB 00 00 01 00 01"));
            qint64 us = 0;
            // The time is stored lowest byte first, so reading starts at byte 14 and each step
            // shifts the earlier, higher bytes up by eight bits.
            for (int k = 14; k >= 7; --k)
                us = (us << 8) | static_cast<unsigned char>(frame[k]);
            QVERIFY(us >= before * 1000 && us <= after * 1000);
            QCOMPARE(frame.mid(15, 10), QByteArray(10, '\0'));
            int sum = 0;
            for (char c : frame)
                sum += static_cast<unsigned char>(c);
            QCOMPARE(sum % 256, 0);
            QCOMPARE(sent.first().address, QHostAddress(QStringLiteral("192.168.66.255")));
            QCOMPARE(sent.first().port, quint16(1309));
        }
    }

    void qvtxControllersGetNoXbeeTime()
    {
        Link link;
        // Marks the controllers as QVTX. The XBee status that follows is not synchronised and
        // would otherwise be answered with command 15, as mainControllerStatus shows.
        link.receive(qvtxFrame(0, {{23, 0x01}}), lanController);
        link.receive(receivePacket(1, 3, 0x00), lanController);
        QCOMPARE(sentCommands(link.network.sent(), 15).size(), 0);
    }

    void qvtxEvents_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("lane");
        QTest::addColumn<int>("byte18");
        QTest::addColumn<bool>("isHit");
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("signal");
        QTest::newRow("finish right") << 13 << 1 << 1 << true << 2 << 2;
        QTest::newRow("finish right, condition fails") << 13 << 1 << 0 << false << 0 << 0;
        QTest::newRow("stage left") << 22 << 0 << 0 << true << 1 << 1;
        // Lane 3 checks that the lane counts as right for values other than 0, not just for 1.
        QTest::newRow("stage right") << 22 << 3 << 0 << true << 1 << 3;
        QTest::newRow("yellow right") << 23 << 1 << 0 << true << 1 << 9;
        QTest::newRow("kind 18") << 18 << 0 << 1 << false << 0 << 0;
    }

    void qvtxEvents()
    {
        QFETCH(int, kind);
        QFETCH(int, lane);
        QFETCH(int, byte18);
        QFETCH(bool, isHit);
        QFETCH(int, node);
        QFETCH(int, signal);
        Link link;
        // Teaches the address for the acknowledgement. It is synchronised, and what it sent and
        // reported is cleared before the event arrives.
        link.receive(qvtxFrame(0, {{23, 0x01}}), lanController);
        link.network.clearSent();
        link.recorder->clear();
        // Event time 1700000000123999 us, event id DE C0 AD 0B.
        link.receive(qvtxFrame(2, {{7, 0x5F},
                                   {8, 0x24},
                                   {9, 0x20},
                                   {10, 0x18},
                                   {11, 0x24},
                                   {12, 0x0A},
                                   {13, 0x06},
                                   {15, lane},
                                   {16, kind},
                                   {18, byte18},
                                   {19, 0xDE},
                                   {20, 0xC0},
                                   {21, 0xAD},
                                   {22, 0x0B}}),
                     lanController);
        const auto sent = link.network.sent();
        // Holds for the rows without a hit too: an event is acknowledged whether or not it counts,
        // and exactly once.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().bytes,
                 hex("54 AB 00 00 01 00 03 00 00 00 00 00 00 00 00 00 00 00 00 DE C0 AD 0B 00 00 A7"));
        QCOMPARE(sent.first().address, lanController);
        const auto hits = link.recorder->events(QStringLiteral("hit"));
        QCOMPARE(hits.size(), isHit ? 1 : 0);
        if (isHit) {
            QCOMPARE(hits.first().nodeId, node);
            QCOMPARE(hits.first().signalId, signal);
            // The 999 microseconds at the end are dropped. Rounding would give 1700000000124.
            QCOMPARE(hits.first().timestamp, qlonglong(1700000000123));
            // The acknowledgement is already out when the hit is reported, the same order as for
            // the XBee echo.
            QCOMPARE(hits.first().sentBefore, 1);
        }
    }

    void onlineRule()
    {
        Link link;
        FakeNetwork &network = link.network;
        // The online rule runs on this clock, which the test moves by hand, so it never has to
        // wait for real time to pass.
        network.clockMs = 1000000;
        link.receive(receivePacket(1, 3, 0x40), gateway);
        link.receive(receivePacket(2, 3, 0x40), gateway);
        link.recorder->clear();

        // 5 s after the last status the controllers are still online.
        network.clockMs = 1005000;
        link.ping();
        // An empty object means that there was no such event since the recorder was cleared: a
        // controller whose state does not change is not reported again. At exactly 5000 ms it
        // still counts as online.
        QCOMPARE(link.last(QStringLiteral("main")), QJsonObject());
        QCOMPARE(link.last(QStringLiteral("finish")), QJsonObject());
        QCOMPARE(link.last(QStringLiteral("speed")).value("isOnline"), QJsonValue(false));

        // The finish still reports, but without the main controller everything goes offline, though
        // the wall clock has hardly moved since the last "lastUpdateDt".
        network.clockMs = 1004000 + 1000;
        // Renews the finish at 1005000 but not the main controller, whose last status stays at
        // 1000000. At 1005001 the main is 5001 ms old and the finish 1 ms.
        link.receive(receivePacket(2, 3, 0x40), gateway);
        network.clockMs = 1005001;
        link.recorder->clear();
        link.ping();
        QStringList order;
        for (const auto &event : link.recorder->events())
            order << event.name;
        // Losing the main controller takes the seven nodes with it in this order, the finish
        // included, even though its own status is recent.
        QCOMPARE(order.mid(0, 8), (QStringList{"main", "finish", "18mile", "speed", "60ft", "startCenter",
                                               "startLeft", "startRight"}));
        // The finish reported 1 ms ago, so only the six others that never reported follow.
        QCOMPARE(order.mid(8),
                 (QStringList{"18mile", "speed", "60ft", "startCenter", "startLeft", "startRight"}));
        QCOMPARE(link.last(QStringLiteral("main")).value("isOnline"), QJsonValue(false));
        QCOMPARE(link.last(QStringLiteral("finish")).value("isOnline"), QJsonValue(false));
        // The offline update keeps the time of the last status, so the fields known before are not
        // thrown away.
        QVERIFY(link.last(QStringLiteral("main")).contains("lastUpdateDt"));

        // The next status brings it back.
        link.receive(receivePacket(1, 3, 0x40), gateway);
        // One status is enough to come back online, without waiting for another ping.
        QCOMPARE(link.last(QStringLiteral("main")).value("isOnline"), QJsonValue(true));
    }

    void pingTraffic_data()
    {
        QTest::addColumn<QVariantMap>("settings");
        QTest::addColumn<QStringList>("probes");
        QTest::newRow("defaults") << QVariantMap() << QStringList{"192.168.66.1", "192.168.66.255"};
        QTest::newRow("no broadcast")
            << QVariantMap{{"TimingLink/probeBroadcast", false}} << QStringList{"192.168.66.1"};
        QTest::newRow("probe on loopback")
            << QVariantMap{{"TimingLink/probeAddress", "127.0.0.2"}, {"TimingLink/probeBroadcast", false}}
            << QStringList{"127.0.0.2"};
        // An empty address turns the direct probe off, and the broadcast has a switch of its own.
        // Both are needed for a ping without probes.
        QTest::newRow("no probe") << QVariantMap{{"TimingLink/probeAddress", ""},
                                                 {"TimingLink/probeBroadcast", false}}
                                  << QStringList{};
    }

    void pingTraffic()
    {
        QFETCH(QVariantMap, settings);
        QFETCH(QStringList, probes);
        Link link(settings);
        // The commands need a learned address, so a status has to come first. It is synchronised
        // and therefore causes no time command.
        link.receive(receivePacket(1, 3, 0x40), lanController);
        link.network.clearSent();
        link.ping();

        QStringList probed;
        QVector<Command> commands;
        for (const SentDatagram &datagram : link.network.sent()) {
            QCOMPARE(datagram.port, quint16(1309));
            // A probe is recognised by its content. Everything else in the list must be a command
            // to the learned address, and an unexpected datagram would fail one of the checks in
            // this loop.
            if (datagram.bytes == "BELVANE") {
                probed << datagram.address.toString();
            } else {
                QCOMPARE(datagram.address, lanController);
                commands << readCommand(datagram.bytes);
            }
        }
        QCOMPARE(probed, probes);
        // One command 25 to node 1, then one command 10 for each of the six nodes listed at the
        // end of the test. Nodes 6 and 7 are not among them, although their statuses are accepted.
        QCOMPARE(commands.size(), 7);
        QCOMPARE(commands.first().command, 25);
        QCOMPARE(commands.first().node, 1);
        QCOMPARE(int(commands.first().p1), 20);
        QVector<int> probedNodes;
        for (int k = 1; k < commands.size(); ++k) {
            QCOMPARE(commands.at(k).command, 10);
            QCOMPARE(int(commands.at(k).p1), 200);
            QCOMPARE(int(commands.at(k).p3), 1);
            probedNodes << commands.at(k).node;
        }
        QCOMPARE(probedNodes, (QVector<int>{1, 2, 3, 4, 5, 12}));
    }

    void pingWithQvtxControllers()
    {
        // Both probes are switched off so that the commands are the only datagrams that a ping can
        // send.
        Link link({{"TimingLink/probeAddress", ""}, {"TimingLink/probeBroadcast", false}});
        link.receive(qvtxFrame(0, {{23, 0x01}}), lanController);
        link.network.clearSent();
        link.ping();
        const auto sent = link.network.sent();
        // With QVTX controllers the six commands 10 are left out and command 25 remains, still in
        // an XBee frame.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(readCommand(sent.first().bytes).command, 25);
    }

    void sendersOutsideTheLocalNetworksAreIgnored()
    {
        Link link;
        const QHostAddress outsider(QStringLiteral("10.9.8.7"));
        // This status is not synchronised and would be answered with the time if it were accepted,
        // so the check for nothing sent means something. The datagrams cover both formats and both
        // ports.
        link.receive(receivePacket(1, 3, 0x00), outsider);
        link.receive(receivePacket(2, 4, 0, 1000, 1), outsider);
        link.receive(qvtxFrame(0, {{23, 0x01}}), outsider);
        link.receive("1:staying:12", outsider, 1441);
        QCOMPARE(link.recorder->events().size(), 0);
        QCOMPARE(link.network.sentCount(), 0);

        // An interface that came up later lets its subnet in.
        QNetworkAddressEntry office;
        office.setIp(QHostAddress(QStringLiteral("10.9.0.1")));
        office.setPrefixLength(16);
        link.network.entries.append(office);
        // The clock has to move on before the new interface is expected to count, so the worker
        // need not look up the list for each datagram.
        link.network.clockMs += 1000;
        link.receive(receivePacket(2, 4, 0, 1000, 1), outsider);
        QCOMPARE(link.recorder->events(QStringLiteral("hit")).size(), 1);
    }

    // A flood from outside: one line a second per sender, then one with the count.
    void rejectedSendersAreLoggedAtABoundedRate()
    {
        Link link;
        const QHostAddress outsider(QStringLiteral("203.0.113.7"));
        const QString line =
            QStringLiteral("timing link: ignored a datagram on port 1309 from \"203.0.113.7\", "
                           "which is outside the local networks");
        // Accounts for one log line. The clock stands still during the loop, so the first of the
        // 50 datagrams is logged and the other 49 are merely counted.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
        for (int i = 0; i < 50; ++i)
            link.receive(receivePacket(2, 4, 0, 1000, quint16(i)), outsider);
        link.network.clockMs += 1000;
        // After 1000 ms the next datagram is logged again with the 49 that were held back. The
        // expected text must be registered before the datagram arrives.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line + QStringLiteral(" (49 more since the last line)")));
        link.receive(receivePacket(2, 4, 0, 1000, 99), outsider);
        QCOMPARE(link.recorder->events().size(), 0);
    }

    void startWatcher()
    {
        Link link;
        link.receive("1:staying:A12", lanController, 1441);
        link.receive(QByteArray(), lanController, 1441);
        // The length 11 is given because a plain C string would end at the zero byte and the test
        // would lose its point: the text has to be cut there by the worker.
        link.receive(QByteArray("2:moving\0:X", 11), lanController, 1441);
        link.receive("3:moving:X:entering:Ж7", QHostAddress(QStringLiteral("127.0.0.1")), 1441);
        const auto events = link.recorder->events(QStringLiteral("startWatcher"));
        // Four datagrams give three events, as the empty one is dropped without a report.
        QCOMPARE(events.size(), 3);
        QCOMPARE(events.at(0).text, QStringLiteral("1:staying:A12"));
        QCOMPARE(events.at(1).text, QStringLiteral("2:moving"));
        // The last text holds a letter outside ASCII, so the bytes have to be decoded as UTF-8. It
        // comes from loopback, which is accepted on this port too.
        QCOMPARE(events.at(2).text, QStringLiteral("3:moving:X:entering:Ж7"));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the generated .moc has to be included
// below, after the class it refers to.
MIVARO_TEST_MAIN(TestTarselDataExchanger)
#include "tst_tarseldataexchanger.moc"
