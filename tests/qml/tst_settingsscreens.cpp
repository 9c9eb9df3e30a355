#include "quicktestharness.h"
#include "screenstartup.h"

#include <QObject>

// The settings and printing screens over the real start-up objects.
class SettingsScreensSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_startUp.prepare(); }
    void qmlEngineAvailable(QQmlEngine *engine) { m_startUp.publish(engine); }
    void cleanupTestCase() { m_startUp.reset(); }

private:
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_settingsscreens, SettingsScreensSetup)
#include "tst_settingsscreens.moc"
