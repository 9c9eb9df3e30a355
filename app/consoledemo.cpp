// The QTest event helpers below process events through qApp, which they take for a
// QApplication when the widgets module is in the build; this program has a
// QGuiApplication.
#undef QT_WIDGETS_LIB

#include "consoledemo.h"

#include "databaseprovider.h"
#include "hostdataexchangerinterface.h"
#include "journalprocessor.h"
#include "runmodelinterface.h"
#include "scoreboardcontrollerproxy.h"
#include "tarselsysteminterface.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

namespace {

// One lane of a scripted run: the start number entered for the racer, then the times the simulator
// is told to play. The number is text because it goes into the lane's field as it stands.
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

// The pairs repeat when there are more runs than pairs: index 3 gives the first pair again.
// showResults also asks before the first run, with index -1; the unsigned cast keeps the remainder
// inside the table.
const DemoRun &demoRun(int index)
{
    return demoRuns[size_t(index) % (sizeof demoRuns / sizeof demoRuns[0])];
}

// A lane or field absent from the results becomes an empty string, so a half-filled result still
// gives a line. The values are taken with toString(), which gives nothing for a JSON number: they
// must arrive as formatted text.
QString laneText(const QJsonObject &results, const char *side)
{
    const QJsonObject lane = results.value(QLatin1String(side)).toObject();
    return QStringLiteral("%1 #%2: RT %3 60ft %4 ET %5 %6 km/h")
        .arg(QLatin1String(side), lane.value("racerData").toObject().value("num").toString(),
             lane.value("rt").toString(), lane.value("_60ft").toString(), lane.value("et").toString(),
             lane.value("spd").toString());
}

// The order is that of the simulator's run command: reaction, 60 ft, elapsed time. The first
// pair's left lane gives "450 1800 9000".
QString laneNumbers(const LaneRun &lane)
{
    return QStringLiteral("%1 %2 %3").arg(lane.rt).arg(lane.sixtyFt).arg(lane.et);
}

Startup::Options startupOptions(const ConsoleDemo::Options &options)
{
    Startup::Options startup;
    startup.screens = options.screens;
    return startup;
}

} // namespace

// The store, timing link and current run are references into m_startup, so m_startup must stay
// declared before them. With the screens the race's UUID stays empty until racesListed picks a
// race; otherwise a new one is made here, so the store can't hold earlier runs under it.
ConsoleDemo::ConsoleDemo(const Options &options)
    : m_options(options),
      m_raceUuid(options.screens ? QString() : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_startup(startupOptions(options)), m_store(m_startup.store()), m_timing(m_startup.timingLink()),
      m_currentRun(m_startup.currentRun())
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("timed out")); });
    m_retry.setInterval(100);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_retryStep && m_retryStep()) {
            m_retry.stop();
            m_retryStep = nullptr;
        }
    });
    connect(&m_sim, &QProcess::readyReadStandardOutput, this, &ConsoleDemo::simOutput);
    connect(&m_sim, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) {
        // Phase Done marks an end the demo asked for. A killed process also reports an error,
        // which must not count as a failure then.
        if (m_phase != Phase::Done)
            fail(QStringLiteral("controller-sim: ") + m_sim.errorString());
    });
    // Before phase Done even exit code 0 is a failure, since the simulator has to stay until it is
    // told to quit.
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
    connect(&m_startup.scoreboardFacade(), &ScoreboardControllerProxy::scoreboardState, this,
            &ConsoleDemo::scoreboardState);
    if (options.screens) {
        HostDataExchangerInterface *link = &m_startup.serverLink();
        connect(link, &HostDataExchangerInterface::racesListLoaded, this, &ConsoleDemo::racesListed);
        connect(link, &HostDataExchangerInterface::raceLoaded, this, &ConsoleDemo::raceLoaded);
        connect(link, &HostDataExchangerInterface::hostError, this, &ConsoleDemo::serverError);
    }
}

