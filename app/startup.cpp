#include "startup.h"

#include "databaseprovider.h"
#include "registrationlistfiltermodel.h"
#include "registrationlistmodel.h"
#include "runlogfiltermodel.h"
#include "runmodelinterface.h"
#include "tarselsysteminterface.h"

namespace {

bool connected(const QMetaObject::Connection &connection)
{
    return bool(connection);
}

} // namespace

Startup::Startup()
{
    createStore();
    createTimingLink();
    createRegistrationList();
    createCurrentRun();
    createNextRun();
    createRunLog();
}

Startup::~Startup()
{
    // The run models, destroyed first, wait for the store's answers: told to stop, the
    // store gives up a locked database instead of keeping the program from exiting.
    m_store->stop();
    // The reverse order of creation; each facade stops its worker's thread.
    m_runLog.reset();
    m_nextRun.reset();
    m_currentRun.reset();
    for (auto view = m_registrationViews.rbegin(); view != m_registrationViews.rend(); ++view)
        view->reset();
    m_registrationList.reset();
    m_timingLink.reset();
    m_store.reset();
}

void Startup::createStore()
{
    // Prepares the schema here, then serves from its own thread.
    m_store = std::make_unique<DatabaseProvider>();
}

void Startup::createTimingLink()
{
    // The worker's thread starts with it.
    m_timingLink = std::make_unique<TarselSystemInterface>();
}

void Startup::createRegistrationList()
{
    m_registrationList = std::make_unique<RegistrationListModel>();
    for (auto &view : m_registrationViews)
        view = std::make_unique<RegistrationListFilterModel>();
    // The sources are given in the order of the screens, not of creation.
    for (RegistrationView view :
         {LeftRacers, RightRacers, LeftNextRacers, RightNextRacers, LeftArchiveRacers, RightArchiveRacers})
        m_registrationViews[view]->setSourceModel(m_registrationList.get());
}

const char *Startup::registrationViewName(RegistrationView view)
{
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
    // An archive run: it gets no hits and no store.
    m_nextRun = std::make_unique<RunModelInterface>(true);
}

void Startup::createRunLog()
{
    m_runLog = std::make_unique<RunLogFilterModel>(nullptr, m_store.get());
    RunLogModel *runLog = &m_runLog->runLog();
    // Still to come with the server link and the journal: its race documents to the run log
    // and its archive run, and the run log's journal actions to the journal.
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

bool Startup::connectCurrentRun(TarselSystemInterface *timingLink, QObject *currentRun)
{
    QObject *worker = timingLink->worker();
    bool ok = connected(QObject::connect(worker, SIGNAL(laneHitReceived(int, int, qlonglong, bool)),
                                         currentRun, SLOT(processHitLane(int, int, qlonglong, bool))));
    ok &= connected(
        QObject::connect(currentRun, SIGNAL(displayWinner(int)), timingLink, SLOT(displayWinner(int))));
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
    ok &= connected(QObject::connect(currentRun, SIGNAL(runResultsUpdated(QJsonObject)), serverLink,
                                     SLOT(updateCurrentRun(QJsonObject))));
    return ok;
}
