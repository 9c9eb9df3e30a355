#include "startup.h"

#include "applog.h"
#include "datafolder.h"
#include "hitslogmodel.h"
#include "mivaroqml.h"
#include "mivaroresources.h"
#include "tarseldataexchanger.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHostAddress>
#include <QIcon>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

const char *const organisationName = "Belvane";
const char *const organisationDomain = "mivaro.invalid";
const char *const applicationName = "Mivaro";

} // namespace

void StartUp::prepareProcess()
{
    MivaroResources::init();
    MivaroQml::init();
    MivaroQml::registerStyle();
    qRegisterMetaType<QHostAddress>("QHostAddress");
}

QStringList StartUp::partsLeftOut()
{
    return {
        QStringLiteral("start-up: this build has no registration list: left out are the list, its six views "
                       "(leftRacersListModel, rightRacersListModel, leftArchiveRacersListModel, "
                       "rightArchiveRacersListModel, leftNextRacersListModel, rightNextRacersListModel) and "
                       "connections 9, 19, 20, 21"),
        QStringLiteral(
            "start-up: this build has no run log: left out are runLogModel and connections 6, 7, 8, "
            "9, 16, 17, 23"),
        QStringLiteral(
            "start-up: this build has no scoreboard control: left out are scoreboardController and "
            "connections 10, 11, 12"),
        QStringLiteral(
            "start-up: this build has no race-control server link: left out are hostDataExchanger, "
            "connections 13 to 22, 24, 25 and the CA certificate ISRG Root X1"),
        QStringLiteral("start-up: this build has no journal processor: left out are connections 23, 24, 25"),
        QStringLiteral(
            "start-up: this build has no receipt printing: left out are the types MPrintDeviceManager, "
            "MPrintDevice and MListModel of com.pelnar.bluetooth 1.0"),
    };
}

StartUp::Appearance::Appearance()
{
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/appIcon")));
    QCoreApplication::setOrganizationName(QLatin1String(organisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(organisationDomain));
    QCoreApplication::setApplicationName(QLatin1String(applicationName));

    const int appFontId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/appFont"));
    const QString family = QFontDatabase::applicationFontFamilies(appFontId).value(0);
    // The screens name the icon font by its family, "MivaroIcons".
    const int iconFontId = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MivaroIcons"));
    for (const int id : {appFontId, iconFontId}) {
        if (id >= 0)
            m_fontIds.append(id);
    }
    if (iconFontId < 0)
        qCWarning(lcApp) << "start-up: the icon font :/fonts/MivaroIcons did not load";
    if (family.isEmpty()) {
        qCWarning(lcApp)
            << "start-up: the application font :/fonts/appFont did not load; the default font stays";
        return;
    }
    QFont font(family);
    font.setItalic(false);
    QGuiApplication::setFont(font);
}

StartUp::Appearance::~Appearance()
{
    for (const int id : qAsConst(m_fontIds))
        QFontDatabase::removeApplicationFont(id);
}

StartUp::StartUp(const Options &options)
    : m_engine(std::make_unique<QQmlApplicationEngine>()),
      m_apiKeyStore(QLatin1String(DataFolder::timingProgram),
                    DataFolder::filePath(QLatin1String(DataFolder::settingsFile)))
{
    // A main window that fails to be created ends the program with -1 once the loop runs.
    const QUrl mainUrl = options.mainUrl;
    connect(
        m_engine.get(), &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [mainUrl](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    static const bool hitsLogRegistered =
        qmlRegisterType<HitsLogModel>("HitsLogModel", 0, 1, "HitsLogModel") >= 0;
    Q_UNUSED(hitsLogRegistered);

    m_currentRun.setDatabaseProvider(&m_store);
    // Queued into the next run model's thread ahead of every other call.
    m_nextRun.setRunUuid(QStringLiteral("nextRunUuid"));

    for (const QString &line : partsLeftOut())
        qCWarning(lcApp).noquote() << line;

    connectParts();
    publish(m_engine->rootContext());

    // The settings page shows the stored key; the secret service may take a moment.
    m_apiKeyStore.loadAndWait(options.apiKeyWaitMs);

    if (!mainUrl.isEmpty())
        m_engine->load(mainUrl);
    // The runs stored for no race fill the run log.
    QMetaObject::invokeMethod(&m_store, "loadRaceFromDb", Qt::QueuedConnection,
                              Q_ARG(QJsonArray, QJsonArray()));
}

StartUp::~StartUp()
{
    // The screens' bindings hold the objects below: the engine goes first.
    m_engine.reset();
}

void StartUp::connectParts()
{
    TarselDataExchanger *timingWorker = m_timingLink.worker();
    // 2 to 5: hits into the current run, its winner and start requests out to the controllers.
    connect(timingWorker, &TarselDataExchanger::laneHitReceived, &m_currentRun,
            qOverload<int, int, qlonglong, bool>(&RunModelInterface::processHitLane));
    connect(&m_currentRun, &RunModelInterface::displayWinner, &m_timingLink,
            &TarselSystemInterface::displayWinner);
    connect(&m_currentRun, &RunModelInterface::resultStatePreForced, timingWorker,
            &TarselDataExchanger::prepareStart);
    connect(&m_currentRun, &RunModelInterface::prepareStart, timingWorker,
            &TarselDataExchanger::prepareStart);
}

void StartUp::publish(QQmlContext *context)
{
    context->setContextProperty(QStringLiteral("dataLocation"), DataFolder::path());
    context->setContextProperty(QStringLiteral("tarselSystem"), &m_timingLink);
    context->setContextProperty(QStringLiteral("currentRunModel"), &m_currentRun);
    context->setContextProperty(QStringLiteral("nextRunModel"), &m_nextRun);
    context->setContextProperty(QStringLiteral("apiKeyStore"), &m_apiKeyStore);
}
