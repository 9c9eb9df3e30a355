#pragma once

#include <QHostAddress>
#include <QString>
#include <QtTest>

class QObject;

namespace MivaroTest {

// Prepares the process before the application object exists: a fresh temporary
// HOME holding Documents/ (so the data folder is $HOME/Documents/Mivaro), the
// offscreen platform, the software Quick backend, a fixed TZ and the
// loopback-only network switch. Values already set by the caller are kept,
// except HOME, which is always fresh unless MIVARO_TEST_HOME names one to use and
// keep (for tests that start the program again on what its last start left).
void prepareEnvironment();

// Runs the test object as QTest::qExec does, and fails the process when a
// warning or critical message arrives that the test did not announce with
// QTest::ignoreMessage.
int run(QObject *testObject, int argc, char **argv);

// Puts the strict handler in front of the one installed now (QtTest's, once its
// log has started), for runners other than run(), such as the Quick test runner.
void installStrictMessageHandler();

// Ends a run once its runner has removed its handlers: counts unexpected messages
// into the failures and removes the temporary HOME. Returns the exit code.
int finish(int failures);

// $HOME/Documents/Mivaro of this test process (not created here).
QString dataFolder();

// A file under tests/data of the source tree.
QString testDataPath(const QString &relativePath);

// One of the 16 loopback addresses (index 0 to 15) of this test process's own
// block in 127.0.0.0/8, derived from the process id, so that parallel test
// processes never share an address or a port. Tests take the console's and
// every peer's address from here, never fixed ones. MIVARO_TEST_LOOPBACK_BLOCK
// (1 to 1048575) gives processes playing one program's successive starts the same block.
QHostAddress loopbackAddress(quint32 index);

// Number of unexpected warnings seen so far in this process.
int unexpectedMessageCount();

} // namespace MivaroTest

#define MIVARO_TEST_MAIN_APP(AppClass, TestClass)                                                            \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        MivaroTest::prepareEnvironment();                                                                    \
        AppClass app(argc, argv);                                                                            \
        TestClass testObject;                                                                                \
        return MivaroTest::run(&testObject, argc, argv);                                                     \
    }

#define MIVARO_TEST_MAIN(TestClass) MIVARO_TEST_MAIN_APP(QCoreApplication, TestClass)
