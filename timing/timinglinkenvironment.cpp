/*
 * Binds each function slot of the environment to the real UDP channel, interface list, monotonic
 * clock and Qt resolver, and leaves hostLookupTimeoutMs at its default.
 */
#include "timinglinkenvironment.h"

#include "monotonicclock.h"
#include "sendercheck.h"
#include "udpdatagramchannel.h"

TimingLinkEnvironment TimingLinkEnvironment::system()
{
    TimingLinkEnvironment environment;
    environment.createChannel = [](const char *name) -> DatagramChannel * {
        return new UdpDatagramChannel(name);
    };
    environment.interfaceEntries = [] { return SenderCheck::localEntries(); };
    environment.monotonicMs = MonotonicClock::nowMs;
    // Qt does not run the callback if `context` is destroyed before the answer arrives.
    environment.lookupHost = [](const QString &host, QObject *context,
                                std::function<void(const QHostInfo &)> done) {
        return QHostInfo::lookupHost(host, context, std::move(done));
    };
    environment.abortHostLookup = [](int lookupId) { QHostInfo::abortHostLookup(lookupId); };
    return environment;
}
