/*
 * Stands between callers and Qt's network access: createRequest asks LoopbackGuard about the URL's
 * host, then passes the request to the base class or answers with a DroppedReply. That reply
 * already carries its error when returned but announces it from the event loop, so its thread
 * needs a running one.
 */
#include "guardednetworkaccessmanager.h"

#include "loopbackguard.h"

#include <QAbstractSocket>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslError>
#include <QTimer>

namespace {

// The reply of a request the guard dropped: it fails once the caller has it, as
// a refused connection does.
class DroppedReply : public QNetworkReply
{
public:
    // Sets the request, URL and operation so that an error handler can read them as from any other
    // reply. It is opened for reading, though it never offers data.
    DroppedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
        setError(ConnectionRefusedError,
                 QStringLiteral("Connection to %1 dropped: loopback only").arg(request.url().host()));
        // The zero timer fires once control is back in the event loop, after the caller has had
        // the chance to connect to the signals. With this as its context, it does nothing if the
        // reply is deleted first. setFinished comes before the signals so that their handlers see
        // isFinished() as true.
        QTimer::singleShot(0, this, [this] {
            setFinished(true);
            emit errorOccurred(ConnectionRefusedError);
            emit finished();
        });
    }

    // There is no transfer to stop; the pending timer still ends the reply.
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

quint16 portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https") || scheme == QLatin1String("wss");
    // A port written in the URL wins over the scheme's default.
    return quint16(url.port(secure ? 443 : 80));
}

} // namespace

GuardedNetworkAccessManager::GuardedNetworkAccessManager(QObject *parent) : QNetworkAccessManager(parent) {}

bool GuardedNetworkAccessManager::permits(const QUrl &url, const char *channel)
{
    return LoopbackGuard::permitsHost(url.host(), portOf(url), channel);
}

QNetworkReply *GuardedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                          QIODevice *outgoingData)
{
    const QUrl url = request.url();
    // Without a host (a local file, a data or resource URL) no connection is made.
    if (!url.host().isEmpty() && !url.isLocalFile() && !permits(url, "HTTP"))
        return new DroppedReply(op, request, this);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

void GuardedNetworkAccessManager::registerMetaTypes()
{
    // The static's initialiser runs once, and threads arriving meanwhile wait for it, so later
    // calls register nothing again.
    static const bool registered = [] {
        qRegisterMetaType<QList<QSslError>>();
        qRegisterMetaType<QPair<QByteArray, QByteArray>>();
        qRegisterMetaType<QList<QPair<QByteArray, QByteArray>>>();
        qRegisterMetaType<QNetworkReply::NetworkError>();
        qRegisterMetaType<QAbstractSocket::SocketError>();
        qRegisterMetaType<QAbstractSocket::SocketState>();
        return true;
    }();
    Q_UNUSED(registered)
}
