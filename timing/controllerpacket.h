#pragma once

#include "wirenames.h"

#include <QByteArray>
#include <QtGlobal>

// The 15-byte command record that controllers, binary scoreboards and the
// console exchange: AA 55, source, destination, command, p1 (16 bit), p2 (32 bit),
// p3 (16 bit), DE AD, every number little-endian.
struct ControllerPacket
{
    static constexpr int Size = 15;

    quint8 sourceNode = 0;
    quint8 destinationNode = 0;
    quint8 command = 0;
    quint16 p1 = 0;
    quint32 p2 = 0;
    quint16 p3 = 0;

    // Writes the 15 bytes to `out`.
    void writeTo(char *out) const;
    QByteArray toByteArray() const;

    // True when `bytes` (at least 15 of them) start with AA 55 and end with DE AD.
    static bool hasMarkers(const char *bytes);
    // Reads the fields from 15 bytes; the markers are not checked here.
    static ControllerPacket fromBytes(const char *bytes);
};
