#pragma once

#include "startup.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

// The console's timing path without screens: the start-up's objects (the store, the
// timing link, the current and the next run), timing a few drag runs that
// controller-sim plays on loopback. It presses start for each run, prints
// what the screens would show, closes each finished run and checks that the store
// kept them. The data folder and its settings are prepared before it is created.
class ConsoleDemo : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString simProgram;
        QString family = QStringLiteral("xbee");
        int runs = 2;
        // 1 plays the runs in real time, 0 at once.
        double timeScale = 1;
        QHostAddress consoleAddress{QStringLiteral("127.0.0.1")};
        QHostAddress simAddress{QStringLiteral("127.0.0.2")};
    };

    explicit ConsoleDemo(const Options &options);
    ~ConsoleDemo() override;

    // Starts the simulator; finished() brings the exit code.
    void start();

signals:
    void finished(int exitCode);

private:
    enum class Phase { Starting, Preparing, Running, Closing, Summing, Done };

    void simOutput();
    void controllerUpdated();
    void prepareNextRun();
    void showResults(const QJsonObject &results);
    void runStored(const QJsonObject &reply);
    void summarise(const QJsonArray &runs);
    void fail(const QString &reason);
    void stopSim();
    void say(const QString &line);

    Options m_options;
    QString m_raceUuid;
    Phase m_phase = Phase::Starting;
    bool m_synchronised = false;
    int m_runIndex = -1;
    int m_storedCount = 0;
    QString m_lastLine;
    QTimer m_deadline;
    Startup m_startup;
    DatabaseProvider &m_store;
    TarselSystemInterface &m_timing;
    RunModelInterface &m_currentRun;
    QProcess m_sim;
};
