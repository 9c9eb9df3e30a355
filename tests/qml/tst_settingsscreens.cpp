#include "datafolder.h"
#include "loopbacksim.h"
#include "mprintdevicemanager.h"
#include "printersimprocess.h"
#include "privatecupsserver.h"
#include "quicktestharness.h"
#include "runlogfiltermodel.h"
#include "screenshot.h"
#include "screenstartup.h"
#include "testharness.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QDir>
#include <QImage>
#include <QJsonArray>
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
    // A group of the file as the managers wrote it.
    Q_INVOKABLE QVariantMap savedGroup(const QString &group)
    {
        QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
        ini.beginGroup(group);
        QVariantMap values;
        for (const QString &key : ini.childKeys())
            values.insert(key, ini.value(key));
        return values;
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
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        return m_process.readLine().trimmed() == "ready";
    }
    // The log lines matching `pattern` so far.
    Q_INVOKABLE int count(const QString &pattern) const
    {
        return LoopbackSim::countLines(m_logPath, pattern);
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

// The settings and printing screens over the real start-up objects.
class SettingsScreensSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_startUp.prepare();
        if (!m_cups.start())
            qFatal("no private CUPS server: %s", qPrintable(m_cups.errorString()));
        if (!m_printer.start())
            qFatal("printer-sim did not start");
        if (!m_boards.start())
            qFatal("scoreboard-sim did not start");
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
    PrinterSimPeer m_printer;
    ScoreboardSimPeer m_boards;
    RunLogFeed m_feed{m_startUp};
    std::unique_ptr<SeamPrinterManager> m_manager;
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_settingsscreens, SettingsScreensSetup)
#include "tst_settingsscreens.moc"
