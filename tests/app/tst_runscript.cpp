// scripts/run as a user runs it without a display, on a built tree: the race-control
// server with the demo race, scoreboard-sim and printer-sim on this test process's own
// loopback addresses, and the console through its main window on the offscreen
// platform timing two drag runs as its operator; the runs stored, held by the server
// through the journal, and shown on both boards. A peer that cannot start stops the
// run at once with its reason.
#include "testharness.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

struct RunScript
{
    QProcess process;
    QString output;

    bool run(const QString &home, const QStringList &more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Under AddressSanitizer: full stacks, so that the offscreen platform's and Qt
        // Quick's own blocks are recognised by the suppressions.
        if (env.contains(QStringLiteral("ASAN_OPTIONS")))
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":fast_unwind_on_malloc=0"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"),
                      QStringList{QStringLiteral(RUN_SCRIPT), "--console", "--home", home, "--first-address",
                                  MivaroTest::loopbackAddress(0).toString(), "--bin",
                                  QStringLiteral(BUILD_DIR), "--timeout", "80"} +
                          more);
        const bool finished = process.waitForFinished(100000);
        output = QString::fromUtf8(process.readAll());
        return finished;
    }
    int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }
};

int logged(const QString &path, const QString &pattern)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromUtf8(file.readAll()).split('\n').filter(QRegularExpression(pattern)).size();
}

int storedRuns(const QString &database)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT count(*) FROM runs"), db);
            if (query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return count;
}

} // namespace

class TestRunScript : public QObject
{
    Q_OBJECT

private slots:
    void peersAndConsoleTimeTwoRuns()
    {
        QTemporaryDir home;
        RunScript script;
        QVERIFY(script.run(home.path(), {"--runs", "2", "--fast"}));
        // A failure message is cut short: its end says why.
        QVERIFY2(script.exitCode() == 0, qPrintable(script.output.right(900)));
        for (const char *peer : {"racecontrol ready", "scoreboard-sim ready", "printer-sim ready"})
            QVERIFY2(script.output.contains(QLatin1String(peer)), qPrintable(script.output));
        // The operator's race from the server's list, both runs timed and closed.
        QVERIFY2(script.output.contains(QStringLiteral("race loaded: 16 registration(s)")),
                 qPrintable(script.output));
        QVERIFY(script.output.contains(QStringLiteral("run 2 of 2: #103 against #104")));
        QVERIFY(script.output.contains(QStringLiteral("closed Заезд № 1 of race \"Демо-драг")));
        QVERIFY(script.output.contains(QStringLiteral("scoreboard 117:1:1 connected")));
        QVERIFY(script.output.contains(QStringLiteral("scoreboard 0:1:2 connected")));
        QVERIFY(script.output.contains(QStringLiteral("2 run(s) of the race in")));
        QCOMPARE(storedRuns(home.filePath("Documents/Mivaro/tarseldatabase.sqlite")), 2);
        // The journal reached the server, which holds both runs.
        QVERIFY(script.output.contains(QStringLiteral("the race-control server holds 2 run(s) of the race")));

        // Both boards got their brightness and clear and then results pages; the picture
        // board's pages were drawn.
        const QString boards = home.filePath("peers/scoreboard-sim.log");
        QVERIFY(logged(boards, QStringLiteral(" 117:1:1 text SCOREBOARD:TEXTOUT")) >= 1);
        QVERIFY(logged(boards, QStringLiteral(" 0:1:2 upload page ")) >= 1);
        QVERIFY(!QDir(home.filePath("peers/scoreboards")).entryList({"0-1-2-*.png"}).isEmpty());
        QCOMPARE(logged(boards, QStringLiteral(" fail ")), 0);
    }

    void aPeerThatCannotStartStopsTheRun()
    {
        // The server's HTTP port is taken on its address: racecontrol ends at once.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress(MivaroTest::loopbackAddress(3)), 8000));
        QTemporaryDir home;
        RunScript script;
        QVERIFY(script.run(home.path(), {"--runs", "1", "--fast"}));
        QCOMPARE(script.exitCode(), 1);
        QVERIFY2(
            script.output.contains(QStringLiteral("scripts/run: racecontrol failed to start (exit code 2)")),
            qPrintable(script.output));
        QVERIFY(!script.output.contains(QStringLiteral("scoreboard-sim ready")));
        QVERIFY(!QFile::exists(home.filePath("Documents/Mivaro/tarseldatabase.sqlite")));
    }
};

MIVARO_TEST_MAIN(TestRunScript)
#include "tst_runscript.moc"
