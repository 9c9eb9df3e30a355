#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

// The controller and scoreboard protocols have no authentication: whoever reaches
// their ports (1309, 4309) could inject hits or redirect every later command.
// Datagrams are therefore taken only from loopback or from inside the subnet of one
// of the machine's own IPv4 interfaces.
namespace SenderCheck {

bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries);

} // namespace SenderCheck
