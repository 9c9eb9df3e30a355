// The timing link's facade: its properties, the merge of the worker's updates, the
// forwarding to the worker, the start watcher's events and the run's wiring.
#include "linkfixture.h"
#include "runmodelstandin.h"
#include "startup.h"
#include "tarselsysteminterface.h"

#include <QJsonArray>
#include <QMetaProperty>
#include <QSignalSpy>

using namespace LinkFixture;

namespace {

// Builds one side of a run. The racer number stays a string, so an empty one can stand for a lane
// without a racer, as the wiring test does; the dial-in is 0 unless given.
QJsonObject lane(const QString &num, int dialIn = 0)
{
    return QJsonObject{{"racerData", QJsonObject{{"num", num}}}, {"dialInTime", dialIn}};
}

const QJsonObject twoLaneRun{{"left", lane("12")}, {"right", lane("34")}};

// A facade over a worker with the fake network below it.
struct Facade
{
    // Declared before the facade so that it is destroyed after it: the facade is built on this
    // network's environment.
    FakeNetwork network;
    std::unique_ptr<TarselSystemInterface> timing;

    Facade()
    {
        // The settings file and the network entries are in place before the facade is constructed,
        // so its worker never starts on those of an earlier test.
        writeSettingsFile({{"TimingLink/probeAddress", ""},
                           {"TimingLink/probeBroadcast", false},
                           {"ProcessingSettings/statusReportHost", "127.0.0.9"}});
        network.entries = trackNetworkEntries();
        timing = std::make_unique<TarselSystemInterface>(network.environment());
        // Its ports are open once the worker's thread has run; its reports wait in this thread's queue.
        QMetaObject::invokeMethod(
            timing->worker(), [] {}, Qt::BlockingQueuedConnection);
    }

    // Returns once the worker has run every call queued to it and the facade has
    // handled every update the worker sent meanwhile.
    void sync()
    {
        // An empty call queued behind the others: the worker takes its queue in order, so when
        // this returns, every call posted earlier has run. It would deadlock if the worker lived
        // in the calling thread.
        QMetaObject::invokeMethod(
            timing->worker(), [] {}, Qt::BlockingQueuedConnection);
        // The worker's signals are queued to this thread, so they reach the facade only when
        // events are processed here. Without this step the properties would still hold the old
        // values.
        QCoreApplication::processEvents();
    }

    // The datagram arrives as if sent by the controller on the LAN. Since this ends with a sync,
    // callers can check properties and spies straight after it.
    void receive(const QByteArray &datagram, quint16 port = 1309)
    {
        network.inject(port, datagram, lanController);
        sync();
    }

    // Gives an empty object if the property is missing or holds something other than a JSON
    // object.
    QJsonObject property(const char *name) const { return timing->property(name).toJsonObject(); }

    // Decodes and then forgets everything sent since the last call, so each call returns only new
    // commands. Tests also call it and ignore the result, to drop traffic that came before the
    // step they check. Every recorded datagram is read as a command, so it does not suit traffic
    // that includes the JSON status report.
    QVector<Command> commandsSent()
    {
        sync();
        QVector<Command> commands;
        for (const SentDatagram &datagram : network.sent())
            commands.append(readCommand(datagram.bytes));
        network.clearSent();
        return commands;
    }

