#include "apikeystore.h"
#include "datafolder.h"
#include "firstline.h"
#include "loopbacksim.h"
#include "mprintdevicemanager.h"
#include "printersimprocess.h"
#include "privatecupsserver.h"
#include "quicktestharness.h"
#include "racecontrolfixture.h"
#include "runlogfiltermodel.h"
#include "screenshot.h"
#include "screenstartup.h"
#include "testharness.h"
#include "testracecontrolserver.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <memory>

// The real receipt printer manager; only the adapter's pairing is answered here, since
// no adapter answers on this machine.
class SeamPrinterManager : public MPrintDeviceManager
{
    Q_OBJECT
    Q_PROPERTY(QStringList pairingRequests MEMBER m_requests NOTIFY pairingRequested)

public:
    using MPrintDeviceManager::MPrintDeviceManager;

    // A device the discovery would report, by its class numbers.
    Q_INVOKABLE void discover(const QString &name, const QString &address, int major, int minor)
    {
        const quint32 classOfDevice = (quint32(major) << 8) | (quint32(minor) << 2);
        newDeviceDiscovered(QBluetoothDeviceInfo(QBluetoothAddress(address), name, classOfDevice));
    }
    // The adapter already knows the device as paired.
    Q_INVOKABLE void knowPaired(const QString &address)
    {
        m_paired.insert(QBluetoothAddress(address).toString());
    }
    // The file as before any printer was chosen, for the windows that follow.
    Q_INVOKABLE void forgetSavedPrinters()
    {
        QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
        for (const char *group : {"Print", "Bluetooth", "Wifi"})
            ini.remove(QLatin1String(group));
    }

signals:
    void pairingRequested();

protected:
    QBluetoothLocalDevice::Pairing pairingStatus(const QBluetoothAddress &address) const override
    {
        return m_paired.contains(address.toString()) ? QBluetoothLocalDevice::Paired
                                                     : QBluetoothLocalDevice::Unpaired;
    }
    // The adapter answers a moment later, as it would.
    void requestPairing(const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) override
    {
        m_requests.append(address.toString());
        emit pairingRequested();
        QTimer::singleShot(0, this, [this, address, pairing] {
            if (pairing == QBluetoothLocalDevice::Unpaired)
                m_paired.remove(address.toString());
            else
                m_paired.insert(address.toString());
            devicePaired(address, pairing);
        });
    }

private:
    QSet<QString> m_paired;
    QStringList m_requests;
};

// printer-sim on this process's own loopback address, as the screens see it.
class PrinterSimPeer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    // Where no printer listens.
    Q_PROPERTY(QString silentAddress READ silentAddress CONSTANT)

public:
    bool start() { return m_sim.start(QStringLiteral(PRINTER_SIM), MivaroTest::loopbackAddress(3)); }
    QString address() const { return MivaroTest::loopbackAddress(3).toString(); }
    int port() const { return 8266; }
    QString silentAddress() const { return MivaroTest::loopbackAddress(6).toString(); }

    // The lines matching `pattern` so far.
    Q_INVOKABLE int count(const QString &pattern) { return m_sim.count(pattern); }
    Q_INVOKABLE QStringList lines()
    {
        m_sim.poll();
        return m_sim.lines;
    }
    // The size of every raster image it has written so far, in order.
    Q_INVOKABLE QVariantList pngSizes() const
    {
        QVariantList sizes;
        const QDir dir(m_sim.pngDir());
        for (const QString &name : dir.entryList({QStringLiteral("raster-*.png")}, QDir::Files, QDir::Name)) {
            const QImage image(dir.filePath(name));
            sizes.append(QVariantMap{{QStringLiteral("width"), image.width()},
                                     {QStringLiteral("height"), image.height()}});
        }
        return sizes;
    }

private:
    MivaroTest::PrinterSimProcess m_sim;
};

