#pragma once

#include <QVector>

// Finds the controller frames in one datagram received on port 1309: XBee
// Receive Packet frames (7E ... AA 55 <payload> DE AD) and QVTX frames (54 AB,
// 26 bytes summing to zero), in the order they stand. Pure over bytes, so it is
// tested and fuzzed without sockets.
namespace ControllerDatagram {

struct Frame
{
    enum Kind {
        Payload,    // a ControllerPacket at `offset`
        QvtxStatus, // a QVTX status frame at `offset`
        QvtxEvent,  // a QVTX event frame at `offset`
    };
    Kind kind;
    int offset;

    bool operator==(const Frame &other) const { return kind == other.kind && offset == other.offset; }
};

// "SCOREBOARD:" datagrams belong to the scoreboards and are not scanned.
bool isScoreboardText(const char *data, int size);

// Frames found in a datagram that is not scoreboard text.
QVector<Frame> scan(const char *data, int size);

} // namespace ControllerDatagram
