#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

// A network access manager that sends only what the loopback-only switch permits.
// A request to another host ends as a failed reply (ConnectionRefusedError), so the
// caller's error path runs as for a server that cannot be reached.
class GuardedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit GuardedNetworkAccessManager(QObject *parent = nullptr);

    // Whether a connection to the host of `url` may be made (its port, or the
    // scheme's default, only names it in the debug line of a dropped one).
    static bool permits(const QUrl &url, const char *channel);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};
