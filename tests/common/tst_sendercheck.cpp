/*
 * Checks how SenderCheck decides whether a sender's address may be listened to. trustedEntries
 * first reduces an interface's address entries according to its flags, and isAllowed then accepts
 * loopback senders and those inside the subnet of one of the entries. The tests build the entries
 * by hand, so the result does not depend on the machine's own network.
 */
#include "sendercheck.h"
#include "testharness.h"

class TestSenderCheck : public QObject
{
    Q_OBJECT

private slots:
    void senders_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("other loopback") << "127.3.4.5" << true;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.2" << true;
        QTest::newRow("controller subnet") << "192.168.66.1" << true;
        QTest::newRow("controller subnet mapped") << "::ffff:192.168.66.7" << true;
        QTest::newRow("neighbour subnet") << "192.168.67.1" << false;
        QTest::newRow("second interface") << "10.20.30.40" << true;
        QTest::newRow("outside /16") << "10.21.0.1" << false;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("v6") << "2001:db8::1" << false;
        // An empty string makes a null QHostAddress, which must match no entry.
        QTest::newRow("null") << QString() << false;
    }

    void entryWithoutSubnetAdmitsNobody()
    {
        QNetworkAddressEntry everything;
        everything.setIp(QHostAddress(QStringLiteral("192.168.66.20")));
        // A prefix of zero bits would match every IPv4 address, so such an entry must count as no
        // subnet at all. Even a neighbour of the interface's own address is then refused, while
        // loopback still passes.
        everything.setPrefixLength(0);
        QVERIFY(!SenderCheck::isAllowed(QHostAddress(QStringLiteral("8.8.8.8")), {everything}));
        QVERIFY(!SenderCheck::isAllowed(QHostAddress(QStringLiteral("192.168.66.1")), {everything}));
        QVERIFY(SenderCheck::isAllowed(QHostAddress(QStringLiteral("127.0.0.1")), {everything}));
    }

    void onlyInterfacesThatAreUpAreTrusted_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("up and running")
            << int(QNetworkInterface::IsUp | QNetworkInterface::IsRunning) << true;
        // Being up is enough; a missing carrier does not take the trust away.
        QTest::newRow("up, no carrier") << int(QNetworkInterface::IsUp) << true;
        QTest::newRow("down") << int(QNetworkInterface::CanBroadcast) << false;
        QTest::newRow("no flags") << 0 << false;
    }

    void onlyInterfacesThatAreUpAreTrusted()
    {
        QFETCH(int, flags);
        QFETCH(bool, trusted);
        QNetworkAddressEntry lan;
        lan.setIp(QHostAddress(QStringLiteral("192.168.66.20")));
        lan.setPrefixLength(24);
        const QList<QNetworkAddressEntry> entries =
            SenderCheck::trustedEntries(QNetworkInterface::InterfaceFlags(flags), {lan});
        QCOMPARE(SenderCheck::isAllowed(QHostAddress(QStringLiteral("192.168.66.1")), entries), trusted);
    }

    void senders()
    {
        QFETCH(QString, sender);
        QFETCH(bool, allowed);
        QNetworkAddressEntry lan;
        lan.setIp(QHostAddress(QStringLiteral("192.168.66.20")));
        lan.setPrefixLength(24);
        QNetworkAddressEntry office;
        office.setIp(QHostAddress(QStringLiteral("10.20.0.5")));
        office.setPrefixLength(16);
        QNetworkAddressEntry v6;
        v6.setIp(QHostAddress(QStringLiteral("fe80::1")));
        v6.setPrefixLength(64);
        // The IPv6 entry comes first, so an IPv4 sender has to get past an entry of the other
        // protocol before it finds its subnet.
        const QList<QNetworkAddressEntry> entries{v6, lan, office};
        QCOMPARE(SenderCheck::isAllowed(QHostAddress(sender), entries), allowed);
        // With no interfaces at all only loopback passes.
        QCOMPARE(SenderCheck::isAllowed(QHostAddress(sender), {}),
                 allowed && sender.contains(QLatin1String("127.")));
    }
};

MIVARO_TEST_MAIN(TestSenderCheck)
#include "tst_sendercheck.moc"
