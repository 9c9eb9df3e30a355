// The race-control server's WebSocket: hellos, relays within one key, refusals,
// and https/wss with certificates made for the test.
#include "racecontrolfixture.h"
#include "raceimportfiles.h"

#include <QSslCertificate>

using namespace RaceControlTest;

namespace {

// The key is a parameter so that a test can send the same ticket under a key other than the one
// its hello gave.
QJsonObject printTicket(const QString &key)
{
    return QJsonObject{{"linkId", "1b7c6a0e-2b1e-4a55-8f4b-1f2e3d4c5b6a"},
                       {"apiKey", key},
                       {"appKind", "tarselApp"},
                       {"action", "printTicket"},
                       {"data", QJsonObject{{"runName", "Заезд № 3"}, {"runUuid", "run-3"}}},
                       {"printCount", 2}};
}

// The answer travels the opposite way to the ticket: from the printer back to the timing
// connections that share its key.
QJsonObject ticketPrinted(const QString &key)
{
    return QJsonObject{{"apiKey", key}, {"action", "ticketPrinted"}, {"appKind", "tarselTicketPrinter"}};
}

// Gives the form in which a relayed frame is expected: everything that was sent, less the key. The
// frame is taken by value, so the removal leaves the caller's object as it was.
QJsonObject withoutKey(QJsonObject frame)
{
    frame.remove("apiKey");
    return frame;
}

} // namespace

// One server process serves the tests here except httpsAndWss, which starts its own with a
// certificate. Connections are made anew in each test, while the server's stderr text gathers in
// errors over the whole run, so a test that counts log lines has to compare with a count taken at
// its start.
class TestRaceControlWebSocket : public QObject
{
    Q_OBJECT

private:
    Server server{1};

private slots:
    void initTestCase()
    {
        server.keepErrors = true;
        // When this fails, QtTest runs none of the test functions, so they can rely on a started
        // server.
        QVERIFY(server.start());
    }

