#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>

// The controller protocol has no authentication: whoever reaches port 1309 could
// inject hits or redirect every later command. Datagrams are therefore taken only
// from loopback or from inside the subnet of one of the machine's own IPv4
// interfaces.
namespace SenderCheck {

bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries);

} // namespace SenderCheck
