#include "consoledemo.h"

#include "databaseprovider.h"
#include "runmodelinterface.h"
#include "tarselsysteminterface.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

namespace {

struct LaneRun
{
    const char *num;
    int rt;
    int sixtyFt;
    int et;
};

struct DemoRun
{
    LaneRun left;
    LaneRun right;
};

// The pairs the demo times, in turn.
const DemoRun demoRuns[] = {
    {{"12", 450, 1800, 9000}, {"34", 470, 1850, 9100}},
    {{"7", 520, 1900, 9400}, {"21", 430, 1780, 8900}},
    {{"5", 400, 1700, 8800}, {"18", 610, 2010, 9800}},
};

const DemoRun &demoRun(int index)
{
    return demoRuns[size_t(index) % (sizeof demoRuns / sizeof demoRuns[0])];
}

QString laneText(const QJsonObject &results, const char *side)
{
    const QJsonObject lane = results.value(QLatin1String(side)).toObject();
    return QStringLiteral("%1 #%2: RT %3 60ft %4 ET %5 %6 km/h")
        .arg(QLatin1String(side), lane.value("racerData").toObject().value("num").toString(),
             lane.value("rt").toString(), lane.value("_60ft").toString(), lane.value("et").toString(),
             lane.value("spd").toString());
}

QString laneNumbers(const LaneRun &lane)
{
    return QStringLiteral("%1 %2 %3").arg(lane.rt).arg(lane.sixtyFt).arg(lane.et);
}

} // namespace

ConsoleDemo::ConsoleDemo(const Options &options)
    : m_options(options), m_raceUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_store(m_startup.store()), m_timing(m_startup.timingLink()), m_currentRun(m_startup.currentRun())
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("timed out")); });
    connect(&m_sim, &QProcess::readyReadStandardOutput, this, &ConsoleDemo::simOutput);
    connect(&m_sim, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) {
        if (m_phase != Phase::Done)
            fail(QStringLiteral("controller-sim: ") + m_sim.errorString());
    });
    connect(&m_sim, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this](int code) {
        if (m_phase != Phase::Done)
            fail(QStringLiteral("controller-sim ended early with code %1").arg(code));
    });
    connect(&m_timing, &TarselSystemInterface::mainControllerUpdated, this, &ConsoleDemo::controllerUpdated);
    connect(&m_currentRun, &RunModelInterface::runResultsUpdated, this, &ConsoleDemo::showResults);
    connect(&m_currentRun, &RunModelInterface::runClosed, this, [this](const QJsonObject &run) {
        say(QStringLiteral("closed %1 of race \"%2\", winner %3; sent to the store")
                .arg(run.value("runName").toString(), run.value("raceName").toString(),
                     run.value("winner").toString()));
    });
    connect(&m_store, &DatabaseProvider::runSaved, this, &ConsoleDemo::runStored);
    connect(&m_store, &DatabaseProvider::runLogLoaded, this, &ConsoleDemo::summarise);
}

ConsoleDemo::~ConsoleDemo()
{
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
}

void ConsoleDemo::start()
{
    if (!m_startup.isWired())
        return fail(QStringLiteral("the current run cannot be wired to the timing link"));
    // A race of its own, so that every closed run is stored.
    m_currentRun.raceLoaded(QJsonObject{
        {"races",
         QJsonObject{{m_raceUuid, QJsonObject{{"raceName", QStringLiteral("Демо-заезды<br>Трасса")}}}}}});
    say(QStringLiteral("store: %1").arg(m_store.databasePath()));

    m_deadline.start(int(20000 + m_options.runs * 30000 * qMax(m_options.timeScale, 0.1)));
    m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString log =
        QFileInfo(m_store.databasePath()).absolutePath() + QStringLiteral("/controller-sim.log");
    m_sim.start(m_options.simProgram,
                {"--address", m_options.simAddress.toString(), "--console",
                 m_options.consoleAddress.toString(), "--family", m_options.family, "--script", "-", "--log",
                 log, "--time-scale", QString::number(m_options.timeScale)});
}

void ConsoleDemo::simOutput()
{
    while (m_sim.canReadLine()) {
        const QByteArray line = m_sim.readLine().trimmed();
        if (line != "ready" || m_phase != Phase::Starting)
            continue;
        say(QStringLiteral("controller-sim (%1) ready at %2; waiting for the controllers' clock")
                .arg(m_options.family, m_options.simAddress.toString()));
        m_sim.write("sync 10000\ntree full 500\n");
    }
}

void ConsoleDemo::controllerUpdated()
{
    const QJsonObject state = m_timing.property("mainController").toJsonObject();
    if (m_synchronised || !state.value("syncState").toBool())
        return;
    m_synchronised = true;
    say(QStringLiteral("controllers online and synchronised"));
    prepareNextRun();
}

