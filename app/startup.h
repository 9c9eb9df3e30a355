#pragma once

#include <QObject>

#include <array>
#include <memory>

class DatabaseProvider;
class RegistrationListFilterModel;
class RegistrationListModel;
class RunLogFilterModel;
class RunModelInterface;
class TarselSystemInterface;

// The timing program's long-lived objects, created in the order of the program's
// start-up and wired as it wires them; destroyed in the reverse order. The one place
// that knows both: the program's main and console-demo (the console without its
// window) create one, the end-to-end tests too. The data folder and its settings are
// prepared before it is created.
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

    Startup();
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

    // False when a connection could not be made (Qt has then warned).
    bool isWired() const { return m_wired; }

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
    void createStore();
    void createTimingLink();
    void createRegistrationList();
    void createCurrentRun();
    void createNextRun();
    void createRunLog();

    // In the order of creation.
    std::unique_ptr<DatabaseProvider> m_store;
    std::unique_ptr<TarselSystemInterface> m_timingLink;
    std::unique_ptr<RegistrationListModel> m_registrationList;
    std::array<std::unique_ptr<RegistrationListFilterModel>, RegistrationViewCount> m_registrationViews;
    std::unique_ptr<RunModelInterface> m_currentRun;
    std::unique_ptr<RunModelInterface> m_nextRun;
    std::unique_ptr<RunLogFilterModel> m_runLog;
    bool m_wired = true;
};