// scoreboard-sim with a text board (type 117) and a picture board (type 0), each on its
// own loopback address, announcing to the console's scoreboard port.
class ScoreboardSimPeer : public QObject
{
    Q_OBJECT

public:
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SCOREBOARD_SIM),
                        {"--console", MivaroTest::loopbackAddress(1).toString(), "--log", m_logPath,
                         "--png-dir", m_folder.filePath(QStringLiteral("png")), "--announce-interval", "1000",
                         "--script", "-", "--board",
                         "117:1:0@" + MivaroTest::loopbackAddress(4).toString() + ":7002", "--board",
                         "0:1:0@" + MivaroTest::loopbackAddress(5).toString() + ":7003"});
        return MivaroTest::startedAndSaid(m_process, "ready");
    }
    // The log lines matching `pattern` so far.
    Q_INVOKABLE int count(const QString &pattern) const
    {
        return LoopbackSim::countLines(m_logPath, pattern);
    }
    // The last log line matching `pattern`, without its time.
    Q_INVOKABLE QString last(const QString &pattern) const
    {
        const QStringList lines = matching(pattern);
        return lines.isEmpty() ? QString() : lines.last();
    }
    // Every log line matching `pattern` so far, in order, without their times.
    Q_INVOKABLE QStringList matching(const QString &pattern) const
    {
        return LoopbackSim::matchingLines(m_logPath, pattern);
    }
    ~ScoreboardSimPeer() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_folder;
    QString m_logPath = m_folder.filePath(QStringLiteral("sim.log"));
    QProcess m_process;
};

// The private CUPS server the system printer route prints on, with an office queue and
// a ticket printer's "POS" queue.
class CupsPeer : public QObject
{
    Q_OBJECT

public:
    bool start()
    {
        if (!m_cups.start())
            return false;
        // Before the first print: this process only ever speaks to its own scheduler.
        qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());
        return m_cups.addQueue(QStringLiteral("A-Office")) && m_cups.addQueue(QStringLiteral("B-POS"));
    }
    QString errorString() const { return m_cups.errorString(); }
    Q_INVOKABLE int jobCount() { return m_cups.jobs().size(); }
    Q_INVOKABLE QString jobQueue(int index) { return m_cups.jobs().value(index).queue; }
    Q_INVOKABLE QSize jobImageSize(int index)
    {
        return PrivateCupsServer::documentImageSize(m_cups.jobs().value(index).documentPath);
    }

private:
    PrivateCupsServer m_cups;
};

// What the store would load into the run log, handed to the real run log.
class RunLogFeed : public QObject
{
    Q_OBJECT

public:
    explicit RunLogFeed(ScreenStartup &startUp) : m_startUp(startUp) {}
    // As the store's "runLogLoaded" reaches it.
    Q_INVOKABLE void load(const QJsonArray &runs)
    {
        m_startUp.startup()->runLog().runLog().reloadRunLog(runs);
    }
    Q_INVOKABLE void clear() { m_startUp.startup()->runLog().clearAll(); }

private:
    ScreenStartup &m_startUp;
};

// The secret service as the test sees it from outside the program: under the private
// session bus and unlocked keyring of the keyring run.
class KeyringPeer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ active CONSTANT)

public:
    static constexpr const char *legacyKey = "legacy-key-4711";

    static bool active() { return qgetenv("MIVARO_TEST_KEYRING") == "1"; }
    // Before start-up: a key where older versions kept it, in clear in the file.
    static void writeLegacyKey()
    {
        QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerApiKey"), QLatin1String(legacyKey));
    }
    Q_INVOKABLE QString legacy() const { return QLatin1String(legacyKey); }
    // What secret-tool finds under the program's entry.
    Q_INVOKABLE QString lookup() const
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {"lookup", "server", "Mivaro", "user", "processingServerApiKey"});
        if (!tool.waitForFinished(10000))
            return QStringLiteral("(secret-tool did not finish)");
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // Whether any file under HOME or the keyring's data folder holds `text` in clear.
    Q_INVOKABLE bool filesHold(const QString &text) const
    {
        const QByteArray wanted = text.toUtf8();
        for (const QString &root : {QDir::homePath(), QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))}) {
            if (root.isEmpty())
                continue;
            QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile file(files.next());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains(wanted))
                    return true;
            }
        }
        return false;
    }
    // The key a new start of the program reads.
    Q_INVOKABLE QString keyAfterRestart() const
    {
        ApiKeyStore store(QLatin1String(DataFolder::timingProgram),
                          DataFolder::filePath(QLatin1String(DataFolder::settingsFile)));
        return store.loadAndWait(10000) ? store.apiKey() : QStringLiteral("(not read)");
    }
    Q_INVOKABLE bool settingsFileHolds(const QString &text) const
    {
        QFile file(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
    }
};