// stop() and stopSim() may kill the simulator without waiting for it. The wait here, 5 seconds at
// most, lets the process end before its QProcess is destroyed.
ConsoleDemo::~ConsoleDemo()
{
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
}

// Checks the wiring, makes a race ready and launches the simulator; the rest is driven by signals.
// A failure here emits finished() before this returns, so the receiver must be connected first.
void ConsoleDemo::start()
{
    if (!m_startup.isWired())
        return fail(QStringLiteral("the current run cannot be wired to the timing link"));
    if (m_options.screens) {
        if (!window())
            return fail(QStringLiteral("the main window did not load"));
        window()->requestActivate();
        say(QStringLiteral("main window loaded; waiting for the race-control server's race list"));
    } else {
        // A race of its own, so that every closed run is stored.
        m_currentRun.raceLoaded(QJsonObject{
            {"races",
             QJsonObject{{m_raceUuid, QJsonObject{{"raceName", QStringLiteral("Демо-заезды<br>Трасса")}}}}}});
        // With the screens this stays false until raceLoaded has the start numbers of the picked
        // race.
        m_raceReady = true;
    }
    say(QStringLiteral("store: %1").arg(m_store.databasePath()));

    // The limit covers the whole demo: 30 seconds plus 30 for each run, scaled. Two runs in real
    // time get 90000 ms; at time scale 0 the factor is held at 0.1, which leaves 36000 ms.
    m_deadline.start(int(30000 + m_options.runs * 30000 * qMax(m_options.timeScale, 0.1)));
    // The simulator's errors go straight to the demo's own stderr, while its stdout stays readable
    // for simOutput. The mode applies to the next start, so it is set before it.
    m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString log =
        QFileInfo(m_store.databasePath()).absolutePath() + QStringLiteral("/controller-sim.log");
    m_sim.start(m_options.simProgram,
                {"--address", m_options.simAddress.toString(), "--console",
                 m_options.consoleAddress.toString(), "--family", m_options.family, "--script", "-", "--log",
                 log, "--time-scale", QString::number(m_options.timeScale)});
}

// Output may arrive in pieces or several lines at once; an unfinished line stays in the buffer
// until its end comes. Only "ready" matters, and only in phase Starting, which the script's
// opening commands don't change: readyToRun decides when to go on.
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

// Only the first synchronised state counts. Later updates return early, so this can't begin a run
// twice.
void ConsoleDemo::controllerUpdated()
{
    const QJsonObject state = m_timing.property("mainController").toJsonObject();
    if (m_synchronised || !state.value("syncState").toBool())
        return;
    m_synchronised = true;
    say(QStringLiteral("controllers online and synchronised"));
    if (readyToRun())
        prepareNextRun();
}

// Each scoreboard counts once, by its id, however often it reports. One that disconnects later
// stays in the list, as the list answers only who has been seen.
void ConsoleDemo::scoreboardState(const QJsonObject &state)
{
    const QString id = state.value("scoreboardId").toString();
    if (!state.value("connected").toBool() || id.isEmpty() || m_boards.contains(id))
        return;
    m_boards.append(id);
    say(QStringLiteral("scoreboard %1 connected").arg(id));
    if (m_phase == Phase::Starting && readyToRun())
        prepareNextRun();
}

// Synchronisation, the race and the scoreboards can come in any order, so each of their handlers
// asks here and the last to arrive begins the first run. prepareNextRun leaves phase Starting, so
// no other handler can begin it again.
bool ConsoleDemo::readyToRun() const
{
    return m_phase == Phase::Starting && m_synchronised && m_raceReady && m_boards.size() >= m_options.boards;
}

