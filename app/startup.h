#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>

class ApiKeyStore;
class DatabaseProvider;
class HostDataExchangerInterface;
class JournalProcessor;
class QQmlApplicationEngine;
class QQmlContext;
class RegistrationListFilterModel;
class RegistrationListModel;
class RunLogFilterModel;
class RunModelInterface;
class ScoreboardController;
class ScoreboardControllerProxy;
class TarselSystemInterface;

// The timing program's long-lived objects, created in the order of the program's
// start-up and wired as it wires them; destroyed in the reverse order, the QML engine
// (whose bindings hold the others) first. The one place that knows them all: the
// program's main, console-demo (the console without its window) and the tests create
// one. The data folder and its settings are prepared before it is created, the
// application object exists, and the process was prepared with prepareProcess().
//
// Each object has a step of its own, in start-up order, that creates it and makes
// the connections that start with it; a new object is added as a step at its place
// and a member at the same place, so that the order of destruction follows.
class Startup
{
public:
    // The racer selectors' views of the registration list, in the order of creation.
    enum RegistrationView {
        LeftRacers,
        RightRacers,
        LeftArchiveRacers,
        RightArchiveRacers,
        LeftNextRacers,
        RightNextRacers,
        RegistrationViewCount
    };

    struct Options
    {
        // With the screens: the window icon, names and fonts, the QML engine with
        // the context properties, the API key read, and the main window loaded
        // (a QGuiApplication is needed). Without them: the timing job alone.
        bool screens = false;
        // The main window; an empty URL loads none (the screens' tests load their own).
        QUrl mainUrl{QStringLiteral("qrc:/main.qml")};
        // How long the API key read may hold up the main window.
        int apiKeyWaitMs = 3000;
    };

    // Registers the style singleton, the printing types, the meta-types that queued
    // signals carry and the program's resources, and installs the CA certificates:
    // once per process, before the application object.
    static void prepareProcess();

    Startup() : Startup(Options{}) {}
    explicit Startup(const Options &options);
    ~Startup();
    Startup(const Startup &) = delete;
    Startup &operator=(const Startup &) = delete;

    DatabaseProvider &store() const { return *m_store; }
    TarselSystemInterface &timingLink() const { return *m_timingLink; }
    RegistrationListModel &registrationList() const { return *m_registrationList; }
    RegistrationListFilterModel &registrationView(RegistrationView view) const
    {
        return *m_registrationViews[view];
    }
    // The QML context property under which the screens know the view.
    static const char *registrationViewName(RegistrationView view);
    RunModelInterface &currentRun() const { return *m_currentRun; }
    RunModelInterface &nextRun() const { return *m_nextRun; }
    // The QML "runLogModel"; it owns the run log.
    RunLogFilterModel &runLog() const { return *m_runLog; }
    ScoreboardController &scoreboards() const { return *m_scoreboards; }
    ScoreboardControllerProxy &scoreboardFacade() const { return *m_scoreboardFacade; }
    HostDataExchangerInterface &serverLink() const { return *m_serverLink; }
    JournalProcessor &journal() const { return *m_journal; }
    // Null without the screens.
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    ApiKeyStore *apiKeyStore() const { return m_apiKeyStore.get(); }

    // False when a connection could not be made (Qt has then warned).
    bool isWired() const { return m_wired; }

    // Sets every context property the screens use on `context` (with the screens).
    void publish(QQmlContext *context) const;

    // The run being timed meets the timing link: its hits from the link's worker, its
    // winner to the link, its start preparation (and a result state forced before the
    // start) to the worker, in that order. By signature, so that `currentRun` is the run
    // facade or anything with processHitLane(int,int,qlonglong,bool) and the signals
    // displayWinner(int), resultStatePreForced(QJsonObject), prepareStart(QJsonObject).
    // Returns false (Qt has then warned) when one of them is missing.
    static bool connectCurrentRun(TarselSystemInterface *timingLink, QObject *currentRun);

    // The server link's worker hears both runs' final pair requests and publishes the
    // current run's every document. By signature, as above: `serverLink` has the slots
    // requestFinalBracketPair(QJsonObject) and updateCurrentRun(QJsonObject), the runs
    // the signals requestFinalBracketPair(QJsonObject) and runResultsUpdated(QJsonObject).
    static bool connectServerLink(QObject *serverLink, QObject *currentRun, QObject *nextRun);

private:
    // The window icon, the application's names and its fonts; the fonts are taken
    // out again when it goes, after the engine.
    class Appearance;

    void createStore();
    void createAppearance();
    void createEngine(const QUrl &mainUrl);
    void createTimingLink();
    void createRegistrationList();
    void createCurrentRun();
    void createNextRun();
    void createRunLog();
    void createScoreboards();
    void createServerLink();
    void createJournal();
    void createApiKeyStore(int waitMs);
    void loadMainWindow(const QUrl &mainUrl);

    // In the order of creation.
    std::unique_ptr<DatabaseProvider> m_store;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<TarselSystemInterface> m_timingLink;
    std::unique_ptr<RegistrationListModel> m_registrationList;
    std::array<std::unique_ptr<RegistrationListFilterModel>, RegistrationViewCount> m_registrationViews;
    std::unique_ptr<RunModelInterface> m_currentRun;
    std::unique_ptr<RunModelInterface> m_nextRun;
    std::unique_ptr<RunLogFilterModel> m_runLog;
    std::unique_ptr<ScoreboardController> m_scoreboards;
    std::unique_ptr<ScoreboardControllerProxy> m_scoreboardFacade;
    std::unique_ptr<HostDataExchangerInterface> m_serverLink;
    std::unique_ptr<JournalProcessor> m_journal;
    std::unique_ptr<ApiKeyStore> m_apiKeyStore;
    bool m_wired = true;
};
