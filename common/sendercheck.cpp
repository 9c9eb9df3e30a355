#include "sendercheck.h"

#include <QNetworkInterface>

namespace SenderCheck {

bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries)
{
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    if (!isV4)
        return false;
    if ((v4 >> 24) == 127)
        return true;
    const QHostAddress senderV4(v4);
    for (const QNetworkAddressEntry &entry : interfaceEntries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() < 0)
            continue;
        if (senderV4.isInSubnet(entry.ip(), entry.prefixLength()))
            return true;
    }
    return false;
}

QList<QNetworkAddressEntry> ownInterfaceEntries()
{
    QList<QNetworkAddressEntry> entries;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces)
        entries += networkInterface.addressEntries();
    return entries;
}

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool isAllowedRefreshing(const QHostAddress &sender, InterfaceList &list, qint64 nowMs,
                         const std::function<QList<QNetworkAddressEntry>()> &readEntries)
{
    if (isAllowed(sender, list.entries))
        return true;
    if (nowMs - list.readAtMs < 1000)
        return false;
    list.entries = readEntries();
    list.readAtMs = nowMs;
    return isAllowed(sender, list.entries);
}

} // namespace SenderCheck