// Enters the racers for the next run. The index starts at -1, so the first call makes it 0,
// printed as run 1. The phase is set before the numbers are entered because showResults looks for
// the pair only in phase Preparing.
void ConsoleDemo::prepareNextRun()
{
    ++m_runIndex;
    m_phase = Phase::Preparing;
    const QPair<QString, QString> racers = racerNumbers(m_runIndex);
    say(QStringLiteral("run %1 of %2: #%3 against #%4")
            .arg(m_runIndex + 1)
            .arg(m_options.runs)
            .arg(racers.first, racers.second));
    if (m_options.screens)
        return typeRacers(racers.first, racers.second);
    m_currentRun.updateRacerNum(QStringLiteral("left"), racers.first, true);
    m_currentRun.updateRacerNum(QStringLiteral("right"), racers.second, true);
}

// Takes the start numbers two at a time and wraps round. With five numbers, run index 2 takes
// positions 4 and 0. Two neighbouring positions differ whenever there are at least two numbers;
// with fewer, the demo's own pair is used.
QPair<QString, QString> ConsoleDemo::racerNumbers(int index) const
{
    // Before the first run: the first pair.
    index = qMax(index, 0);
    if (m_startNumbers.size() < 2) {
        const DemoRun &run = demoRun(index);
        return {QLatin1String(run.left.num), QLatin1String(run.right.num)};
    }
    const int count = int(m_startNumbers.size());
    return {m_startNumbers.at((2 * index) % count), m_startNumbers.at((2 * index + 1) % count)};
}

// Moves a run along from the results: in phase Preparing it presses start once the pair is in, in
// phase Running it closes the run once it is finished. It also prints each changed line while
// running.
void ConsoleDemo::showResults(const QJsonObject &results)
{
    const QString line = QStringLiteral("%1 | %2 | %3 | winner %4")
                             .arg(results.value("runName").toString(), laneText(results, "left"),
                                  laneText(results, "right"), results.value("winner").toString());
    if (line != m_lastLine && m_phase == Phase::Running)
        say(line);
    // Remembered in every phase, so that the first line of a run is printed only if it differs
    // from what was there before the start.
    m_lastLine = line;

    const DemoRun &run = demoRun(m_runIndex);
    const QPair<QString, QString> racers = racerNumbers(m_runIndex);
    const auto num = [&results](const char *side) {
        return results.value(QLatin1String(side))
            .toObject()
            .value("racerData")
            .toObject()
            .value("num")
            .toString();
    };
    // Both lanes must show the expected numbers. The results that follow the first number alone,
    // or still carry the previous pair, don't start the run.
    if (m_phase == Phase::Preparing && num("left") == racers.first && num("right") == racers.second) {
        // The pair stands on the start line: press start, as the operator would.
        m_phase = Phase::Running;
        // For the first pair and the XBee family the command reads "run 450 1800 9000 470 1850
        // 9100"; for the other it begins with "drag".
        const QString lanes = laneNumbers(run.left) + QLatin1Char(' ') + laneNumbers(run.right);
        // The XBee tree answers the start by lights; these controllers start on their own tree.
        const QString verb =
            m_options.family == QLatin1String("qvtx") ? QStringLiteral("drag ") : QStringLiteral("run ");
        m_sim.write((verb + lanes + QStringLiteral("\nanswers 10000\n")).toUtf8());
        say(QStringLiteral("start by lights"));
        if (m_options.screens)
            return pressStart();
        m_timing.doStartByLights(false, false, results);
    } else if (m_phase == Phase::Running && results.value("isFinished").toBool()) {
        // The operator's close: stop the race, close the run, clear the lanes for the next.
        m_phase = Phase::Closing;
        if (m_options.screens)
            return pressClose();
        m_timing.stopRace();
        m_currentRun.close();
        m_currentRun.reset();
    }
}

// The store's answer, not the close itself, lets the next run begin. An answer outside phase
// Closing is counted and printed but moves nothing on.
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
    // With two runs, index 0 leads to the next run and index 1 to the summary.
    if (m_runIndex + 1 < m_options.runs)
        return prepareNextRun();
    m_phase = Phase::Summing;
    // The method is looked up by name at run time, so renaming it or changing its argument still
    // compiles, but the log never comes and the deadline ends the demo. The answer arrives through
    // runLogLoaded in summarise.
    QMetaObject::invokeMethod(&m_store, "loadRaceFromDb", Qt::QueuedConnection,
                              Q_ARG(QJsonArray, QJsonArray{m_raceUuid}));
}

