#include "controllersimlink.h"
#include "quicktestharness.h"
#include "screenstartup.h"

#include <QSettings>

// The timing page over the real start-up objects, with the timing link bound to this
// process's own loopback address and controller-sim beside it.
class TimingPageSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        m_startUp.prepare();
        // A race-control server that is down: nothing listens at this address.
        QSettings ini(MivaroTest::dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"),
                     QStringLiteral("http://%1:8000").arg(MivaroTest::loopbackAddress(4).toString()));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_startUp.publish(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("controllerSim"), &m_sim);
    }
    void cleanupTestCase()
    {
        m_sim.stop();
        m_startUp.reset();
    }

private:
    ControllerSimLink m_sim;
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_timingpage, TimingPageSetup)
#include "tst_timingpage.moc"
