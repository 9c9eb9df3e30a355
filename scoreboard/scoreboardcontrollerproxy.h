#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class ScoreboardController;

// The scoreboards as the screens see them ("scoreboardController"): forwards every
// call by name into the registry's thread and re-emits the scoreboards' states.
class ScoreboardControllerProxy : public QObject
{
    Q_OBJECT

public:
    // `controller` is not owned and outlives the proxy.
    explicit ScoreboardControllerProxy(ScoreboardController *controller);

    // The handler of the registry's pluginSignal, run in the proxy's thread: a
    // scoreboard's state reaches the screens, every other event is dropped.
    static void relayPluginSignal(ScoreboardControllerProxy *proxy, const QString &event,
                                  const QJsonObject &jsonData);

public slots:
    void showResults(QJsonObject json);
    void setReversion(bool isReversed);
    void setBrightness(int value);
    void videoControl(QJsonObject json);
    void clearScoreboardQueue();
    void runClosed();

signals:
    void scoreboardState(QJsonObject data);

private:
    ScoreboardController *controller;
};
