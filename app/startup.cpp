/*
 * Creates the timing program's long-lived objects step by step, connects them and takes them down
 * again. A step connects its object to ones made earlier, which fixes the order in the
 * constructor. Hits flow from the timing link to the current run, whose results go on to the
 * scoreboards and the server link; a loaded race flows from the server link to the models and the
 * journal. A failed connection does not stop start-up but clears m_wired. With the screens, the
 * objects are published to QML just before the main window loads.
 */
#include "startup.h"

#include "apikeystore.h"
#include "applog.h"
#include "cacertificates.h"
#include "databaseprovider.h"
#include "datafolder.h"
#include "hitslogmodel.h"
#include "hostdataexchangerinterface.h"
#include "journalprocessor.h"
#include "mivaroqml.h"
#include "mivaroresources.h"
#include "printingqmltypes.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "runlogfiltermodel.h"
#include "runmodelinterface.h"
#include "scoreboardcontroller.h"
#include "scoreboardcontrollerproxy.h"
#include "tarseldataexchanger.h"
#include "tarselsysteminterface.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHostAddress>
#include <QIcon>
#include <QJsonArray>
#include <QList>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

const char *const organisationName = "Belvane";
const char *const organisationDomain = "mivaro.invalid";
const char *const applicationName = "Mivaro";

// True when Qt made the connection. The plain bool is folded in with &=, which evaluates its right
// side even after an earlier failure, so one missing connection does not keep the later ones from
// being made.
bool connected(const QMetaObject::Connection &connection)
{
    return bool(connection);
}

} // namespace

