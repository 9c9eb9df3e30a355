// Start-up in the test process: the real qrc, the subsystems on this process's own
// loopback addresses, a hand-written controller frame and controller-sim as the
// timing controllers. A hit that reaches the timing link goes to the current run and
// to no other run, and the current run stores what it closes.
#include "startupfixture.h"

#include "apikeystore.h"
#include "databaseprovider.h"
#include "datafolder.h"
#include "hitslogmodel.h"
#include "mlistmodel.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "runmodelinterface.h"
#include "storetestsupport.h"
#include "tarseldataexchanger.h"
#include "tarselsysteminterface.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QRawFont>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QUdpSocket>
#include <QWindow>

#include <memory>

using namespace LoopbackSim;
using namespace StartupFixture;

namespace {

// An XBee Receive Packet as a controller sends it, written out by hand: 7E, fourteen
// bytes the console does not read, the 15-byte payload (AA 55, node 2, console 0,
// command 4, signal 0, 1700000000 s, 123 ms, DE AD) and a checksum byte.
QByteArray finishHitFrame()
{
    // Numbers in the payload are little-endian: 00 F1 53 65 reads as 0x6553F100 = 1700000000 s and
    // 7B 00 as 123 ms, which together make the hitTimestamp 1700000000123 expected below. The
    // length field 00 1B is 27, the twelve bytes from 90 to 01 plus the 15 of payload, so it must
    // change if the payload grows.
    return QByteArray::fromHex("7E001B901112131415161718123401"
                               "AA550200040000"
                               "00F15365"
                               "7B00DEAD"
                               "00");
}

// Adds up both lanes. A missing lane or hitsList reads as an empty array, so a run document
// without hits counts 0 instead of failing.
int hitCount(const QJsonObject &run)
{
    return run.value("left").toObject().value("hitsList").toArray().size() +
           run.value("right").toObject().value("hitsList").toArray().size();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function.
    void init()
    {
        // Starts from an empty data folder: a database or last-run file left by an earlier test
        // could otherwise satisfy a check that waits for it to appear.
        QDir(MivaroTest::dataFolder()).removeRecursively();
        track = std::make_unique<SimulatedTrack>();
        // Settings must be on disk before a Startup is constructed, since the tests hand it no
        // addresses. Tests that use other addresses overwrite these settings first.
        writeSettings(track->consoleAddress, track->simAddress.toString());
    }
    // Runs after a failed test too. The test's own Startup, a local variable, is already gone by
    // then, so the track outlives it.
    void cleanup() { track.reset(); }

    // Without the screens, as console-demo and the timing tests make it.
    void hitsReachTheCurrentRunOnly()
    {
        const QHostAddress console = LoopbackSim::ownLoopbackAddress(1);
        const QHostAddress controller = LoopbackSim::ownLoopbackAddress(2);
        // Replaces the settings from init(): here the test itself plays the controller, on the
        // address named as the second argument.
        LoopbackSim::writeSettings(console, controller.toString());
        Startup startup;
        QVERIFY(startup.isWired());

        QUdpSocket node;
        // Binding to the controller's address and port makes the datagrams arrive from the address
        // the settings name, not from one the system picks.
        QVERIFY(node.bind(controller, 1309));
        QSignalSpy published(&startup.currentRun(), &RunModelInterface::runResultsUpdated);
        QSignalSpy nextPublished(&startup.nextRun(), &RunModelInterface::runResultsUpdated);
        // The link binds its port on its own thread; send until the echo shows it took the hit.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda runs again at each poll, so the same frame may be sent, and taken,
                // several times. That is why the checks below look at the first hit and never at
                // an exact count.
                node.writeDatagram(finishHitFrame(), console, 1309);
                return !published.isEmpty() && hitCount(startup.currentRun().runResults()) > 0;
            }(),
            10000);
        const QJsonArray hits =
            startup.currentRun().runResults().value("left").toObject().value("hitsList").toArray();
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits.first().toObject().value("nodeId").toInt(), 2);
        QCOMPARE(hits.first().toObject().value("signalId").toInt(), 0);
        // Compared as a double because 1700000000123 does not fit a 32-bit int; a double holds
        // whole numbers exactly up to 2^53.
        QCOMPARE(hits.first().toObject().value("hitTimestamp").toDouble(), 1700000000123.0);
        QCOMPARE(hitCount(startup.nextRun().runResults()), 0);
        // The next run may publish its results for other reasons, so a signal alone is no failure;
        // only a hit in its last document is.
        QVERIFY(nextPublished.isEmpty() || hitCount(nextPublished.last().first().toJsonObject()) == 0);
    }

    void theCurrentRunStoresWhatItCloses()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(3), QString());
        Startup startup;
        const QString race = QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70");
        // The race is loaded before close(), so that the closed run belongs to a race when it is
        // saved.
        startup.currentRun().raceLoaded(
            QJsonObject{{"races", QJsonObject{{race, QJsonObject{{"raceName", "Кубок"}}}}}});
        QSignalSpy saved(&startup.store(), &DatabaseProvider::runSaved);
        startup.currentRun().close();
        // runSaved also reports failed saves, with an "error" key in its document, so its arrival
        // is not enough and the key is checked next.
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        QVERIFY(!saved.first().first().toJsonObject().contains("error"));
    }

    void registrationViewsShowTheOneList()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(4), QString());
        Startup startup;
        // The order must follow the enum Startup::RegistrationView from 0, because the loop below
        // uses one index for both.
        const QStringList names{"leftRacersListModel",        "rightRacersListModel",
                                "leftArchiveRacersListModel", "rightArchiveRacersListModel",
                                "leftNextRacersListModel",    "rightNextRacersListModel"};
        const QJsonObject item{
            {"regUuid", "reg-1"}, {"startNum", "12"}, {"racer", QJsonObject{{"lastName", "Иванов"}}}};
        // One reload of the shared list has to show through all six views; the document's
        // "startNum" comes back from a view as "num".
        startup.registrationList().reloadRegistrationList(QJsonObject{
            {"races", QJsonObject{{"race-1", QJsonObject{{"regItems", QJsonObject{{"reg-1", item}}}}}}}});
        for (int i = 0; i < Startup::RegistrationViewCount; ++i) {
            const auto view = Startup::RegistrationView(i);
            QCOMPARE(QString::fromLatin1(Startup::registrationViewName(view)), names[i]);
            QCOMPARE(startup.registrationView(view).sourceModel(), &startup.registrationList());
            QCOMPARE(startup.registrationView(view).get(0).value("num").toString(), QStringLiteral("12"));
        }
        // One view's filter is its own.
        startup.registrationView(Startup::LeftRacers).setSearchText("9");
        // "9" occurs neither in start number 12 nor in the name, so the left view is emptied,
        // while the right view on the same source keeps its row.
        QCOMPARE(startup.registrationView(Startup::LeftRacers).rowCount(), 0);
        QCOMPARE(startup.registrationView(Startup::RightRacers).rowCount(), 1);
    }

    // Another program holds the database locked while a run is being saved: closing
    // tells the store to stop first, so that it answers the save with its error and
    // the run model, which waits for that answer, closes without giving it up.
    void closingWithALockedDatabase()
    {
        LoopbackSim::writeSettings(LoopbackSim::ownLoopbackAddress(4), QString());
        // Held by pointer so that the test can destroy it while the lock and the spy are still
        // alive. It is built before the lock is taken, so that only the save meets the locked
        // database.
        auto startup = std::make_unique<Startup>();
        StoreTest::LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("immediate")));
        QSignalSpy saved(&startup->store(), &DatabaseProvider::runSaved);
        startup->currentRun().updateRunToDb(QStringLiteral("0c9e3b52-0d8f-4c1e-9a57-3f4b2e1d6c70"));
        // Has to be registered before the warning is issued. Qt Test also fails the test if the
        // message never comes, so this checks that the failure is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saving run .* failed"));
        startup.reset();
        // No event loop runs between the reset and this line, so the one answer must have been
        // given while Startup was being destroyed.
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().first().toJsonObject().contains("error"));
        QVERIFY(lock.release());
    }

    // With the screens, as the program makes it.
    void contextPropertiesAndRegistrations();
    void trustsTheSystemRootsAndIsrgRootX1();
    void identityAndFonts();
    void nextRunIsNamedForTheFinalPairs();
    void simulatorHitReachesOnlyTheCurrentRun();
    void engineGoesFirst();
    void missingMainWindowEndsTheLoopWithMinusOne();