void ConsoleDemo::prepareNextRun()
{
    ++m_runIndex;
    m_phase = Phase::Preparing;
    const DemoRun &run = demoRun(m_runIndex);
    say(QStringLiteral("run %1 of %2: #%3 against #%4")
            .arg(m_runIndex + 1)
            .arg(m_options.runs)
            .arg(QLatin1String(run.left.num), QLatin1String(run.right.num)));
    m_currentRun.updateRacerNum(QStringLiteral("left"), QLatin1String(run.left.num), true);
    m_currentRun.updateRacerNum(QStringLiteral("right"), QLatin1String(run.right.num), true);
}

void ConsoleDemo::showResults(const QJsonObject &results)
{
    const QString line = QStringLiteral("%1 | %2 | %3 | winner %4")
                             .arg(results.value("runName").toString(), laneText(results, "left"),
                                  laneText(results, "right"), results.value("winner").toString());
    if (line != m_lastLine && m_phase == Phase::Running)
        say(line);
    m_lastLine = line;

    const DemoRun &run = demoRun(m_runIndex);
    const auto num = [&results](const char *side) {
        return results.value(QLatin1String(side))
            .toObject()
            .value("racerData")
            .toObject()
            .value("num")
            .toString();
    };
    if (m_phase == Phase::Preparing && num("left") == QLatin1String(run.left.num) &&
        num("right") == QLatin1String(run.right.num)) {
        // The pair stands on the start line: press start, as the operator would.
        m_phase = Phase::Running;
        const QString lanes = laneNumbers(run.left) + QLatin1Char(' ') + laneNumbers(run.right);
        // The XBee tree answers the start by lights; these controllers start on their own tree.
        const QString verb =
            m_options.family == QLatin1String("qvtx") ? QStringLiteral("drag ") : QStringLiteral("run ");
        m_sim.write((verb + lanes + QStringLiteral("\nanswers 10000\n")).toUtf8());
        say(QStringLiteral("start by lights"));
        m_timing.doStartByLights(false, false, results);
    } else if (m_phase == Phase::Running && results.value("isFinished").toBool()) {
        // The operator's close: stop the race, close the run, clear the lanes for the next.
        m_phase = Phase::Closing;
        m_timing.stopRace();
        m_currentRun.close();
        m_currentRun.reset();
    }
}

void ConsoleDemo::runStored(const QJsonObject &reply)
{
    if (reply.contains("error"))
        return fail(QStringLiteral("the store did not keep the run: ") + reply.value("error").toString());
    ++m_storedCount;
    say(QStringLiteral("stored run %1 as row %2")
            .arg(reply.value("runUuid").toString())
            .arg(reply.value("runDbId").toVariant().toLongLong()));
    if (m_phase != Phase::Closing)
        return;
    if (m_runIndex + 1 < m_options.runs)
        return prepareNextRun();
    m_phase = Phase::Summing;
    QMetaObject::invokeMethod(&m_store, "loadRaceFromDb", Qt::QueuedConnection,
                              Q_ARG(QJsonArray, QJsonArray{m_raceUuid}));
}

void ConsoleDemo::summarise(const QJsonArray &runs)
{
    if (m_phase != Phase::Summing)
        return;
    say(QStringLiteral("%1 run(s) of the race in %2:").arg(runs.size()).arg(m_store.databasePath()));
    for (const QJsonValue &value : runs) {
        const QJsonObject run = value.toObject();
        const int winner = run.value("winnerIndex").toInt(-1);
        say(QStringLiteral("  %1: #%2 ET %3 ms, #%4 ET %5 ms, winner %6")
                .arg(run.value("runName").toString(),
                     run.value("left").toObject().value("racerData").toObject().value("num").toString())
                .arg(run.value("left").toObject().value("etValue").toInt())
                .arg(run.value("right").toObject().value("racerData").toObject().value("num").toString())
                .arg(run.value("right").toObject().value("etValue").toInt())
                .arg(winner == 0   ? "left"
                     : winner == 1 ? "right"
                                   : "none"));
    }
    stopSim();
    if (runs.size() != m_options.runs)
        return fail(QStringLiteral("%1 run(s) stored, %2 expected").arg(runs.size()).arg(m_options.runs));
    if (m_sim.exitStatus() != QProcess::NormalExit || m_sim.exitCode() != 0)
        return fail(QStringLiteral("controller-sim reported a failure, see controller-sim.log"));
    m_deadline.stop();
    emit finished(0);
}

void ConsoleDemo::stopSim()
{
    m_phase = Phase::Done;
    if (m_sim.state() == QProcess::NotRunning)
        return;
    m_sim.write("quit\n");
    if (!m_sim.waitForFinished(10000))
        m_sim.kill();
}

void ConsoleDemo::fail(const QString &reason)
{
    std::fprintf(stderr, "console-demo: %s\n", qPrintable(reason));
    m_deadline.stop();
    stopSim();
    emit finished(1);
}

void ConsoleDemo::say(const QString &line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}
