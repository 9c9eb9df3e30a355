#pragma once

// What the link worker tests share: controller frames laid out field by field, the
// reading of the frames the link sent, and a worker with a fake network below it.
#include "fakenetwork.h"
#include "linkrecorder.h"
#include "tarseldataexchanger.h"
#include "testharness.h"

#include <QDir>
#include <QSettings>

#include <memory>

namespace LinkFixture {

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray littleEndian(quint64 value, int width)
{
    QByteArray bytes;
    for (int k = 0; k < width; ++k)
        bytes.append(char((value >> (8 * k)) & 0xFF));
    return bytes;
}

// A controller payload in an XBee Receive Packet frame, laid out field by field.
inline QByteArray receivePacket(int sourceNode, int command, quint16 p1 = 0, quint32 p2 = 0, quint16 p3 = 0)
{
    return hex("7E 00 1B 90 00 13 A2 00 40 A1 B2 C3 FF FE 01 AA 55") + char(sourceNode) + char(0) +
           char(command) + littleEndian(p1, 2) + littleEndian(p2, 4) + littleEndian(p3, 2) + hex("DE AD 00");
}

// A QVTX frame from a controller: the given bytes, the rest zero, checksum last.
inline QByteArray qvtxFrame(int type, const QVector<QPair<int, int>> &bytes)
{
    QByteArray frame(26, '\0');
    frame[0] = char(0x54);
    frame[1] = char(0xAB);
    frame[6] = char(type);
    for (const auto &byte : bytes)
        frame[byte.first] = char(byte.second);
    int sum = 0;
    for (int k = 0; k < 25; ++k)
        sum += static_cast<unsigned char>(frame[k]);
    frame[25] = char((256 - (sum & 0xFF)) & 0xFF);
    return frame;
}

// Fields of a Transmit Request frame the link sent.
struct Command
{
    int node = -1;
    int command = -1;
    quint16 p1 = 0;
    quint32 p2 = 0;
    quint16 p3 = 0;
};

inline Command readCommand(const QByteArray &frame)
{
    Command command;
    if (frame.size() != 33 || static_cast<unsigned char>(frame[0]) != 0x7E)
        return command;
    const auto at = [&frame](int k) { return quint32(static_cast<unsigned char>(frame[k])); };
    command.node = int(at(20));
    command.command = int(at(21));
    command.p1 = quint16(at(22) | (at(23) << 8));
    command.p2 = at(24) | (at(25) << 8) | (at(26) << 16) | (at(27) << 24);
    command.p3 = quint16(at(28) | (at(29) << 8));
    return command;
}

inline QVector<SentDatagram> sentCommands(const QVector<SentDatagram> &sent, int commandNumber)
{
    QVector<SentDatagram> matching;
    for (const SentDatagram &datagram : sent) {
        if (readCommand(datagram.bytes).command == commandNumber)
            matching.append(datagram);
    }
    return matching;
}

inline const QHostAddress gateway(QStringLiteral("192.168.66.1"));
inline const QHostAddress lanController(QStringLiteral("192.168.66.7"));

// A fresh settings.ini in the test's data folder holding `settings` ("Group/key").
inline void writeSettingsFile(const QVariantMap &settings)
{
    QDir().mkpath(MivaroTest::dataFolder());
    const QString path = MivaroTest::dataFolder() + QStringLiteral("/settings.ini");
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = settings.begin(); it != settings.end(); ++it)
        ini.setValue(it.key(), it.value());
}

// The console's interface on the track network, 192.168.66.20/24.
inline QList<QNetworkAddressEntry> trackNetworkEntries()
{
    QNetworkAddressEntry lan;
    lan.setIp(QHostAddress(QStringLiteral("192.168.66.20")));
    lan.setPrefixLength(24);
    lan.setBroadcast(QHostAddress(QStringLiteral("192.168.66.255")));
    return {lan};
}

// A link worker with a fake network below it.
struct Link
{
    FakeNetwork network;
    std::unique_ptr<TarselDataExchanger> worker;
    std::unique_ptr<LinkRecorder> recorder;

    explicit Link(const QVariantMap &settings = {}, quint16 failingPort = 0, int lookupTimeoutMs = 2000)
    {
        writeSettingsFile(settings);
        network.entries = trackNetworkEntries();
        network.failingPort = failingPort;
        network.lookupTimeoutMs = lookupTimeoutMs;
        worker = std::make_unique<TarselDataExchanger>(network.environment());
        recorder = std::make_unique<LinkRecorder>(worker.get(), &network);
        sync();
        network.clearSent();
        recorder->clear();
    }

    // Calls a slot of the worker on its thread and returns once it has run.
    void call(const char *slot, QGenericArgument a1 = QGenericArgument(),
              QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument())
    {
        QVERIFY2(QMetaObject::invokeMethod(worker.get(), slot, Qt::BlockingQueuedConnection, a1, a2, a3),
                 slot);
    }

    // Returns once the worker has handled everything queued to it so far.
    void sync()
    {
        QMetaObject::invokeMethod(
            worker.get(), [] {}, Qt::BlockingQueuedConnection);
    }

    void receive(const QByteArray &datagram, const QHostAddress &sender, quint16 port = 1309)
    {
        network.inject(port, datagram, sender);
        sync();
    }

    void ping() { QMetaObject::invokeMethod(worker.get(), "pingSystem", Qt::BlockingQueuedConnection); }

    QJsonObject last(const QString &name)
    {
        const auto events = recorder->events(name);
        return events.isEmpty() ? QJsonObject() : events.last().state;
    }
};

} // namespace LinkFixture
