#include "quicktestharness.h"

#include <QMetaObject>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <QtQuickTest/quicktest.h>
#include <cstdio>

namespace {

// Stands between the Quick test runner and the test's own setup object, and is
// published to the QML tests as "mivaroHarness". The runner's log starts (and
// replaces any message handler) when the first TestCase starts running, so the
// strict handler goes in when a TestCase's initTestCase calls arm().
class StrictSetup : public QObject
{
    Q_OBJECT

public:
    explicit StrictSetup(QObject *setup) : m_setup(setup) {}

    bool isArmed() const { return m_armed; }

    Q_INVOKABLE void arm()
    {
        if (m_armed)
            return;
        MivaroTest::installStrictMessageHandler();
        m_armed = true;
    }

public slots:
    void applicationAvailable() { forward("applicationAvailable()"); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("mivaroHarness"), this);
        if (m_setup && m_setup->metaObject()->indexOfMethod("qmlEngineAvailable(QQmlEngine*)") >= 0)
            QMetaObject::invokeMethod(m_setup, "qmlEngineAvailable", Qt::DirectConnection,
                                      Q_ARG(QQmlEngine *, engine));
    }
    void cleanupTestCase() { forward("cleanupTestCase()"); }

private:
    void forward(const char *signature)
    {
        if (!m_setup || m_setup->metaObject()->indexOfMethod(signature) < 0)
            return;
        const QByteArray name = QByteArray(signature).left(QByteArray(signature).indexOf('('));
        QMetaObject::invokeMethod(m_setup, name.constData(), Qt::DirectConnection);
    }

    QObject *m_setup;
    bool m_armed = false;
};

} // namespace

namespace MivaroTest {

int runQuickTests(int argc, char **argv, const char *name, const char *sourceDir, QObject *setup)
{
    StrictSetup strict(setup);
    int failures = quick_test_main_with_setup(argc, argv, name, sourceDir, &strict);
    if (!strict.isArmed()) {
        std::fprintf(stderr, "FAIL: no TestCase called mivaroHarness.arm(), so warnings went unchecked\n");
        failures = qMax(failures, 1);
    }
    return finish(failures);
}

} // namespace MivaroTest

#include "quicktestharness.moc"
