// Start-up in the test process: the real qrc, the subsystems on this process's own
// loopback addresses and controller-sim as the timing controllers.
#include "startupfixture.h"

#include "datafolder.h"
#include "hitslogmodel.h"
#include "tarseldataexchanger.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>
#include <QWindow>

using namespace LoopbackSim;
using namespace StartUpFixture;

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(MivaroTest::dataFolder()).removeRecursively();
        track = std::make_unique<SimulatedTrack>();
        writeSettings(track->consoleAddress, track->simAddress.toString());
    }
    void cleanup() { track.reset(); }

    void contextPropertiesAndRegistrations();
    void identityAndFonts();
    void nextRunIsNamedForTheFinalPairs();
    void simulatorHitReachesOnlyTheCurrentRun();
    void engineGoesFirst();
    void missingMainWindowEndsTheLoopWithMinusOne();

private:
    std::unique_ptr<SimulatedTrack> track;
};

void TestStartUp::contextPropertiesAndRegistrations()
{
    expectStartUpWarnings();
    StartUp startUp(StartUp::Options{QUrl()});
    QQmlContext *context = startUp.engine()->rootContext();
    QCOMPARE(context->contextProperty("dataLocation").toString(), DataFolder::path());
    QCOMPARE(context->contextProperty("dataLocation").toString(), MivaroTest::dataFolder());
    QCOMPARE(context->contextProperty("tarselSystem").value<QObject *>(), &startUp.timingLink());
    QCOMPARE(context->contextProperty("currentRunModel").value<QObject *>(), &startUp.currentRun());
    QCOMPARE(context->contextProperty("nextRunModel").value<QObject *>(), &startUp.nextRun());
    QCOMPARE(context->contextProperty("apiKeyStore").value<QObject *>(), &startUp.apiKeyStore());
    QVERIFY(!startUp.currentRun().isArchive());
    QVERIFY(startUp.nextRun().isArchive());

    // The registrations, as the screens use them.
    QQmlComponent component(startUp.engine());
    component.setData("import QtQml 2.15\n"
                      "import HitsLogModel 0.1\n"
                      "import AppStyle 1.0\n"
                      "QtObject {\n"
                      "    property var hits: HitsLogModel {}\n"
                      "    property real fontSize: AppStyle.fontSize\n"
                      "    property int screenKind: AppStyle.screenKind\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/registrations.qml")));
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<HitsLogModel *>(probe->property("hits").value<QObject *>()));
    QCOMPARE(probe->property("fontSize").toReal(), 11.0);
    QCOMPARE(probe->property("screenKind").toInt(), 0);
    QCOMPARE(QMetaType::type("QHostAddress"), qMetaTypeId<QHostAddress>());
}

void TestStartUp::identityAndFonts()
{
    expectStartUpWarnings();
    StartUp startUp(StartUp::Options{QUrl()});
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Belvane"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Mivaro"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    QVERIFY(!QGuiApplication::windowIcon().isNull());
    QCOMPARE(QGuiApplication::windowIcon().availableSizes().value(0), QSize(256, 256));
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Roboto Condensed"));
    QCOMPARE(QGuiApplication::font().italic(), false);
    const QStringList families = QFontDatabase().families();
    QVERIFY(families.contains(QStringLiteral("MivaroIcons")));
    QFont icons(QStringLiteral("MivaroIcons"));
    QFontMetrics metrics(icons);
    for (char c = '0'; c <= '6'; ++c)
        QVERIFY2(metrics.inFontUcs4(uint(c)), &c);
}