// Ties the fonts to an object's lifetime: what the constructor registered, the destructor removes.
// A font that did not load leaves a warning and the program goes on.
class Startup::Appearance
{
public:
    Appearance()
    {
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/appIcon")));
        QCoreApplication::setOrganizationName(QLatin1String(organisationName));
        QCoreApplication::setOrganizationDomain(QLatin1String(organisationDomain));
        QCoreApplication::setApplicationName(QLatin1String(applicationName));

        // A failed load gives the id -1, for which Qt has no families; value(0) on the empty list
        // then gives an empty name instead of reading past its end.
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

    ~Appearance()
    {
        for (const int id : qAsConst(m_fontIds))
            QFontDatabase::removeApplicationFont(id);
    }

private:
    QList<int> m_fontIds;
};

// Sets up what belongs to the whole process and not to one Startup. The resources come first: the
// certificate at the end is read from one of them.
void Startup::prepareProcess()
{
    MivaroResources::init();
    MivaroQml::init();
    MivaroQml::registerStyle();
    registerPrintingQmlTypes();
    // Queued signals copy their arguments by registered type; with QHostAddress unknown, Qt would
    // warn and drop the call.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    // The system's roots and ISRG Root X1; the expired intermediate of old builds is
    // not shipped.
    installCaCertificates(CaCertificates::readPem({QStringLiteral(":/isrgrootx1")}));
}

// The pointers are all null on entry and each step fills its own, so a step moved ahead of one it
// draws on would meet a null pointer. Without the screens the engine, the appearance and the API
// key store stay null.
Startup::Startup(const Options &options)
{
    createStore();
    if (options.screens) {
        createAppearance();
        createEngine(options.mainUrl);
    }
    createTimingLink();
    createRegistrationList();
    createCurrentRun();
    createNextRun();
    createRunLog();
    createScoreboards();
    createServerLink();
    createJournal();
    if (options.screens) {
        // The key is read and the context filled before the window is loaded: a binding evaluated
        // earlier would meet undefined names.
        createApiKeyStore(options.apiKeyWaitMs);
        publish(m_engine->rootContext());
        loadMainWindow(options.mainUrl);
        // The runs stored for no race fill the run log.
        QMetaObject::invokeMethod(m_store.get(), "loadRaceFromDb", Qt::QueuedConnection,
                                  Q_ARG(QJsonArray, QJsonArray()));
    }
}

// Resets by hand because the members' own order would destroy the engine late, after objects its
// bindings use. A pointer that was never filled, as the engine's without the screens, is left
// alone by reset().
Startup::~Startup()
{
    // The screens' bindings hold the objects below: the engine goes first, then the
    // rest in the reverse order of creation; each facade stops its worker's thread.
    m_engine.reset();
    m_apiKeyStore.reset();
    m_journal.reset();
    m_serverLink.reset();
    // The registry stops every scoreboard's controller before its own thread.
    m_scoreboardFacade.reset();
    m_scoreboards.reset();
    // The run models, destroyed next, wait for the store's answers: told to stop, the
    // store gives up a locked database instead of keeping the program from exiting.
    m_store->stop();
    m_runLog.reset();
    m_nextRun.reset();
    m_currentRun.reset();
    for (auto view = m_registrationViews.rbegin(); view != m_registrationViews.rend(); ++view)
        view->reset();
    // The views have this list as their source model, so it outlives them.
    m_registrationList.reset();
    m_timingLink.reset();
    m_appearance.reset();
    m_store.reset();
}

void Startup::createStore()
{
    // Prepares the schema here, then serves from its own thread.
    m_store = std::make_unique<DatabaseProvider>();
}

void Startup::createAppearance()
{
    m_appearance = std::make_unique<Appearance>();
}

void Startup::createEngine(const QUrl &mainUrl)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // A main window that fails to be created ends the program with -1 once the loop runs.
    QObject::connect(
        m_engine.get(), &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
        [mainUrl](QObject *object, const QUrl &url) {
            // A failed load reports a null object; other documents loaded by the same engine are
            // told apart by their URL and do not end the program. The URL is captured by value, as
            // the caller's reference may be gone when the queued call runs.
            if (!object && url == mainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    // A static's initialiser runs once per process, so a second Startup does not register the type
    // again.
    static const bool hitsLogRegistered =
        qmlRegisterType<HitsLogModel>("HitsLogModel", 0, 1, "HitsLogModel") >= 0;
    Q_UNUSED(hitsLogRegistered);
}

void Startup::createTimingLink()
{
    // The worker's thread starts with it.
    m_timingLink = std::make_unique<TarselSystemInterface>();
}

void Startup::createRegistrationList()
{
    m_registrationList = std::make_unique<RegistrationListModel>();
    // All views exist before the first gets its source, so the order in which they attach to the
    // list can differ from the enum's: the next racers come before the archive ones.
    for (auto &view : m_registrationViews)
        view = std::make_unique<RegistrationListFilterModel>();
    // The sources are given in the order of the screens, not of creation.
    for (RegistrationView view :
         {LeftRacers, RightRacers, LeftNextRacers, RightNextRacers, LeftArchiveRacers, RightArchiveRacers})
        m_registrationViews[view]->setSourceModel(m_registrationList.get());
}

const char *Startup::registrationViewName(RegistrationView view)
{
    // In the order of the enum, which serves as the index: LeftNextRacers is 4 and gives
    // "leftNextRacersListModel". A view added to the enum needs its name at the same place here,
    // or the names after it no longer match.
    static const char *const names[RegistrationViewCount] = {
        "leftRacersListModel",         "rightRacersListModel",    "leftArchiveRacersListModel",
        "rightArchiveRacersListModel", "leftNextRacersListModel", "rightNextRacersListModel",
    };
    return view >= 0 && view < RegistrationViewCount ? names[view] : nullptr;
}

void Startup::createCurrentRun()
{
    m_currentRun = std::make_unique<RunModelInterface>(false);
    m_wired &= connectCurrentRun(m_timingLink.get(), m_currentRun.get());
    m_currentRun->setDatabaseProvider(m_store.get());
}

void Startup::createNextRun()
{
    // An archive run: it gets no hits and no store. Its fixed name, queued into its
    // model's thread ahead of every other call, is how the server's final pair
    // suggestions for the next run find it.
    m_nextRun = std::make_unique<RunModelInterface>(true);
    m_nextRun->setRunUuid(QStringLiteral("nextRunUuid"));
}

void Startup::createApiKeyStore(int waitMs)
{
    m_apiKeyStore =
        std::make_unique<ApiKeyStore>(QLatin1String(DataFolder::timingProgram),
                                      DataFolder::filePath(QLatin1String(DataFolder::settingsFile)));
    // The settings page shows the stored key; the secret service may take a moment.
    m_apiKeyStore->loadAndWait(waitMs);
}

void Startup::loadMainWindow(const QUrl &mainUrl)
{
    // With no URL the engine is left ready, its context properties set, for the caller to load a
    // document of its own.
    if (!mainUrl.isEmpty())
        m_engine->load(mainUrl);
}

// The names are the contract with the QML files, which find the objects by these strings at run
// time; a changed name shows up there and not in the build. The context takes no ownership: the
// objects stay with this Startup, so a caller's own context must be gone before it.
void Startup::publish(QQmlContext *context) const
{
    context->setContextProperty(QStringLiteral("dataLocation"), DataFolder::path());
    context->setContextProperty(QStringLiteral("tarselSystem"), m_timingLink.get());
    for (int view = 0; view < RegistrationViewCount; ++view)
        context->setContextProperty(QLatin1String(registrationViewName(RegistrationView(view))),
                                    m_registrationViews[size_t(view)].get());
    context->setContextProperty(QStringLiteral("currentRunModel"), m_currentRun.get());
    context->setContextProperty(QStringLiteral("nextRunModel"), m_nextRun.get());
    context->setContextProperty(QStringLiteral("runLogModel"), m_runLog.get());
    context->setContextProperty(QStringLiteral("scoreboardController"), m_scoreboardFacade.get());
    context->setContextProperty(QStringLiteral("hostDataExchanger"), m_serverLink.get());
    context->setContextProperty(QStringLiteral("apiKeyStore"), m_apiKeyStore.get());
}

void Startup::createRunLog()
{
    m_runLog = std::make_unique<RunLogFilterModel>(nullptr, m_store.get());
    RunLogModel *runLog = &m_runLog->runLog();
    // The current run and the log feed each other: a closed run goes into the log, and the log's
    // maximum run number goes back to the run.
    m_wired &= connected(
        QObject::connect(m_currentRun.get(), &RunModelInterface::runClosed, runLog, &RunLogModel::addNewRun));
    m_wired &= connected(QObject::connect(runLog, &RunLogModel::maxRunNumChanged, m_currentRun.get(),
                                          &RunModelInterface::maxRunNumChanged));
    m_wired &= connected(
        QObject::connect(m_store.get(), &DatabaseProvider::runLogLoaded, runLog, &RunLogModel::reloadRunLog));
    m_wired &=
        connected(QObject::connect(m_registrationList.get(), &RegistrationListModel::registrationListUpdated,
                                   runLog, &RunLogModel::regListUpdated));
}

void Startup::createScoreboards()
{
    // Its thread starts with it; every scoreboard gets a thread of its own.
    m_scoreboards = std::make_unique<ScoreboardController>();
    m_scoreboardFacade = std::make_unique<ScoreboardControllerProxy>(m_scoreboards.get());
    ScoreboardControllerProxy *facade = m_scoreboardFacade.get();
    // The facade is also the context object: the lambda runs in the facade's thread, and Qt drops
    // the connection when the facade goes, so the captured pointer is not used after that.
    m_wired &= connected(QObject::connect(
        m_scoreboards.get(), &ScoreboardController::pluginSignal, facade,
        [facade](const QString &event, const QJsonObject &jsonData) {
            ScoreboardControllerProxy::relayPluginSignal(facade, event, jsonData);
        },
        Qt::QueuedConnection));
    // Two sources feed the scoreboards, the current run's results and the decoder's data. Both are
    // queued, so showing them runs in the controller's thread and does not hold up the sender.
    m_wired &= connected(QObject::connect(m_currentRun.get(), &RunModelInterface::runResultsUpdated,
                                          m_scoreboards.get(), &ScoreboardController::showResults,
                                          Qt::QueuedConnection));
    m_wired &= connected(QObject::connect(m_timingLink->worker(), &TarselDataExchanger::scoreboardData,
                                          m_scoreboards.get(), &ScoreboardController::decoderScoreboardData,
                                          Qt::QueuedConnection));
}

void Startup::createServerLink()
{
    // The worker's thread starts with it.
    m_serverLink = std::make_unique<HostDataExchangerInterface>();
    HostDataExchangerInterface *link = m_serverLink.get();
    m_wired &= connectServerLink(link->worker(), m_currentRun.get(), m_nextRun.get());
    // Receivers of the same signal are connected in the order they must hear it.
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::raceLoaded, m_currentRun.get(),
                                          &RunModelInterface::raceLoaded));
    // A loaded race is connected to the current run, the run log, the archive run and the
    // registration list in that order; the journal, connected in the next step, comes last.
    RunLogModel *runLog = &m_runLog->runLog();
    m_wired &= connected(
        QObject::connect(link, &HostDataExchangerInterface::raceLoaded, runLog, &RunLogModel::raceLoaded));
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::raceLoaded,
                                          &m_runLog->archiveRun(), &RunModelInterface::raceLoaded));
    RegistrationListModel *registrations = m_registrationList.get();
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::raceLoaded, registrations,
                                          &RegistrationListModel::reloadRegistrationList));
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::raceRegItemsLoaded,
                                          registrations, &RegistrationListModel::reloadRegistrationList));
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::updateRaceFromRemote,
                                          registrations, &RegistrationListModel::updateFromRemote));
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::updateRaceFromRemote,
                                          m_currentRun.get(), &RunModelInterface::updateFromRemote));
}

