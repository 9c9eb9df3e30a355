/*
 * Builds the frame in a buffer of at least 33 bytes: 17 fixed header bytes, the packet's payload,
 * then the checksum.
 */
#include "xbeeframe.h"

namespace XbeeFrame {

void writeTransmitRequest(const ControllerPacket &packet, char *out)
{
    static const unsigned char header[17] = {0x7E, 0x00, 0x1D, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00};
    for (int k = 0; k < 17; ++k)
        out[k] = char(header[k]);
    packet.writeTo(out + 17);
    unsigned sum = 0;
    // The sum skips the delimiter and the two length bytes; the length 0x1D is 29, which is bytes
    // 3 to 31.
    for (int k = 3; k < 32; ++k)
        sum += static_cast<unsigned char>(out[k]);
    out[32] = char(0xFF - (sum & 0xFF));
}

QByteArray transmitRequest(const ControllerPacket &packet)
{
    QByteArray frame(TransmitRequestSize, Qt::Uninitialized);
    writeTransmitRequest(packet, frame.data());
    return frame;
}

} // namespace XbeeFrame
