// Mivaro as a process, as the operator starts it: its own temporary HOME, the
// offscreen platform, controller-sim as the timing controllers and scoreboard-sim as
// a text scoreboard on this test process's loopback addresses.
#include "startupfixture.h"
#include "toleratedmessages.h"

#include "datafolder.h"

#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

using namespace LoopbackSim;

namespace {

// One Mivaro process with a HOME of the test's choosing.
struct MivaroProcess
{
    QProcess process;

    void start(const QString &home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("MIVARO_LOOPBACK_ONLY"), QStringLiteral("1"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Under AddressSanitizer: full stacks, so that the offscreen platform's own
        // blocks are recognised by the suppressions.
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":fast_unwind_on_malloc=0"));
        // stderr then carries warnings and worse only.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;*.info=false"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(MIVARO_PROGRAM), QStringList{});
    }

    // Waits for the exit; -1000 when it did not come. Generous: under the sanitizers
    // on a busy machine the program takes many seconds to start and to stop.
    int exitCode(int timeoutMs = 90000)
    {
        if (!process.waitForFinished(timeoutMs))
            return -1000;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2000;
    }

    ~MivaroProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// What the program may say on stderr: the key kept in memory without a secret
// service, the receipt printer manager's trace and the platform's Bluetooth lines.
// Anything else is a fault.
QStringList unexpectedLines(const QByteArray &stderrText)
{
    QStringList unexpected;
    for (const QString &line : QString::fromUtf8(stderrText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString text =
            line.contains(QStringLiteral(": ")) ? line.section(QStringLiteral(": "), 1) : line;
        bool known = line.startsWith(QLatin1String("mivaro.common: API key store: no secret service")) ||
                     // The receipt printer manager of the settings page: its selection trace and
                     // the platform's word that this machine has no Bluetooth adapter.
                     line.startsWith(QLatin1String("mivaro.printing: mprintdevicemanager "));
        const QStringList noAdapter = MivaroTest::ToleratedMessages::noAdapterWarnings();
        for (int k = 0; !known && k < noAdapter.size(); ++k)
            known = QRegularExpression(noAdapter.at(k)).match(text).hasMatch();
        if (!known)
            unexpected.append(line);
    }
    return unexpected;
}

QString dataFolderOf(const QString &home)
{
    return home + QStringLiteral("/Documents/") + QLatin1String(DataFolder::timingProgram);
}

} // namespace

class TestMivaroProcess : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceTimesAHitAndStopsOnSigterm();
    void unmakeableDataFolderExitsWithOne();
    void missingDocumentsFolderIsMade();
};

