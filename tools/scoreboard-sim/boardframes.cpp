/*
 * Builds and checks radio frames, and turns payloads, marked-up text and pixel uploads into
 * something a person can read. The functions keep no state between calls, and the radio ones share
 * one checksum and one unsigned byte reader. readTransmitRequest() checks a datagram step by step
 * and stops at the first problem, while receivePacket() wraps a payload, such as one made by
 * payload(), for the way back. Most of the readers index straight into the bytes, so callers must
 * pass data of the full length.
 */
#include "boardframes.h"

#include <QImage>
#include <QTextCodec>

namespace BoardFrames {

namespace {

// char may be signed, and 0xFF would then read as -1 and spoil sums, shifts and comparisons. The
// index must lie inside the array.
quint8 at(const QByteArray &bytes, int index)
{
    return quint8(bytes.at(index));
}

// Covers the bytes from `from` up to but not including `to`. Only the low byte of the sum counts:
// 0x10 and 0x01 add up to 0x11, and the checksum is 0xEE.
quint8 checksumOf(const QByteArray &frame, int from, int to)
{
    unsigned sum = 0;
    for (int k = from; k < to; ++k)
        sum += at(frame, k);
    return quint8(0xFF - (sum & 0xFF));
}

} // namespace

TransmitRequest readTransmitRequest(const QByteArray &datagram)
{
    TransmitRequest frame;
    const int size = datagram.size();
    // 17 bytes come before the payload and one checksum byte after it, so 18 is the shortest frame
    // whose fixed fields can all be read.
    if (size < 18 || at(datagram, 0) != 0x7E) {
        frame.problem = QStringLiteral("not an XBee frame");
        return frame;
    }
    // The length, high byte first, leaves out the start byte, itself and the checksum, 4 bytes in
    // all. A frame with a 15-byte payload has 33 bytes and a length of 29.
    const int length = at(datagram, 1) << 8 | at(datagram, 2);
    if (length != size - 4) {
        frame.problem = QStringLiteral("length field %1 for %2 bytes").arg(length).arg(size);
        return frame;
    }
    if (at(datagram, 3) != 0x10) {
        frame.problem = QStringLiteral("frame type 0x%1, not a Transmit Request")
                            .arg(at(datagram, 3), 2, 16, QLatin1Char('0'));
        return frame;
    }
    frame.frameId = at(datagram, 4);
    frame.checksumOk = checksumOf(datagram, 3, size - 1) == at(datagram, size - 1);
    frame.payload = datagram.mid(17, size - 18);
    // The size is tested first, so the marker bytes are read only when they exist. The checksum is
    // judged last, and a frame that fails it still carries its id and payload.
    if (frame.payload.size() != 15 || at(frame.payload, 0) != 0xAA || at(frame.payload, 1) != 0x55 ||
        at(frame.payload, 13) != 0xDE || at(frame.payload, 14) != 0xAD) {
        frame.problem = QStringLiteral("payload is not a 15-byte controller payload");
        return frame;
    }
    if (!frame.checksumOk) {
        frame.problem = QStringLiteral("checksum wrong");
        return frame;
    }
    frame.valid = true;
    return frame;
}

QByteArray receivePacket(int node, const QByteArray &payload)
{
    QByteArray frame;
    frame += char(0x7E);
    frame += char(0x00);
    // 0x1B is 27: the type, 8 address bytes, 2 more address bytes, one status byte and 15 of
    // payload. It is fixed, so the payload passed in must have at least 15 bytes; left() drops the
    // rest.
    frame += char(0x1B);
    frame += char(0x90);
    // The radio's own 64-bit address, then "16-bit address unknown", then "acknowledged".
    frame += QByteArray::fromHex("0013A200410000");
    frame += char(node);
    frame += QByteArray::fromHex("FFFE01");
    frame += payload.left(15);
    frame += char(checksumOf(frame, 3, frame.size()));
    return frame;
}

// Numbers go low byte first, so a p1 of 0x0102 is written as 02 01. Source, destination and
// command each keep only their low byte.
QByteArray payload(int source, int destination, int command, quint16 p1, quint32 p2, quint16 p3)
{
    QByteArray bytes = QByteArray::fromHex("AA55");
    bytes += char(source);
    bytes += char(destination);
    bytes += char(command);
    bytes += char(p1 & 0xFF);
    bytes += char(p1 >> 8);
    for (int k = 0; k < 4; ++k)
        bytes += char((p2 >> (8 * k)) & 0xFF);
    bytes += char(p3 & 0xFF);
    bytes += char(p3 >> 8);
    bytes += QByteArray::fromHex("DEAD");
    return bytes;
}

QString describePayload(const QByteArray &payload)
{
    const unsigned p1 = at(payload, 5) | at(payload, 6) << 8;
    // The top byte is made unsigned before the shift, since 24 places could push a bit into the
    // sign of an int. The seq printed below is p1 masked with 0x3E: 43 gives 42.
    const unsigned p2 =
        at(payload, 7) | at(payload, 8) << 8 | at(payload, 9) << 16 | unsigned(at(payload, 10)) << 24;
    const unsigned p3 = at(payload, 11) | at(payload, 12) << 8;
    return QStringLiteral("source=%1 destination=%2 command=0x%3 p1=%4 p2=%5 p3=%6 seq=%7")
        .arg(at(payload, 2))
        .arg(at(payload, 3))
        .arg(at(payload, 4), 2, 16, QLatin1Char('0'))
        .arg(p1)
        .arg(p2)
        .arg(p3)
        .arg(p1 & 0x3E);
}

QString markupText(const QByteArray &text, bool utf8)
{
    QTextCodec *codec = QTextCodec::codecForName(utf8 ? "UTF-8" : "windows-1251");
    QString result;
    // Characters are gathered and decoded together, as a UTF-8 character may span several bytes.
    // The run is flushed before each mark to keep the order.
    QByteArray run; // characters waiting to be decoded
    const auto flush = [&] {
        result += codec->toUnicode(run);
        run.clear();
    };
    const auto hexByte = [](quint8 b) {
        return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    };
    for (int i = 0; i < text.size(); ++i) {
        const quint8 c = at(text, i);
        if (c < 0x20) {
            flush();
            result += QLatin1Char('<') + hexByte(c) + QLatin1Char('>');
        } else if (!utf8 && (c == 0x80 || c == 0x81)) {
            flush();
            const int operands = c == 0x80 ? 1 : 2;
            QString mark = QLatin1Char('<') + hexByte(c);
            for (int k = 1; k <= operands && i + 1 < text.size(); ++k)
                mark += QLatin1Char(' ') + hexByte(at(text, ++i));
            result += mark + QLatin1Char('>');
        } else {
            run += char(c);
        }
    }
    flush();
    return result;
}

bool markupComplete(const QByteArray &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const quint8 c = at(text, i);
        const int operands = c == 0x80 ? 1 : c == 0x81 ? 2 : 0;
        // 81 10 at the start gives 0 + 2 >= 2, so it is incomplete. Operands are skipped
        // afterwards, or an operand of 80 would be taken for a new mark. Empty text is complete.
        if (i + operands >= text.size())
            return false;
        i += operands;
    }
    return true;
}

bool writeUploadPng(const QByteArray &pixels, const QString &path, int scale)
{
    QImage image(64 * scale, 16 * scale, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Pixel x = 10, y = 2 is in byte 2 × 8 + 1 = 17 under the mask 0x80 >> 2 = 0x20.
            const bool lit = at(pixels, y * 8 + x / 8) & (0x80 >> (x % 8));
            const QRgb colour = lit ? qRgb(255, 176, 0) : qRgb(48, 48, 48);
            // A dark rim round every pixel, so that single lamps stand apart.
            for (int dy = 1; dy < scale - 1; ++dy)
                for (int dx = 1; dx < scale - 1; ++dx)
                    image.setPixel(x * scale + dx, y * scale + dy, colour);
        }
    }
    return image.save(path, "PNG");
}

} // namespace BoardFrames
