// The program's command line: refusals with exit code 2, keys from the data
// folder, and a clean stop on SIGTERM.
#include "racecontrolfixture.h"

#include <QSettings>
#include <QTcpServer>

using namespace RaceControlTest;

// Commands that end by themselves go through runCommand() and are judged by exit code and output.
// The last two tests keep a server running and talk to it. Each test has its own data folder, so
// keys stored by one are not seen by another.
class TestRaceControlCommand : public QObject
{
    Q_OBJECT

private slots:
    // DIR stands for a temporary folder that does not exist yet when the rows are built;
    // refusals() puts the real path in. The reason is a part of the expected error text, which
    // keeps a row from passing on some other refusal with the same exit code.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withKeys");
        QTest::addColumn<QString>("reason");

        const QString address = MivaroTest::loopbackAddress(3).toString();
        const QString missing = QStringLiteral("/nonexistent/cert.pem");
        QTest::newRow("unknown command") << QStringList{"run"} << true << "unknown command";
        QTest::newRow("unknown option")
            << QStringList{"serve", "--data", "DIR", "--bogus"} << true << "bogus";
        QTest::newRow("no data folder") << QStringList{"serve"} << true << "--data DIR is required";
        QTest::newRow("off loopback") << QStringList{"serve", "--data", "DIR", "--listen", "192.168.66.10"}
                                      << true << "not a loopback address";
        QTest::newRow("not an address")
            << QStringList{"serve", "--data", "DIR", "--listen", "racecontrol.local"} << true
            << "not an IP address";
        // For a socket, port 0 means that the system picks one. The command refuses it, just as it
        // refuses a word.
        QTest::newRow("port 0") << QStringList{"serve", "--data",      "DIR", "--listen",
                                               address, "--http-port", "0"}
                                << true << "--http-port";
        QTest::newRow("port a word") << QStringList{"serve", "--data",      "DIR", "--listen",
                                                    address, "--http-port", "x"}
                                     << true << "--http-port";
        // The file does not exist either, yet the expected reason is the missing key option, so
        // the pairing is checked before anything is read.
        QTest::newRow("certificate without key")
            << QStringList{"serve", "--data", "DIR", "--listen", address, "--tls-cert", missing} << true
            << "go together";
        QTest::newRow("unreadable certificate")
            << QStringList{"serve",      "--data", "DIR",       "--listen", address,
                           "--tls-cert", missing,  "--tls-key", missing}
            << true << "cannot read the certificate";
        // The settings file serves as a file that can be read but holds no certificate. This gets
        // past the reading error of the row above and reaches the PEM check.
        QTest::newRow("not a certificate") << QStringList{"serve",
                                                          "--data",
                                                          "DIR",
                                                          "--listen",
                                                          address,
                                                          "--tls-cert",
                                                          "DIR/racecontrol.ini",
                                                          "--tls-key",
                                                          "DIR/racecontrol.ini"}
                                           << true << "no PEM certificate";
        // The one row that runs without a key. The other serve rows have one, so a missing key
        // cannot hide the reason they look for.
        QTest::newRow("no key") << QStringList{"serve", "--data", "DIR", "--listen", address} << false
                                << "no API key";
        QTest::newRow("import without file") << QStringList{"import", "--data", "DIR"} << true << "one file";
        QTest::newRow("import of a missing file")
            << QStringList{"import", "--data", "DIR", missing} << true << "cannot read";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withKeys);
        QFETCH(QString, reason);
        QTemporaryDir data;
        // The settings file has a section but no keys in it. It is closed before the command runs,
        // so that the other process finds the text on disk and not in this one's buffer.
        QFile ini(data.filePath("racecontrol.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[access]\n");
        ini.close();
        // Replaces DIR inside longer arguments too, as in DIR/racecontrol.ini. Options such as
        // --data stay as they are because the search is case-sensitive.
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("DIR"), data.path());
        const CommandResult result =
            runCommand(arguments, QByteArray(), environment(withKeys ? keyA : QString()));
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.errors.contains(reason), qPrintable(result.errors));
        // A refused command must not have announced itself as ready first.
        QVERIFY(!result.output.contains("ready"));
    }

    void busyPorts_data()
    {
        QTest::addColumn<int>("port");
        // The HTTP port is the one given on the command line below; the WebSocket port is not
        // given there.
        QTest::newRow("HTTP port") << 8000;
        QTest::newRow("WebSocket port") << 3709;
    }

    void busyPorts()
    {
        QFETCH(int, port);
        // Keeps the port taken until the function returns. It listens on the same address as the
        // command, since a listener on another loopback address would not be in its way.
        QTcpServer holder;
        QVERIFY(holder.listen(MivaroTest::loopbackAddress(4), quint16(port)));
        QTemporaryDir data;
        const CommandResult result =
            runCommand({"serve", "--data", data.path(), "--listen", MivaroTest::loopbackAddress(4).toString(),
                        "--http-port", "8000"});
        QCOMPARE(result.exitCode, 2);
        // Both cases end with exit code 2, so the port number in the message shows which of the
        // two could not be opened.
        QVERIFY2(result.errors.contains(QStringLiteral("port %1").arg(port)), qPrintable(result.errors));
    }

    // A key added from standard input is kept as its digest only, and serve takes it.
    void addedKeyIsAccepted()
    {
        // Constructed but not started yet: its data folder is needed first, so that the keys are
        // in place when serve reads them.
        Server server(5);
        // The non-ASCII letter makes the encoding matter: the digest is taken over these UTF-8
        // bytes, without the newline that ends the input.
        const QByteArray secret = "added-secret-Ж";
        const CommandResult added = runCommand({"add-key", "--data", server.dataFolder()}, secret + "\n");
        QCOMPARE(added.exitCode, 0);
        QVERIFY(!added.output.contains(secret) && !added.errors.contains(secret));
        // A second key is added beside the first and does not replace it; both are accepted below.
        QCOMPARE(runCommand({"add-key", "--data", server.dataFolder()}, "second-key\n").exitCode, 0);
        QFile ini(server.dataFolder() + "/racecontrol.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray stored = ini.readAll();
        QVERIFY(!stored.contains(secret));
        QVERIFY(stored.contains(QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex()));
        // An empty line is refused, so no digest of an empty key is stored.
        QCOMPARE(runCommand({"add-key", "--data", server.dataFolder()}, "\n").exitCode, 2);

        // No key is passed in the environment here, so access rests on the stored digests. This is
        // why keyA, accepted elsewhere, gets 403.
        QVERIFY(server.start({}, environment(QString())));
        QCOMPARE(server.post("/racecontrol/getraceslist.php", {}, QString::fromUtf8(secret)).status, 200);
        QCOMPARE(server.post("/racecontrol/getraceslist.php", {}, "second-key").status, 200);
        QCOMPARE(server.post("/racecontrol/getraceslist.php", {}, keyA).status, 403);
    }

    void sigtermStopsCleanly()
    {
        Server server(6);
        // Set before the start because the test reads the server's standard error itself at the
        // end.
        server.keepErrors = true;
        QVERIFY(server.start());
        QCOMPARE(server.post("/racecontrol/getraceslist.php", {}).status, 200);
        // An open WebSocket connection is the harder case for stopping: the server has to close it
        // and not wait for the client to leave.
        WsClient client;
        QVERIFY(client.open(server.wsUrl()));
        QElapsedTimer clock;
        clock.start();
        // On Unix terminate() sends SIGTERM.
        server.process.terminate();
        QVERIFY(server.process.waitForFinished(5000));
        // The wait above allows 5 seconds but the stop has to take less than 3, so a slow stop and
        // one that hangs fail at different lines.
        QVERIFY(clock.elapsed() < 3000);
        // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this shows
        // that the program caught the signal and returned by itself.
        QCOMPARE(server.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process.exitCode(), 0);
        QVERIFY(server.process.readAllStandardError().contains("stopped"));
        // The client has to notice the end of the connection as well.
        QVERIFY(client.waitForClose(5000));
    }
};

MIVARO_TEST_MAIN(TestRaceControlCommand)
#include "tst_racecontrolcommand.moc"
