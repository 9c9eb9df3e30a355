#pragma once

#include "controllerpacket.h"

#include <QByteArray>

// XBee API frames (API mode 1, no escaping) that carry controller payloads.
namespace XbeeFrame {

// Transmit Request (type 0x10) to the broadcast address, frame id 0.
constexpr int TransmitRequestSize = 33;
// Receive Packet (type 0x90) as the controllers send it: payload at 15..29.
constexpr int ReceivePacketSize = 31;
constexpr int ReceivePayloadOffset = 15;

// Writes the 33-byte Transmit Request carrying `packet` to `out`.
void writeTransmitRequest(const ControllerPacket &packet, char *out);
QByteArray transmitRequest(const ControllerPacket &packet);

} // namespace XbeeFrame