// controller-sim at the address the console probes, playing the timing controllers.
class ControllerSimPeer : public QObject
{
    Q_OBJECT

public:
    bool start()
    {
        return m_sim.start(QStringLiteral(CONTROLLER_SIM), MivaroTest::loopbackAddress(2),
                           MivaroTest::loopbackAddress(1), QStringLiteral("xbee"), m_logPath);
    }
    // The log lines matching `pattern` so far.
    Q_INVOKABLE int count(const QString &pattern) const
    {
        return LoopbackSim::countLines(m_logPath, pattern);
    }
    // Every log line matching `pattern` so far, in order.
    Q_INVOKABLE QStringList matching(const QString &pattern) const
    {
        return LoopbackSim::matchingLines(m_logPath, pattern);
    }

private:
    QTemporaryDir m_folder;
    QString m_logPath = m_folder.filePath(QStringLiteral("controllers.log"));
    LoopbackSim::SimProcess m_sim;
};

// The race-control server program on this process's own loopback address, and the test
// playing the ticket printing program at it.
class RaceControlPeer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString httpAddress READ httpAddress CONSTANT)
    Q_PROPERTY(QString key READ key CONSTANT)

public:
    RaceControlPeer() : m_server(7)
    {
        // The ticket printing program says its hello every 5 s; the server tells the
        // timing program of each.
        m_hello.setInterval(5000);
        QObject::connect(&m_hello, &QTimer::timeout, this,
                         [this] { m_printer.send(RaceControlTest::printerHello(key())); });
    }
    bool start() { return m_server.start({}, RaceControlTest::environment(key())); }
    QString httpAddress() const { return m_server.httpBase(); }
    static QString key() { return QStringLiteral("screens-key"); }

    // Connects as the ticket printing program and says its hello.
    Q_INVOKABLE bool connectPrinter()
    {
        if (!m_printer.open(m_server.wsUrl()))
            return false;
        m_printer.send(RaceControlTest::printerHello(key()));
        m_hello.start();
        return true;
    }
    Q_INVOKABLE void disconnectPrinter()
    {
        m_hello.stop();
        m_printer.socket.close();
    }
    // The frames with `action` the printer has heard so far (kept, not taken).
    Q_INVOKABLE QVariantList framesHeard(const QString &action) const
    {
        QVariantList frames;
        for (const QString &text : m_printer.messages) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(QLatin1String("action")).toString() == action)
                frames.append(frame.toVariantMap());
        }
        return frames;
    }
    // The printer's acknowledgement, as the ticket printing program sends it.
    Q_INVOKABLE void acknowledge()
    {
        m_printer.send({{"apiKey", key()}, {"action", "ticketPrinted"}, {"appKind", "tarselTicketPrinter"}});
    }

private:
    RaceControlTest::Server m_server;
    RaceControlTest::WsClient m_printer;
    QTimer m_hello;
};

// A race-control server of the test's own at the address the settings name, keeping
// every request and WebSocket frame: where the key went is read there.
class KeyServerPeer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString httpAddress READ httpAddress CONSTANT)