    // Empties the record as well, so the parameters of these commands can no longer be read
    // afterwards.
    QVector<int> commandNumbersSent()
    {
        QVector<int> numbers;
        for (const Command &command : commandsSent())
            numbers.append(command.command);
        return numbers;
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot with the same name and
// "_data" exists. Tests that need the link build their own Facade, so no properties or sent
// commands carry over.
class TestTarselSystemInterface : public QObject
{
    Q_OBJECT

private slots:
    void propertiesAndDefaults()
    {
        Facade facade;
        const QJsonObject lineDefaults{
            {"isOnline", false}, {"syncState", false}, {"leftBeam", false}, {"rightBeam", false}};
        const QJsonObject lanes{{"stage", false}, {"preStage", false}, {"start", false}};
        const QJsonArray lamps{0, 0, 0, 0, 0, 0, 0};
        // The main controller nests its beams and lamps by lane, with seven lamps a side, while
        // the other seven controllers share the flat defaults above.
        const QJsonObject mainDefaults{{"isOnline", false},
                                       {"syncState", false},
                                       {"beams", QJsonObject{{"left", lanes}, {"right", lanes}}},
                                       {"lights", QJsonObject{{"left", lamps}, {"right", lamps}}}};
        const QStringList names{"mainController",      "finishController",    "speedController",
                                "_60ftController",     "_18MileController",   "startCenterController",
                                "startLeftController", "startRightController"};
        const QMetaObject *meta = facade.timing->metaObject();
        for (int k = 0; k < names.size(); ++k) {
            // The offset skips the properties inherited from QObject, so index 0 is the first one
            // the facade declares. The declaration order therefore has to match the list of names.
            const QMetaProperty property = meta->property(meta->propertyOffset() + k);
            QCOMPARE(QString::fromLatin1(property.name()), names.at(k));
            QVERIFY(property.isWritable());
            // The notify signal's name is derived from the property's: "finishController" must
            // announce itself with "finishControllerUpdated".
            QCOMPARE(QString::fromLatin1(property.notifySignal().name()),
                     names.at(k) + QStringLiteral("Updated"));
        }
        const auto checkDefaults = [&] {
            QCOMPARE(facade.property("mainController"), mainDefaults);
            // Starts at 1 because the main controller, at index 0, has its own shape and is
            // compared above.
            for (int k = 1; k < names.size(); ++k)
                QCOMPARE(facade.property(names.at(k).toLatin1().constData()), lineDefaults);
        };
        // Before the worker reports, and after its first offline reports, which carry "isOnline" alone.
        checkDefaults();
        // Nothing has processed this thread's events since the facade was built, so the first
        // offline report is still queued and the spy is in time to catch it.
        QSignalSpy mainUpdates(facade.timing.get(), &TarselSystemInterface::mainControllerUpdated);
        QTRY_VERIFY(mainUpdates.count() >= 1);
        facade.sync();
        // The defaults survive only because the update is merged: replacing the object would leave
        // "isOnline" as its single key.
        checkDefaults();
        // The signal carries the whole merged object, not just the keys the worker sent.
        QCOMPARE(mainUpdates.last().first().toJsonObject(), mainDefaults);
    }

    void updatesAreMerged()
    {
        Facade facade;
        // Takes in the first offline reports before the spy exists, so its count starts from this
        // test's own packet.
        facade.sync();
        QSignalSpy finishUpdates(facade.timing.get(), &TarselSystemInterface::finishControllerUpdated);
        // Synchronised, left beam and right stage beam.
        facade.receive(receivePacket(2, 3, 0x0049, 0, quint16(qint16(-70))));
        QCOMPARE(finishUpdates.count(), 1);
        const QJsonObject reported = facade.property("finishController");
        QCOMPARE(finishUpdates.first().first().toJsonObject(), reported);
        QCOMPARE(reported.value("isOnline"), QJsonValue(true));
        // The status 0x0049 is 0x40 + 0x08 + 0x01, three set bits for the three flags checked
        // here.
        QCOMPARE(reported.value("syncState"), QJsonValue(true));
        QCOMPARE(reported.value("leftBeam"), QJsonValue(true));
        QCOMPARE(reported.value("rightStageBeam"), QJsonValue(true));
        // The packet holds -70 as the unsigned 65466 (65536 - 70), so the worker has to turn it
        // back into a signed number.
        QCOMPARE(reported.value("localRSSI"), QJsonValue(-70));
        QVERIFY(reported.contains("lastUpdateDt"));

        // An update with one key changes that key only, with one notify.
        emit facade.timing->worker()->finishControllerUpdated(QJsonObject{{"isOnline", false}});
        // The signal was emitted from this thread rather than the worker's; processing events
        // covers a queued delivery as well as a direct one.
        QCoreApplication::processEvents();
        QCOMPARE(finishUpdates.count(), 2);
        // Inserting an existing key replaces its value, so the expected object differs from the
        // reported one in "isOnline" alone.
        QJsonObject expected = reported;
        expected.insert("isOnline", false);
        QCOMPARE(facade.property("finishController"), expected);
        QCOMPARE(finishUpdates.last().first().toJsonObject(), expected);
    }

    void writesReachTheWorker_data()
    {
        QTest::addColumn<QByteArray>("property");
        // The node that answers for the property: the test sends a packet from it, and the notify
        // count stays at 0 if the row pairs the wrong two.
        QTest::addColumn<int>("node");
        QTest::newRow("main") << QByteArray("mainController") << 1;
        QTest::newRow("finish") << QByteArray("finishController") << 2;
        QTest::newRow("speed (udpateSpeedController)") << QByteArray("speedController") << 4;
        QTest::newRow("60 ft") << QByteArray("_60ftController") << 5;
        QTest::newRow("1/8 mile") << QByteArray("_18MileController") << 12;
        QTest::newRow("start centre") << QByteArray("startCenterController") << 3;
        QTest::newRow("start left (updateStartLeftController)") << QByteArray("startLeftController") << 6;
        QTest::newRow("start right (updateStartRightController)") << QByteArray("startRightController") << 7;
    }

    void writesReachTheWorker()
    {
        QFETCH(QByteArray, property);
        QFETCH(int, node);
        Facade facade;
        // An offline report still in the queue would be merged into the written object and raise
        // its notify signal, breaking both checks after the write.
        facade.sync();
        const QMetaObject *meta = facade.timing->metaObject();
        const QMetaProperty written = meta->property(meta->indexOfProperty(property.constData()));
        // The signal is looked up through the property, so one test body serves all eight rows.
        QSignalSpy notify(facade.timing.get(), written.notifySignal());

        // A write replaces the object and notifies nobody.
        const QJsonObject value{{"marker", QString::fromLatin1(property)}, {"startKind", "FULL"}};
        QVERIFY(facade.timing->setProperty(property.constData(), value));
        facade.sync();
        // Exact equality shows the replacement: the defaults, such as "syncState", are gone and
        // only the two written keys remain.
        QCOMPARE(facade.property(property.constData()), value);
        QCOMPARE(notify.count(), 0);

        // The worker took it: its next update carries the marker back.
        facade.receive(receivePacket(node, 3, 0x40));
        QCOMPARE(notify.count(), 1);
        QCOMPARE(facade.property(property.constData()).value("marker"),
                 QJsonValue(QString::fromLatin1(property)));
        QCOMPARE(facade.property(property.constData()).value("isOnline"), QJsonValue(true));
        // Only the main controller's object is followed through to a start command.
        if (node == 1) {
            // The FULL tree written from the screens reaches the start command.
            facade.commandsSent();
            facade.timing->doStartByLights(true, false, twoLaneRun);
            const QVector<Command> sent = facade.commandsSent();
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.first().command, 38);
            QCOMPARE(int(sent.first().p1), 0);
        }
    }

    void commandsAreForwarded()
    {
        Facade facade;
        facade.receive(receivePacket(1, 3, 0x40));
        // Drops what was sent while the main controller came online, so each list below holds only
        // the commands of the call before it.
        facade.commandsSent();
        TarselSystemInterface &timing = *facade.timing;

        timing.doStartByLights(false, false, twoLaneRun);
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{38, 24}));
        timing.doStartByLights(false, true, twoLaneRun);
        // With the second argument true, the start ends with 45 instead of 24; the 38 before it
        // stays.
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{38, 45}));
        timing.prepareStart(twoLaneRun);
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{38, 38, 51}));
        timing.stopRace();
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{37}));
        timing.disableStart();
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{50}));
        timing.displayWinner(1);
        QVector<Command> sent = facade.commandsSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().command, 27);
        QCOMPARE(int(sent.first().p1), 1);
        timing.setXmasTreeBrightness(9);
        sent = facade.commandsSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().command, 25);
        QCOMPARE(int(sent.first().p1), 9);
        // The texts are sent as numbers and not in argument order: the first goes to p1, the
        // second to p3 and the third to p2.
        timing.setAutoStartParams("700", "1200", "12000");
        sent = facade.commandsSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().command, 51);
        QCOMPARE(int(sent.first().p1), 700);
        QCOMPARE(sent.first().p2, quint32(12000));
        QCOMPARE(int(sent.first().p3), 1200);

        // Beam parameters and the key travel with the pings.
        timing.selectCompetitionKind(1, 3);
        timing.setApiKey("the-key");
        facade.sync();
        bool reported = false;
        // One ping more than the interval, so a status report falls due among them wherever the
        // worker's count stood at the start.
        for (int k = 0; k <= TarselDataExchanger::PingsBetweenReports; ++k)
            QMetaObject::invokeMethod(timing.worker(), "pingSystem", Qt::BlockingQueuedConnection);
        // Read directly from the network because commands and reports are mixed here. A datagram
        // starting with a brace is the JSON report; the rest are decoded as commands, and those
        // numbered 10 must carry 2000 in p1.
        for (const SentDatagram &datagram : facade.network.sent()) {
            if (datagram.bytes.startsWith('{'))
                reported = datagram.bytes.contains("\"apiKey\":\"the-key\"");
            else if (readCommand(datagram.bytes).command == 10)
                QCOMPARE(int(readCommand(datagram.bytes).p1), 2000);
        }
        // Fails if no report was sent, or if the last one lacked the key.
        QVERIFY(reported);
    }

    void startWatcherEvents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("event"); // laneId, state, direction, action, num
        // The number keeps only its digits, so "A12" gives "12".
        QTest::newRow("staying") << "1:staying:A12" << QStringList{"1", "staying", "", "", "12"};
        QTest::newRow("moving, entering")
            << "2:moving:X:entering:77" << QStringList{"2", "moving", "X", "entering", "77"};
        // A fourth field that is a number is taken as the number and the action stays empty. It is
        // kept as text, so the leading zero of "077" survives.
        QTest::newRow("moving, number in the action's place")
            << "2:moving:X:077" << QStringList{"2", "moving", "X", "", "077"};
        QTest::newRow("moving, leaving, no number")
            << "4:moving:Y:leaving" << QStringList{"4", "moving", "Y", "leaving", ""};
        // An unknown action is dropped without losing the number after it, and the digits of "5-5"
        // join to "55".
        QTest::newRow("moving, odd action and a number")
            << "4:moving:Y:stopped:5-5" << QStringList{"4", "moving", "Y", "", "55"};
        QTest::newRow("no colon") << "3" << QStringList{"3", "", "", "", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", "", "", ""};
        // Only the lane is kept when the state is not a known one; the 12 is not read as a number.
        QTest::newRow("unknown state") << "5:waiting:12" << QStringList{"5", "waiting", "", "", ""};
        // The empty second field counts as the state. Were empty fields skipped, "staying" would
        // move into its place and give the number 9.
        QTest::newRow("empty fields kept") << "6::staying:9" << QStringList{"6", "", "", "", ""};
    }

    void startWatcherEvents()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, event);
        const QJsonObject expected{{"laneId", event.at(0)},
                                   {"state", event.at(1)},
                                   {"direction", event.at(2)},
                                   {"action", event.at(3)},
                                   {"num", event.at(4)}};
        // The parser is static and needs no link. All five keys must be present, with empty
        // strings for what the text did not give.
        QCOMPARE(TarselSystemInterface::startWatcherEvent(text), expected);
    }

    void startWatcherDatagramBecomesAnEvent()
    {
        Facade facade;
        QSignalSpy events(facade.timing.get(), &TarselSystemInterface::startWatcherUpdated);
        // Plain text on the watcher's own port instead of the default one, which takes the
        // controllers' packets.
        facade.receive("2:moving:X:entering:77", TarselDataExchanger::StartWatcherPort);
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.first().first().toJsonObject(), (QJsonObject{{"laneId", "2"},
                                                                     {"state", "moving"},
                                                                     {"direction", "X"},
                                                                     {"action", "entering"},
                                                                     {"num", "77"}}));
    }

    void currentRunIsWired()
    {
        Facade facade;
        RunModelStandIn run;
        // True only when the connections were made; the last test covers the failing case.
        QVERIFY(Startup::connectCurrentRun(facade.timing.get(), &run));
        facade.receive(receivePacket(1, 3, 0x40));
        facade.commandsSent();

        facade.receive(receivePacket(2, 4, 2, 1700000000, 123));
        // Waits because the hit is handed to the run's own thread, which syncing with the worker
        // does not cover.
        QTRY_COMPARE(run.hits().size(), 1);
        QCOMPARE(run.hits().first().nodeId, 2);
        QCOMPARE(run.hits().first().signalId, 2);
        // Seconds and milliseconds are joined: 1700000000 * 1000 + 123.
        QCOMPARE(run.hits().first().timestamp, qlonglong(1700000000123));
        QCOMPARE(run.hits().first().force, false);
        QVERIFY(run.hits().first().onOwnThread);
        facade.commandsSent();

        emit run.displayWinner(0);
        QVector<Command> sent = facade.commandsSent();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().command, 27);
        QCOMPARE(int(sent.first().p1), 0);
        emit run.resultStatePreForced(twoLaneRun);
        // The same three commands as a direct prepareStart, so this signal leads to the same
        // preparation.
        QCOMPARE(facade.commandNumbersSent(), (QVector<int>{38, 38, 51}));
        emit run.prepareStart(QJsonObject{{"isArchive", false}, {"left", lane("1")}, {"right", lane("")}});
        sent = facade.commandsSent();
        // The right lane has no racer number, yet the preparation still consists of three
        // commands.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(int(sent.first().p3), 0x8001);
    }

    // The connections are made by name, so a missing signal or slot shows up only at run time, as
    // a warning and a false result.
    void wiringNeedsTheRunsSignals()
    {
        Facade facade;
        QObject notARun;
        // Each expected warning must really appear, or Qt Test fails the test. All four
        // connections are therefore attempted, even after the first has failed.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("No such slot.*processHitLane")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("No such signal.*displayWinner")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("No such signal.*resultStatePreForced")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("No such signal.*prepareStart")));
        QVERIFY(!Startup::connectCurrentRun(facade.timing.get(), &notARun));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file
// rather than in a header.
MIVARO_TEST_MAIN(TestTarselSystemInterface)
#include "tst_tarselsysteminterface.moc"
