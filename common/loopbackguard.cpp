/*
 * Decides whether the program may send to an address or connect to a host while the loopback-only
 * switch is on. permits takes an address, permitsHost a name or numeric text; both combine
 * isLoopback with isBroadcast. Nothing is resolved here, so a name other than "localhost" is
 * refused even if it points to this machine.
 */
#include "loopbackguard.h"

#include "commonlog.h"

namespace LoopbackGuard {

bool isActive()
{
    // The static keeps the first answer, so changing the variable later in the run has no effect.
    static const bool active = qgetenv("MIVARO_LOOPBACK_ONLY") == "1";
    return active;
}

bool isLoopback(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return (v4 >> 24) == 127;
    return address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isBroadcast(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 && (v4 == 0xFFFFFFFFu || v4 == 0x7FFFFFFFu);
}

bool permits(const QHostAddress &address, quint16 port, const char *channel)
{
    if (!isActive() || (isLoopback(address) && !isBroadcast(address)))
        return true;
    qCDebug(lcCommon).nospace() << "loopback-only: dropped " << channel << " send to " << address.toString()
                                << ":" << port;
    return false;
}

bool permitsHost(const QString &host, quint16 port, const char *channel)
{
    if (!isActive())
        return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    if (!address.isNull() && isLoopback(address) && !isBroadcast(address))
        return true;
    qCDebug(lcCommon).nospace() << "loopback-only: dropped " << channel << " connection to " << host << ":"
                                << port;
    return false;
}

} // namespace LoopbackGuard
