/*
 * Isolates a test process in its own HOME and makes unannounced warnings fail the run.
 * prepareEnvironment() comes before the application object; then run(), or another runner with
 * installStrictMessageHandler() and finish(), carries the tests through. The handler counts into a
 * global that finish() turns into the exit code.
 */
#include "testharness.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest/private/qtestlog_p.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

QTemporaryDir *homeDir = nullptr;
QtMessageHandler testLibHandler = nullptr;
// Atomic because messages can come from any thread.
QAtomicInt unexpectedMessages;

void setDefaultEnv(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

// QtTest's handler takes a matching ignoreMessage entry off its pending list. A count that falls
// across the call, say from 2 to 1, therefore means the message was announced; an unchanged count
// makes a warning or critical message unexpected.
void strictMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const int pendingIgnores = QTestLog::unhandledIgnoreMessages();
    if (testLibHandler)
        testLibHandler(type, context, message);
    const bool announced = QTestLog::unhandledIgnoreMessages() < pendingIgnores;
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !announced) {
        unexpectedMessages.ref();
        std::fprintf(stderr, "UNEXPECTED %s: %s\n", type == QtWarningMsg ? "WARNING" : "CRITICAL",
                     qPrintable(message));
    }
}

} // namespace

namespace MivaroTest {

void prepareEnvironment()
{
    QString home = qEnvironmentVariable("MIVARO_TEST_HOME");
    // A HOME named by the caller leaves homeDir null, so finish() deletes nothing.
    if (home.isEmpty()) {
        homeDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mivaro-test-XXXXXX"));
        if (!homeDir->isValid()) {
            std::fprintf(stderr, "cannot create a temporary HOME: %s\n", qPrintable(homeDir->errorString()));
            std::exit(2);
        }
        home = homeDir->path();
    }
    QDir(home).mkpath(QStringLiteral("Documents"));
    qputenv("HOME", home.toLocal8Bit());
    setDefaultEnv("QT_QPA_PLATFORM", "offscreen");
    setDefaultEnv("QT_QUICK_BACKEND", "software");
    // The expected local times are written for this zone: the caller's own never applies.
    qputenv("TZ", "Europe/Moscow");
    // Makes the C library take up the new TZ.
    tzset();
    setDefaultEnv("MIVARO_LOOPBACK_ONLY", "1");
    // Warnings about the XDG runtime folder come from the platform, not from us.
    setDefaultEnv("XDG_RUNTIME_DIR", home.toLocal8Bit().constData());
}

void installStrictMessageHandler()
{
    testLibHandler = qInstallMessageHandler(strictMessageHandler);
}

// Unexpected messages turn 0 failures into 1 but leave a higher count as it is. Deleting homeDir
// removes the folder from disk, so nothing may use the data folder afterwards.
int finish(int failures)
{
    const int unexpected = unexpectedMessages.loadRelaxed();
    if (unexpected > 0) {
        std::fprintf(stderr, "FAIL: %d unexpected warning or critical message(s)\n", unexpected);
        failures = qMax(failures, 1);
    }
    delete homeDir;
    homeDir = nullptr;
    return failures;
}

int run(QObject *testObject, int argc, char **argv)
{
    // qInit comes first because it starts QtTest's log, whose handler the strict one must wrap.
    QTest::qInit(testObject, argc, argv);
    installStrictMessageHandler();
    const int failures = QTest::qRun();
    // The strict handler hands over to QtTest's, which qCleanup removes.
    qInstallMessageHandler(testLibHandler);
    testLibHandler = nullptr;
    QTest::qCleanup();
    return finish(failures);
}

QHostAddress loopbackAddress(quint32 index)
{
    Q_ASSERT(index < 16);
    // 20 bits of the pid above 4 bits of index: 127.<pid bits>.<index>, never 127.0.0.x.
    // Processes that play one program's successive starts share a block of their own.
    static const quint32 shared = qEnvironmentVariableIntValue("MIVARO_TEST_LOOPBACK_BLOCK") & 0xFFFFFu;
    // Adding 1 keeps the block off 0, which holds 127.0.0.1. Pid 4321 gives block 4322 (0x10E2),
    // and index 3 then makes 0x7F010E23, or 127.1.14.35.
    const quint32 block = shared != 0 ? shared : quint32(QCoreApplication::applicationPid()) % 0xFFFFFu + 1u;
    return QHostAddress(0x7F000000u | (block << 4) | (index & 0xFu));
}

QString dataFolder()
{
    // homePath() follows HOME, so this is the test's folder only after prepareEnvironment().
    return QDir::homePath() + QStringLiteral("/Documents/Mivaro");
}

QString testDataPath(const QString &relativePath)
{
    return QStringLiteral(MIVARO_TEST_DATA_DIR "/") + relativePath;
}

int unexpectedMessageCount()
{
    return unexpectedMessages.loadRelaxed();
}

} // namespace MivaroTest
