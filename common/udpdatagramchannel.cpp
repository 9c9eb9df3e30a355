/*
 * Carries datagrams over one QUdpSocket: its readyRead signal is passed on as the channel's own,
 * reads go straight to the socket, and a send reaches it only after the loopback guard has
 * permitted the destination.
 */
#include "udpdatagramchannel.h"

#include "commonlog.h"
#include "loopbackguard.h"

#include <QUdpSocket>

UdpDatagramChannel::UdpDatagramChannel(const char *name, QObject *parent)
    : DatagramChannel(parent), name(name), socket(new QUdpSocket(this))
{
    connect(socket, &QUdpSocket::readyRead, this, &DatagramChannel::readyRead);
}

UdpDatagramChannel::~UdpDatagramChannel() = default;

QHostAddress DatagramChannel::bindAddressFromSetting(const QString &setting, const char *owner)
{
    // An unset address is an ordinary configuration, so it binds every IPv4 address without a
    // warning.
    if (setting.isEmpty())
        return QHostAddress(QHostAddress::AnyIPv4);
    const QHostAddress configured(setting);
    // QHostAddress parses numeric addresses only, so a host name such as "localhost" comes out
    // null and takes this fallback too.
    if (configured.isNull()) {
        qCWarning(lcCommon).noquote() << QString::fromLatin1(owner) + QLatin1Char(':') << "bindAddress"
                                      << setting << "is not an IP address; binding every IPv4 address";
        return QHostAddress(QHostAddress::AnyIPv4);
    }
    return configured;
}

bool UdpDatagramChannel::bind(const QHostAddress &address, quint16 port, int receiveBufferBytes)
{
    socket->setReadBufferSize(receiveBufferBytes);
    return socket->bind(address, port, QAbstractSocket::DefaultForPlatform);
}

QString UdpDatagramChannel::errorString() const
{
    return socket->errorString();
}

bool UdpDatagramChannel::hasPendingDatagrams() const
{
    return socket->hasPendingDatagrams();
}

qint64 UdpDatagramChannel::readDatagram(char *data, qint64 maxSize, QHostAddress *sender, quint16 *senderPort)
{
    return socket->readDatagram(data, maxSize, sender, senderPort);
}

qint64 UdpDatagramChannel::writeDatagram(const char *data, qint64 size, const QHostAddress &address,
                                         quint16 port)
{
    // A refused send returns -1 just as a socket error does, so the caller can't tell the two
    // apart by the result.
    if (!LoopbackGuard::permits(address, port, name))
        return -1;
    // The error text is read right after the failed send, before another socket operation can
    // replace it.
    const qint64 written = socket->writeDatagram(data, size, address, port);
    if (written < 0)
        qCDebug(lcCommon).nospace() << name << ": send to " << address.toString() << ":" << port
                                    << " failed: " << socket->errorString();
    return written;
}
