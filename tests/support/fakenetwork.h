/*
 * Stands in for the network below the links in tests. The environments handed out here carry
 * closures over one FakeNetwork, so channels, clock, interfaces and host lookups come from its
 * fields. A channel enters the tables when the link binds it; inject() finds it there by port and
 * queues a delivery, while whatever the link writes is recorded for sent(). The mutex guards the
 * tables, because the link may run on another thread than the test. Closures and channels hold
 * plain pointers to the FakeNetwork, so it must outlive them.
 */
#pragma once

#include "datagramchannel.h"
#include "scoreboardlinkenvironment.h"
#include "timinglinkenvironment.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QTimer>
#include <QVector>
#include <QtTest>

#include <atomic>

class FakeNetwork;

// One sent datagram as the link handed it to its port.
struct SentDatagram
{
    QString channel;
    QByteArray bytes;
    QHostAddress address;
    quint16 port;
};

// A port of the link without a socket below it: datagrams are injected with any
// sender, and what the link sends is recorded in the FakeNetwork.
class FakeChannel : public DatagramChannel
{
    Q_OBJECT

public:
    FakeChannel(FakeNetwork *network, const char *name) : network(network), name(QString::fromLatin1(name)) {}

    bool bind(const QHostAddress &address, quint16 port, int receiveBufferBytes) override;
    QString errorString() const override { return QStringLiteral("address in use (fake)"); }
    bool hasPendingDatagrams() const override { return !pending.isEmpty(); }
    // Takes one whole datagram per call. `sender` must point to an object, while `senderPort` may
    // be null.
    qint64 readDatagram(char *data, qint64 maxSize, QHostAddress *sender,
                        quint16 *senderPort = nullptr) override
    {
        // The -1 tells an empty queue apart from an empty datagram, which returns 0.
        if (pending.isEmpty())
            return -1;
        const Pending next = pending.dequeue();
        *sender = next.sender;
        if (senderPort)
            *senderPort = next.senderPort;
        // The datagram has already left the queue, so what does not fit is lost: 100 bytes read
        // into a 64 byte buffer return 64, and the next call starts with the next datagram.
        const qint64 size = qMin<qint64>(maxSize, next.bytes.size());
        memcpy(data, next.bytes.constData(), size_t(size));
        return size;
    }
    qint64 writeDatagram(const char *data, qint64 size, const QHostAddress &address, quint16 port) override;

public slots:
    // Has to stay a slot under this name and with these types, since inject() calls it by name. It
    // runs on the channel's own thread.
    void deliver(QByteArray bytes, QHostAddress sender, quint16 senderPort = 0)
    {
        // Queued before the signal, so that a directly connected reader already finds the
        // datagram.
        pending.enqueue({bytes, sender, senderPort});
        emit readyRead();
    }

private:
    struct Pending
    {
        QByteArray bytes;
        QHostAddress sender;
        quint16 senderPort;
    };
    FakeNetwork *network;
    QString name;
    QQueue<Pending> pending;
};

class FakeNetwork
{
public:
    struct Binding
    {
        QHostAddress address;
        int receiveBufferBytes;
    };

    QList<QNetworkAddressEntry> entries;
    // Time moves only when a test changes this value. It is atomic because the link reads it
    // without the mutex.
    std::atomic<qint64> clockMs{100000};
    // A bind to this port is refused, which lets a test play a port already in use.
    quint16 failingPort = 0;
    // Host lookups answer from `hostAddresses` after `lookupDelayMs` (-1: never answer).
    QHash<QString, QList<QHostAddress>> hostAddresses;
    std::atomic<int> lookupDelayMs{0};
    int lookupTimeoutMs = 2000;

    TimingLinkEnvironment environment()
    {
        TimingLinkEnvironment environment;
        environment.createChannel = [this](const char *name) -> DatagramChannel * {
            return new FakeChannel(this, name);
        };
        environment.interfaceEntries = [this] {
            QMutexLocker lock(&mutex);
            return entries;
        };
        environment.monotonicMs = [this] { return clockMs.load(); };
        environment.lookupHost = [this](const QString &host, QObject *context,
                                        std::function<void(const QHostInfo &)> done) {
            QList<QHostAddress> addresses;
            int id = 0;
            {
                // The answer is fixed here, at the time of the call: changing `hostAddresses`
                // during the delay does not alter a lookup under way.
                QMutexLocker lock(&mutex);
                id = ++lastLookupId;
                lookedUp.append(host);
                addresses = hostAddresses.value(host);
            }
            const int delay = lookupDelayMs.load();
            if (delay >= 0) {
                // Even with a delay of 0, `done` runs from the event loop after the id has been
                // returned. It runs in the thread of `context` and is dropped if `context` is
                // destroyed first.
                QTimer::singleShot(delay, context, [id, addresses, done] {
                    QHostInfo info(id);
                    info.setAddresses(addresses);
                    // An unknown host and one entered with an empty list both end here.
                    if (addresses.isEmpty()) {
                        info.setError(QHostInfo::HostNotFound);
                        info.setErrorString(QStringLiteral("host not found (fake)"));
                    }
                    done(info);
                });
            }
            return id;
        };
        // Only notes the id. The timer keeps running, so `done` can still be called after an
        // abort.
        environment.abortHostLookup = [this](int id) {
            QMutexLocker lock(&mutex);
            abortedLookups.append(id);
        };
        // Copied once, so a test must set `lookupTimeoutMs` before calling environment(); the
        // clock and the lookup delay are read anew at each use.
        environment.hostLookupTimeoutMs = lookupTimeoutMs;
        return environment;
    }