private:
    std::unique_ptr<SimulatedTrack> track;
};

void TestStartup::contextPropertiesAndRegistrations()
{
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    QQmlContext *context = startup.engine()->rootContext();
    QCOMPARE(context->contextProperty("dataLocation").toString(), DataFolder::path());
    // The second comparison makes sure the screens get the test's folder and not the user's own
    // data.
    QCOMPARE(context->contextProperty("dataLocation").toString(), MivaroTest::dataFolder());
    // Pointers are compared here and below: the screens must see the very objects Startup owns,
    // not others of the same type.
    QCOMPARE(context->contextProperty("tarselSystem").value<QObject *>(), &startup.timingLink());
    QCOMPARE(context->contextProperty("currentRunModel").value<QObject *>(), &startup.currentRun());
    QCOMPARE(context->contextProperty("nextRunModel").value<QObject *>(), &startup.nextRun());
    QCOMPARE(context->contextProperty("apiKeyStore").value<QObject *>(), startup.apiKeyStore());
    for (int i = 0; i < Startup::RegistrationViewCount; ++i) {
        const auto view = Startup::RegistrationView(i);
        QCOMPARE(
            context->contextProperty(QLatin1String(Startup::registrationViewName(view))).value<QObject *>(),
            &startup.registrationView(view));
    }
    QVERIFY(!startup.currentRun().isArchive());
    QVERIFY(startup.nextRun().isArchive());

    // The registrations, as the screens use them.
    QQmlComponent component(startup.engine());
    // Creating one object from this text exercises the registrations together: a missing module,
    // type or resource import makes create() return null, and errorString() then tells which.
    component.setData("import QtQml 2.15\n"
                      "import HitsLogModel 0.1\n"
                      "import AppStyle 1.0\n"
                      "import com.pelnar.bluetooth 1.0\n"
                      "QtObject {\n"
                      "    property var hits: HitsLogModel {}\n"
                      "    property var devices: MListModel {}\n"
                      "    property url logo: \"qrc:///defaultPrintLogo\"\n"
                      "    property real fontSize: AppStyle.fontSize\n"
                      "    property int screenKind: AppStyle.screenKind\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/registrations.qml")));
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));
    // The cast gives null if the QML name is registered for some other class, which creation alone
    // would not reveal.
    QVERIFY(qobject_cast<HitsLogModel *>(probe->property("hits").value<QObject *>()));
    QVERIFY(qobject_cast<MListModel *>(probe->property("devices").value<QObject *>()));
    // The printer manager and device open the Bluetooth adapter when made: named only.
    for (const char *type : {"MPrintDeviceManager", "MPrintDevice", "MListModel"})
        QVERIFY2(qmlTypeId("com.pelnar.bluetooth", 1, 0, type) >= 0, type);
    QVERIFY(QFile::exists(QStringLiteral(":/defaultPrintLogo")));
    QCOMPARE(probe->property("fontSize").toReal(), 11.0);
    QCOMPARE(probe->property("screenKind").toInt(), 0);
    // QMetaType::type() answers 0 for a name that is not registered. Queued connections look up
    // their argument types by name, so a QHostAddress could not cross threads without it.
    QCOMPARE(QMetaType::type("QHostAddress"), qMetaTypeId<QHostAddress>());
}

