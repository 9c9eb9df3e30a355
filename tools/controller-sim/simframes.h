#pragma once

#include <QByteArray>
#include <QtGlobal>

// The frames a controller sends and the ones it reads, written out byte by byte
// from the wire layouts (XBee API mode 1 without escaping, QVTX 26-byte frames).
namespace SimFrames {

// A command as the console addresses it to a node.
struct Command
{
    int node = 0;
    int command = 0;
    quint16 p1 = 0;
    quint32 p2 = 0;
    quint16 p3 = 0;
};

// XBee Receive Packet (0x90) of 31 bytes carrying a payload from `sourceNode` to the console.
QByteArray xbeeReceivePacket(int sourceNode, int command, quint16 p1, quint32 p2, quint16 p3);
// XBee Transmit Request (0x10) of 33 bytes at `data`, as the console sends it.
bool readXbeeTransmitRequest(const char *data, int available, Command *command);

// QVTX frames from a controller (bytes 4 and 5 zero).
QByteArray qvtxStatus(bool synchronised, bool autoStartEngaged);
QByteArray qvtxEvent(quint64 timeMicroseconds, int lane, int kind, quint32 eventId);
// A QVTX frame at `data`: header and checksum.
bool isQvtxFrame(const char *data, int available);
int qvtxType(const char *frame);
qint64 qvtxTime(const char *frame);
quint32 qvtxEventId(const char *frame);

// The QVTX event kind and lane of a hit (node, signal); false when QVTX has none.
bool qvtxKindOf(int node, int signal, int *kind, int *lane);

QString hex(const QByteArray &bytes);

} // namespace SimFrames
