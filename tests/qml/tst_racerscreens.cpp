#include "quicktestharness.h"
#include "screenstartup.h"

// The lane results views, the hits log and the race selection dialog over the real
// start-up objects (the style, the hits list model, the data folder).
class RacerScreensSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_startUp.prepare(); }
    void qmlEngineAvailable(QQmlEngine *engine) { m_startUp.publish(engine); }
    void cleanupTestCase() { m_startUp.reset(); }

private:
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_racerscreens, RacerScreensSetup)
#include "tst_racerscreens.moc"
