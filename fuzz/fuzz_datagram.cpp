// The timing link's receive path below the socket: datagrams from any sender
// on the controller port and the start-watcher port, scanned for XBee and
// QVTX frames and acted on by the link worker, plus the pure scan's bounds.
#include "controllerdatagram.h"
#include "controllerpacket.h"
#include "fakenetwork.h"
#include "fuzzsupport.h"
#include "qvtxframe.h"
#include "tarseldataexchanger.h"

#include <cstdint>

namespace {

FakeNetwork *network = nullptr;
TarselDataExchanger *link = nullptr;

const QHostAddress senders[] = {
    QHostAddress(QStringLiteral("127.0.0.2")),
    QHostAddress(QStringLiteral("192.168.66.1")), // the controllers' own address
    QHostAddress(QStringLiteral("192.168.66.7")),
    QHostAddress(QStringLiteral("10.20.30.40")), // outside the local networks
    QHostAddress(QStringLiteral("::ffff:127.0.0.3")),
};

// Every frame the scan reports lies inside the datagram, in order.
void checkScan(const char *data, int size)
{
    const QVector<ControllerDatagram::Frame> frames = ControllerDatagram::scan(data, size);
    int end = 0;
    for (const ControllerDatagram::Frame &frame : frames) {
        const int length =
            frame.kind == ControllerDatagram::Frame::Payload ? ControllerPacket::Size : QvtxFrame::Size;
        if (frame.offset < end || frame.offset + length > size)
            __builtin_trap();
        end = frame.offset + length;
        if (frame.kind == ControllerDatagram::Frame::Payload) {
            const ControllerPacket packet = ControllerPacket::fromBytes(data + frame.offset);
            if (packet.toByteArray() != QByteArray(data + frame.offset, ControllerPacket::Size))
                __builtin_trap();
        } else {
            QvtxFrame::readStatus(data + frame.offset);
            QvtxFrame::readEventHit(data + frame.offset);
            if (!QvtxFrame::isValid(QvtxFrame::eventAck(data + frame.offset).constData(), QvtxFrame::Size))
                __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::startApplication(argc, argv);
    network = new FakeNetwork;
    QNetworkAddressEntry local;
    local.setIp(QHostAddress(QStringLiteral("192.168.66.10")));
    local.setPrefixLength(24);
    local.setBroadcast(QHostAddress(QStringLiteral("192.168.66.255")));
    network->entries = {local};
    link = new TarselDataExchanger(network->environment());
    FuzzSupport::waitFor(link);
    return 0;
}

// Input: datagrams one after another, each as one byte (sender and port), a
// two-byte little-endian length and that many bytes (fewer at the end).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t at = 0;
    int datagrams = 0;
    while (at + 3 <= size && datagrams < 64) {
        const uint8_t selector = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - 3);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at + 3), int(length));
        at += 3 + length;
        ++datagrams;
        checkScan(bytes.constData(), bytes.size());
        const quint16 port =
            (selector & 0x80) ? TarselDataExchanger::StartWatcherPort : TarselDataExchanger::ControllerPort;
        network->inject(port, bytes, senders[(selector & 0x7F) % (sizeof senders / sizeof senders[0])]);
        // Time moves on between datagrams, so the online rule sees gaps.
        network->clockMs += selector & 0x0F;
    }
    FuzzSupport::waitFor(link);
    network->clearSent();
    return 0;
}
