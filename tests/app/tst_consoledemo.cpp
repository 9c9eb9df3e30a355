// console-demo as a user runs it: a separate process with a data folder of its own,
// timing a drag run that its controller-sim plays, and the run in its SQLite file.
#include "loopbacksim.h"
#include "testharness.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using LoopbackSim::ownLoopbackAddress;

// Runs the demo program to its end and judges it from outside, by its exit code, its output and
// the files left below a temporary home. One test takes a full run through each controller family,
// the other a refused address.
class TestConsoleDemo : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts do not depend on the family, so both rows must give identical results.
    void oneRunStored_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("xbee") << "xbee";
        QTest::newRow("qvtx") << "qvtx";
    }

    void oneRunStored()
    {
        QFETCH(QString, family);
        // A fresh home for each row: the store starts empty, so the run is number 1 and the only
        // one in the table.
        QTemporaryDir home;
        QProcess demo;
        // With stderr merged in, the output shown by a failing check also holds the program's
        // error lines.
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral(CONSOLE_DEMO),
                   {"--home", home.path(), "--runs", "1", "--fast", "--family", family, "--console-address",
                    ownLoopbackAddress(1).toString(), "--sim-address", ownLoopbackAddress(2).toString()});
        QVERIFY(demo.waitForFinished(60000));
        const QString output = QString::fromUtf8(demo.readAll());
        // The exit status is checked first, because the exit code means nothing after a crash.
        QVERIFY2(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0, qPrintable(output));
        // The published results, the winner and the close.
        QVERIFY2(
            output.contains(QStringLiteral("left #12: RT 00.450 60ft 01.800 ET 09.000 288.0 km/h | right "
                                           "#34: RT 00.470 60ft 01.850 ET 09.100 288.0 km/h | winner left")),
            qPrintable(output));
        // Left is ahead by reaction and by time: 0.450 + 9.000 = 9.450 s against 0.470 + 9.100 =
        // 9.570 s.
        QVERIFY(output.contains(QStringLiteral("closed Заезд № 1 of race \"Демо-заезды\", winner left")));

        const QString dataFolder = home.filePath(QStringLiteral("Documents/Mivaro"));
        QVERIFY(output.contains(
            QStringLiteral("1 run(s) of the race in %1/tarseldatabase.sqlite").arg(dataFolder)));
        {
            // A named connection leaves the default one alone. The block ends the lives of db and
            // query before removeDatabase, which would otherwise warn that the connection is still
            // in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(dataFolder + QStringLiteral("/tarseldatabase.sqlite"));
            QVERIFY(db.open());
            QSqlQuery query(QStringLiteral("SELECT name, winner FROM runs"), db);
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("Заезд № 1"));
            // Winner 0 is the left lane, matching the "winner left" of the output.
            QCOMPARE(query.value(1).toInt(), 0);
            // No second row: the run was stored once, not again at its close.
            QVERIFY(!query.next());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        // Its settings went to its own data folder, none to this process's.
        QSettings ini(dataFolder + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("TimingLink/bindAddress")).toString(),
                 ownLoopbackAddress(1).toString());
        QVERIFY(!QFile::exists(MivaroTest::dataFolder() + QStringLiteral("/settings.ini")));
    }

    void refusesAnAddressOffLoopback()
    {
        QTemporaryDir home;
        QProcess demo;
        demo.start(QStringLiteral(CONSOLE_DEMO),
                   {"--home", home.path(), "--runs", "1", "--console-address", "192.168.66.10"});
        QVERIFY(demo.waitForFinished(20000));
        QCOMPARE(demo.exitCode(), 2);
        QVERIFY(demo.readAllStandardError().contains("loopback"));
        // Nothing was prepared, nothing started.
        QVERIFY(!QDir(home.filePath(QStringLiteral("Documents"))).exists());
    }
};

MIVARO_TEST_MAIN(TestConsoleDemo)
#include "tst_consoledemo.moc"
