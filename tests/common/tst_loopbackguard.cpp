#include "loopbackguard.h"
#include "testharness.h"

class TestLoopbackGuard : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.0.0.2") << "127.0.0.2" << true;
        QTest::newRow("127.255.255.254") << "127.255.255.254" << true;
        // The loopback network's broadcast reaches every program on the machine on that port.
        QTest::newRow("loopback broadcast") << "127.255.255.255" << false;
        QTest::newRow("mapped loopback broadcast") << "::ffff:127.255.255.255" << false;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("mapped loopback") << "::ffff:127.0.0.5" << true;
        QTest::newRow("controller") << "192.168.66.1" << false;
        QTest::newRow("subnet broadcast") << "192.168.66.255" << false;
        QTest::newRow("limited broadcast") << "255.255.255.255" << false;
        QTest::newRow("private 10/8") << "10.1.2.3" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("126.255.255.255") << "126.255.255.255" << false;
        QTest::newRow("any") << "0.0.0.0" << false;
        QTest::newRow("public v6") << "2001:db8::1" << false;
    }

    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, permitted);
        // The refusals expected below presume an active guard.
        QVERIFY(LoopbackGuard::isActive());
        QCOMPARE(LoopbackGuard::permits(QHostAddress(address), 1309, "test"), permitted);
        // The same address as text must get the same answer as the parsed one.
        QCOMPARE(LoopbackGuard::permitsHost(address, 1309, "test"), permitted);
    }

    void hostNames()
    {
        QVERIFY(LoopbackGuard::permitsHost(QStringLiteral("localhost"), 3709, "test"));
        QVERIFY(!LoopbackGuard::permitsHost(QStringLiteral("race.example.org"), 3709, "test"));
        // An empty host name counts as not permitted.
        QVERIFY(!LoopbackGuard::permitsHost(QString(), 3709, "test"));
    }
};

MIVARO_TEST_MAIN(TestLoopbackGuard)
#include "tst_loopbackguard.moc"
