/*
 * Gives the Qt Quick screen tests their surroundings and a testKit object through which QML drives
 * and inspects them. The servers and queues are set up before the first engine exists; the
 * start-up objects are then made and published into the root context of each engine that appears.
 * Test cases change settings, push frames or restart the start-up objects, then read back the
 * resulting frames, print jobs, stored key and settings file. Tear-down drops the start-up objects
 * while both servers are still there.
 */
#include "apikeystore.h"
#include "datafolder.h"
#include "printerstartup.h"
#include "privatecupsserver.h"
#include "quicktestharness.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

// The screens over the program's real start-up objects, with the test server on
// this process's own loopback address and the private CUPS server's queues; built
// twice, without a session bus and on a private one with a secret service.
class PrinterScreensSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        PrinterStartup::prepareProcess();
        QDir().mkpath(DataFolder::path(QLatin1String(DataFolder::ticketPrinterProgram)));
        QDir().mkpath(QStringLiteral(MIVARO_ARTIFACTS_DIR));
        m_cups = std::make_unique<PrivateCupsServer>();
        // No test function is running yet to take a failure, so a missing piece of the set-up ends
        // the whole run through qFatal.
        if (!m_cups->start())
            qFatal("no private CUPS server: %s", qPrintable(m_cups->errorString()));
        // The CUPS client library reads this variable to find its server, so it has to be set
        // before printers are looked up, or the machine's own queues would show.
        qputenv("CUPS_SERVER", m_cups->socketPath().toLocal8Bit());
        const QString ppd = m_work.filePath(QStringLiteral("tall.ppd"));
        QFile file(ppd);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(PrivateCupsServer::ticketPpd(204, 14000, 0).toLatin1()) <= 0)
            qFatal("cannot write the PPD");
        // Closing flushes the buffered PPD to disk; addQueue below is handed only its path.
        file.close();
        for (const QString &queue :
             {QStringLiteral("A-Office"), QStringLiteral("pos-lower"), QStringLiteral("B-POS")})
            m_cups->addQueue(queue, queue == QLatin1String("A-Office") ? QString() : ppd);
        m_server = std::make_unique<TestRaceControlServer>();
        if (!m_server->listen(MivaroTest::loopbackAddress(1), 8000))
            qFatal("the test server cannot listen");
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Qt Quick Test calls this for each QML test file, with a new engine each time: existing
        // start-up objects carry over and only the publishing is repeated.
        if (!m_startUp)
            m_startUp = std::make_unique<PrinterStartup>(PrinterStartup::Options{QUrl()});
        m_startUp->publish(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("testKit"), this);
        m_engine = engine;
    }
    void cleanupTestCase()
    {
        m_startUp.reset();
        m_server.reset();
        m_cups.reset();
    }

    // A program start after the last one ended: its objects made anew, the window
    // (the TestCase's) already gone.
    Q_INVOKABLE void restart()
    {
        // Emptied first, because assigning straight away would build the new objects while the old
        // ones still lived. The publishing below needs m_engine, so this works only after
        // qmlEngineAvailable.
        m_startUp.reset();
        m_startUp = std::make_unique<PrinterStartup>(PrinterStartup::Options{QUrl()});
        m_startUp->publish(m_engine->rootContext());
    }
    // The key the secret service holds for the program, as a next start reads it.
    Q_INVOKABLE QString storedKey()
    {
        // Nothing here writes no-settings.ini, so the program's own settings file cannot supply
        // the key.
        ApiKeyStore reader(QLatin1String(DataFolder::ticketPrinterProgram),
                           m_work.filePath(QStringLiteral("no-settings.ini")));
        return reader.loadAndWait(10000) ? reader.apiKey() : QStringLiteral("(no answer)");
    }
    Q_INVOKABLE void writeSetting(const QString &key, const QString &value)
    {
        // The QSettings destructor writes the value out, so a later read of the file finds it.
        QSettings settings(DataFolder::filePath(QLatin1String(DataFolder::settingsFile),
                                                QLatin1String(DataFolder::ticketPrinterProgram)),
                           QSettings::IniFormat);
        settings.setValue(key, value);
    }
    Q_INVOKABLE QString serverAddress() const { return m_server->httpAddress(); }
    Q_INVOKABLE void push(const QString &frame) { m_server->push(frame); }
    Q_INVOKABLE int frameCount(const QString &action) const
    {
        return m_server->framesWithAction(action).size();
    }
    Q_INVOKABLE QString lastFrame(const QString &action) const
    {
        const auto frames = m_server->framesWithAction(action);
        return frames.isEmpty() ? QString() : frames.last().text;
    }
    Q_INVOKABLE int webSocketConnections() const { return m_server->webSocketConnections; }
    Q_INVOKABLE int jobCount() { return m_cups->jobs().size(); }
    // value() answers an index past the end with a default-made Job, where at() would assert.
    Q_INVOKABLE QString jobQueue(int index) { return m_cups->jobs().value(index).queue; }
    // The pixel size of the one image of a job's PDF.
    Q_INVOKABLE QSize jobImageSize(int index)
    {
        return PrivateCupsServer::documentImageSize(m_cups->jobs().value(index).documentPath);
    }
    Q_INVOKABLE bool settingsFileHolds(const QString &text) const
    {
        QFile file(DataFolder::filePath(QLatin1String(DataFolder::settingsFile),
                                        QLatin1String(DataFolder::ticketPrinterProgram)));
        // A file that cannot be opened gives false, just like text that is absent.
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
    }
    Q_INVOKABLE bool saveShot(QQuickItem *item, const QString &name)
    {
        const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
        if (!result)
            return false;
        // The grab finishes in a later frame; the spy is attached before wait() runs the event
        // loop, so the signal cannot slip by.
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        return ready.wait(5000) && saveArtifact(result->image(), name);
    }

private:
    static bool saveArtifact(const QImage &image, const QString &name)
    {
        return !image.isNull() &&
               image.save(QStringLiteral(MIVARO_ARTIFACTS_DIR "/") + name + QStringLiteral(".png"));
    }

    QTemporaryDir m_work;
    std::unique_ptr<PrivateCupsServer> m_cups;
    std::unique_ptr<TestRaceControlServer> m_server;
    std::unique_ptr<PrinterStartup> m_startUp;
    QQmlEngine *m_engine = nullptr;
};

// The build names each run of these screens (QUICK_TEST_NAME) and its folder of TestCases.
int main(int argc, char **argv)
{
    MivaroTest::prepareEnvironment();
    PrinterScreensSetup setup;
    return MivaroTest::runQuickTests(argc, argv, QUICK_TEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}
#include "tst_printerscreens.moc"
