/*
 * Builds the environment the program runs with: real UDP channels, the machine's own address
 * entries and the monotonic clock, with the default tick lengths kept.
 */
#include "scoreboardlinkenvironment.h"

#include "monotonicclock.h"
#include "sendercheck.h"
#include "udpdatagramchannel.h"

ScoreboardLinkEnvironment ScoreboardLinkEnvironment::system()
{
    ScoreboardLinkEnvironment environment;
    environment.createChannel = [](const char *name) -> DatagramChannel * {
        return new UdpDatagramChannel(name);
    };
    environment.interfaceEntries = [] { return SenderCheck::localEntries(); };
    environment.monotonicMs = MonotonicClock::nowMs;
    return environment;
}
