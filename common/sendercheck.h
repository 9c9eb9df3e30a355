#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

#include <functional>

// The controller and scoreboard protocols have no authentication: whoever reaches
// their ports (1309, 4309) could inject hits or redirect every later command.
// Datagrams are therefore taken only from loopback or from inside the subnet of one
// of the machine's own IPv4 interfaces.
namespace SenderCheck {

bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries);

// Every address entry of the machine's network interfaces.
QList<QNetworkAddressEntry> ownInterfaceEntries();

// A sender seen on a socket bound to every IPv4 address can be IPv4-mapped IPv6:
// the plain IPv4 form then, else the address as it is.
QHostAddress plainAddress(const QHostAddress &address);

// The machine's interface entries as a receiving port last read them.
struct InterfaceList
{
    QList<QNetworkAddressEntry> entries;
    qint64 readAtMs = 0;
};

// isAllowed against `list`; a sender outside it has the entries read again through
// `readEntries` (an interface may have come up since), at most once a second of
// `nowMs`, before it is refused.
bool isAllowedRefreshing(const QHostAddress &sender, InterfaceList &list, qint64 nowMs,
                         const std::function<QList<QNetworkAddressEntry>()> &readEntries);

} // namespace SenderCheck