// Prints the race as read back from the store and compares the number of runs with the number
// asked for. Logs loaded in another phase are ignored.
void ConsoleDemo::summarise(const QJsonArray &runs)
{
    if (m_phase != Phase::Summing)
        return;
    say(QStringLiteral("%1 run(s) of the race in %2:").arg(runs.size()).arg(m_store.databasePath()));
    for (const QJsonValue &value : runs) {
        const QJsonObject run = value.toObject();
        // A run without a winner index reads as -1 and is printed as "none"; 0 is the left lane, 1
        // the right.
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
    if (runs.size() != m_options.runs)
        return fail(QStringLiteral("%1 run(s) stored, %2 expected").arg(runs.size()).arg(m_options.runs));
    if (m_options.screens)
        return awaitJournal();
    finish();
}

// The simulator's exit code counts as well, even when every run was stored. It is known only after
// the process has ended, so stopSim comes first. m_finished is set after the check, because fail()
// does nothing once it is set.
void ConsoleDemo::finish()
{
    stopSim();
    if (m_sim.exitStatus() != QProcess::NormalExit || m_sim.exitCode() != 0)
        return fail(QStringLiteral("controller-sim reported a failure, see controller-sim.log"));
    m_deadline.stop();
    m_finished = true;
    emit finished(0);
}

// Picks the race from the first list only: once m_raceUuid is set, later lists are ignored.
// Without a requested UUID the first race whose state isn't 2 is taken, and a race with no state
// counts as such.
void ConsoleDemo::racesListed(const QJsonArray &races)
{
    if (m_phase != Phase::Starting || !m_raceUuid.isEmpty())
        return;
    QString name;
    int rowIndex = -1;
    for (int i = 0; i < races.size(); ++i) {
        const QJsonObject race = races.at(i).toObject();
        const QString uuid = race.value("raceUuid").toString();
        if (m_options.raceUuid.isEmpty() ? race.value("raceState").toInt() != 2
                                         : uuid == m_options.raceUuid) {
            m_raceUuid = uuid;
            name = race.value("raceName").toString();
            rowIndex = i;
            break;
        }
    }
    if (m_raceUuid.isEmpty())
        return fail(
            QStringLiteral("the race-control server lists %1 race(s), none of them %2")
                .arg(races.size())
                .arg(m_options.raceUuid.isEmpty() ? QStringLiteral("unfinished") : m_options.raceUuid));
    say(QStringLiteral("the race-control server lists %1 race(s); loading \"%2\"")
            .arg(races.size())
            .arg(name.replace(QStringLiteral("<br>"), QStringLiteral(" "))));
    // The operator's pick in the race dialog: the race's row, then "Загрузить".
    retry([this, rowIndex] {
        QQuickItem *dialog = item(QStringLiteral("selectRaceDialog"));
        if (!dialog || !dialog->isVisible())
            return false;
        // The dialog lists the races in the order the server gave them.
        const QList<QQuickItem *> rows = visualItems(dialog, QStringLiteral("raceRow"));
        // The row is found by its index property, since visualItems returns rows in the order of
        // the child items. The load button is clicked only after the row took its click; if either
        // can't be clicked yet, the whole step is tried again.
        for (QQuickItem *row : rows) {
            if (row->property("index").toInt() != rowIndex)
                continue;
            return click(item(QStringLiteral("rowArea"), row)) &&
                   click(item(QStringLiteral("loadButton"), dialog));
        }
        return false;
    });
}

// Serves two loads. The first gives the start numbers for the runs; the one awaitJournal asks for
// in phase Uploading gives the server's count of runs. A reply without the chosen race is ignored.
void ConsoleDemo::raceLoaded(const QJsonObject &loaded)
{
    const QJsonObject race = loaded.value("races").toObject().value(m_raceUuid).toObject();
    if (race.isEmpty())
        return;
    if (m_phase == Phase::Uploading) {
        const int runs = int(race.value("runs").toArray().size());
        say(QStringLiteral("the race-control server holds %1 run(s) of the race").arg(runs));
        // The race may have had runs on the server before the demo, so more than expected is
        // accepted and only fewer is a failure.
        if (runs < m_options.runs)
            return fail(QStringLiteral("the race-control server got %1 run(s), %2 expected")
                            .arg(runs)
                            .arg(m_options.runs));
        return finish();
    }
    if (m_raceReady)
        return;
    QStringList numbers;
    const QJsonObject items = race.value("regItems").toObject();
    for (const QJsonValue &value : items)
        numbers.append(value.toObject().value("startNum").toString());
    // A registration without a start number can't be typed into a lane, so it is dropped. The
    // numeric order puts "7" before "12", where plain text order would put it after.
    numbers.removeAll(QString());
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(numbers.begin(), numbers.end(), collator);
    m_startNumbers = numbers;
    m_raceReady = true;
    say(QStringLiteral("race loaded: %1 registration(s)").arg(numbers.size()));
    if (readyToRun())
        prepareNextRun();
}

// An error of the link ends the demo in whatever phase it comes; after finished() fail() ignores
// it.
void ConsoleDemo::serverError(const QString &kind, const QString &message)
{
    fail(QStringLiteral("the race-control server link failed: %1 %2").arg(kind, message));
}

void ConsoleDemo::typeRacers(const QString &left, const QString &right)
{
    // The operator types each lane's start number into its field.
    retry([this, left, right] {
        QQuickItem *runControl = item(QStringLiteral("runControl"));
        QQuickItem *leftField =
            item(QStringLiteral("searchText"), item(QStringLiteral("leftRacer"), runControl));
        QQuickItem *rightField =
            item(QStringLiteral("searchText"), item(QStringLiteral("rightRacer"), runControl));
        // Each "not yet" answer comes before the first key is sent, so a repeated step can't type
        // a number twice.
        if (!leftField || !rightField || !leftField->isVisible())
            return false;
        // After a close the left number has the focus already; at the first run the
        // operator clicks into it.
        if (!leftField->hasActiveFocus() && !click(leftField))
            return false;
        if (!leftField->hasActiveFocus())
            return false;
        // Enter confirms a number (picking the registered racer) and moves on to the
        // right lane's number.
        typeText(left);
        QTest::keyClick(window(), Qt::Key_Return);
        if (!rightField->hasActiveFocus()) {
            fail(QStringLiteral("the right lane's number did not take the focus after Enter"));
            // True although it failed: false would make retry() keep the step and start the timer
            // that fail() has just stopped.
            return true;
        }
        typeText(right);
        QTest::keyClick(window(), Qt::Key_Return);
        return true;
    });
}

// The characters are sent as Latin-1 key codes, so a start number must not hold others: they would
// turn into 0.
void ConsoleDemo::typeText(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window(), c.toLatin1());
}

