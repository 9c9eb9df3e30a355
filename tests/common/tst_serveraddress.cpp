/*
 * Checks how ServerAddress::webSocketUrl derives the WebSocket address from the HTTP server
 * address: the host is kept, https gives wss, and the port is replaced by 3709. An address without
 * a usable host yields the fallback passed as second argument.
 */
#include "serveraddress.h"
#include "testharness.h"

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void webSocketUrl_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("webSocket");
        // Matches the fallback that webSocketUrl() passes below; its host occurs in no row's
        // server, so it shows that nothing was derived.
        const QString kept = QStringLiteral("ws://kept:3709");
        QTest::newRow("default") << "http://127.0.0.1:8000"
                                 << "ws://127.0.0.1:3709";
        QTest::newRow("https") << "https://race.example:8443"
                               << "wss://race.example:3709";
        // URL schemes ignore case, so upper case must still lead to wss.
        QTest::newRow("HTTPS upper case") << "HTTPS://race.example"
                                          << "wss://race.example:3709";
        QTest::newRow("http without port") << "http://race.example"
                                           << "ws://race.example:3709";
        QTest::newRow("path kept out") << "http://race.example/base/api"
                                       << "ws://race.example:3709";
        QTest::newRow("port and path") << "https://race.example:8000/p"
                                       << "wss://race.example:3709";
        QTest::newRow("IPv6") << "http://[::1]:8000"
                              << "ws://[::1]:3709";
        QTest::newRow("user info dropped") << "https://user:pw@race.example:8000"
                                           << "wss://race.example:3709";
        // Without a scheme the host is still known, and the plain ws is chosen.
        QTest::newRow("no scheme") << "//race.example:8000"
                                   << "ws://race.example:3709";
        // Without the slashes "race.example" stands where a URL has its scheme, so no host is
        // found.
        QTest::newRow("no //") << "race.example:8000" << kept;
        QTest::newRow("empty") << "" << kept;
        QTest::newRow("no host") << "http://:8000" << kept;
        QTest::newRow("only //") << "//" << kept;
    }

    void webSocketUrl()
    {
        QFETCH(QString, server);
        QFETCH(QString, webSocket);
        QCOMPARE(ServerAddress::webSocketUrl(server, QStringLiteral("ws://kept:3709")), webSocket);
    }

    void defaultsShareOneHost()
    {
        // The fallback is empty here, so a default that could not be parsed would fail the
        // comparison.
        QCOMPARE(ServerAddress::webSocketUrl(QLatin1String(ServerAddress::defaultHttp), QString()),
                 QLatin1String(ServerAddress::defaultWebSocket));
    }
};

MIVARO_TEST_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
