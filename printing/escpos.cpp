/*
 * Builds printer commands as byte arrays and touches no device: each function lists its command
 * bytes and arguments as integers, and bytes() packs them into the array its caller sends.
 */
#include "escpos.h"

namespace EscPos {

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    result.reserve(int(values.size()));
    // Keeps the low 8 bits of each value, so an argument of 300 goes out as 44.
    for (const int value : values)
        result.append(char(quint8(value)));
    return result;
}

} // namespace

QByteArray init()
{
    return bytes({0x1B, 0x40});
}

QByteArray feed(int n)
{
    return bytes({0x1D, 0x50, 0x00, 0x0A, 0x1B, 0x4A, n, 0x0A});
}

QByteArray align(int n)
{
    return bytes({0x1B, 0x61, n});
}

QByteArray printMode(int fontB, int bold, int doubleHeight, int doubleWidth, int underline)
{
    // Each positive argument sets its own bit: (0, 1, 1, 1, 1) gives 0x08 + 0x10 + 0x20 + 0x80 =
    // 0xB8.
    int mode = 0;
    if (fontB > 0)
        mode |= 0x01;
    if (bold > 0)
        mode |= 0x08;
    if (doubleHeight > 0)
        mode |= 0x10;
    if (doubleWidth > 0)
        mode |= 0x20;
    if (underline > 0)
        mode |= 0x80;
    return bytes({0x1B, 0x21, mode});
}

} // namespace EscPos
