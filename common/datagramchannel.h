#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

// One bound UDP port, as a link worker sees it (the timing controllers' ports, the
// scoreboards' port). The product uses UdpDatagramChannel; tests put a channel of
// their own below the worker to inject datagrams from any sender and to record what
// would be sent.
class DatagramChannel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DatagramChannel() override = default;

    virtual bool bind(const QHostAddress &address, quint16 port, int receiveBufferBytes) = 0;
    virtual QString errorString() const = 0;
    virtual bool hasPendingDatagrams() const = 0;
    // Returns the datagram's length, or -1 when nothing could be read.
    virtual qint64 readDatagram(char *data, qint64 maxSize, QHostAddress *sender,
                                quint16 *senderPort = nullptr) = 0;
    // Returns the bytes sent, or -1 when the datagram did not go out.
    virtual qint64 writeDatagram(const char *data, qint64 size, const QHostAddress &address,
                                 quint16 port) = 0;

    // The address a port is bound to from its "bindAddress" setting: empty binds
    // every IPv4 address, and so does a text that is no address (with a warning
    // naming `owner`).
    static QHostAddress bindAddressFromSetting(const QString &setting, const char *owner);

signals:
    void readyRead();
};
