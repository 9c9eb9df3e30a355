#pragma once

#include <QList>
#include <QNetworkAddressEntry>

#include <functional>

class DatagramChannel;

// What the timing link takes from the machine: its UDP ports, the address entries
// of its network interfaces (for the sender check and the probe broadcasts) and a
// monotonic clock (for the online rule). The system() form is the product's; tests
// hand in their own to drive the link without a packet on any wire.
struct TimingLinkEnvironment
{
    // Called on the link's thread, once per port; the link owns what it returns.
    std::function<DatagramChannel *(const char *name)> createChannel;
    std::function<QList<QNetworkAddressEntry>()> interfaceEntries;
    // Milliseconds on a clock that never jumps.
    std::function<qint64()> monotonicMs;

    static TimingLinkEnvironment system();
};
