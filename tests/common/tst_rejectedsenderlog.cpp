#include "rejectedsenderlog.h"
#include "testharness.h"

class TestRejectedSenderLog : public QObject
{
    Q_OBJECT

private slots:
    void oneLineASecondPerSender()
    {
        RejectedSenderLog log;
        const QHostAddress outsider(QStringLiteral("8.8.8.8"));
        const QHostAddress other(QStringLiteral("203.0.113.9"));
        int folded = -1;
        QVERIFY(log.note(outsider, 5000, &folded));
        QCOMPARE(folded, 0);
        for (int i = 0; i < 99; ++i)
            QVERIFY(!log.note(outsider, 5000 + i, &folded));
        // Another sender has a line of its own.
        QVERIFY(log.note(other, 5500, &folded));
        QCOMPARE(folded, 0);
        QVERIFY(!log.note(outsider, 5999, &folded));
        // A second on: one line with what was folded into it.
        QVERIFY(log.note(outsider, 6000, &folded));
        QCOMPARE(folded, 100);
        QVERIFY(!log.note(outsider, 6001, &folded));
        QVERIFY(log.note(outsider, 9000, &folded));
        QCOMPARE(folded, 1);
    }

    // Senders from all over the address space fill the table no further than its limit:
    // once it is full of recent senders, new ones share one line a second.
    void manySendersShareTheirLines()
    {
        RejectedSenderLog log;
        int folded = 0;
        int lines = 0;
        for (quint32 i = 0; i < 10000; ++i)
            lines += log.note(QHostAddress(0x0A000001u + i), 1000, &folded) ? 1 : 0;
        QCOMPARE(lines, RejectedSenderLog::maxSenders + 1);
        // A second later the old senders are forgotten and new ones are named again.
        QVERIFY(log.note(QHostAddress(QStringLiteral("198.51.100.1")), 2000, &folded));
        QVERIFY(log.note(QHostAddress(QStringLiteral("198.51.100.2")), 2000, &folded));
    }
};

MIVARO_TEST_MAIN(TestRejectedSenderLog)
#include "tst_rejectedsenderlog.moc"