void TestMivaroProcess::runsOnceTimesAHitAndStopsOnSigterm()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    SimulatedTrack track;
    QDir().mkpath(dataFolderOf(home.path()));
    {
        QSettings ini(dataFolderOf(home.path()) + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("TimingLink/bindAddress"), track.consoleAddress.toString());
        ini.setValue(QStringLiteral("TimingLink/probeAddress"), track.simAddress.toString());
        ini.setValue(QStringLiteral("TimingLink/probeBroadcast"), false);
        ini.setValue(QStringLiteral("ScoreboardLink/bindAddress"), track.consoleAddress.toString());
    }
    QVERIFY(track.startSim(QStringLiteral(CONTROLLER_SIM), QStringLiteral("qvtx")));
    // A text board announcing itself every second to the console's address.
    QProcess board;
    const auto stopBoard = qScopeGuard([&board] {
        board.kill();
        board.waitForFinished(5000);
    });
    const QString boardLog = home.filePath(QStringLiteral("scoreboard-sim.log"));
    board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    board.start(QStringLiteral(SCOREBOARD_SIM),
                {"--console", track.consoleAddress.toString(), "--board",
                 "117:1:5@" + ownLoopbackAddress(5).toString() + ":7005", "--announce-interval", "1000",
                 "--script", "-", "--log", boardLog});
    QVERIFY(board.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(board.canReadLine(), 10000);
    QCOMPARE(board.readLine().trimmed(), QByteArray("ready"));

    MivaroProcess first;
    first.start(home.path());
    QVERIFY(first.process.waitForStarted(5000));
    // Probed and synchronised by the running program.
    QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^frame qvtx type=")) > 0, 60000);
    track.script("sync 30000\n");
    QTRY_VERIFY_WITH_TIMEOUT(track.logged(QStringLiteral("^synchronised ")) > 0, 30000);

    // A second start while the first runs: 0 at once, without a word.
    MivaroProcess second;
    second.start(home.path());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.process.readAllStandardError(), QByteArray());
    QCOMPARE(first.process.state(), QProcess::Running);

    const QString lastRunPath = dataFolderOf(home.path()) + QStringLiteral("/lastrun.json");
    const auto lastRun = [&lastRunPath] {
        QFile file(lastRunPath);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    };
    // The start watcher sees #12 leave for the left lane: the timing page puts it there.
    track.script("watcher left:moving:forward:leaving:12\n");
    QTRY_COMPARE_WITH_TIMEOUT(
        lastRun().value("left").toObject().value("racerData").toObject().value("num").toString(),
        QStringLiteral("12"), 30000);
    // A scripted run reaches the last run file, the daily log and the scoreboard.
    track.script("drag 470 1850 9100 450 1800 9000\nanswers 20000\n");
    // Both lanes finished: the right one first (9.000 s), then the left (9.100 s).
    QTRY_VERIFY_WITH_TIMEOUT(lastRun().value("left").toObject().value("etValue").toInt() == 9100, 30000);
    QCOMPARE(lastRun().value("right").toObject().value("etValue").toInt(), 9000);
    const QString dailyLog = dataFolderOf(home.path()) + QStringLiteral("/logs/") +
                             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                             QStringLiteral(".log");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dailyLog).size() > 0, 10000);
    // The results page: the left lane's finish time beside the right one's.
    QTRY_VERIFY2_WITH_TIMEOUT(
        countLines(boardLog, QStringLiteral(" 117:1:5 text SCOREBOARD:TEXTOUT.*9\\.100 .* ET ")) > 0,
        qPrintable(readLines(boardLog)
                       .filter(QStringLiteral("text SCOREBOARD:TEXTOUT"))
                       .mid(2)
                       .join(QLatin1Char('\n'))),
        30000);
    board.write("quit\n");
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitCode(), 0);

    ::kill(pid_t(first.process.processId()), SIGTERM);
    QCOMPARE(first.exitCode(), 0);
    const QStringList unexpected = unexpectedLines(first.process.readAllStandardError());
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
    // The lock went with the program: a new start runs.
    MivaroProcess third;
    third.start(home.path());
    QVERIFY(third.process.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dataFolderOf(home.path()) + QStringLiteral("/lock.proc")),
                             60000);
    QVERIFY(!third.process.waitForFinished(1500));
    ::kill(pid_t(third.process.processId()), SIGINT);
    QCOMPARE(third.exitCode(), 0);
    track.script("quit\n");
    QVERIFY(track.sim.process.waitForFinished(30000));
}

void TestMivaroProcess::unmakeableDataFolderExitsWithOne()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // "Documents" is a file: the data folder cannot be made below it.
    QFile documents(home.path() + QStringLiteral("/Documents"));
    QVERIFY(documents.open(QIODevice::WriteOnly));
    documents.close();
    MivaroProcess mivaro;
    mivaro.start(home.path());
    QCOMPARE(mivaro.exitCode(), 1);
    const QByteArray errors = mivaro.process.readAllStandardError();
    QVERIFY2(errors.contains("cannot create the data folder " + dataFolderOf(home.path()).toUtf8()), errors);
}

void TestMivaroProcess::missingDocumentsFolderIsMade()
{
    // A new account may have no documents folder: it is made with the data folder.
    // Without a settings file the timing link probes the track network's addresses,
    // which the loopback-only switch drops.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Documents")));
    MivaroProcess mivaro;
    mivaro.start(home.path());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dataFolderOf(home.path()) + QStringLiteral("/lock.proc")),
                             10000);
    ::kill(pid_t(mivaro.process.processId()), SIGTERM);
    QCOMPARE(mivaro.exitCode(), 0);
}

MIVARO_TEST_MAIN(TestMivaroProcess)
#include "tst_mivaroprocess.moc"
