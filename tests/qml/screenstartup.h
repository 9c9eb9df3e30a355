#pragma once

#include "loopbacksim.h"
#include "startup.h"

#include <QBluetoothLocalDevice>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QString>

#include <memory>

// The real start-up objects for the screens' tests: the timing link on this process's
// own loopback addresses, everything published to the test engine as the program
// publishes it to its own, and a folder for the screenshots.
class ScreenStartup
{
public:
    explicit ScreenStartup(QString artifactsFolder) : m_artifactsFolder(std::move(artifactsFolder)) {}

    // Which start of a program started twice on one data folder this process plays
    // (MIVARO_TEST_RESTART): "first", "again", or empty for a test run alone.
    static QString restartRun() { return qEnvironmentVariable("MIVARO_TEST_RESTART"); }

    // From the setup's applicationAvailable(). A start "again" keeps the settings file
    // the first one left, as a program started again finds it.
    void prepare() const
    {
        Startup::prepareProcess();
        // The receipt printer manager of the settings page writes its trace at warning
        // level; its own tests check those lines, the screens' tests do not.
        QLoggingCategory::setFilterRules(
            QStringLiteral("mivaro.printing.warning=false\nqt.bluetooth*.warning=false"));
        // The Bluetooth stack says once per process that this machine has no adapter;
        // let it say so before the tests watch the warnings (its platform lines are off above).
        QBluetoothLocalDevice adapterProbe;
        if (restartRun() != QLatin1String("again"))
            LoopbackSim::writeSettings(MivaroTest::loopbackAddress(1),
                                       MivaroTest::loopbackAddress(2).toString());
        QDir().mkpath(m_artifactsFolder);
    }

    // From the setup's qmlEngineAvailable(): creates the objects once, publishes them to
    // every engine.
    void publish(QQmlEngine *engine)
    {
        if (!m_startUp)
            m_startUp = std::make_unique<Startup>(Startup::Options{true, QUrl()});
        m_startUp->publish(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("artifactsFolder"), m_artifactsFolder);
    }

    void reset() { m_startUp.reset(); }
    // The objects, once published; for tests that feed them as their peers would.
    Startup *startup() const { return m_startUp.get(); }

private:
    QString m_artifactsFolder;
    std::unique_ptr<Startup> m_startUp;
};
