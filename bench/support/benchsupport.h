/*
 * Builds serial frames by hand, carries them over UDP and decodes the echoes, so that a round trip
 * can be timed with nowNs. A hit goes from xbeeHit through DriverSocket::sendTo, and the answer
 * comes back through receive into readEcho. BareEcho stands at the far end as the baseline and
 * returns each datagram unchanged, so its answer is still a 31-byte receive packet, which readEcho
 * turns down because it takes only the 33-byte transmit request. DriverSocket blocks its caller,
 * while BareEcho works in the event loop of its own thread.
 */
#pragma once

#include "testharness.h"
#include "waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

namespace Bench {

// Reads the steady clock, so a difference of two calls is a duration that wall-clock changes
// cannot distort; a single value is no time of day.
inline qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The 15-byte controller payload, written by hand so that the benchmark does
// not lean on the link's own encoder.
inline void writePayload(unsigned char *out, quint8 source, quint8 destination, quint8 command, quint16 p1,
                         quint32 p2, quint16 p3)
{
    // Multi-byte fields go out low byte first: p1 = 0x1234 becomes 0x34, 0x12. readEcho
    // reassembles them in the same order.
    const unsigned char bytes[15] = {0xAA,
                                     0x55,
                                     source,
                                     destination,
                                     command,
                                     quint8(p1),
                                     quint8(p1 >> 8),
                                     quint8(p2),
                                     quint8(p2 >> 8),
                                     quint8(p2 >> 16),
                                     quint8(p2 >> 24),
                                     quint8(p3),
                                     quint8(p3 >> 8),
                                     0xDE,
                                     0xAD};
    std::memcpy(out, bytes, sizeof bytes);
}

// An XBee Receive Packet (0x90) as a controller sends it: 31 bytes.
inline QByteArray xbeeReceivePacket(quint8 source, quint8 command, quint16 p1, quint32 p2, quint16 p3)
{
    // 27 counts the bytes from index 3 to 29, leaving out the three before them and the checksum:
    // 3 + 27 + 1 = 31.
    unsigned char bytes[31] = {0x7E, 0x00, 27, 0x90};
    for (int k = 4; k < 12; ++k)
        bytes[k] = quint8(0x10 + k); // 64-bit source address
    bytes[12] = 0x12;
    bytes[13] = 0x34;
    bytes[14] = 0x01;
    writePayload(bytes + 15, source, 0, command, p1, p2, p3);
    // The checksum covers the same 27 bytes and makes their sum plus itself end in 0xFF. A sum
    // ending in 0x34 gives 0xCB.
    unsigned sum = 0;
    for (int k = 3; k < 30; ++k)
        sum += bytes[k];
    bytes[30] = quint8(0xFF - (sum & 0xFF));
    return QByteArray(reinterpret_cast<const char *>(bytes), int(sizeof bytes));
}

// A hit of `node`/`signal` at `timestampMs`, as seconds and milliseconds.
inline QByteArray xbeeHit(quint8 node, quint16 signal, qint64 timestampMs)
{
    // 12345 ms travels as p2 = 12 and p3 = 345; readEcho joins them again as 12 * 1000 + 345.
    return xbeeReceivePacket(node, 4, signal, quint32(timestampMs / 1000), quint16(timestampMs % 1000));
}

// The echo of a hit: a Transmit Request whose payload repeats command 4 and
// the hit's p1..p3. Returns false for any other datagram.
inline bool readEcho(const char *data, int size, quint16 *signal, qint64 *timestampMs)
{
    // The payload starts at 17 here, not at 15 as in the receive packet, and 17 + 15 + 1 checksum
    // byte = 33. The size is tested first, so every index below stays inside the datagram. The
    // outputs are untouched when this returns false.
    if (size != 33 || quint8(data[17]) != 0xAA || quint8(data[18]) != 0x55 || quint8(data[21]) != 4)
        return false;
    // Going through quint8 keeps bytes of 0x80 and above from being sign-extended where char is
    // signed.
    const auto byte = [data](int k) { return quint32(quint8(data[k])); };
    *signal = quint16(byte(22) | byte(23) << 8);
    const quint32 seconds = byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24;
    const quint16 ms = quint16(byte(28) | byte(29) << 8);
    *timestampMs = qint64(seconds) * 1000 + ms;
    return true;
}

// The driver's end: a plain blocking UDP socket, the same for the link and the baseline.
class DriverSocket
{
public:
    DriverSocket() = default;
    DriverSocket(const DriverSocket &) = delete;
    DriverSocket &operator=(const DriverSocket &) = delete;
    ~DriverSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Call once per object, before sendTo or receive: m_fd is overwritten without closing an
    // earlier socket. If the bind itself fails, the descriptor stays open until the destructor
    // closes it.
    bool bind(const QHostAddress &address, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (m_fd < 0)
            return false;
        // Asks for 4 MiB so that bursts can queue while the driver is busy. The result is ignored
        // because a smaller buffer still works.
        int size = 4 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in local = socketAddress(address, port);
        return ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
    }