void TestStartup::trustsTheSystemRootsAndIsrgRootX1()
{
    const QList<QSslCertificate> installed = QSslConfiguration::defaultConfiguration().caCertificates();
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // With an empty list the loop below would pass without checking anything.
    QVERIFY(!system.isEmpty());
    for (const QSslCertificate &root : system)
        QVERIFY2(installed.contains(root), qPrintable(root.subjectDisplayName()));
    const QList<QSslCertificate> isrg = QSslCertificate::fromPath(QStringLiteral(":/isrgrootx1"));
    QCOMPARE(isrg.size(), 1);
    QVERIFY(installed.contains(isrg.first()));
    // Nothing else is added and nothing is doubled: 140 system roots without this certificate give
    // 141, and 140 that already hold it stay 140.
    QCOMPARE(installed.size(), system.size() + (system.contains(isrg.first()) ? 0 : 1));
}

void TestStartup::identityAndFonts()
{
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Belvane"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Mivaro"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    QVERIFY(!QGuiApplication::windowIcon().isNull());
    // value(0) gives an invalid size when the icon has no sizes, so the comparison fails instead
    // of the program asserting.
    QCOMPARE(QGuiApplication::windowIcon().availableSizes().value(0), QSize(256, 256));
    QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Roboto Condensed"));
    QCOMPARE(QGuiApplication::font().italic(), false);
    const QStringList families = QFontDatabase().families();
    QVERIFY(families.contains(QStringLiteral("MivaroIcons")));
    // The family the screens name resolves to the program's pictograms, "0" to "6" only.
    const QRawFont icons = QRawFont::fromFont(QFont(QStringLiteral("MivaroIcons")));
    // Qt silently substitutes another font for an unknown family, so the resolved name is checked
    // before the glyphs.
    QCOMPARE(icons.familyName(), QStringLiteral("MivaroIcons"));
    for (char c = '0'; c <= '6'; ++c)
        QVERIFY2(icons.supportsCharacter(QChar::fromLatin1(c)), &c);
    // An ordinary text font would have all the digits; the missing "7" shows that the pictogram
    // font is the one answering.
    QVERIFY(!icons.supportsCharacter(QChar::fromLatin1('7')));
}

