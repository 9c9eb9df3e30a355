/*
 * Builds the frames a simulated controller sends and picks apart those it receives, for two wire
 * formats. Builders return a complete frame including its checksum. Readers work on a raw pointer:
 * the recognisers check length and markers, and the QVTX accessors rely on isQvtxFrame() having
 * accepted the bytes first. Multi-byte payload values are little-endian in both formats, through
 * one pair of helpers.
 */
#include "simframes.h"

#include <QString>

namespace SimFrames {

namespace {

// Plain char may be signed, in which case 0xAB would read as -85 and fail each comparison with a
// marker.
quint8 at(const char *data, int index)
{
    return static_cast<quint8>(data[index]);
}

// Lowest byte first: 0x1234 with width 2 is appended as 34 12.
void put(QByteArray &bytes, quint64 value, int width)
{
    for (int k = 0; k < width; ++k)
        bytes.append(char((value >> (8 * k)) & 0xFF));
}

// The inverse of put(): starts at the highest byte and shifts it up as the lower ones join.
quint64 get(const char *data, int offset, int width)
{
    quint64 value = 0;
    for (int k = width - 1; k >= 0; --k)
        value = (value << 8) | at(data, offset + k);
    return value;
}

// The last byte brings the sum of all 26 to 0 modulo 256. An idle status sums to 0x54 + 0xAB =
// 0xFF, so its checksum is 0x01. The outer mask turns 256 into 0 when the sum is already a
// multiple of 256.
QByteArray qvtxWithChecksum(QByteArray frame)
{
    frame.resize(25);
    unsigned sum = 0;
    for (char c : qAsConst(frame))
        sum += static_cast<quint8>(c);
    frame.append(char((256 - (sum & 0xFF)) & 0xFF));
    return frame;
}

// Seven bytes, with the type at index 6; the payload therefore starts at index 7, where qvtxTime()
// reads.
QByteArray qvtxHeader(int type)
{
    QByteArray frame;
    frame.append(char(0x54));
    frame.append(char(0xAB));
    frame.append(QByteArray(4, '\0'));
    frame.append(char(type));
    return frame;
}

} // namespace

QByteArray xbeeReceivePacket(int sourceNode, int command, quint16 p1, quint32 p2, quint16 p3)
{
    QByteArray frame;
    frame.append(char(0x7E));
    frame.append(char(0x00));
    frame.append(char(0x1B)); // 27 bytes from the frame type to the end of the payload
    frame.append(char(0x90));
    // 64-bit source address of the node's radio, then the 16-bit one, then receive options.
    const quint64 radio = 0x0013A20040000000ULL | quint64(sourceNode);
    // The radio address goes out highest byte first, unlike the payload fields written by put().
    for (int k = 7; k >= 0; --k)
        frame.append(char((radio >> (8 * k)) & 0xFF));
    frame.append(char(0xFF));
    frame.append(char(0xFE));
    frame.append(char(0x01));
    frame.append(char(0xAA));
    frame.append(char(0x55));
    frame.append(char(sourceNode));
    frame.append(char(0)); // to the console
    frame.append(char(command));
    put(frame, p1, 2);
    put(frame, p2, 4);
    put(frame, p3, 2);
    frame.append(char(0xDE));
    frame.append(char(0xAD));
    unsigned sum = 0;
    // The sum skips the delimiter and the two length bytes; with the checksum added, its low byte
    // is 0xFF.
    for (int k = 3; k < frame.size(); ++k)
        sum += static_cast<quint8>(frame[k]);
    frame.append(char(0xFF - (sum & 0xFF)));
    return frame;
}

// The payload starts at byte 17, two later than in a receive packet, so byte 20 is the node
// addressed. On false, the command is left untouched.
bool readXbeeTransmitRequest(const char *data, int available, Command *command)
{
    if (available < 33 || at(data, 0) != 0x7E || at(data, 3) != 0x10 || at(data, 17) != 0xAA ||
        at(data, 18) != 0x55 || at(data, 30) != 0xDE || at(data, 31) != 0xAD)
        return false;
    command->node = at(data, 20);
    command->command = at(data, 21);
    command->p1 = quint16(get(data, 22, 2));
    command->p2 = quint32(get(data, 24, 4));
    command->p3 = quint16(get(data, 28, 2));
    return true;
}

QByteArray qvtxStatus(bool synchronised, bool autoStartEngaged)
{
    QByteArray frame = qvtxHeader(0);
    frame.append(QByteArray(25 - frame.size(), '\0'));
    // Bit 0 is the clock and bit 2 the auto start, so both together give 0x05. The padding above
    // makes index 23 exist before it is written.
    frame[23] = char((synchronised ? 0x01 : 0) | (autoStartEngaged ? 0x04 : 0));
    return qvtxWithChecksum(frame);
}

QByteArray qvtxEvent(quint64 timeMicroseconds, int lane, int kind, quint32 eventId)
{
    QByteArray frame = qvtxHeader(2);
    put(frame, timeMicroseconds, 8);
    frame.append(char(lane));
    frame.append(char(kind));
    frame.append(char(0));    // byte 17: 0 for a beam event
    frame.append(char(0x01)); // byte 18: bit 0, the beam was broken
    put(frame, eventId, 4);
    return qvtxWithChecksum(frame);
}

// Summing includes the checksum byte, so an intact frame gives 0.
bool isQvtxFrame(const char *data, int available)
{
    if (available < 26 || at(data, 0) != 0x54 || at(data, 1) != 0xAB)
        return false;
    unsigned sum = 0;
    for (int k = 0; k < 26; ++k)
        sum += at(data, k);
    return (sum & 0xFF) == 0;
}

int qvtxType(const char *frame)
{
    return at(frame, 6);
}

qint64 qvtxTime(const char *frame)
{
    return qint64(get(frame, 7, 8));
}

quint32 qvtxEventId(const char *frame)
{
    return quint32(get(frame, 19, 4));
}

// The left signal maps to lane 0 and the right one to lane 1: node 5 with signal 2 gives kind 5,
// lane 1. On false, the outputs keep their values.
bool qvtxKindOf(int node, int signal, int *kind, int *lane)
{
    struct Entry
    {
        int node, left, right, kind;
    };
    static const Entry table[] = {{5, 0, 2, 5},  {4, 0, 2, 12},   {2, 0, 2, 13}, {1, 0, 2, 16},
                                  {1, 7, 8, 17}, {1, 30, 31, 20}, {1, 4, 5, 21}, {1, 1, 3, 22}};
    for (const Entry &entry : table) {
        if (entry.node == node && (entry.left == signal || entry.right == signal)) {
            *kind = entry.kind;
            *lane = signal == entry.left ? 0 : 1;
            return true;
        }
    }
    // This signal has no partner in the other lane, so it does not fit the table's pairs.
    if (node == 1 && signal == 9) {
        *kind = 23;
        *lane = 0;
        return true;
    }
    return false;
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

} // namespace SimFrames
