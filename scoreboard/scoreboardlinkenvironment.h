#pragma once

#include <QList>
#include <QNetworkAddressEntry>

#include <functional>

class DatagramChannel;

// What the scoreboard registry and its per-scoreboard controllers take from the
// machine: the UDP port 4309, the address entries of the network interfaces (for
// the sender check), a monotonic clock and the lengths of their ticks. The system()
// form is the product's; tests hand in their own channel and shorter ticks.
struct ScoreboardLinkEnvironment
{
    // Called on the registry's thread; the registry owns what it returns.
    std::function<DatagramChannel *(const char *name)> createChannel;
    std::function<QList<QNetworkAddressEntry>()> interfaceEntries;
    // Milliseconds on a clock that never jumps.
    std::function<qint64()> monotonicMs;
    // One tick of a controller's wait for an acknowledgement.
    int waitTickMs = 10;
    // The board's own start sequence after "SCOREBOARD:MAKESTART".
    int makeStartHoldMs = 7000;
    // The registry's ageing and brightness tick.
    int procIntervalMs = 1000;
    // The results-page cycling.
    int cycleIntervalMs = 7500;

    static ScoreboardLinkEnvironment system();
};
