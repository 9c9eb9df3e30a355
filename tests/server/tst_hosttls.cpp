// https and wss on loopback with certificates of a test authority that the program
// trusts through installCaCertificates, as start-up installs its own.
#include "cacertificates.h"
#include "hostrequest.h"
#include "serverlinkfixture.h"

#include <QSslConfiguration>
#include <QTemporaryDir>

#include <memory>

using namespace ServerLink;

// The certificates are made and installed once for all tests, as the default SSL configuration
// belongs to the whole process. Tests that need a connection build server, worker and recorder
// through serve().
class TestHostTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(own.isValid() && foreign.isValid());
        trusted = TestCertificates::make(own.path(), MivaroTest::loopbackAddress(1));
        QVERIFY2(trusted.error.isEmpty(), qPrintable(trusted.error));
        // Signed by a trusted authority, but for another address than the server's.
        otherName = TestCertificates::make(foreign.path(), MivaroTest::loopbackAddress(5));
        QVERIFY2(otherName.error.isEmpty(), qPrintable(otherName.error));
        // The reference for the size checks in installedListHoldsSystemRootsAndExtras().
        systemRoots = QSslConfiguration::systemCaCertificates();
        installCaCertificates({trusted.authority, otherName.authority});
    }

    void init() { freshDataFolder(); }

    void cleanup()
    {
        // The worker goes before the server, so it does not see the server's end as a lost
        // connection.
        worker.reset();
        recorder.reset();
        server.reset();
    }

    void installedListHoldsSystemRootsAndExtras()
    {
        QVERIFY2(systemRoots.size() > 10,
                 "the system's CA certificates (package ca-certificates) are missing");
        const QList<QSslCertificate> installed = QSslConfiguration::defaultConfiguration().caCertificates();
        for (const QSslCertificate &root : qAsConst(systemRoots))
            QVERIFY2(installed.contains(root), qPrintable(root.subjectDisplayName()));
        QVERIFY(installed.contains(trusted.authority));
        QVERIFY(installed.contains(otherName.authority));
        // The system's roots plus the two test authorities.
        QCOMPARE(installed.size(), systemRoots.size() + 2);
        // Installing again sets the list anew, each certificate once.
        installCaCertificates({trusted.authority, trusted.authority});
        // The same authority given twice counts once, and the other one is gone: roots plus 1, not
        // plus 2 or 3.
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), systemRoots.size() + 1);
        // Puts both authorities back for the tests that follow. Without the second,
        // certificateForAnotherNameFails() would fail on trust and prove nothing about the
        // address.
        installCaCertificates({trusted.authority, otherName.authority});
    }

    // One exchange over each protocol: the key arrives in the first WebSocket frame, the request
    // as an ordinary HTTP body.
    void httpsAndWssTrusted()
    {
        serve(MivaroTest::loopbackAddress(1), trusted);
        QVERIFY(server->httpAddress().startsWith("https://"));
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 10000);
        QCOMPARE(server->frames.first().json().value("apiKey").toString(), QStringLiteral("key-1"));
        request(worker.get(), QString::fromLatin1(HostRequest::racesListPath),
                QJsonObject{{"hideArchiveRaces", true}});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->replies.size(), 1, 10000);
        QCOMPARE(server->requests.first().json.value("hideArchiveRaces"), QJsonValue(true));
        QVERIFY(recorder->errors.isEmpty());
    }

    // The server listens on loopback address 3 with a certificate made for address 5. Its
    // authority is trusted, so the mismatch is what must stop both https and wss.
    void certificateForAnotherNameFails()
    {
        serve(MivaroTest::loopbackAddress(3), otherName);
        request(worker.get(), QString::fromLatin1(HostRequest::racesListPath));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 1, 10000);
        QCOMPARE(recorder->errors.first().first, requestError);
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->errors.size(), 2, 10000);
        QCOMPARE(recorder->errors.at(1).first, socketError);
        // Both connections broke off during the handshake, before any request or key was sent.
        QVERIFY(server->requests.isEmpty());
        QVERIFY(server->frames.isEmpty());
    }

private:
    // TLS is set before the server listens, and the address is written before the worker is made,
    // so the worker finds it in the settings.
    void serve(const QHostAddress &address, const TestCertificates &certificates)
    {
        server = std::make_unique<TestRaceControlServer>();
        server->setTls(certificates.serverConfiguration());
        QVERIFY(server->listen(address, 8000));
        writeServerAddress(server->httpAddress());
        worker = std::make_unique<HostDataExchanger>();
        recorder = std::make_unique<LinkRecorder>(worker.get());
        sync(worker.get());
    }

    QTemporaryDir own;
    QTemporaryDir foreign;
    TestCertificates trusted;
    TestCertificates otherName;
    QList<QSslCertificate> systemRoots;
    std::unique_ptr<TestRaceControlServer> server;
    std::unique_ptr<HostDataExchanger> worker;
    std::unique_ptr<LinkRecorder> recorder;
};

MIVARO_TEST_MAIN(TestHostTls)
#include "tst_hosttls.moc"
