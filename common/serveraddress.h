#pragma once

#include <QString>

// Where the race-control server is reached when the settings name none, and how
// the WebSocket address follows from the HTTP address. The server link, the
// journal, the ticket printing program and the settings screens share these.
namespace ServerAddress {

// The HTTP service on the local machine; the WebSocket is on the same host.
inline constexpr const char *defaultHttp = "http://127.0.0.1:8000";
inline constexpr const char *defaultWebSocket = "ws://127.0.0.1:3709";
inline constexpr quint16 webSocketPort = 3709;

// The WebSocket address of the server at `serverAddress`: wss for an https address
// (any letter case), ws for every other; the address's host (IPv6 in brackets,
// without user name or password), port 3709 and no path. An address without "//"
// or without a host leaves `current` as it is.
QString webSocketUrl(const QString &serverAddress, const QString &current);

} // namespace ServerAddress