    // Only loopback destinations are ever used.
    bool sendTo(const QByteArray &bytes, const QHostAddress &address, quint16 port)
    {
        if (!address.isLoopback())
            return false;
        sockaddr_in to = socketAddress(address, port);
        return ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<sockaddr *>(&to),
                        sizeof to) == bytes.size();
    }

    // Waits up to timeoutMs for one datagram; its size, or -1.
    int receive(char *buffer, int capacity, int timeoutMs)
    {
        // A timeout gives 0 and an error a negative value, and both end as -1. A negative
        // timeoutMs waits without limit.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return -1;
        return int(::recv(m_fd, buffer, size_t(capacity), 0));
    }

private:
    static sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
    {
        sockaddr_in result{};
        result.sin_family = AF_INET;
        result.sin_port = htons(port);
        result.sin_addr.s_addr = htonl(address.toIPv4Address());
        return result;
    }

    int m_fd = -1;
};

// The floor: a QUdpSocket on a thread of its own that sends every datagram back.
class BareEcho : public QObject
{
    Q_OBJECT

public:
    BareEcho(const QHostAddress &address, quint16 port) : m_address(address), m_port(port)
    {
        // The move comes before start, so that setup and the lambdas run on the worker thread,
        // where the socket is created and used.
        moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, this, &BareEcho::setup);
        // finished is emitted from the ending thread, so the socket is deleted on the thread that
        // owns it.
        connect(&m_thread, &QThread::finished, this, [this] {
            delete m_socket;
            m_socket = nullptr;
        });
        m_thread.start();
    }
    ~BareEcho() override
    {
        // wait must follow quit: it holds the destructor until the socket is gone and the thread
        // has ended, before the members are destroyed.
        m_thread.quit();
        m_thread.wait();
    }
    bool waitBound()
    {
        bool bound = false;
        // setup runs on started, ahead of the event loop that handles this call, so the answer
        // reflects the finished bind attempt. Blocking also keeps the reference to bound valid.
        // Calling it from the worker thread would deadlock.
        QMetaObject::invokeMethod(
            this, [this, &bound] { bound = m_socket && m_socket->state() == QAbstractSocket::BoundState; },
            Qt::BlockingQueuedConnection);
        return bound;
    }

private slots:
    void setup()
    {
        m_socket = new QUdpSocket;
        m_socket->bind(m_address, m_port);
        connect(m_socket, &QUdpSocket::readyRead, this, [this] {
            char buffer[2048];
            // One readyRead can stand for several datagrams, so the queue is drained before
            // returning.
            while (m_socket->hasPendingDatagrams()) {
                QHostAddress sender;
                quint16 senderPort = 0;
                const qint64 size = m_socket->readDatagram(buffer, sizeof buffer, &sender, &senderPort);
                if (size > 0 && sender.isLoopback())
                    m_socket->writeDatagram(buffer, size, sender, senderPort);
            }
        });
    }

private:
    QThread m_thread;
    QUdpSocket *m_socket = nullptr;
    QHostAddress m_address;
    quint16 m_port;
};

} // namespace Bench