public:
    bool start()
    {
        TestRaceControlServer::Reply races;
        races.body = R"({"status":"ok","code":"racesList","racesList":[]})";
        m_server.script("/racecontrol/getraceslist.php", races);
        return m_server.listen(MivaroTest::loopbackAddress(8), 8000);
    }
    QString httpAddress() const { return m_server.httpAddress(); }

    Q_INVOKABLE int connections() const { return m_server.webSocketConnections; }
    // Each hello heard, as {connection, apiKey}, in order.
    Q_INVOKABLE QVariantList hellos() const
    {
        QVariantList found;
        for (const TestRaceControlServer::Frame &frame : m_server.frames) {
            const QJsonObject json = frame.json();
            if (!json.contains(QLatin1String("action")) && json.contains(QLatin1String("appKind")))
                found.append(QVariantMap{{QStringLiteral("connection"), frame.connection},
                                         {QStringLiteral("apiKey"), json.value(QLatin1String("apiKey"))}});
        }
        return found;
    }
    // The key of every request, in the order they came.
    Q_INVOKABLE QVariantList requests() const
    {
        QVariantList found;
        for (const TestRaceControlServer::Request &request : m_server.requests)
            found.append(
                QVariantMap{{QStringLiteral("path"), QString::fromLatin1(request.path)},
                            {QStringLiteral("apiKey"), request.json.value(QLatin1String("apiKey"))}});
        return found;
    }

private:
    TestRaceControlServer m_server;
};

// The settings and printing screens over the real start-up objects.
class SettingsScreensSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_startUp.prepare();
        // A program started twice meets the test's own server at its stored address.
        const bool restarted = !ScreenStartup::restartRun().isEmpty();
        if (KeyringPeer::active() && !restarted)
            KeyringPeer::writeLegacyKey();
        if (restarted && !m_keyServer.start())
            qFatal("the test's race-control server did not start");
        if (!m_cups.start())
            qFatal("no private CUPS server: %s", qPrintable(m_cups.errorString()));
        if (!m_printer.start())
            qFatal("printer-sim did not start");
        if (!m_boards.start())
            qFatal("scoreboard-sim did not start");
        if (!m_controllers.start())
            qFatal("controller-sim did not start");
        if (!m_raceControl.start())
            qFatal("the race-control server program did not start");
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_startUp.publish(engine);
        if (!m_manager)
            m_manager = std::make_unique<SeamPrinterManager>();
        engine->rootContext()->setContextProperty(QStringLiteral("seamManager"), m_manager.get());
        engine->rootContext()->setContextProperty(QStringLiteral("printerSim"), &m_printer);
        engine->rootContext()->setContextProperty(QStringLiteral("runLogFeed"), &m_feed);
        engine->rootContext()->setContextProperty(QStringLiteral("scoreboardSim"), &m_boards);
        engine->rootContext()->setContextProperty(QStringLiteral("cups"), &m_cups);
        engine->rootContext()->setContextProperty(QStringLiteral("screens"), this);
        engine->rootContext()->setContextProperty(QStringLiteral("keyring"), &m_keyring);
        engine->rootContext()->setContextProperty(QStringLiteral("raceControl"), &m_raceControl);
        engine->rootContext()->setContextProperty(QStringLiteral("controllerSim"), &m_controllers);
        engine->rootContext()->setContextProperty(QStringLiteral("keyServer"), &m_keyServer);
    }
    // A group of the settings file as the program wrote it.
    Q_INVOKABLE QVariantMap savedGroup(const QString &group) const
    {
        QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
        ini.beginGroup(group);
        QVariantMap values;
        for (const QString &key : ini.childKeys())
            values.insert(key, ini.value(key));
        return values;
    }

    // A screenshot kept with the build's test artifacts.
    Q_INVOKABLE bool saveShot(QQuickItem *item, const QString &name) const
    {
        return MivaroTest::saveShot(item,
                                    QStringLiteral(MIVARO_ARTIFACTS_DIR "/") + name + QStringLiteral(".png"));
    }

    void cleanupTestCase()
    {
        m_manager.reset();
        m_startUp.reset();
    }

private:
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
    CupsPeer m_cups;
    KeyringPeer m_keyring;
    RaceControlPeer m_raceControl;
    KeyServerPeer m_keyServer;
    ControllerSimPeer m_controllers;
    PrinterSimPeer m_printer;
    ScoreboardSimPeer m_boards;
    RunLogFeed m_feed{m_startUp};
    std::unique_ptr<SeamPrinterManager> m_manager;
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_settingsscreens, SettingsScreensSetup)
#include "tst_settingsscreens.moc"
