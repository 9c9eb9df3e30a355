#include "serveraddress.h"

#include <QUrl>

namespace ServerAddress {

QString webSocketUrl(const QString &serverAddress, const QString &current)
{
    // Without "//", a text like "host:8000" would be parsed with "host" as its scheme.
    if (!serverAddress.contains(QLatin1String("//")))
        return current;
    const QUrl address(serverAddress, QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty())
        return current;
    QUrl socket;
    socket.setScheme(address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                         ? QStringLiteral("wss")
                         : QStringLiteral("ws"));
    socket.setHost(address.host());
    socket.setPort(webSocketPort);
    return socket.toString(QUrl::FullyEncoded);
}

} // namespace ServerAddress
