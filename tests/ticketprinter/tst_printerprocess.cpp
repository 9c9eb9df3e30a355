#include "testharness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The program as a process: one instance per data folder, a lock left by a killed
// one taken over, a data folder that cannot be made an error.
class TestPrinterProcess : public QObject
{
    Q_OBJECT

private slots:
    void secondStartExitsAtOnce();
    void lockOfAKilledInstanceIsTaken();
    void impossibleDataFolderExitsOne();
    void linksNoTimingProgramClass();

private:
    static void start(QProcess &process, const QString &home);
    QTemporaryDir home;
};

void TestPrinterProcess::start(QProcess &process, const QString &homePath)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), homePath);
    // No session bus: the key store says so and keeps nothing.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TICKET_PRINTER_PROGRAM), QStringList());
    QVERIFY(process.waitForStarted());
}

void TestPrinterProcess::secondStartExitsAtOnce()
{
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
    QProcess first;
    start(first, home.path());
    const QString lock = home.filePath(QStringLiteral("Documents/MivaroTicketPrinter/lock.proc"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 10000);

    QProcess second;
    start(second, home.path());
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(first.state() == QProcess::Running);
    first.kill();
    QVERIFY(first.waitForFinished(5000));
}

void TestPrinterProcess::lockOfAKilledInstanceIsTaken()
{
    // The lock file of the previous test's killed instance is still there.
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("Documents/MivaroTicketPrinter/lock.proc"))));
    QProcess next;
    start(next, home.path());
    // Still running after a while: it took the lock instead of leaving.
    QVERIFY(!next.waitForFinished(3000));
    next.kill();
    QVERIFY(next.waitForFinished(5000));
}

void TestPrinterProcess::impossibleDataFolderExitsOne()
{
    QTemporaryDir badHome;
    QFile documents(badHome.filePath(QStringLiteral("Documents")));
    QVERIFY(documents.open(QIODevice::WriteOnly));
    documents.close();
    QProcess process;
    start(process, badHome.path());
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("cannot make the data folder"));
}

void TestPrinterProcess::linksNoTimingProgramClass()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(TICKET_PRINTER_PROGRAM)});
    QVERIFY(nm.waitForFinished(30000));
    const QByteArray symbols = nm.readAllStandardOutput();
    QVERIFY(symbols.contains("HostDataExchangerInterface::printTicket"));
    for (const char *timingClass :
         {"DragRunModel", "TarselSystemInterface", "DatabaseProvider", "SocketFrames"})
        QVERIFY2(!symbols.contains(timingClass), timingClass);

    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TICKET_PRINTER_PROGRAM)});
    QVERIFY(ldd.waitForFinished(30000));
    const QStringList libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput()).split('\n');
    for (const QString &line : libraries) {
        const QString name = line.trimmed().section(' ', 0, 0);
        if (name.isEmpty() || name.startsWith(QLatin1String("linux-vdso")) ||
            name.contains(QLatin1String("ld-linux")))
            continue;
        // Qt, QtKeychain and system libraries only, every one from the system's folders.
        QVERIFY2(line.contains(QLatin1String("/lib/")) || line.contains(QLatin1String("/usr/lib")),
                 qPrintable(line));
    }
}

MIVARO_TEST_MAIN(TestPrinterProcess)

#include "tst_printerprocess.moc"
