// https and wss under an authority the program does not trust: every request fails
// and the WebSocket reports once; nothing is sent in clear or without verification.
#include "hostrequest.h"
#include "serverlinkfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace ServerLink;

// A program of its own, because trusted authorities are set for a whole process. It never calls
// installCaCertificates, so the test authority stays unknown here.
class TestHostTlsUntrusted : public QObject
{
    Q_OBJECT

private slots:
    void untrustedServerFailsEveryExchange()
    {
        freshDataFolder();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const TestCertificates certificates =
            TestCertificates::make(folder.path(), MivaroTest::loopbackAddress(1));
        QVERIFY2(certificates.error.isEmpty(), qPrintable(certificates.error));
        TestRaceControlServer server;
        server.setTls(certificates.serverConfiguration());
        QVERIFY(server.listen(MivaroTest::loopbackAddress(1), 8000));
        writeServerAddress(server.httpAddress());
        HostDataExchanger worker;
        LinkRecorder recorder(&worker);

        request(&worker, QString::fromLatin1(HostRequest::racesListPath));
        request(&worker, QString::fromLatin1(HostRequest::pullUpdatesPath), QJsonObject{{"raceUuid", "r-1"}});
        // HTTP errors are counted per request, so two requests give two.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 2, 10000);
        for (const auto &error : qAsConst(recorder.errors)) {
            QCOMPARE(error.first, requestError);
            QVERIFY(!error.second.isEmpty());
        }

        call(&worker, "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.errors.size(), 3, 10000);
        QCOMPARE(recorder.errors.at(2).first, socketError);
        // The reconnection 3 s later fails again, silently.
        QSignalSpy errors(&recorder, &LinkRecorder::hostError);
        // The 4 s window takes in the attempt due at 3 s; wait() returns false when no signal
        // came.
        QVERIFY(!errors.wait(4000));
        QVERIFY(server.webSocketConnections == 0 && server.frames.isEmpty() && server.requests.isEmpty());
        // Shows that the client did reach the server and broke off in the handshake. Without it,
        // the empty lists above could also mean that no connection was ever tried.
        QVERIFY(server.tlsFailures > 0);
    }
};

MIVARO_TEST_MAIN(TestHostTlsUntrusted)
#include "tst_hosttlsuntrusted.moc"
