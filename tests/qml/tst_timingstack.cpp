// The timing page with the peers it has on race day, each a real program on this
// process's own loopback addresses: the race-control server program with the demo
// races and a sprint race imported, controller-sim, scoreboard-sim, and a ticket printer's WebSocket.
#include "controllersimlink.h"
#include "datafolder.h"
#include "firstline.h"
#include "quicktestharness.h"
#include "racecontrolfixture.h"
#include "screenstartup.h"
#include "storereader.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QJsonObject demoRaces()
{
    QFile file(QStringLiteral(DEMO_RACE_FILE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo races");
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A start-to-finish sprint race beside the demo races.
QJsonObject sprintRace()
{
    const QString uuid = QStringLiteral("3f4c1d2e-5a6b-4c7d-8e9f-0a1b2c3d4e5f");
    const QJsonObject race{
        {"raceUuid", uuid},
        {"raceName", "Спринт<br>старт-финиш"},
        {"startDate", "2026-06-22"},
        {"raceState", 0},
        {"competitionKind", 1},
        {"distanceKind", 2},
        {"raceClasses", QJsonArray{QJsonObject{{"classUuid", "7c2e9a41-0b3d-4f5e-8a6b-1c2d3e4f5a6b"},
                                               {"className", "Открытый"},
                                               {"isHandicap", false}}}},
        {"pendingFinals", QJsonObject()}};
    return QJsonObject{{"races", QJsonObject{{uuid, race}}},
                       {"regItems", QJsonObject{{uuid, QJsonObject()}}}};
}

} // namespace

// The race-control server program, and a ticket printer on its WebSocket that
// announces itself as the ticket printing program does and acknowledges every
// request it hears.
class RaceServerLink : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 addressIndex = 4;

    bool start()
    {
        if (m_server.import(demoRaces()).exitCode != 0 || m_server.import(sprintRace()).exitCode != 0 ||
            !m_server.start())
            return false;
        QObject::connect(
            &m_printer.socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                if (frame.value(QLatin1String("action")).toString() != QLatin1String("printTicket"))
                    return;
                m_printRequests.append(frame.toVariantMap());
                m_printer.send(QJsonObject{
                    {"apiKey", apiKey()}, {"action", "ticketPrinted"}, {"appKind", "tarselTicketPrinter"}});
            });
        if (!m_printer.open(m_server.wsUrl()))
            return false;
        m_printer.send(RaceControlTest::printerHello(apiKey()));
        m_printerHello.setInterval(5000);
        QObject::connect(&m_printerHello, &QTimer::timeout, this,
                         [this] { m_printer.send(RaceControlTest::printerHello(apiKey())); });
        m_printerHello.start();
        return true;
    }
    void stop()
    {
        m_printerHello.stop();
        m_printer.socket.close();
        m_server.stop();
    }

    // The program alone, on the same data, for a server that goes down and comes back.
    Q_INVOKABLE void stopServer() { m_server.stop(); }
    Q_INVOKABLE bool startServer()
    {
        m_server.output.clear();
        return m_server.start();
    }

    static QString apiKey() { return RaceControlTest::keyB; }
    QString httpBase() const { return m_server.httpBase(); }

    // The runs the server keeps for the race, as its next race load gives them.
    Q_INVOKABLE QVariantList serverRuns(const QString &raceUuid)
    {
        const RaceControlTest::HttpAnswer answer =
            m_server.post(QStringLiteral("/racecontrol/loadrace.php"),
                          QJsonObject{{"racesList", QJsonArray{raceUuid}}, {"fullLoad", true}}, apiKey());
        return answer.json.value(QLatin1String("runs")).toObject().value(raceUuid).toArray().toVariantList();
    }
    // Journal items uploaded as another console of the race would; the HTTP status.
    Q_INVOKABLE int uploadJournal(const QString &raceUuid, const QVariantList &items)
    {
        const QJsonArray logItems = QJsonArray::fromVariantList(items);
        return m_server
            .post(QStringLiteral("/journals/process_tarsel_journal.php"),
                  QJsonObject{{"raceUuid", raceUuid},
                              {"logPos", 0},
                              {"logSize", logItems.size()},
                              {"logItems", logItems}},
                  apiKey())
            .status;
    }
    // Every "printTicket" frame the ticket printer heard, in order.
    Q_INVOKABLE QVariantList printRequests() const { return m_printRequests; }

private:
    RaceControlTest::Server m_server{addressIndex};
    RaceControlTest::WsClient m_printer;
    QTimer m_printerHello;
    QVariantList m_printRequests;
};

// scoreboard-sim with one board, its script on standard input, its log counted.
class ScoreboardSimLink : public QObject
{
    Q_OBJECT

public:
    // `board` as TYPE:NODE:SERIAL; the board gets this process's address 5.
    Q_INVOKABLE bool start(const QString &board)
    {
        stop();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SCOREBOARD_SIM),
                        {"--console", MivaroTest::loopbackAddress(1).toString(), "--board",
                         board + QLatin1Char('@') + MivaroTest::loopbackAddress(5).toString(), "--script",
                         "-", "--log", m_folder.filePath(QStringLiteral("board.log"))});
        return MivaroTest::startedAndSaid(m_process, "ready");
    }
    Q_INVOKABLE void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Q_INVOKABLE int logged(const QString &pattern) const
    {
        return LoopbackSim::countLines(m_folder.filePath(QStringLiteral("board.log")), pattern);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// What the console keeps in its data folder, read by a second connection.
class ConsoleFiles : public QObject
{
    Q_OBJECT

public:
    // The rows of a query on the console's store.
    Q_INVOKABLE QVariantList storeRows(const QString &sql, const QVariantList &values = {}) const
    {
        QVariantList rows;
        for (const QVariantList &row : StoreTest::Reader().rows(sql, values))
            rows.append(QVariant(row));
        return rows;
    }
    Q_INVOKABLE bool exists(const QString &name) const { return QFile::exists(DataFolder::filePath(name)); }
};

class TimingStackSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_startUp.prepare();
        if (!m_server.start())
            qFatal("the race-control server program did not start");
        QSettings ini(MivaroTest::dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), m_server.httpBase());
        // Without a secret service the key of the file is used for the run.
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerApiKey"), RaceServerLink::apiKey());
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_startUp.publish(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("controllerSim"), &m_sim);
        engine->rootContext()->setContextProperty(QStringLiteral("raceServer"), &m_server);
        engine->rootContext()->setContextProperty(QStringLiteral("scoreboardSim"), &m_boards);
        engine->rootContext()->setContextProperty(QStringLiteral("consoleFiles"), &m_files);
    }
    void cleanupTestCase()
    {
        m_sim.stop();
        m_boards.stop();
        m_startUp.reset();
        m_server.stop();
    }

private:
    RaceServerLink m_server;
    ControllerSimLink m_sim;
    ScoreboardSimLink m_boards;
    ConsoleFiles m_files;
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_timingstack, TimingStackSetup)
#include "tst_timingstack.moc"
