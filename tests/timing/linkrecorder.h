/*
 * Turns the signals of a TarselDataExchanger into a list of records that a test can read from its
 * own thread. The constructor connects the signals directly, so each handler runs in the thread
 * that emits, fills in the fields its signal carries and passes the event to add(). There it gets
 * the network's sent count and joins the list under the mutex that events() and clear() also take.
 * The worker and the network are only pointed to, so the network must stay alive while signals can
 * still arrive.
 */
#pragma once

#include "fakenetwork.h"
#include "tarseldataexchanger.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QVector>

// Records every signal of a link worker on the worker's own thread, with the
// number of datagrams sent before it, so that tests can check the order of
// answers and reports.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    // One shape serves all signals: fields that a signal does not carry keep their defaults, so
    // check the name before reading the rest.
    struct Event
    {
        QString name;
        QJsonObject state;
        int nodeId = 0;
        int signalId = 0;
        qlonglong timestamp = 0;
        QByteArray bytes;
        QHostAddress address;
        int port = 0;
        QString text;
        int sentBefore = 0;
    };

    LinkRecorder(TarselDataExchanger *worker, FakeNetwork *network) : network(network)
    {
        // Builds the handler for one controller's state signal. The name is kept as a bare
        // pointer, which holds because the callers pass string literals.
        const auto state = [this](const char *name) {
            return [this, name](const QJsonObject &object) {
                Event event;
                event.name = QString::fromLatin1(name);
                event.state = object;
                add(event);
            };
        };
        // An automatic connection would queue the handler to the recorder's thread, and sentBefore
        // would then count datagrams sent after the signal.
        const auto direct = Qt::DirectConnection;
        connect(worker, &TarselDataExchanger::mainControllerUpdated, this, state("main"), direct);
        connect(worker, &TarselDataExchanger::finishControllerUpdated, this, state("finish"), direct);
        connect(worker, &TarselDataExchanger::_18MileControllerUpdated, this, state("18mile"), direct);
        connect(worker, &TarselDataExchanger::speedControllerUpdated, this, state("speed"), direct);
        connect(worker, &TarselDataExchanger::_60ftControllerUpdated, this, state("60ft"), direct);
        connect(worker, &TarselDataExchanger::startCenterControllerUpdated, this, state("startCenter"),
                direct);
        connect(worker, &TarselDataExchanger::startLeftControllerUpdated, this, state("startLeft"), direct);
        connect(worker, &TarselDataExchanger::startRightControllerUpdated, this, state("startRight"), direct);
        connect(
            worker, &TarselDataExchanger::laneHitReceived, this,
            [this](int nodeId, int signalId, qlonglong timestamp, bool force) {
                Event event;
                // The force flag survives only in the name, so events("hit") leaves forced hits
                // out.
                event.name = force ? QStringLiteral("forcedHit") : QStringLiteral("hit");
                event.nodeId = nodeId;
                event.signalId = signalId;
                event.timestamp = timestamp;
                add(event);
            },
            direct);
        connect(
            worker, &TarselDataExchanger::scoreboardData, this,
            [this](const QByteArray &bytes, const QHostAddress &address, ushort port) {
                Event event;
                event.name = QStringLiteral("scoreboard");
                event.bytes = bytes;
                event.address = address;
                event.port = port;
                add(event);
            },
            direct);
        connect(
            worker, &TarselDataExchanger::startWatcherUpdated, this,
            [this](const QString &text) {
                Event event;
                event.name = QStringLiteral("startWatcher");
                event.text = text;
                add(event);
            },
            direct);
    }

    QVector<Event> events()
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }
    QVector<Event> events(const QString &name)
    {
        QVector<Event> matching;
        // Filters a copy, so the mutex is not held during the loop.
        for (const Event &event : events()) {
            if (event.name == name)
                matching.append(event);
        }
        return matching;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        recorded.clear();
    }

private:
    void add(Event event)
    {
        // A null network is allowed and gives a count of 0.
        event.sentBefore = network ? network->sentCount() : 0;
        QMutexLocker lock(&mutex);
        recorded.append(event);
    }

    FakeNetwork *network;
    QMutex mutex;
    QVector<Event> recorded;
};