void TestStartup::nextRunIsNamedForTheFinalPairs()
{
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    DragRunModel *nextModel = startup.nextRun().runModel();
    QVERIFY(nextModel);
    QJsonObject document;
    // The document is built on the model's own thread, and the blocking call returns only when it
    // is filled in. It would deadlock if the model lived on the test's thread.
    QVERIFY(QMetaObject::invokeMethod(
        nextModel, [&] { document = nextModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QCOMPARE(document.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
    // A race of another kind replaces the model; the name stays.
    startup.nextRun().setRunProcessor(1, 3);
    // setRunProcessor() replaces the model, so the earlier pointer must not be used again.
    nextModel = startup.nextRun().runModel();
    QVERIFY(nextModel);
    QVERIFY(QMetaObject::invokeMethod(
        nextModel, [&] { document = nextModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QCOMPARE(document.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
    // The current run keeps a UUID of its own.
    DragRunModel *currentModel = startup.currentRun().runModel();
    QVERIFY(QMetaObject::invokeMethod(
        currentModel, [&] { document = currentModel->runResultsJson(false); }, Qt::BlockingQueuedConnection));
    QVERIFY(!document.value("runUuid").toString().isEmpty());
    QVERIFY(document.value("runUuid").toString() != QLatin1String("nextRunUuid"));
}

void TestStartup::simulatorHitReachesOnlyTheCurrentRun()
{
    expectStartupWarnings();
    Startup startup(Startup::Options{true, QUrl()});
    QVERIFY(track->startSim(QStringLiteral(CONTROLLER_SIM), QStringLiteral("qvtx")));
    track->script("sync 8000\n");
    // The simulated run starts only after the main controller reports that it is synchronised.
    QTRY_VERIFY_WITH_TIMEOUT(
        startup.timingLink().property("mainController").toJsonObject().value("syncState").toBool(), 8000);

    QSignalSpy hits(startup.timingLink().worker(), &TarselDataExchanger::laneHitReceived);
    QSignalSpy nextRunResults(&startup.nextRun(), &RunModelInterface::runResultsUpdated);
    // Taken before the simulated run, to be compared with the next run's document once it is over.
    const QJsonObject nextBefore = startup.nextRun().runResults();
    // The numbers are three for the left lane, then three for the right; the third of each comes
    // back as etValue, 9100 and 9000.
    track->script("drag 470 1850 9100 450 1800 9000\nanswers 5000\n");
    QTRY_VERIFY_WITH_TIMEOUT(startup.currentRun().runResults().value("isFinished").toBool(), 10000);
    const QJsonObject results = startup.currentRun().runResults();
    QCOMPARE(results.value("left").toObject().value("etValue").toInt(), 9100);
    QCOMPARE(results.value("right").toObject().value("etValue").toInt(), 9000);
    // Shows that hits really came through the link, so the next run's silence below means
    // something.
    QVERIFY(hits.size() >= 6);

    // The run kept for a restart is the current run's.
    const QString lastRunPath = DataFolder::filePath(QLatin1String(DataFolder::lastRunFile));
    // The file may appear a little after the run is finished, so it is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lastRunPath), 5000);
    QFile lastRun(lastRunPath);
    QVERIFY(lastRun.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(lastRun.readAll()).object().value("runUuid"), results.value("runUuid"));
    // Nothing reached the next run.
    QCOMPARE(nextRunResults.size(), 0);
    QCOMPARE(startup.nextRun().runResults(), nextBefore);
    track->script("quit\n");
    // The simulator has ended before its log is searched, so no late "fail" line can be missed.
    QVERIFY(track->sim.process.waitForFinished(10000));
    QCOMPARE(track->logged(QStringLiteral("^fail ")), 0);
}

void TestStartup::engineGoesFirst()
{
    expectStartupWarnings();
    {
        // The inner block destroys Startup before the message count is read, so that warnings
        // issued during destruction are counted too.
        Startup startup(
            Startup::Options{true, QUrl::fromLocalFile(MivaroTest::testDataPath("app/bindings.qml"))});
        QCOMPARE(startup.engine()->rootObjects().size(), 1);
        QObject *window = startup.engine()->rootObjects().first();
        QCOMPARE(window->property("folder").toString(), MivaroTest::dataFolder());
        QVERIFY(window->property("mainController").toString().contains("\"isOnline\""));
        QCoreApplication::processEvents();
    }
    // The bindings went with the engine before the facades: no TypeError on the way out.
    QCOMPARE(MivaroTest::unexpectedMessageCount(), 0);
}

void TestStartup::missingMainWindowEndsTheLoopWithMinusOne()
{
    expectStartupWarnings();
    const QUrl broken = QUrl::fromLocalFile(MivaroTest::testDataPath("app/broken.qml"));
    QTest::ignoreMessage(QtWarningMsg, "QQmlApplicationEngine failed to load component");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NoSuchWindowType is not a type")));
    Startup startup(Startup::Options{true, broken});
    QVERIFY(startup.engine()->rootObjects().isEmpty());
    // QCoreApplication::exit() has no effect before the loop runs, so the failed load must deliver
    // its -1 through the loop. If it did not, this call would not return.
    QCOMPARE(QCoreApplication::exec(), -1);
}

// The order matters: the environment and the high-DPI attribute must be set before QGuiApplication
// is constructed, because it reads them then.
int main(int argc, char **argv)
{
    MivaroTest::prepareEnvironment();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    Startup::prepareProcess();
    QGuiApplication app(argc, argv);
    TestStartup test;
    return MivaroTest::run(&test, argc, argv);
}

#include "tst_startup.moc"
