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

    // Registers the network types that queued signals carry. Qt registers them on
    // first use, and two worker threads doing so at once race on the list types'
    // converters ("Type conversion already registered"): call this from the
    // creating thread before a worker that owns network objects starts.
    static void registerMetaTypes();

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};
