#include "testharness.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

// The harness itself: every test process runs in a fresh HOME, offscreen,
// loopback-only, and announced warnings pass.
class TestHarness : public QObject
{
    Q_OBJECT

private slots:
    void environment()
    {
        QVERIFY(QDir::homePath().contains(QStringLiteral("mivaro-test-")));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                 QDir::homePath() + QStringLiteral("/Documents"));
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Documents")).exists());
        QCOMPARE(MivaroTest::dataFolder(), QDir::homePath() + QStringLiteral("/Documents/Mivaro"));
        QCOMPARE(qgetenv("MIVARO_LOOPBACK_ONLY"), QByteArray("1"));
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
        // The harness's own zone, whatever the caller's (ctest passes another one).
        QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Moscow"));
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(1781341205000).offsetFromUtc(), 3 * 3600);
    }

    void announcedWarningPasses()
    {
        QTest::ignoreMessage(QtWarningMsg, "expected warning");
        qWarning("expected warning");
        QCOMPARE(MivaroTest::unexpectedMessageCount(), 0);
    }

    void debugLinesPass()
    {
        qDebug("a debug line is not a failure");
        QCOMPARE(MivaroTest::unexpectedMessageCount(), 0);
    }
};

MIVARO_TEST_MAIN(TestHarness)
#include "tst_harness.moc"
