/*
 * Runs a scoreboard controller against a fake network and lets a test drive it from both sides.
 * Input reaches the controller as injected datagrams or as slots invoked by name; output is read
 * back from the list of sent datagrams and from the recorder connected to its signal. Calls and
 * signals are queued and the automatic answers hang on a timer, so a test has to let the event
 * loop run before it looks at results.
 */
#pragma once

// The scoreboard registry on the fake network: datagrams injected on port 4309 from
// any sender, every send recorded, the states it emits collected in the test thread.
#include "fakenetwork.h"
#include "scoreboardcontroller.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <memory>

// The two lists grow together: events.at(i) is the event name that came with states.at(i).
class StateRecorder : public QObject
{
    Q_OBJECT

public:
    QVector<QJsonObject> states;
    QVector<QString> events;

    int count(const QString &id, bool connected) const
    {
        int n = 0;
        // A state without a "connected" field reads as false and is therefore counted among the
        // disconnected ones.
        for (const QJsonObject &state : states)
            n += state.value("scoreboardId").toString() == id &&
                 state.value("connected").toBool() == connected;
        return n;
    }

public slots:
    void take(QString event, QJsonObject jsonData)
    {
        events.append(event);
        states.append(jsonData);
    }
};

struct Registry
{
    // Declared before the controller, so it is destroyed after it; the controller is built on an
    // environment taken from this network.
    FakeNetwork network;
    std::unique_ptr<ScoreboardController> controller;
    StateRecorder recorder;
    // Text boards that answer every command: each new send to one of these
    // addresses is acknowledged from it.
    QList<QHostAddress> answeringBoards;
    QTimer answering;
    // Index of the first send not yet looked at. It also moves past sends to other addresses, so a
    // board added to answeringBoards later doesn't acknowledge older commands.
    int answered = 0;

    explicit Registry(int waitTickMs = 1, int procIntervalMs = 1000, int cycleIntervalMs = 7500,
                      int makeStartHoldMs = 50)
    {
        controller = std::make_unique<ScoreboardController>(
            network.scoreboardEnvironment(waitTickMs, procIntervalMs, cycleIntervalMs, makeStartHoldMs));
        // Queued, so the recorder's lists change only while its thread's event loop runs, not in
        // the middle of a test statement.
        QObject::connect(controller.get(), &ScoreboardController::pluginSignal, &recorder,
                         &StateRecorder::take, Qt::QueuedConnection);
        QObject::connect(&answering, &QTimer::timeout, [this] {
            const QVector<SentDatagram> sent = network.sent();
            for (; answered < sent.size(); ++answered) {
                // The acknowledgement is made to come from the address and port the command went
                // to.
                if (answeringBoards.contains(sent.at(answered).address))
                    network.inject(ScoreboardController::ScoreboardPort, "SCOREBOARD:ACK",
                                   sent.at(answered).address, sent.at(answered).port);
            }
        });
        answering.start(2);
    }

    bool bound() { return network.isBound(ScoreboardController::ScoreboardPort); }

    void announce(const QByteArray &text, const QHostAddress &sender, quint16 senderPort)
    {
        network.inject(ScoreboardController::ScoreboardPort, text, sender, senderPort);
    }
    // Hands the data straight to the controller's slot, passing by the fake network.
    void viaTimingLink(const QByteArray &data, const QHostAddress &sender)
    {
        QMetaObject::invokeMethod(controller.get(), "decoderScoreboardData", Qt::QueuedConnection,
                                  Q_ARG(QByteArray, data), Q_ARG(QHostAddress, sender), Q_ARG(ushort, 1309));
    }
    // The slot is looked up by name at run time: a misspelt name or wrong argument type still
    // compiles and only gives a warning.
    void call(const char *slot, QGenericArgument first = QGenericArgument(),
              QGenericArgument second = QGenericArgument())
    {
        QMetaObject::invokeMethod(controller.get(), slot, Qt::QueuedConnection, first, second);
    }

    // Datagrams sent to `port` (at `address`, unless null), in order.
    QVector<QByteArray> sentTo(quint16 port, const QHostAddress &address = QHostAddress())
    {
        QVector<QByteArray> bytes;
        for (const SentDatagram &datagram : network.sent()) {
            if (datagram.port == port && (address.isNull() || datagram.address == address))
                bytes.append(datagram.bytes);
        }
        return bytes;
    }
    // Counts datagrams equal to the command as a whole; one that merely contains it doesn't count.
    int countTo(quint16 port, const QByteArray &command, const QHostAddress &address = QHostAddress())
    {
        const QVector<QByteArray> bytes = sentTo(port, address);
        return int(std::count(bytes.begin(), bytes.end(), command));
    }
};
