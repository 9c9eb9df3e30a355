#pragma once

#include <QHostAddress>
#include <QString>

// The loopback-only switch. While the environment variable MIVARO_LOOPBACK_ONLY
// is 1 (the test runner and local demo runs set it), every datagram and every
// connection the program makes to an address outside 127.0.0.0/8 (or ::1) is
// dropped, so no test or demo can reach a real network whatever the settings say.
// Unset, it lets everything through.
namespace LoopbackGuard {

// True while MIVARO_LOOPBACK_ONLY is 1; read once per process.
bool isActive();

// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback.
bool isLoopback(const QHostAddress &address);

// True for the limited broadcast and the broadcast of the loopback network
// (127.255.255.255): a datagram sent there reaches every program on the machine
// bound to its port on all addresses, so the guard drops it like an outside one.
bool isBroadcast(const QHostAddress &address);

// Whether a send to `address` may go out. When the guard drops it, a debug line
// names the channel, the address and the port.
bool permits(const QHostAddress &address, quint16 port, const char *channel);

// The same for a host given by name (a connection the socket will resolve):
// only "localhost" and numeric loopback addresses pass while the guard is on.
bool permitsHost(const QString &host, quint16 port, const char *channel);

} // namespace LoopbackGuard
