// The link worker on real UDP sockets against controller-sim, a separate process
// that plays the controllers, on loopback addresses of this test process's own.
#include "linkrecorder.h"
#include "loopbackguard.h"
#include "loopbacksim.h"
#include "tarseldataexchanger.h"
#include "testharness.h"
#include "udpdatagramchannel.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>

namespace {

// Node, signal and timestamp together identify a hit, both in the console's events and in the
// simulator's log. A resent hit carries the same three values, so equality is what separates a
// repeat from a new hit.
struct Hit
{
    int node;
    int signal;
    qlonglong timestamp;
    // Time comes first, so sorted lists read in the order of the run. Node and signal break ties,
    // which leaves two hits unordered only when operator== also holds; uniqueSorted() depends on
    // that agreement.
    bool operator<(const Hit &other) const
    {
        return std::tie(timestamp, node, signal) < std::tie(other.timestamp, other.node, other.signal);
    }
    bool operator==(const Hit &other) const
    {
        return node == other.node && signal == other.signal && timestamp == other.timestamp;
    }
};

// Works on its own copy. The sort has to come first because std::unique only drops equal
// neighbours: A B A becomes A A B, then A B. An empty list stays empty.
QVector<Hit> uniqueSorted(QVector<Hit> hits)
{
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    return hits;
}

} // namespace

using namespace LoopbackSim;

// Address 1 belongs to the console, address 2 to the simulator or a plain receiver, and address 3
// to the bind conflict. Tests with a worker write the settings before constructing it, and reach
// its thread only through queued calls or recorded events.
class TestTimingLinkLoopback : public QObject
{
    Q_OBJECT

private slots:
    // Uses the channel directly, without a worker. A dropped send returns -1 to the caller; the
    // last send shows that loopback traffic still passes and arrives, so the guard does not simply
    // block everything.
    void guardDropsNonLoopbackSends()
    {
        QVERIFY(LoopbackGuard::isActive());
        QUdpSocket receiver;
        // Port 0 lets the system pick a free port, which the loopback send below reads back with
        // localPort().
        QVERIFY(receiver.bind(ownLoopbackAddress(2), 0));
        UdpDatagramChannel channel("timing controller");
        QVERIFY(channel.bind(ownLoopbackAddress(1), 0, 65536));
        QCOMPARE(channel.writeDatagram("BELVANE", 7, QHostAddress(QStringLiteral("192.168.66.1")), 1309),
                 qint64(-1));
        QCOMPARE(channel.writeDatagram("BELVANE", 7, QHostAddress(QStringLiteral("192.168.66.255")), 1309),
                 qint64(-1));
        QCOMPARE(channel.writeDatagram("BELVANE", 7, receiver.localAddress(), receiver.localPort()),
                 qint64(7));
        QTRY_VERIFY(receiver.hasPendingDatagrams());
        // The buffer is larger than the 7 bytes sent, so a longer datagram would show up as a
        // different size instead of being cut to fit.
        QByteArray datagram(16, '\0');
        QCOMPARE(receiver.readDatagram(datagram.data(), datagram.size()), qint64(7));
    }