    // The same machine as the scoreboard registry sees it, with its ticks.
    ScoreboardLinkEnvironment scoreboardEnvironment(int waitTickMs = 10, int procIntervalMs = 1000,
                                                    int cycleIntervalMs = 7500, int makeStartHoldMs = 7000)
    {
        ScoreboardLinkEnvironment environment;
        const TimingLinkEnvironment timing = this->environment();
        environment.createChannel = timing.createChannel;
        environment.interfaceEntries = timing.interfaceEntries;
        environment.monotonicMs = timing.monotonicMs;
        environment.waitTickMs = waitTickMs;
        environment.procIntervalMs = procIntervalMs;
        environment.cycleIntervalMs = cycleIntervalMs;
        environment.makeStartHoldMs = makeStartHoldMs;
        return environment;
    }

    QStringList lookups()
    {
        QMutexLocker lock(&mutex);
        return lookedUp;
    }
    QVector<int> aborted()
    {
        QMutexLocker lock(&mutex);
        return abortedLookups;
    }

    bool isBound(quint16 port)
    {
        QMutexLocker lock(&mutex);
        return channels.contains(port);
    }
    // An unbound port gives a default Binding; isBound() tells the two apart.
    Binding binding(quint16 port)
    {
        QMutexLocker lock(&mutex);
        return bindings.value(port);
    }

    void inject(quint16 port, const QByteArray &bytes, const QHostAddress &sender, quint16 senderPort = 0)
    {
        FakeChannel *channel = nullptr;
        {
            QMutexLocker lock(&mutex);
            channel = channels.value(port);
        }
        // On failure this macro leaves inject() only, so the calling test function runs on with
        // the failure recorded.
        QVERIFY2(channel, "port not bound");
        // Queued, so deliver() runs in the event loop of the channel's thread, and inject()
        // returns before the link has seen the datagram.
        QMetaObject::invokeMethod(channel, "deliver", Qt::QueuedConnection, Q_ARG(QByteArray, bytes),
                                  Q_ARG(QHostAddress, sender), Q_ARG(quint16, senderPort));
    }

    QVector<SentDatagram> sent()
    {
        QMutexLocker lock(&mutex);
        return sentDatagrams;
    }
    int sentCount()
    {
        QMutexLocker lock(&mutex);
        return sentDatagrams.size();
    }
    void clearSent()
    {
        QMutexLocker lock(&mutex);
        sentDatagrams.clear();
    }

    // Called on the link's thread.
    bool registerChannel(FakeChannel *channel, const QHostAddress &address, quint16 port,
                         int receiveBufferBytes)
    {
        QMutexLocker lock(&mutex);
        // Checked before the tables change, so a refused port stays unbound. A second bind to an
        // accepted port replaces the first entry.
        if (port == failingPort)
            return false;
        channels.insert(port, channel);
        bindings.insert(port, {address, receiveBufferBytes});
        return true;
    }
    void record(const SentDatagram &datagram)
    {
        QMutexLocker lock(&mutex);
        sentDatagrams.append(datagram);
    }

private:
    QMutex mutex;
    QHash<quint16, FakeChannel *> channels;
    QHash<quint16, Binding> bindings;
    QVector<SentDatagram> sentDatagrams;
    int lastLookupId = 0;
    QStringList lookedUp;
    QVector<int> abortedLookups;
};

inline bool FakeChannel::bind(const QHostAddress &address, quint16 port, int receiveBufferBytes)
{
    return network->registerChannel(this, address, port, receiveBufferBytes);
}

inline qint64 FakeChannel::writeDatagram(const char *data, qint64 size, const QHostAddress &address,
                                         quint16 port)
{
    // Copies the bytes, since the buffer belongs to the caller. Returning the full size makes each
    // send look complete.
    network->record({name, QByteArray(data, int(size)), address, port});
    return size;
}
