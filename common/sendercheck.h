#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

// The controller and scoreboard protocols have no authentication: whoever reaches
// their ports (1309, 4309) could inject hits or redirect every later command.
// Datagrams are therefore taken only from loopback or from inside the subnet of one
// of the machine's own IPv4 interfaces.
namespace SenderCheck {

// An entry counts only with a real subnet: a prefix length of 0 would admit everyone.
bool isAllowed(const QHostAddress &sender, const QList<QNetworkAddressEntry> &interfaceEntries);

// The entries of an interface that the check may trust: none while it is down.
QList<QNetworkAddressEntry> trustedEntries(QNetworkInterface::InterfaceFlags flags,
                                           const QList<QNetworkAddressEntry> &entries);

// The trusted entries of every interface of the machine, read now.
QList<QNetworkAddressEntry> localEntries();

} // namespace SenderCheck
