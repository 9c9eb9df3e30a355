/*
 * Cuts a byte stream that arrives in arbitrary pieces into printer commands. feed() appends to a
 * buffer and calls parseOne() repeatedly from the front; an incomplete command stays buffered and
 * is parsed afresh from its first byte when more arrives. The first error is final: it records an
 * absolute stream offset and drops the buffer, and later calls return nothing.
 */
#include "escposstream.h"

namespace SimEscPos {

namespace {

constexpr quint8 esc = 0x1B;
constexpr quint8 gs = 0x1D;
constexpr quint8 lf = 0x0A;

QString hexByte(quint8 byte)
{
    return QStringLiteral("0x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

// failed() tests whether the text is empty, so the text passed here must not be.
void EscPosStream::fail(qint64 at, const QString &text)
{
    errorAt = at;
    errorText = text;
    pending.clear();
}

QVector<Command> EscPosStream::feed(const QByteArray &bytes)
{
    QVector<Command> commands;
    if (failed())
        return commands;
    pending.append(bytes);
    int start = 0;
    while (start < pending.size()) {
        Command command;
        // Position in the whole stream: the bytes already removed from the buffer plus the place
        // within it.
        command.offset = consumed + start;
        const int length = parseOne(pending.constData() + start, pending.size() - start, &command);
        // The commands read before the error are still returned. The buffer has been cleared by
        // now, so the bookkeeping below must be skipped.
        if (failed())
            return commands;
        if (length == 0)
            break;
        commands.append(command);
        start += length;
    }
    pending.remove(0, start);
    consumed += start;
    return commands;
}

// Expects at least one byte. The size is checked before each further byte is read, and a wrong
// byte is reported as soon as it is seen, without waiting for the rest of the command.
int EscPosStream::parseOne(const char *data, int size, Command *command)
{
    const auto byte = [data](int k) { return quint8(data[k]); };
    const qint64 at = command->offset;
    const quint8 first = byte(0);
    if (first == lf) {
        command->kind = Command::LineFeed;
        return 1;
    }
    if (first != esc && first != gs) {
        fail(at, QStringLiteral("unknown byte %1").arg(hexByte(first)));
        return -1;
    }
    if (size < 2)
        return 0;
    const quint8 second = byte(1);
    if (first == esc) {
        if (second == 0x40) {
            command->kind = Command::Init;
            return 2;
        }
        if (second != 0x61 && second != 0x21 && second != 0x4A) {
            fail(at, QStringLiteral("unknown command ESC %1").arg(hexByte(second)));
            return -1;
        }
        if (size < 3)
            return 0;
        command->value = byte(2);
        if (second == 0x61) {
            if (command->value > 2) {
                fail(at + 2, QStringLiteral("ESC a with justification %1").arg(command->value));
                return -1;
            }
            command->kind = Command::Align;
        } else {
            command->kind = second == 0x21 ? Command::PrintMode : Command::Feed;
        }
        return 3;
    }
    if (second == 0x50) {
        if (size < 4)
            return 0;
        command->kind = Command::MotionUnits;
        command->value = byte(2);
        command->value2 = byte(3);
        return 4;
    }
    if (second != 0x76) {
        fail(at, QStringLiteral("unknown command GS %1").arg(hexByte(second)));
        return -1;
    }
    if (size < 3)
        return 0;
    if (byte(2) != 0x30) {
        fail(at + 2, QStringLiteral("GS v followed by %1, not 0x30").arg(hexByte(byte(2))));
        return -1;
    }
    if (size < 8)
        return 0;
    if (byte(3) != 0) {
        fail(at + 3, QStringLiteral("GS v 0 in mode %1, only the normal mode 0 is printed").arg(byte(3)));
        return -1;
    }
    // Both sizes are little-endian: 48 00 in hex is 72 bytes per row, or 576 dots.
    command->bytesPerRow = byte(4) | byte(5) << 8;
    command->rows = byte(6) | byte(7) << 8;
    // Computed in 64 bits, because 65535 times 65535 does not fit a 32-bit int.
    const qint64 dataBytes = qint64(command->bytesPerRow) * command->rows;
    // Tested on the header alone, so an oversized image fails before its data is buffered. The
    // limit also keeps the int conversions below in range.
    if (dataBytes > maxRasterBytes) {
        fail(at, QStringLiteral("GS v 0 of %1 x %2 bytes is larger than the image memory")
                     .arg(command->bytesPerRow)
                     .arg(command->rows));
        return -1;
    }
    if (size < 8 + dataBytes)
        return 0;
    command->kind = Command::Raster;
    // Makes a copy, since feed() removes these bytes from the buffer afterwards. An image of zero
    // rows has no data and is complete after its 8 header bytes.
    command->bits = QByteArray(data + 8, int(dataBytes));
    return int(8 + dataBytes);
}

// Gives one short line per command, leaving out the offset; a raster shows its size in bytes per
// row by rows, such as "raster 72x100", and not its data.
QString EscPosStream::describe(const Command &command)
{
    switch (command.kind) {
    case Command::Init:
        return QStringLiteral("init");
    case Command::Align:
        return QStringLiteral("align %1").arg(command.value);
    case Command::PrintMode:
        return QStringLiteral("print-mode %1").arg(hexByte(quint8(command.value)));
    case Command::MotionUnits:
        return QStringLiteral("motion-units %1 %2").arg(command.value).arg(command.value2);
    case Command::Feed:
        return QStringLiteral("feed %1").arg(command.value);
    case Command::LineFeed:
        return QStringLiteral("lf");
    case Command::Raster:
        return QStringLiteral("raster %1x%2").arg(command.bytesPerRow).arg(command.rows);
    }
    return {};
}

} // namespace SimEscPos
