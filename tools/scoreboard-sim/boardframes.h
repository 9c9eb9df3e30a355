#pragma once

#include <QByteArray>
#include <QString>

// The byte layouts a scoreboard sees, written from the boards' side: XBee frames of
// the radio boards, the text markup of the text boards, and the 64 × 16 uploads of
// type-0 boards. Kept apart from the console's own code on purpose.
namespace BoardFrames {

// A Transmit Request (type 0x10) frame as the console sends it to a radio board.
struct TransmitRequest
{
    bool valid = false;
    QString problem; // why it is not a valid frame
    bool checksumOk = false;
    int frameId = 0;
    QByteArray payload; // the 15-byte controller payload
};

// Reads a whole datagram as one Transmit Request frame.
TransmitRequest readTransmitRequest(const QByteArray &datagram);

// A Receive Packet (type 0x90) frame, 31 bytes, carrying a payload from `node`.
QByteArray receivePacket(int node, const QByteArray &payload);

// The 15-byte payload AA 55 source destination command p1 p2 p3 DE AD.
QByteArray payload(int source, int destination, int command, quint16 p1, quint32 p2, quint16 p3);

// Fields of a payload for the log: "source=… destination=… command=0x…" and so on.
QString describePayload(const QByteArray &payload);

// The text of a command for the log: windows-1251 (or UTF-8) characters, with
// the markup written as <05>, <80 3C>, <81 10 FF>, <0D>, <0A>.
QString markupText(const QByteArray &text, bool utf8);

// Whether every 80 and 81 of a text is followed by its bytes.
bool markupComplete(const QByteArray &text);

// A type-0 upload (128 bytes, rows of 8 bytes, top bit leftmost) as a PNG a person
// can look at: every pixel a square of `scale` × `scale`, lit amber, dark grey.
bool writeUploadPng(const QByteArray &pixels, const QString &path, int scale);

} // namespace BoardFrames
