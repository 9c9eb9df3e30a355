#include "sendercheck.h"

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

} // namespace SenderCheck
