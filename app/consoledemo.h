#pragma once

#include "startup.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QQuickItem;
class QQuickWindow;

// The console's timing path on loopback: the start-up's objects timing a few drag runs
// that controller-sim plays. It presses start for each run, prints what the screens
// would show, closes each finished run and checks that the store kept them. Without
// the screens it drives the facades itself, with a race of its own. With them it is
// the operator at the main window: it picks the race the race-control server lists,
// types the racers' numbers, presses F4 and F6, and at the end checks that the
// server got every run through the journal. The data folder and its settings are
// prepared before it is created (with the screens, on a QGuiApplication).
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
        // The main window and the race-control server named in the settings.
        bool screens = false;
        // With the screens: the listed race to load; empty, the first one not finished.
        QString raceUuid;
        // The scoreboards that must have announced themselves before the first run.
        int boards = 0;
    };

    explicit ConsoleDemo(const Options &options);
    ~ConsoleDemo() override;

    // Starts the simulator; finished() brings the exit code.
    void start();
    // Ends the demo early (SIGTERM or SIGINT): the simulator is stopped, finished(1).
    void stop();

signals:
    void finished(int exitCode);

private:
    enum class Phase { Starting, Preparing, Running, Closing, Summing, Uploading, Done };

    void simOutput();
    void controllerUpdated();
    void scoreboardState(const QJsonObject &state);
    bool readyToRun() const;
    void prepareNextRun();
    void showResults(const QJsonObject &results);
    void runStored(const QJsonObject &reply);
    void summarise(const QJsonArray &runs);
    void finish();

    // With the screens.
    void racesListed(const QJsonArray &races);
    void raceLoaded(const QJsonObject &race);
    void serverError(const QString &kind, const QString &message);
    void pressStart();
    void pressClose();
    void typeRacers(const QString &left, const QString &right);
    void typeText(const QString &text);
    void awaitJournal();
    // Runs `step` every 100 ms until it returns true (the deadline ends the demo).
    void retry(std::function<bool()> step);
    QQuickWindow *window() const;
    QQuickItem *item(const QString &name, QObject *within = nullptr) const;
    static QList<QQuickItem *> visualItems(QQuickItem *root, const QString &name);
    bool click(QQuickItem *item);
    // The pair of the run `index`: from the loaded race's start numbers with the screens.
    QPair<QString, QString> racerNumbers(int index) const;
    void fail(const QString &reason);
    void stopSim();
    void say(const QString &line);

    Options m_options;
    QString m_raceUuid;
    Phase m_phase = Phase::Starting;
    // finished() was emitted.
    bool m_finished = false;
    bool m_synchronised = false;
    int m_runIndex = -1;
    int m_storedCount = 0;
    QString m_lastLine;
    // The loaded race's start numbers, in order (with the screens).
    QStringList m_startNumbers;
    bool m_raceReady = false;
    // The scoreboards seen connected, by id.
    QStringList m_boards;
    QTimer m_deadline;
    QTimer m_retry;
    std::function<bool()> m_retryStep;
    Startup m_startup;
    DatabaseProvider &m_store;
    TarselSystemInterface &m_timing;
    RunModelInterface &m_currentRun;
    QProcess m_sim;
};
