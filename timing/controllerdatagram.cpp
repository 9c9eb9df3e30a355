/*
 * Walks a datagram once from front to back and records where each known frame starts, without
 * copying its bytes. A recognised frame is stepped over whole, so its data cannot be taken for
 * another frame, while unknown bytes are passed one at a time. The offsets hold only for the
 * buffer that was scanned.
 */
#include "controllerdatagram.h"

#include "controllerpacket.h"
#include "qvtxframe.h"
#include "xbeeframe.h"

#include <cstring>

namespace ControllerDatagram {

bool isScoreboardText(const char *data, int size)
{
    static const char prefix[] = "SCOREBOARD:";
    const int prefixLength = int(sizeof(prefix)) - 1;
    return size >= prefixLength && std::memcmp(data, prefix, size_t(prefixLength)) == 0;
}

QVector<Frame> scan(const char *data, int size)
{
    QVector<Frame> frames;
    const auto at = [data](int index) { return static_cast<unsigned char>(data[index]); };
    int i = 0;
    while (i <= size - ControllerPacket::Size) {
        // The checksum byte at i+30 is not needed: the payload markers are the only check.
        const int payload = i + XbeeFrame::ReceivePayloadOffset;
        // The length test stands before hasMarkers, which reads payload bytes without knowing
        // where the datagram ends.
        if (at(i) == 0x7E && i + 30 <= size && ControllerPacket::hasMarkers(data + payload)) {
            frames.append({Frame::Payload, payload});
            i += XbeeFrame::ReceivePacketSize;
            continue;
        }
        if (QvtxFrame::isValid(data + i, size - i)) {
            if (QvtxFrame::isFromController(data + i)) {
                const quint8 type = QvtxFrame::type(data + i);
                if (type == QvtxFrame::Status)
                    frames.append({Frame::QvtxStatus, i});
                else if (type == QvtxFrame::Event)
                    frames.append({Frame::QvtxEvent, i});
            }
            // Valid frames of other types or from another sender are skipped too, without an
            // entry.
            i += QvtxFrame::Size;
            continue;
        }
        ++i;
    }
    return frames;
}

} // namespace ControllerDatagram