void ConsoleDemo::pressStart()
{
    retry([this] {
        QQuickItem *start = item(QStringLiteral("startButton"));
        // The button is read only to learn when a start is possible; the start itself is given by
        // the key.
        if (!start || !start->isEnabled())
            return false;
        QTest::keyClick(window(), Qt::Key_F4);
        return true;
    });
}

// Sent once, without a retry: showResults calls this when the run is finished. It takes the place
// of the three calls made there without the screens.
void ConsoleDemo::pressClose()
{
    QTest::keyClick(window(), Qt::Key_F6);
}

// The phase is set first because raceLoaded tells this load from the first one by it. An empty
// folder alone isn't taken as success: the server's own count, checked in raceLoaded, decides.
void ConsoleDemo::awaitJournal()
{
    m_phase = Phase::Uploading;
    say(QStringLiteral("waiting for the race's journal to reach the race-control server"));
    // A journal the server confirmed whole is deleted.
    retry([this] {
        const QDir journals(JournalProcessor::journalsPath());
        if (!journals.entryList({m_raceUuid + QStringLiteral(".*")}, QDir::Files).isEmpty())
            return false;
        m_startup.serverLink().doLoadRace(QJsonArray{m_raceUuid});
        return true;
    });
}

// The first attempt is made at once, so a step that can already be done needs no timer. There is
// room for one waiting step: a new one that has to wait replaces the old.
void ConsoleDemo::retry(std::function<bool()> step)
{
    if (step())
        return;
    m_retryStep = std::move(step);
    m_retry.start();
}

