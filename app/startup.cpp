#include "startup.h"

#include "databaseprovider.h"
#include "hostdataexchangerinterface.h"
#include "journalprocessor.h"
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
    createCurrentRun();
    createNextRun();
    createServerLink();
    createJournal();
}

Startup::~Startup()
{
    // The reverse order of creation; each facade stops its worker's thread.
    m_journal.reset();
    m_serverLink.reset();
    m_nextRun.reset();
    m_currentRun.reset();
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

void Startup::createServerLink()
{
    // The worker's thread starts with it.
    m_serverLink = std::make_unique<HostDataExchangerInterface>();
    HostDataExchangerInterface *link = m_serverLink.get();
    m_wired &= connectServerLink(link->worker(), m_currentRun.get(), m_nextRun.get());
    // Receivers of the same signal are connected in the order they must hear it.
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::raceLoaded, m_currentRun.get(),
                                          &RunModelInterface::raceLoaded));
    // Not yet wired: the run log's raceLoaded and its archive run's raceLoaded, once the run log exists.
    // Not yet wired: the registration list's reload on raceLoaded and raceRegItemsLoaded, and its
    // updateFromRemote, once the registration list joins the start-up.
    m_wired &= connected(QObject::connect(link, &HostDataExchangerInterface::updateRaceFromRemote,
                                          m_currentRun.get(), &RunModelInterface::updateFromRemote));
}

void Startup::createJournal()
{
    // Its thread starts with it; journals of an earlier run wait for a race's key.
    m_journal = std::make_unique<JournalProcessor>();
    // Not yet wired: the run log's journalAction, once the run log exists.
    m_wired &= connected(QObject::connect(m_serverLink.get(), &HostDataExchangerInterface::raceLoaded,
                                          m_journal.get(), &JournalProcessor::raceLoaded));
    m_wired &= connected(QObject::connect(m_serverLink->worker(), &HostDataExchanger::serverAddressUpdated,
                                          m_journal.get(), &JournalProcessor::setServerAddress));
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