    void relaysWithinOneKey()
    {
        WsClient timingA, secondTimingA, printerA, timingB, printerB;
        for (WsClient *client : {&timingA, &secondTimingA, &printerA, &timingB, &printerB})
            QVERIFY(client->open(server.wsUrl()));
        // The timing connections are sent their hellos before the printers, because a printer's
        // hello is itself relayed to the timing side and serves below as the first message to wait
        // for.
        timingA.send(timingHello(keyA, {}));
        secondTimingA.send(timingHello(keyA, {RaceFiles::raceA}));
        timingB.send(timingHello(keyB, {}));
        printerB.send(printerHello(keyB));
        QCOMPARE(timingB.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyB)));

        printerA.send(printerHello(keyA));
        // Both timing connections of keyA must get the hello, although their own hellos were built
        // with different second arguments: the relay goes by key.
        QCOMPARE(timingA.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyA)));
        QCOMPARE(secondTimingA.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyA)));

        // Text that is not JSON is passed over; the connection stays.
        timingA.socket.sendTextMessage(QStringLiteral("hello?"));
        timingA.send(printTicket(keyA));
        QCOMPARE(printerA.waitFor("printTicket"), withoutKey(printTicket(keyA)));

        // One answer from the printer has to reach both timing connections, not just the one that
        // sent the ticket.
        printerA.send(ticketPrinted(keyA));
        QCOMPARE(timingA.waitFor("ticketPrinted"), withoutKey(ticketPrinted(keyA)));
        QCOMPARE(secondTimingA.waitFor("ticketPrinted"), withoutKey(ticketPrinted(keyA)));

        // Live run updates are not relayed to anyone.
        timingA.send(QJsonObject{{"raceUuid", RaceFiles::raceA},
                                 {"apiKey", keyA},
                                 {"linkId", "x"},
                                 {"action", "current_run_updated"},
                                 {"data", QJsonObject{{"runUuid", "run-3"}}}});
        // A printer hello sent after it arrives after it: nothing else came before.
        printerA.send(printerHello(keyA));
        QCOMPARE(secondTimingA.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyA)));
        QCOMPARE(timingA.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyA)));
        // A message left over here would be a relay too many, for example keyA's printer hello
        // arriving at timingB, or a frame echoed to its own sender.
        for (WsClient *client : {&timingA, &secondTimingA, &printerA, &timingB, &printerB})
            QCOMPARE(client->messages, QStringList());
        for (WsClient *client : {&timingA, &secondTimingA, &printerA, &timingB, &printerB})
            QCOMPARE(client->socket.state(), QAbstractSocket::ConnectedState);
    }

    // Each row lists the frames sent over one fresh connection, the close code the client must see
    // and the text to look for in the server's stderr. Of the WebSocket codes, 1008 stands for a
    // policy violation and 1009 for a message that is too big.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<int>("closeCode");
        QTest::addColumn<QString>("reason");

        const auto text = [](const QJsonObject &frame) {
            return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        };
        QJsonObject noKey = timingHello(keyA, {});
        noKey.remove("apiKey");
        QJsonObject otherProgram = printerHello(keyA);
        otherProgram.insert("appKind", "scoreboard");
        // A ticket without a key is used only as a second frame, after a valid hello; the missing
        // key must be refused there too, not taken over from the hello.
        QJsonObject laterWithoutKey = printTicket(keyA);
        laterWithoutKey.remove("apiKey");
        QTest::newRow("wrong key") << QStringList{text(timingHello("key-c", {}))} << 1008
                                   << "key is not accepted";
        QTest::newRow("no key") << QStringList{text(noKey)} << 1008 << "key is not accepted";
        QTest::newRow("another program") << QStringList{text(otherProgram)} << 1008 << "not a hello";
        QTest::newRow("first frame not a hello")
            << QStringList{text(printTicket(keyA))} << 1008 << "not a hello";
        QTest::newRow("first frame not JSON") << QStringList{"hello"} << 1008 << "not a hello";
        // The first frame is a hello that is accepted, so the refusal can only come from the
        // second one.
        QTest::newRow("a later frame with another key")
            << QStringList{text(timingHello(keyA, {})), text(printTicket(keyB))} << 1008 << "another key";
        QTest::newRow("a later frame without a key")
            << QStringList{text(printerHello(keyA)), text(laterWithoutKey)} << 1008 << "another key";
        // The second frame has 1048577 characters, each one byte in UTF-8, which is a single byte
        // above 1 MiB.
        QTest::newRow("over 1 MiB") << QStringList{text(timingHello(keyA, {})),
                                                   QString(1024 * 1024 + 1, QLatin1Char('x'))}
                                    << 1009 << "";
    }

    void refusals()
    {
        QFETCH(QStringList, frames);
        QFETCH(int, closeCode);
        QFETCH(QString, reason);
        WsClient client;
        QVERIFY(client.open(server.wsUrl()));
        // The frames go out back to back without waiting for the server, so a refusal must come
        // from their order on the connection and not from pauses between them.
        for (const QString &frame : frames)
            client.socket.sendTextMessage(frame);
        QVERIFY(client.waitForClose());
        QCOMPARE(int(client.socket.closeCode()), closeCode);
        // The log text may arrive after the close, so the condition is polled for up to five
        // seconds. Reading takes the bytes out of the process buffer, hence each poll adds them to
        // errors before searching.
        QTRY_VERIFY_WITH_TIMEOUT((errors += server.process.readAllStandardError()).contains(reason.toUtf8()),
                                 5000);
    }

    void silentConnectionClosedAfterTenSeconds()
    {
        WsClient silent;
        // Started before the connection opens, so the measured time includes connecting and can't
        // come out shorter than the silence itself.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(silent.open(server.wsUrl()));
        QVERIFY(silent.waitForClose(20000));
        // The lower bound leaves a second of slack below ten, and the wait above gives up after
        // twenty.
        QVERIFY(clock.elapsed() >= 9000);
        QCOMPARE(int(silent.socket.closeCode()), 1008);
    }

    // Refused hellos are logged once per connection, with the reason and never the key.
    void logsHoldNoKey()
    {
        const auto readErrors = [this] { errors += server.process.readAllStandardError(); };
        // Output still pending from earlier tests is read first, so that it falls into the counts
        // taken next and isn't mistaken for lines of this connection.
        readErrors();
        const int refusedBefore = errors.count("another key");
        const int markersBefore = errors.count("not a hello");
        WsClient client;
        QVERIFY(client.open(server.wsUrl()));
        client.send(timingHello(keyA, {}));
        // The hello was made with keyA, so both of these frames carry another key. Two are sent to
        // show that the second adds no further log line.
        client.send(printTicket("key-zz-secret"));
        client.send(printTicket("key-zz-secret"));
        QVERIFY(client.waitForClose());
        // A refusal of another connection marks that the first one's lines are all out.
        WsClient marker;
        QVERIFY(marker.open(server.wsUrl()));
        marker.socket.sendTextMessage(QStringLiteral("marker"));
        QVERIFY(marker.waitForClose());
        // The comma expression reads stderr anew on each poll and then compares; without the read
        // the count would never change.
        QTRY_VERIFY_WITH_TIMEOUT((readErrors(), errors.count("not a hello") > markersBefore), 5000);
        QCOMPARE(errors.count("another key") - refusedBefore, 1);
        // The search covers all text gathered since the server started, not just the lines of this
        // test.
        QVERIFY(!errors.contains("key-zz-secret"));
        QVERIFY(!errors.contains(keyA.toUtf8()));
        QVERIFY(!errors.contains(keyB.toUtf8()));
    }

    // Each row holds the openssl arguments that choose the kind of private key; the rest of the
    // test is the same for both.
    void httpsAndWss_data()
    {
        QTest::addColumn<QStringList>("keyArguments");
        QTest::newRow("EC key") << QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"};
        QTest::newRow("RSA key") << QStringList{"-newkey", "rsa:2048"};
    }

    void httpsAndWss()
    {
        QFETCH(QStringList, keyArguments);
        // A second server keeps the TLS options away from the shared one, which goes on speaking
        // plain HTTP and WebSocket for the other tests.
        Server secure(2);
        const QString cert = secure.dataFolder() + QStringLiteral("/cert.pem");
        const QString key = secure.dataFolder() + QStringLiteral("/key.pem");
        QProcess openssl;
        // Makes a self-signed certificate valid for two days. With -nodes the key file has no
        // passphrase, so nothing has to be typed in. The address goes into subjectAltName because
        // the client checks the host it connects to against the certificate, and the common name
        // here is not that address.
        openssl.start("openssl", QStringList{"req", "-x509"} + keyArguments +
                                     QStringList{"-nodes", "-keyout", key, "-out", cert, "-days", "2",
                                                 "-subj", "/CN=racecontrol-test", "-addext",
                                                 "subjectAltName=IP:" + secure.host()});
        QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
                 openssl.readAllStandardError().constData());
        QVERIFY(secure.start({"--tls-cert", cert, "--tls-key", key}));
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        // Replaces the default authorities with the new certificate alone. Being self-signed, it
        // acts as its own authority.
        trusting.setCaCertificates(QSslCertificate::fromPath(cert));
        secure.clientTls = trusting;

        const HttpAnswer answer = secure.post("/racecontrol/getraceslist.php", {});
        QCOMPARE(answer.error, QNetworkReply::NoError);
        QCOMPARE(answer.json.value("code").toString(), QStringLiteral("racesList"));

        WsClient timing, printer;
        QVERIFY(timing.open(secure.wsUrl(), trusting));
        QVERIFY(printer.open(secure.wsUrl(), trusting));
        // The same relay as over plain WebSocket, now with both ends on TLS.
        timing.send(timingHello(keyA, {}));
        printer.send(printerHello(keyA));
        QCOMPARE(timing.waitFor("tarselTicketPrinter"), withoutKey(printerHello(keyA)));

        // Without the certificate trusted, the client refuses the server.
        QNetworkAccessManager plain;
        QNetworkReply *untrusted =
            plain.post(QNetworkRequest(QUrl(secure.httpBase() + "/racecontrol/getraceslist.php")),
                       FormBody::jsonParamBody({{"apiKey", keyA}}));
        // The reply finishes only once the event loop runs, which first happens in the wait below,
        // so a spy made after the post doesn't miss the signal.
        QSignalSpy finished(untrusted, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(untrusted->error(), QNetworkReply::SslHandshakeFailedError);
        delete untrusted;
    }

private:
    // Stderr of the shared server as read so far. Refusals and logsHoldNoKey both add to it, since
    // text once read from the process can't be read again.
    QByteArray errors;
};

MIVARO_TEST_MAIN(TestRaceControlWebSocket)
#include "tst_racecontrolwebsocket.moc"