// Null when there is no engine, when no root object was loaded or when the first one isn't a
// window. start() checks this once for the steps that follow.
QQuickWindow *ConsoleDemo::window() const
{
    QQmlApplicationEngine *engine = m_startup.engine();
    if (!engine || engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine->rootObjects().first());
}

// Without `within` the search covers the whole window. It tries the QObject tree first and then
// the visual one, and returns the first match or null.
QQuickItem *ConsoleDemo::item(const QString &name, QObject *within) const
{
    if (!within)
        within = window();
    if (!within)
        return nullptr;
    if (QQuickItem *found = within->findChild<QQuickItem *>(name))
        return found;
    // A view's delegates are its content item's visual children only.
    QQuickItem *root = qobject_cast<QQuickItem *>(within);
    // The window is no item itself, so the visual search begins at its content item.
    if (!root)
        root = window()->contentItem();
    const QList<QQuickItem *> found = visualItems(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// Searches depth first, an item before the items inside it. The root itself isn't tested, and a
// null root gives an empty list.
QList<QQuickItem *> ConsoleDemo::visualItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            found.append(child);
        found += visualItems(child, name);
    }
    return found;
}

// False means the target can't take a click yet, which makes the calling step try again. True says
// only that both events were delivered. They are sent synchronously, so a caller can check the
// focus straight afterwards.
bool ConsoleDemo::click(QQuickItem *target)
{
    if (!target || !target->isVisible() || !target->isEnabled() || !target->window())
        return false;
    // A press and a release at the item's centre, delivered as the window gets them.
    QQuickWindow *window = target->window();
    // An item 200 by 40 is clicked at its own (100, 20), converted to window coordinates; the
    // events take the same point as local and as window position.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    const QPointF global = window->mapToGlobal(centre.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

// The phase goes to Done before "quit" is sent, so that the exit isn't reported as an early end.
// This blocks for up to 10 seconds, then kills the process.
void ConsoleDemo::stopSim()
{
    m_phase = Phase::Done;
    if (m_sim.state() == QProcess::NotRunning)
        return;
    m_sim.write("quit\n");
    if (!m_sim.waitForFinished(10000))
        m_sim.kill();
}

void ConsoleDemo::stop()
{
    // The simulator may be holding its script on a wait: it would hear "quit" too late.
    m_phase = Phase::Done;
    if (m_sim.state() != QProcess::NotRunning)
        m_sim.kill();
    fail(QStringLiteral("stopped"));
}

// Only the first reason is reported, and finished() is emitted once: later calls return at the
// guard. Setting m_finished first keeps a failure raised while the simulator is being stopped from
// coming through again.
void ConsoleDemo::fail(const QString &reason)
{
    if (m_finished)
        return;
    m_finished = true;
    std::fprintf(stderr, "console-demo: %s\n", qPrintable(reason));
    m_deadline.stop();
    m_retry.stop();
    stopSim();
    emit finished(1);
}

void ConsoleDemo::say(const QString &line)
{
    QTextStream out(stdout);
    // Qt::endl flushes, so each line appears at once even when the output goes to a pipe or a
    // file.
    out << line << Qt::endl;
}
