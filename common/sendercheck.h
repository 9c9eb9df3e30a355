#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <functional>

class RejectedSenderLog;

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

// A sender seen on a socket bound to every IPv4 address can be IPv4-mapped IPv6:
// the plain IPv4 form then, else the address as it is.
QHostAddress plainAddress(const QHostAddress &address);

// The machine's interface entries as a receiving port last read them.
struct InterfaceList
{
    QList<QNetworkAddressEntry> entries;
    qint64 readAtMs = 0;
};

// Whether a datagram from `sender` is taken on `port` of `link` (the link's name in
// the log line): isAllowed against `list`, and a sender outside it has the entries
// read again through `readEntries` (an interface may have come up since), at most
// once a second of `nowMs`, before it is refused. A refusal is logged through
// `rejected`, at most one line a second per sender.
bool admits(const QHostAddress &sender, InterfaceList &list, qint64 nowMs,
            const std::function<QList<QNetworkAddressEntry>()> &readEntries, RejectedSenderLog &rejected,
            const char *link, quint16 port);

} // namespace SenderCheck
