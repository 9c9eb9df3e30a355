// Start-up with its screens in the test process: the real qrc and "qrc:/main.qml" on
// the offscreen platform, the subsystems on this process's own loopback addresses, the
// race-control server program with the demo race, and scoreboard-sim. The race the
// operator loads in the race dialog reaches the registration list, the current run and
// the run log; a run closed in it becomes one run-log row, one stored run and a journal
// line the server turns into its own run. Of the scoreboards' events only
// "led_scoreboard_state" reaches the screens. Runs stored for no race are in the run
// log at start. A QML warning or TypeError fails.
#include "startupfixture.h"

#include "databaseprovider.h"
#include "hostdataexchangerinterface.h"
#include "journalprocessor.h"
#include "racecontrolfixture.h"
#include "registrationlistmodel.h"
#include "runlogfiltermodel.h"
#include "runlogmodel.h"
#include "runmodelinterface.h"
#include "scoreboardcontroller.h"
#include "storetestsupport.h"
#include "toleratedmessages.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

using namespace StartupFixture;

namespace {

const QString demoRace = QStringLiteral("5e95d22d-9ccb-512b-91e7-e0f3711937ed");

QString racerNum(const QJsonObject &document, const char *lane)
{
    return document.value(QLatin1String(lane))
        .toObject()
        .value("racerData")
        .toObject()
        .value("num")
        .toString();
}

// Every item of the window's visual tree named `name` (a view's delegates are visual
// children only).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

QQuickItem *itemNamed(QQuickWindow *window, const QString &name)
{
    const QList<QQuickItem *> found = itemsNamed(window->contentItem(), name);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestStartupScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The receipt printer manager's trace and the platform's Bluetooth lines have
        // tests of their own.
        QLoggingCategory::setFilterRules(
            QStringLiteral("mivaro.printing.warning=false\nqt.bluetooth*.warning=false"));
        noAdapter = std::make_unique<MivaroTest::ToleratedMessages>(
            MivaroTest::ToleratedMessages::noAdapterWarnings());
    }
    void cleanupTestCase() { noAdapter.reset(); }

    void init()
    {
        QDir(MivaroTest::dataFolder()).removeRecursively();
        LoopbackSim::writeSettings(MivaroTest::loopbackAddress(1),
                                   MivaroTest::loopbackAddress(15).toString());
    }

    void aLoadedRaceReachesTheScreensAndAClosedRunTheServer();
    void onlyScoreboardStatesReachTheScreens();
    void runsStoredWithoutARaceAreLoggedAtStart();

private:
    // The platform's word that this machine has no Bluetooth adapter.
    std::unique_ptr<MivaroTest::ToleratedMessages> noAdapter;
};

