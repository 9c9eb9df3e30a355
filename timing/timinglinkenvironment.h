#pragma once

#include <QHostInfo>
#include <QList>
#include <QNetworkAddressEntry>

#include <functional>

class DatagramChannel;

// What the timing link takes from the machine: its UDP ports, the address entries
// of its network interfaces (for the sender check and the probe broadcasts), a
// monotonic clock (for the online rule) and host name lookups (for the status
// report). The system() form is the product's; tests
// hand in their own to drive the link without a packet on any wire.
struct TimingLinkEnvironment
{
    // Called on the link's thread, once per port; the link owns what it returns.
    std::function<DatagramChannel *(const char *name)> createChannel;
    std::function<QList<QNetworkAddressEntry>()> interfaceEntries;
    // Milliseconds on a clock that never jumps.
    std::function<qint64()> monotonicMs;
    // Starts an asynchronous lookup of `host`; `done` runs on `context`'s thread.
    // Returns the lookup's id, which the answer carries and abortHostLookup takes.
    std::function<int(const QString &host, QObject *context, std::function<void(const QHostInfo &)> done)>
        lookupHost;
    std::function<void(int lookupId)> abortHostLookup;
    // How long the status report waits for the address of its host.
    int hostLookupTimeoutMs = 2000;

    static TimingLinkEnvironment system();
};
