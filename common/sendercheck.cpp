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
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.prefixLength() < 0)
            continue;
        if (senderV4.isInSubnet(entry.ip(), entry.prefixLength()))
            return true;
    }
    return false;
}

} // namespace SenderCheck