void TestStartupScreens::aLoadedRaceReachesTheScreensAndAClosedRunTheServer()
{
    RaceControlTest::Server server(2);
    QCOMPARE(server.import(RaceControlTest::demoRaceFile()).exitCode, 0);
    QVERIFY(server.start());
    {
        // The key as an older version left it in the file: start-up uses it.
        QSettings ini(MivaroTest::dataFolder() + "/settings.ini", QSettings::IniFormat);
        ini.setValue("ProcessingSettings/processingServerAddress", server.httpBase());
        ini.setValue("ProcessingSettings/processingServerApiKey", RaceControlTest::keyA);
    }

    expectStartupWarnings();
    Startup startup(Startup::Options{true});
    QVERIFY(startup.isWired());
    QCOMPARE(startup.engine()->rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(startup.engine()->rootObjects().first());
    QVERIFY(window);

    // The race dialog lists the server's races; the operator loads the drag race.
    QTRY_VERIFY_WITH_TIMEOUT(
        itemNamed(window, "selectRaceDialog") && itemNamed(window, "selectRaceDialog")->isVisible(), 15000);
    QQuickItem *dialog = itemNamed(window, "selectRaceDialog");
    const QVariantList listed = dialog->property("racesList").toList();
    int row = -1;
    for (int i = 0; i < listed.size(); ++i) {
        if (listed.at(i).toMap().value("raceUuid").toString() == demoRace)
            row = i;
    }
    QVERIFY2(row >= 0, "the demo race is not listed");
    QSignalSpy loaded(&startup.serverLink(), &HostDataExchangerInterface::raceLoaded);
    QVERIFY(QMetaObject::invokeMethod(dialog, "loadRow", Q_ARG(QVariant, row)));
    QVERIFY(loaded.wait(15000));
    QVERIFY(!dialog->isVisible());

    // The registration list, the current run and the race name on the timing page.
    QTRY_COMPARE_WITH_TIMEOUT(startup.registrationList().rowCount(), 16, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(startup.currentRun()
                                 .currentRace()
                                 .value("raceName")
                                 .toString()
                                 .startsWith(QStringLiteral("Демо-драг")),
                             5000);
    QQuickItem *raceName = itemNamed(window, "currentRaceName");
    QVERIFY(raceName);
    QVERIFY(raceName->property("text").toString().startsWith(QStringLiteral("Демо-драг")));
    QCOMPARE(startup.runLog().rowCount(), 0);

    // A run of two registered racers, closed: one run-log row, one stored run, and the
    // journal line that the server makes a run of its own.
    startup.currentRun().updateRacerNum("left", "101", true);
    startup.currentRun().updateRacerNum("right", "102", true);
    QTRY_VERIFY_WITH_TIMEOUT(racerNum(startup.currentRun().runResults(), "left") == "101" &&
                                 racerNum(startup.currentRun().runResults(), "right") == "102",
                             5000);
    QSignalSpy stored(&startup.store(), &DatabaseProvider::runSaved);
    startup.currentRun().close();
    QVERIFY(stored.wait(10000));
    QCOMPARE(stored.size(), 1);
    QVERIFY(!stored.first().first().toJsonObject().contains("error"));
    QTRY_COMPARE_WITH_TIMEOUT(startup.runLog().rowCount(), 1, 5000);
    const auto serverRuns = [&server] {
        const RaceControlTest::HttpAnswer answer = server.post(
            QStringLiteral("/racecontrol/loadrace.php"), QJsonObject{{"racesList", QJsonArray{demoRace}}});
        return answer.json.value("runs").toObject().value(demoRace).toArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(serverRuns().size(), 1, 15000);
    // Confirmed whole, the race's journal is deleted.
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(JournalProcessor::journalsPath()).entryList({demoRace + ".*"}, QDir::Files).isEmpty(), 10000);
    const QJsonArray serverRunList = serverRuns();
    QCOMPARE(serverRunList.first().toObject().value("runUuid").toString(),
             stored.first().first().toJsonObject().value("runUuid").toString());
}

void TestStartupScreens::onlyScoreboardStatesReachTheScreens()
{
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    QVERIFY(startup.isWired());
    QQmlComponent component(startup.engine());
    component.setData(
        "import QtQml 2.15\n"
        "QtObject {\n"
        "    property var seen: []\n"
        "    property Connections boards: Connections {\n"
        "        target: scoreboardController\n"
        "        function onScoreboardState(data) {\n"
        "            var s = seen; s.push(data.scoreboardId + ':' + data.connected); seen = s;\n"
        "        }\n"
        "    }\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/scoreboardlistener.qml")));
    std::unique_ptr<QObject> listener(component.create());
    QVERIFY2(listener, qPrintable(component.errorString()));
    const auto seen = [&listener] { return listener->property("seen").toStringList(); };

    // From the registry's thread, as its own events come: only the state goes on.
    ScoreboardController *boards = &startup.scoreboards();
    QVERIFY(QMetaObject::invokeMethod(boards, [boards] {
        emit boards->pluginSignal("scoreboard_log",
                                  QJsonObject{{"scoreboardId", "log"}, {"connected", true}});
        emit boards->pluginSignal("led_scoreboard_state",
                                  QJsonObject{{"scoreboardId", "1:7:0"}, {"connected", false}});
        emit boards->pluginSignal("", QJsonObject{{"scoreboardId", "empty"}, {"connected", true}});
    }));
    QTRY_COMPARE_WITH_TIMEOUT(seen(), QStringList{"1:7:0:false"}, 5000);

    // A board announcing itself on loopback reaches the screens as connected.
    QProcess board;
    board.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    board.start(QStringLiteral(SCOREBOARD_SIM),
                {"--console", MivaroTest::loopbackAddress(1).toString(), "--board",
                 "117:3:9@" + MivaroTest::loopbackAddress(3).toString() + ":7009", "--script", "-"});
    QVERIFY(board.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(seen().contains("117:3:9:true"), 10000);
    QTest::qWait(300);
    QCOMPARE(seen().filter(QStringLiteral("log")).size() + seen().filter(QStringLiteral("empty")).size(), 0);
    board.write("quit\n");
    QVERIFY(board.waitForFinished(10000));
    QCOMPARE(board.exitCode(), 0);
}

void TestStartupScreens::runsStoredWithoutARaceAreLoggedAtStart()
{
    QString runUuid;
    {
        // A run the store keeps for no race, as an earlier session left it.
        Startup earlier;
        QJsonObject run = StoreTest::readFixture(QStringLiteral("run-closed.json"));
        run.insert("raceUuid", QString());
        StoreTest::StoreReplies replies(&earlier.store());
        StoreTest::requestSave(&earlier.store(), QStringLiteral("t1"), run, false);
        QVERIFY(replies.waitFor(QStringLiteral("t1")));
        QVERIFY(!replies.reply(QStringLiteral("t1")).contains("error"));
        runUuid = run.value("runUuid").toString();
    }
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    // Start-up asks the store for them before any race is loaded.
    QTRY_COMPARE_WITH_TIMEOUT(startup.runLog().rowCount(), 1, 10000);
    QCOMPARE(startup.runLog().runLog().item(0).value("runUuid").toString(), runUuid);
}

int main(int argc, char **argv)
{
    MivaroTest::prepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    Startup::prepareProcess();
    QGuiApplication app(argc, argv);
    TestStartupScreens test;
    return MivaroTest::run(&test, argc, argv);
}

#include "tst_startupscreens.moc"
