#pragma once

#include "datagramchannel.h"

class QUdpSocket;

// A DatagramChannel over a QUdpSocket. Every send passes the loopback-only guard.
class UdpDatagramChannel : public DatagramChannel
{
    Q_OBJECT

public:
    // `name` tells the channel apart in the guard's and the error's log lines.
    explicit UdpDatagramChannel(const char *name, QObject *parent = nullptr);
    ~UdpDatagramChannel() override;

    bool bind(const QHostAddress &address, quint16 port, int receiveBufferBytes) override;
    QString errorString() const override;
    bool hasPendingDatagrams() const override;
    qint64 readDatagram(char *data, qint64 maxSize, QHostAddress *sender,
                        quint16 *senderPort = nullptr) override;
    qint64 writeDatagram(const char *data, qint64 size, const QHostAddress &address, quint16 port) override;

private:
    const char *name;
    QUdpSocket *socket;
};
