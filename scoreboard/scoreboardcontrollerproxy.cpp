/*
 * Passes each call on to the registry by slot name and lets one kind of event back out as a
 * signal. Since the registry object lives in another thread, the automatic connection queues the
 * calls: they return at once, their arguments are copied, and they run in the order made. A slot
 * name or argument type that does not match shows up only at run time.
 */
#include "scoreboardcontrollerproxy.h"

#include "scoreboardcontroller.h"

ScoreboardControllerProxy::ScoreboardControllerProxy(ScoreboardController *controller)
    : controller(controller)
{
}

void ScoreboardControllerProxy::relayPluginSignal(ScoreboardControllerProxy *proxy, const QString &event,
                                                  const QJsonObject &jsonData)
{
    // The name must stay equal to the event name the registry emits, or the screens get no states.
    if (event == QLatin1String("led_scoreboard_state"))
        emit proxy->scoreboardState(jsonData);
}

void ScoreboardControllerProxy::showResults(QJsonObject json)
{
    QMetaObject::invokeMethod(controller, "showResults", Qt::AutoConnection, Q_ARG(QJsonObject, json));
}

void ScoreboardControllerProxy::setReversion(bool isReversed)
{
    QMetaObject::invokeMethod(controller, "setReversion", Qt::AutoConnection, Q_ARG(bool, isReversed));
}

void ScoreboardControllerProxy::setBrightness(int value)
{
    QMetaObject::invokeMethod(controller, "setBrightness", Qt::AutoConnection, Q_ARG(int, value));
}

void ScoreboardControllerProxy::videoControl(QJsonObject json)
{
    QMetaObject::invokeMethod(controller, "videoControl", Qt::AutoConnection, Q_ARG(QJsonObject, json));
}

void ScoreboardControllerProxy::clearScoreboardQueue()
{
    QMetaObject::invokeMethod(controller, "clearScoreboardQueue", Qt::AutoConnection);
}

void ScoreboardControllerProxy::runClosed()
{
    QMetaObject::invokeMethod(controller, "runClosed", Qt::AutoConnection);
}
