/*
 * Decides whether a datagram's sender is on loopback or in a local IPv4 subnet. admits tries the
 * cached interface list first, refreshes it when the sender does not match, and hands a refusal to
 * RejectedSenderLog. The caller owns the list and the log and must pass the same ones for each
 * datagram, since both carry state from one call to the next.
 */
#include "sendercheck.h"

#include "commonlog.h"
#include "rejectedsenderlog.h"

namespace SenderCheck {

bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries)
{
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    // A sender without an IPv4 form is refused; an IPv4-mapped one goes on as plain IPv4, because
    // isInSubnet matches only addresses of the same protocol.
    if (!isV4)
        return false;
    if ((v4 >> 24) == 127)
        return true;
    const QHostAddress senderV4(v4);
    for (const QNetworkAddressEntry &entry : interfaceEntries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() <= 0)
            continue;
        if (senderV4.isInSubnet(entry.ip(), entry.prefixLength()))
            return true;
    }
    return false;
}

QList<QNetworkAddressEntry> trustedEntries(QNetworkInterface::InterfaceFlags flags,
                                           const QList<QNetworkAddressEntry> &entries)
{
    return flags.testFlag(QNetworkInterface::IsUp) ? entries : QList<QNetworkAddressEntry>();
}

QList<QNetworkAddressEntry> localEntries()
{
    QList<QNetworkAddressEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces)
        entries += trustedEntries(networkInterface.flags(), networkInterface.addressEntries());
    return entries;
}

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool admits(const QHostAddress &sender, InterfaceList &list, qint64 nowMs,
            const std::function<QList<QNetworkAddressEntry>()> &readEntries, RejectedSenderLog &rejected,
            const char *link, quint16 port)
{
    if (isAllowed(sender, list.entries))
        return true;
    // Senders that match the cached list cost no interface scan. The read time is updated even
    // when the new list does not help, which bounds the scans during a flood of foreign datagrams.
    if (nowMs - list.readAtMs >= 1000) {
        list.entries = readEntries();
        list.readAtMs = nowMs;
        if (isAllowed(sender, list.entries))
            return true;
    }
    int folded = 0;
    if (rejected.note(sender, nowMs, &folded)) {
        if (folded > 0)
            qCDebug(lcCommon).nospace()
                << link << ": ignored a datagram on port " << port << " from " << sender.toString()
                << ", which is outside the local networks (" << folded << " more since the last line)";
        else
            qCDebug(lcCommon).nospace() << link << ": ignored a datagram on port " << port << " from "
                                        << sender.toString() << ", which is outside the local networks";
    }
    return false;
}

} // namespace SenderCheck