void TestStartUp::nextRunIsNamedForTheFinalPairs()
{
    expectStartUpWarnings();
    StartUp startUp(StartUp::Options{QUrl()});
    DragRunModel *nextModel = startUp.nextRun().runModel();
    QVERIFY(nextModel);
    QJsonObject document;
    QVERIFY(QMetaObject::invokeMethod(
        nextModel, [&] { document = nextModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QCOMPARE(document.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
    // A race of another kind replaces the model; the name stays.
    startUp.nextRun().setRunProcessor(1, 3);
    nextModel = startUp.nextRun().runModel();
    QVERIFY(nextModel);
    QVERIFY(QMetaObject::invokeMethod(
        nextModel, [&] { document = nextModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QCOMPARE(document.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
    // The current run keeps a UUID of its own.
    DragRunModel *currentModel = startUp.currentRun().runModel();
    QVERIFY(QMetaObject::invokeMethod(
        currentModel, [&] { document = currentModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QVERIFY(!document.value("runUuid").toString().isEmpty());
    QVERIFY(document.value("runUuid").toString() != QLatin1String("nextRunUuid"));
}

void TestStartUp::simulatorHitReachesOnlyTheCurrentRun()
{
    expectStartUpWarnings();
    StartUp startUp(StartUp::Options{QUrl()});
    QVERIFY(track->startSim(QStringLiteral(CONTROLLER_SIM), QStringLiteral("qvtx")));
    track->script("sync 8000\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        startUp.timingLink().property("mainController").toJsonObject().value("syncState").toBool(), 8000);

    QSignalSpy hits(startUp.timingLink().worker(), &TarselDataExchanger::laneHitReceived);
    QSignalSpy nextRunResults(&startUp.nextRun(), &RunModelInterface::runResultsUpdated);
    const QJsonObject nextBefore = startUp.nextRun().runResults();
    track->script("drag 470 1850 9100 450 1800 9000\nanswers 5000\n");
    QTRY_VERIFY_WITH_TIMEOUT(startUp.currentRun().runResults().value("isFinished").toBool(), 10000);
    const QJsonObject results = startUp.currentRun().runResults();
    QCOMPARE(results.value("left").toObject().value("etValue").toInt(), 9100);
    QCOMPARE(results.value("right").toObject().value("etValue").toInt(), 9000);
    QVERIFY(hits.size() >= 6);

    // The run kept for a restart is the current run's.
    const QString lastRunPath = DataFolder::filePath(QLatin1String(DataFolder::lastRunFile));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lastRunPath), 5000);
    QFile lastRun(lastRunPath);
    QVERIFY(lastRun.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(lastRun.readAll()).object().value("runUuid"), results.value("runUuid"));
    // Nothing reached the next run.
    QCOMPARE(nextRunResults.size(), 0);
    QCOMPARE(startUp.nextRun().runResults(), nextBefore);
    track->script("quit\n");
    QVERIFY(track->sim.process.waitForFinished(10000));
    QCOMPARE(track->logged(QStringLiteral("^fail ")), 0);
}

void TestStartUp::engineGoesFirst()
{
    expectStartUpWarnings();
    {
        StartUp startUp(StartUp::Options{QUrl::fromLocalFile(MivaroTest::testDataPath("app/bindings.qml"))});
        QCOMPARE(startUp.engine()->rootObjects().size(), 1);
        QObject *window = startUp.engine()->rootObjects().first();
        QCOMPARE(window->property("folder").toString(), MivaroTest::dataFolder());
        QVERIFY(window->property("mainController").toString().contains("\"isOnline\""));
        QCoreApplication::processEvents();
    }
    // The bindings went with the engine before the facades: no TypeError on the way out.
    QCOMPARE(MivaroTest::unexpectedMessageCount(), 0);
}

void TestStartUp::missingMainWindowEndsTheLoopWithMinusOne()
{
    expectStartUpWarnings();
    const QUrl broken = QUrl::fromLocalFile(MivaroTest::testDataPath("app/broken.qml"));
    QTest::ignoreMessage(QtWarningMsg, "QQmlApplicationEngine failed to load component");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NoSuchWindowType is not a type")));
    StartUp startUp(StartUp::Options{broken});
    QVERIFY(startUp.engine()->rootObjects().isEmpty());
    QCOMPARE(QCoreApplication::exec(), -1);
}

int main(int argc, char **argv)
{
    MivaroTest::prepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    StartUp::prepareProcess();
    QGuiApplication app(argc, argv);
    TestStartUp test;
    return MivaroTest::run(&test, argc, argv);
}

#include "tst_startup.moc"
