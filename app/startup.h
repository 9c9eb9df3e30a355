#pragma once

#include "apikeystore.h"
#include "databaseprovider.h"
#include "runmodelinterface.h"
#include "tarselsysteminterface.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class QQmlApplicationEngine;
class QQmlContext;

// The timing program's long-lived objects, created in start-up's order, wired to
// one another and published to the screens; destroyed in reverse once the QML
// engine, whose bindings still hold them, is gone. The application object exists
// before, and the process was prepared with prepareProcess().
class StartUp : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The main window; an empty URL loads nothing (the screens' tests load their own).
        QUrl mainUrl{QStringLiteral("qrc:/main.qml")};
        // How long the API key read may hold up the main window.
        int apiKeyWaitMs = 3000;
    };

    // Registers the style singleton and the types the screens create, the meta-types
    // queued signals carry, and the program's CA certificate: once per process, before
    // the application object exists.
    static void prepareProcess();

    // The parts of the program this build does not have yet, one line each, as
    // start-up reports them when it leaves them out.
    static QStringList partsLeftOut();

    explicit StartUp(const Options &options);
    StartUp() : StartUp(Options{}) {}
    ~StartUp() override;

    // Sets every context property the screens use on `context`.
    void publish(QQmlContext *context);

    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    DatabaseProvider &store() { return m_store; }
    TarselSystemInterface &timingLink() { return m_timingLink; }
    RunModelInterface &currentRun() { return m_currentRun; }
    RunModelInterface &nextRun() { return m_nextRun; }
    ApiKeyStore &apiKeyStore() { return m_apiKeyStore; }

private:
    // The window icon, the application's names and its fonts, set after the store
    // and before the engine, and the fonts taken out again after the engine is gone.
    class Appearance
    {
    public:
        Appearance();
        ~Appearance();

    private:
        QList<int> m_fontIds;
    };

    void connectParts();

    DatabaseProvider m_store;
    Appearance m_appearance;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    TarselSystemInterface m_timingLink;
    RunModelInterface m_currentRun{false};
    RunModelInterface m_nextRun{true};
    ApiKeyStore m_apiKeyStore;
};
