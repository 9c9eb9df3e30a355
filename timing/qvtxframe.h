#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 26-byte frames of QVTX timing controllers: 54 AB, two bytes not examined,
// two bytes 00 00 (received) or 01 00 (sent), the frame type at byte 6, data up to
// byte 24 and a checksum that makes all 26 bytes add up to 0 modulo 256.
namespace QvtxFrame {

constexpr int Size = 26;

enum Type : quint8 {
    Status = 0,
    TimeSync = 1,
    Event = 2,
    EventAck = 3,
    DisplayWinner = 4,
};

// Header, length and checksum of a frame at `frame` with `available` bytes left.
bool isValid(const char *frame, int available);
// Bytes 4 and 5 are zero, as in every frame a controller sends.
bool isFromController(const char *frame);
quint8 type(const char *frame);

// Writes 54 AB 00 00 and the checksum into a frame whose bytes 4..24 the caller filled.
void complete(char *frame);

// Frames the console sends, complete with header, 01 00 and checksum.
QByteArray timeSync(qint64 utcMicroseconds);
QByteArray eventAck(const char *event);
QByteArray displayWinner(qint64 utcMicroseconds, int lane);

// Status frame fields.
struct StatusFields
{
    bool synchronised = false;
    bool autoStartEngaged = false;
    int leftPreStage = 0, leftStage = 0, leftStart = 0;
    int rightPreStage = 0, rightStage = 0, rightStart = 0;
    int sixtyFtLeft = 0, sixtyFtRight = 0;
    int speedLeft = 0, speedRight = 0;
    int finishLeft = 0, finishRight = 0;
    quint8 leftLamps = 0, rightLamps = 0; // lamp k is bit k
};
StatusFields readStatus(const char *frame);

// The hit an event frame stands for, if its kind gives one.
struct Hit
{
    bool valid = false;
    int nodeId = 0;
    int signalId = 0;
    qint64 timestampMs = 0;
};
Hit readEventHit(const char *frame);

} // namespace QvtxFrame