    void defaultProbeIsDroppedByTheGuard()
    {
        // The product's probe targets: the controllers' address and every interface broadcast.
        // Only ever with the guard on: without it these would really leave the machine.
        QVERIFY(LoopbackGuard::isActive());
        writeSettings(ownLoopbackAddress(1), QStringLiteral("192.168.66.1"));
        {
            // The inner scope matters: destroying the QSettings object writes the value to disk
            // before the worker is constructed.
            QSettings ini(MivaroTest::dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("TimingLink/probeBroadcast"), true);
        }
        // An expected message that never appears fails the test, so these calls are the actual
        // check that each probe was attempted and dropped. They must be registered before the
        // worker exists, as its first ping may log at once.
        QTest::ignoreMessage(QtDebugMsg,
                             "loopback-only: dropped timing controller send to \"192.168.66.1\":1309");
        // Each call covers one message. Two addresses sharing a broadcast therefore register it
        // twice, and the worker has to probe once per address entry, not once per distinct
        // broadcast.
        for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
            for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
                // Every broadcast is dropped, the loopback network's own included.
                if (networkInterface.flags().testFlag(QNetworkInterface::IsUp) &&
                    entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull())
                    QTest::ignoreMessage(
                        QtDebugMsg, qPrintable(QStringLiteral("loopback-only: dropped timing controller send "
                                                              "to \"%1\":1309")
                                                   .arg(entry.broadcast().toString())));
            }
        }
        // The worker must live on a thread of its own: a blocking queued call to an object on the
        // calling thread would deadlock.
        TarselDataExchanger worker;
        // The first ping has run once the worker's thread takes a call.
        QMetaObject::invokeMethod(
            &worker, [] {}, Qt::BlockingQueuedConnection);
    }

    void failedBindIsReported()
    {
        // Holds the port for the whole test, so the worker's bind to the same address and port
        // fails.
        QUdpSocket holder;
        QVERIFY(holder.bind(ownLoopbackAddress(3), 1441));
        writeSettings(ownLoopbackAddress(3), QString());
        // The address is escaped because its dots would otherwise match any character.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("cannot bind UDP port 1441 .*%1")
                                   .arg(QRegularExpression::escape(ownLoopbackAddress(3).toString()))));
        TarselDataExchanger worker;
        QMetaObject::invokeMethod(
            &worker, [] {}, Qt::BlockingQueuedConnection);
    }

    // Each script makes the simulator wait for something that cannot come without a console, then
    // quits. The last column is text that must stand in one of its "fail" lines.
    void simulatorFailsWithoutAnswers_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("failure");
        QTest::newRow("xbee hit") << "xbee" << QByteArray("hit 2 0\nanswers 3000\nquit\n")
                                  << "no answer to a hit";
        QTest::newRow("qvtx event") << "qvtx" << QByteArray("hit 1 9\nanswers 3000\nquit\n")
                                    << "no answer to a hit";
        QTest::newRow("xbee command")
            << "xbee" << QByteArray("expect 15 300\nquit\n") << "command 15 did not arrive";
        QTest::newRow("qvtx clock") << "qvtx" << QByteArray("sync 300\nquit\n") << "did not set the clock";
    }

    void simulatorFailsWithoutAnswers()
    {
        QFETCH(QString, family);
        QFETCH(QByteArray, script);
        QFETCH(QString, failure);
        QTemporaryDir logDir;
        const QString logPath = logDir.filePath(QStringLiteral("sim.log"));
        // Nothing listens at the console's address: nothing is echoed or sent.
        SimProcess sim;
        // The script is read from standard input, hence the "-". With 100 ms between resends and
        // at most 3 of them, resending is over after about 300 ms, well within the 3000 the hit
        // scripts wait for answers.
        sim.process.start(QStringLiteral(CONTROLLER_SIM),
                          {"--address", ownLoopbackAddress(2).toString(), "--console",
                           ownLoopbackAddress(1).toString(), "--family", family, "--script", "-", "--log",
                           logPath, "--resend-interval", "100", "--max-resends", "3"});
        QVERIFY(sim.process.waitForStarted(5000));
        sim.process.write(script);
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitCode(), 1);
        const QStringList log = readLines(logPath);
        // Filtering twice requires the marker and the reason on the same line. If none is found,
        // the whole log is printed.
        QVERIFY2(!log.filter(QStringLiteral("fail ")).filter(failure).isEmpty(), qPrintable(log.join('\n')));
        // The first transmission is not logged as a resend, so the limit of 3 gives exactly three
        // lines. The other scripts send no hit.
        if (script.startsWith("hit"))
            QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^resend "))).size(), 3);
    }

    void controllersOnLoopback_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("controllers");
        QTest::newRow("xbee") << "xbee" << QStringList{"main", "finish",      "18mile",    "speed",
                                                       "60ft", "startCenter", "startLeft", "startRight"};
        QTest::newRow("qvtx") << "qvtx" << QStringList{"main", "finish", "speed", "60ft"};
    }

    // The phases build on each other: online, clock set, hits, offline, quit. The simulator's log
    // is read once in the middle for the hits it sent and again after its exit for the frames it
    // received.
    void controllersOnLoopback()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, controllers);
        const QHostAddress consoleAddress = ownLoopbackAddress(1);
        const QHostAddress simAddress = ownLoopbackAddress(2);
        writeSettings(consoleAddress, simAddress.toString());
        QTemporaryDir logDir;
        const QString logPath = logDir.filePath(QStringLiteral("sim.log"));

        TarselDataExchanger worker;
        // Attached before the simulator starts, so the controllers' first changes of state are
        // recorded too.
        LinkRecorder recorder(&worker, nullptr);
        // A controller without events yields an empty object, whose isOnline and syncState read as
        // false.
        const auto lastState = [&recorder](const QString &name) {
            const auto events = recorder.events(name);
            return events.isEmpty() ? QJsonObject() : events.last().state;
        };
        // Because an unheard controller counts as offline, waiting for false only proves something
        // after waiting for true has succeeded.
        const auto allOnline = [&](bool online) {
            for (const QString &name : controllers) {
                if (lastState(name).value(QStringLiteral("isOnline")).toBool() != online)
                    return false;
            }
            return true;
        };

        SimProcess sim;
        QVERIFY(sim.start(QStringLiteral(CONTROLLER_SIM), simAddress, consoleAddress, family, logPath,
                          {"--time-scale", "0"}));

        // Statuses bring the controllers online; the console then sets their clock.
        sim.process.write("sync 8000\n");
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(true), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(lastState("main").value("syncState").toBool(), 8000);
        for (const QString &name : controllers)
            QTRY_VERIFY_WITH_TIMEOUT(lastState(name).value("syncState").toBool(), 3000);

        // A whole drag run, both lanes.
        sim.process.write("drag 450 1800 9000 470 1850 9100\nanswers 5000\n");
        // Counts distinct hits, since a resend could bring the raw count to 10 while one hit is
        // still missing.
        QTRY_VERIFY_WITH_TIMEOUT(uniqueSorted(receivedHits(recorder)).size() == 10, 10000);
        QVector<Hit> sent;
        const QRegularExpression hitLine(QStringLiteral("^hit node=(\\d+) signal=(\\d+) timestamp=(\\d+)$"));
        // A line "hit node=1 signal=6 timestamp=1700000000000" becomes {1, 6, 1700000000000}. The
        // timestamp needs 64 bits, as milliseconds since 1970 do not fit in 32.
        for (const QString &line : readLines(logPath)) {
            const auto match = hitLine.match(line);
            if (match.hasMatch())
                sent.append(
                    {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toLongLong()});
        }
        // Comparing contents as well as the count shows that no hit was lost, altered or invented
        // on the way. It also means sent is not empty, so the loop below really checks something.
        QCOMPARE(uniqueSorted(receivedHits(recorder)), uniqueSorted(sent));
        // The run's timestamps come from a clock the console set: close to now, not the simulator's own.
        const qlonglong now = QDateTime::currentMSecsSinceEpoch();
        for (const Hit &hit : sent)
            QVERIFY2(qAbs(hit.timestamp - now) < 60000, qPrintable(QString::number(hit.timestamp)));

        // Without statuses the controllers go offline at the first ping 5 s after the last one.
        QElapsedTimer sinceStop;
        sim.process.write("statuses off\n");
        sinceStop.start();
        QTRY_VERIFY_WITH_TIMEOUT(allOnline(false), 15000);
        // The 5 s run from the last status, which may have left before this timer started, so the
        // lower bound has to stay below 5000.
        QVERIFY(sinceStop.elapsed() >= 3900);

        // Every hit was answered, or the simulator exits with 1.
        sim.process.write("quit\n");
        QVERIFY(sim.process.waitForFinished(10000));
        // Checked before the exit code, which is only meaningful after a normal exit.
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);

        const QStringList log = readLines(logPath);
        // The pattern may match anywhere in a line, so anchors and trailing spaces matter:
        // "command=4 " does not count command=40, and "p1=1 " does not count p1=10.
        const auto count = [&log](const QString &pattern) {
            return log.filter(QRegularExpression(pattern)).size();
        };
        // Pings and resends repeat with timing, so the frame counts are lower bounds. The bound of
        // 10 below matches the ten distinct hits of the run.
        QVERIFY(count(QStringLiteral("^probe$")) >= 1);
        if (family == QLatin1String("xbee")) {
            QVERIFY(count(QStringLiteral("^frame xbee node=1 command=15 p1=1 ")) >= 1);
            QVERIFY(count(QStringLiteral("^frame xbee node=\\d+ command=4 ")) >= 10);
            QVERIFY(count(QStringLiteral("^frame xbee node=1 command=25 p1=20 ")) >= 1);
            QVERIFY(count(QStringLiteral("^frame xbee node=12 command=10 p1=200 p2=0 p3=1$")) >= 1);
        } else {
            QVERIFY(count(QStringLiteral("^frame qvtx type=1 ")) >= 1);
            QVERIFY(count(QStringLiteral("^frame qvtx type=3 ")) >= 10);
            // Unanchored, so the command is ruled out anywhere in a line.
            QCOMPARE(count(QStringLiteral("command=10 ")), 0);
        }
        QCOMPARE(count(QStringLiteral("^fail ")), 0);
    }

private:
    // Returns hits in the order recorded, repeats included; callers pass them through
    // uniqueSorted() before counting or comparing.
    static QVector<Hit> receivedHits(LinkRecorder &recorder)
    {
        QVector<Hit> hits;
        for (const auto &event : recorder.events(QStringLiteral("hit")))
            hits.append({event.nodeId, event.signalId, event.timestamp});
        return hits;
    }
};

MIVARO_TEST_MAIN(TestTimingLinkLoopback)
#include "tst_timinglinkloopback.moc"