void Startup::createJournal()
{
    // Its thread starts with it; journals of an earlier run wait for a race's key.
    m_journal = std::make_unique<JournalProcessor>();
    // Three objects feed the journal: the server link names the race, the run log supplies the
    // actions and the link's worker tells the server address.
    m_wired &= connected(QObject::connect(m_serverLink.get(), &HostDataExchangerInterface::raceLoaded,
                                          m_journal.get(), &JournalProcessor::raceLoaded));
    m_wired &= connected(QObject::connect(&m_runLog->runLog(), &RunLogModel::journalAction, m_journal.get(),
                                          &JournalProcessor::journalAction));
    m_wired &= connected(QObject::connect(m_serverLink->worker(), &HostDataExchanger::serverAddressUpdated,
                                          m_journal.get(), &JournalProcessor::setServerAddress));
}

// Uses the string form of connect, which looks the signatures up at run time: a misspelt or
// missing one compiles, then makes connect() fail and the result false. The remaining connections
// are still tried.
bool Startup::connectCurrentRun(TarselSystemInterface *timingLink, QObject *currentRun)
{
    QObject *worker = timingLink->worker();
    bool ok = connected(QObject::connect(worker, SIGNAL(laneHitReceived(int, int, qlonglong, bool)),
                                         currentRun, SLOT(processHitLane(int, int, qlonglong, bool))));
    ok &= connected(
        QObject::connect(currentRun, SIGNAL(displayWinner(int)), timingLink, SLOT(displayWinner(int))));
    // Both signals end in the same slot, so a result state forced before the start is prepared
    // just as a normal start is.
    ok &= connected(QObject::connect(currentRun, SIGNAL(resultStatePreForced(QJsonObject)), worker,
                                     SLOT(prepareStart(QJsonObject))));
    ok &= connected(QObject::connect(currentRun, SIGNAL(prepareStart(QJsonObject)), worker,
                                     SLOT(prepareStart(QJsonObject))));
    return ok;
}

bool Startup::connectServerLink(QObject *serverLink, QObject *currentRun, QObject *nextRun)
{
    bool ok = connected(QObject::connect(currentRun, SIGNAL(requestFinalBracketPair(QJsonObject)), serverLink,
                                         SLOT(requestFinalBracketPair(QJsonObject))));
    ok &= connected(QObject::connect(nextRun, SIGNAL(requestFinalBracketPair(QJsonObject)), serverLink,
                                     SLOT(requestFinalBracketPair(QJsonObject))));
    // The next run has no such connection: this link is sent the results of the current run alone.
    ok &= connected(QObject::connect(currentRun, SIGNAL(runResultsUpdated(QJsonObject)), serverLink,
                                     SLOT(updateCurrentRun(QJsonObject))));
    return ok;
}
