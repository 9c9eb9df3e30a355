/*
 * Reads and builds the fixed-size frames of the QVTX controllers by byte position. Received bytes
 * must pass isValid before the other readers see them, since those index the frame without a
 * length check. Outgoing frames start from a zeroed template, get their data and are closed by
 * complete, which has to come last because the checksum covers everything before it.
 */
#include "qvtxframe.h"

#include "wirenames.h"

namespace QvtxFrame {

namespace {

quint8 byteAt(const char *frame, int index)
{
    return static_cast<quint8>(frame[index]);
}

int bit(const char *frame, int index, int bitNumber)
{
    return (byteAt(frame, index) >> bitNumber) & 1;
}

void writeInt64(char *out, quint64 value)
{
    for (int k = 0; k < 8; ++k)
        out[k] = char((value >> (8 * k)) & 0xFF);
}

quint64 readUInt64(const char *in)
{
    quint64 value = 0;
    // Starts at the highest byte, as the least significant one stands first in the frame.
    for (int k = 7; k >= 0; --k)
        value = (value << 8) | static_cast<quint8>(in[k]);
    return value;
}

QByteArray outgoing(Type frameType)
{
    // Zeroed, so bytes that a frame type does not use add nothing to the checksum.
    QByteArray frame(Size, '\0');
    frame[4] = char(0x01);
    frame[6] = char(frameType);
    return frame;
}

// Maps one event kind to the node and the signal for each lane.
struct KindEntry
{
    int kind;
    bool beam; // needs byte 17 = 0 and bit 0 of byte 18
    int nodeId;
    int leftSignal;
    int rightSignal;
};

using namespace HitSignal;
// Kinds without an entry give no hit. The last row names the same signal twice because that event
// does not depend on the lane.
const KindEntry kindTable[] = {
    {5, true, ControllerNode::SixtyFeet, LeftBeam, RightBeam},
    {12, true, ControllerNode::SpeedTrap, LeftBeam, RightBeam},
    {13, true, ControllerNode::Finish, LeftBeam, RightBeam},
    {16, true, ControllerNode::Main, LeftBeam, RightBeam},
    {17, false, ControllerNode::Main, LeftLightsStart, RightLightsStart},
    {20, false, ControllerNode::Main, LeftStartViolation, RightStartViolation},
    {21, false, ControllerNode::Main, LeftPrestage, RightPrestage},
    {22, false, ControllerNode::Main, LeftStage, RightStage},
    {23, false, ControllerNode::Main, YellowLight, YellowLight},
};

} // namespace

bool isValid(const char *frame, int available)
{
    // The length is tested first, so a short rest of a datagram is never read past its end.
    if (available < Size || byteAt(frame, 0) != 0x54 || byteAt(frame, 1) != 0xAB)
        return false;
    unsigned sum = 0;
    for (int k = 0; k < Size; ++k)
        sum += byteAt(frame, k);
    return (sum & 0xFF) == 0;
}

bool isFromController(const char *frame)
{
    return byteAt(frame, 4) == 0 && byteAt(frame, 5) == 0;
}

quint8 type(const char *frame)
{
    return byteAt(frame, 6);
}

void complete(char *frame)
{
    frame[0] = char(0x54);
    frame[1] = char(0xAB);
    frame[2] = 0;
    frame[3] = 0;
    unsigned sum = 0;
    for (int k = 0; k < Size - 1; ++k)
        sum += static_cast<quint8>(frame[k]);
    // The header alone adds up to 0xFF, so a time sync frame for time 0 sums to 0x101 with its 01
    // and type 1; the checksum is then 0xFF and the total 0x200. The outer mask turns 0x100 into 0
    // when the sum is already a multiple of 256.
    frame[Size - 1] = char((0x100 - (sum & 0xFF)) & 0xFF);
}

QByteArray timeSync(qint64 utcMicroseconds)
{
    QByteArray frame = outgoing(TimeSync);
    writeInt64(frame.data() + 7, quint64(utcMicroseconds));
    complete(frame.data());
    return frame;
}

QByteArray eventAck(const char *event)
{
    QByteArray frame = outgoing(EventAck);
    // Hands back bytes 19 to 22 of the event unchanged, so `event` must be a complete frame.
    for (int k = 19; k <= 22; ++k)
        frame[k] = event[k];
    complete(frame.data());
    return frame;
}

QByteArray displayWinner(qint64 utcMicroseconds, int lane)
{
    QByteArray frame = outgoing(DisplayWinner);
    writeInt64(frame.data() + 7, quint64(utcMicroseconds));
    frame[15] = char(lane & 0xFF);
    complete(frame.data());
    return frame;
}

StatusFields readStatus(const char *frame)
{
    StatusFields status;
    // Bytes 15 and 16 hold the left lane and bytes 17 and 18 the right lane, with the same bit
    // positions in both pairs.
    status.leftPreStage = bit(frame, 15, 1);
    status.leftStage = bit(frame, 15, 3);
    status.leftStart = bit(frame, 15, 4);
    status.sixtyFtLeft = bit(frame, 15, 5);
    status.speedLeft = bit(frame, 16, 4);
    status.finishLeft = bit(frame, 16, 5);
    status.rightPreStage = bit(frame, 17, 1);
    status.rightStage = bit(frame, 17, 3);
    status.rightStart = bit(frame, 17, 4);
    status.sixtyFtRight = bit(frame, 17, 5);
    status.speedRight = bit(frame, 18, 4);
    status.finishRight = bit(frame, 18, 5);
    // Seven lamps per lane; the top bit is masked off.
    status.leftLamps = byteAt(frame, 19) & 0x7F;
    status.rightLamps = byteAt(frame, 20) & 0x7F;
    status.synchronised = bit(frame, 23, 0);
    status.autoStartEngaged = bit(frame, 23, 2);
    return status;
}

// Kind 13 with byte 15 = 1, byte 17 = 0 and bit 0 of byte 18 set gives the Finish node's
// RightBeam; a time of 1,234,567 microseconds becomes 1234 ms.
Hit readEventHit(const char *frame)
{
    Hit hit;
    const int kind = byteAt(frame, 16);
    const bool rightLane = byteAt(frame, 15) != 0;
    for (const KindEntry &entry : kindTable) {
        if (entry.kind != kind)
            continue;
        // A beam event that fails this test returns with `valid` still false.
        if (entry.beam && (byteAt(frame, 17) != 0 || (byteAt(frame, 18) & 1) == 0))
            return hit;
        hit.valid = true;
        hit.nodeId = entry.nodeId;
        hit.signalId = rightLane ? entry.rightSignal : entry.leftSignal;
        // Microseconds to milliseconds, the remainder dropped.
        hit.timestampMs = qint64(readUInt64(frame + 7) / 1000);
        return hit;
    }
    return hit;
}

} // namespace QvtxFrame
