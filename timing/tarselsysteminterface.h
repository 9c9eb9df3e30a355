#pragma once

#include "tarseldataexchanger.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The screens' face of the timing link, on the GUI thread: the eight controller
// states as properties (the worker's updates merged into them), the operator's
// commands forwarded to the worker's thread by name, and the start watcher's text
// turned into an event. It owns the worker.
class TarselSystemInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject mainController MEMBER mainController WRITE updateMainController NOTIFY
                   mainControllerUpdated)
    Q_PROPERTY(QJsonObject finishController MEMBER finishController WRITE updateFinishController NOTIFY
                   finishControllerUpdated)
    Q_PROPERTY(QJsonObject speedController MEMBER speedController WRITE updateSpeedController NOTIFY
                   speedControllerUpdated)
    Q_PROPERTY(QJsonObject _60ftController MEMBER _60ftController WRITE update60ftController NOTIFY
                   _60ftControllerUpdated)
    Q_PROPERTY(QJsonObject _18MileController MEMBER _18MileController WRITE update18MileController NOTIFY
                   _18MileControllerUpdated)
    Q_PROPERTY(QJsonObject startCenterController MEMBER startCenterController WRITE
                   updateStartCenterController NOTIFY startCenterControllerUpdated)
    Q_PROPERTY(QJsonObject startLeftController MEMBER startLeftController WRITE updatestartLeftController
                   NOTIFY startLeftControllerUpdated)
    Q_PROPERTY(QJsonObject startRightController MEMBER startRightController WRITE updatestartRightController
                   NOTIFY startRightControllerUpdated)

public:
    explicit TarselSystemInterface(QObject *parent = nullptr);
    // With the machine's ports, interfaces and clock given by `environment`.
    explicit TarselSystemInterface(TimingLinkEnvironment environment, QObject *parent = nullptr);
    ~TarselSystemInterface() override;

    // The worker itself, for the direct connections that start-up makes.
    TarselDataExchanger *worker() { return &dataExchanger; }

    // The event of one start-watcher text: {"laneId", "state", "direction", "action", "num"}.
    static QJsonObject startWatcherEvent(const QString &text);

signals:
    void startWatcherUpdated(QJsonObject);
    void mainControllerUpdated(QJsonObject);
    void finishControllerUpdated(QJsonObject);
    void _18MileControllerUpdated(QJsonObject);
    void speedControllerUpdated(QJsonObject);
    void _60ftControllerUpdated(QJsonObject);
    void startCenterControllerUpdated(QJsonObject);
    void startLeftControllerUpdated(QJsonObject);
    void startRightControllerUpdated(QJsonObject);
    void ipAddressUpdated(QString ipList);

public slots:
    void updateMainController(QJsonObject jv);
    void prepareStart(QJsonObject data);
    void updateFinishController(QJsonObject jv);
    void update18MileController(QJsonObject jv);
    void updateSpeedController(QJsonObject jv);
    void update60ftController(QJsonObject jv);
    void updateStartCenterController(QJsonObject jv);
    void updatestartLeftController(QJsonObject jv);
    void updatestartRightController(QJsonObject jv);

    void doStartByLights(bool useProTree, bool engageAutostart, QJsonObject runData);
    void stopRace();
    void displayWinner(int lane);
    void disableStart();
    void selectCompetitionKind(int competitionKind, int distanceKind);
    void setAutoStartParams(QString minimumTime, QString stageToStartTime, QString totalTimeout);
    void setApiKey(QString value);
    void setXmasTreeBrightness(int value);

private slots:
    void parseStartWatcherState(QString text);

private:
    using WorkerSignal = void (TarselDataExchanger::*)(QJsonObject);
    using NotifySignal = void (TarselSystemInterface::*)(QJsonObject);

    void setDefaults();
    void mergeUpdates(WorkerSignal workerSignal, QJsonObject TarselSystemInterface::*stored,
                      NotifySignal notify);
    void replaceState(QJsonObject &stored, const QJsonObject &value, const char *workerSlot);
    // Queues a call of the worker's slot by name; a call the worker cannot take is reported.
    void forward(const char *workerSlot, QGenericArgument a1 = QGenericArgument(),
                 QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());

    QJsonObject mainController;
    QJsonObject _18MileController;
    QJsonObject finishController;
    QJsonObject speedController;
    QJsonObject _60ftController;
    QJsonObject startCenterController;
    QJsonObject startLeftController;
    QJsonObject startRightController;
    // Last, so that it is destroyed first: its thread stops before the states go.
    TarselDataExchanger dataExchanger;
};
