/*
 * Converts the command record between its fields and its wire bytes, one byte at a time, so the
 * result does not depend on the machine's byte order. Callers check hasMarkers before fromBytes
 * and supply at least Size bytes.
 */
#include "controllerpacket.h"

namespace {

// Plain char may be signed, and 0xAA would then read as -86 and match no marker.
quint8 byteAt(const char *bytes, int index)
{
    return static_cast<quint8>(bytes[index]);
}

} // namespace

void ControllerPacket::writeTo(char *out) const
{
    out[0] = char(0xAA);
    out[1] = char(0x55);
    out[2] = char(sourceNode);
    out[3] = char(destinationNode);
    out[4] = char(command);
    // Low byte first: p1 = 0x1234 is written as 34 12.
    out[5] = char(p1 & 0xFF);
    out[6] = char(p1 >> 8);
    for (int k = 0; k < 4; ++k)
        out[7 + k] = char((p2 >> (8 * k)) & 0xFF);
    out[11] = char(p3 & 0xFF);
    out[12] = char(p3 >> 8);
    out[13] = char(0xDE);
    out[14] = char(0xAD);
}

QByteArray ControllerPacket::toByteArray() const
{
    // Left unfilled because writeTo sets all 15 bytes.
    QByteArray bytes(Size, Qt::Uninitialized);
    writeTo(bytes.data());
    return bytes;
}

bool ControllerPacket::hasMarkers(const char *bytes)
{
    return byteAt(bytes, 0) == 0xAA && byteAt(bytes, 1) == 0x55 && byteAt(bytes, 13) == 0xDE &&
           byteAt(bytes, 14) == 0xAD;
}

ControllerPacket ControllerPacket::fromBytes(const char *bytes)
{
    ControllerPacket packet;
    packet.sourceNode = byteAt(bytes, 2);
    packet.destinationNode = byteAt(bytes, 3);
    packet.command = byteAt(bytes, 4);
    packet.p1 = quint16(byteAt(bytes, 5) | (byteAt(bytes, 6) << 8));
    // Each byte is widened to quint32 before its shift, as a high byte moved by 24 could overflow
    // an int.
    packet.p2 = quint32(byteAt(bytes, 7)) | (quint32(byteAt(bytes, 8)) << 8) |
                (quint32(byteAt(bytes, 9)) << 16) | (quint32(byteAt(bytes, 10)) << 24);
    packet.p3 = quint16(byteAt(bytes, 11) | (byteAt(bytes, 12) << 8));
    return packet;
}
