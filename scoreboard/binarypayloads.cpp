/*
 * Builds the binary frames for board types 152 and 154. The results functions pick the lane a node
 * shows, pack its start number, times and speed into a ControllerPacket, and
 * wrapXbeeTransmitFrame() puts the radio frame and checksum around it. The control functions take
 * the node from the builder and also switch its videoMode on. Values missing from the lane's JSON
 * travel as INT_MIN and are turned into 0 when packed. The frame counter is the only state shared
 * between threads.
 */
#include "binarypayloads.h"

#include "controllerpacket.h"
#include "scoreboardlog.h"
#include "wirenames.h"

#include <climits>

// Atomic because each scoreboard controller builds its frames on its own thread.
std::atomic<quint32> xbeeFrameCounter{0};

namespace {

// One atomic step: raise the counter, skipping 0 on the way round.
quint8 nextFrameId()
{
    quint32 current = xbeeFrameCounter.load();
    quint32 next = 0;
    // A failed exchange reloads current with another thread's value, so next is worked out again
    // and no counter value is handed out twice.
    do {
        next = current + 1;
        if (next == 0)
            next = 1;
    } while (!xbeeFrameCounter.compare_exchange_weak(current, next));
    return quint8(next & 0xFF);
}

// The digits of a start number as a number no larger than 1000: dropping the last
// digit while it is larger, which on the exact value is what dividing by 10 gives.
quint16 binaryStartNumber(const QJsonObject &lane)
{
    const QString text =
        lane.value(QLatin1String("racerData")).toObject().value(QLatin1String("num")).toString();
    QByteArray digits;
    // Skips leading zeros and anything that is not a digit: "A-0123" gives 123.
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && !(digits.isEmpty() && c == QLatin1Char('0')))
            digits.append(char(c.unicode()));
    }
    // Keeps a long text within the range of int without changing the result: "12345" is cut to
    // 1234 and then divided to 123, the same as from 12345.
    if (digits.size() > 4)
        digits.truncate(4);
    int number = digits.isEmpty() ? 0 : digits.toInt();
    while (number > 1000)
        number /= 10;
    return quint16(number);
}

// INT_MIN marks a value that is missing or not an integer, so that a real 0 stays distinguishable.
int laneTime(const QJsonObject &lane, const char *key)
{
    return lane.value(QLatin1String(key)).toInt(INT_MIN);
}

// INT_MIN has no bits set in its low half, so a missing value becomes 0. Larger values wrap: 70000
// becomes 4464.
quint16 low16(int value)
{
    return quint16(quint32(value) & 0xFFFF);
}

// The 32-bit counterpart, where INT_MIN has to be replaced explicitly or its top bit would be
// sent.
quint32 orZero(int value)
{
    return value == INT_MIN ? 0 : quint32(value);
}

QJsonObject shownLane(const QJsonObject &results, int node, bool lanesSwapped, QJsonObject *otherLane)
{
    // The first board shows the left lane and any other node the right one; swapped lanes reverse
    // both.
    const bool left = (node == ControllerNode::FirstScoreboard) != lanesSwapped;
    if (otherLane)
        *otherLane = results.value(QLatin1String(left ? "right" : "left")).toObject();
    return results.value(QLatin1String(left ? "left" : "right")).toObject();
}

QByteArray framedResults(int node, quint16 p1, quint32 p2, quint16 p3)
{
    ControllerPacket packet;
    packet.destinationNode = quint8(node & 0xFF);
    packet.command = ScoreboardPayload::Results;
    packet.p1 = p1;
    packet.p2 = p2;
    packet.p3 = p3;
    return wrapXbeeTransmitFrame(packet.toByteArray());
}

QByteArray framedControl(ScoreboardCommandBuilder &builder, quint8 command)
{
    // Set for clears sent this way as well, so the next results with content queue a clear before
    // themselves.
    builder.videoMode = true;
    qCDebug(lcScoreboard).noquote() << "Video control to" << builder.nodeId;
    ControllerPacket packet;
    packet.destinationNode = quint8(builder.nodeId & 0xFF);
    packet.command = command;
    return wrapXbeeTransmitFrame(packet.toByteArray());
}

} // namespace

QByteArray wrapXbeeTransmitFrame(const QByteArray &payload)
{
    const int n = payload.size();
    if (n > ScoreboardPayload::MaxPayloadBytes) {
        qCWarning(lcScoreboard) << "Scoreboard payload of" << n << "bytes is above"
                                << ScoreboardPayload::MaxPayloadBytes << "and is not sent";
        // enqueueCommand() ignores empty data, so nothing reaches the queue.
        return QByteArray();
    }
    // 17 bytes before the payload and one checksum after it; 15 payload bytes make a frame of 33.
    QByteArray frame(n + 18, '\0');
    frame[0] = char(0x7E);
    // The length leaves out the first three bytes and the checksum: 15 payload bytes give 29.
    frame[1] = char(((n + 14) >> 8) & 0xFF);
    frame[2] = char((n + 14) & 0xFF);
    frame[3] = char(0x10);
    frame[4] = char(nextFrameId());
    frame[11] = char(0xFF);
    frame[12] = char(0xFF);
    frame[13] = char(0xFF);
    frame[14] = char(0xFE);
    for (int k = 0; k < n; ++k)
        frame[17 + k] = payload.at(k);
    unsigned sum = 0;
    for (int k = 3; k < 17 + n; ++k)
        sum += quint8(frame.at(k));
    frame[17 + n] = char(0xFF - (sum & 0xFF));
    return frame;
}

QByteArray binaryResults152(ScoreboardCommandBuilder &, const QJsonObject &results, int, int node,
                            bool lanesSwapped)
{
    QJsonObject other;
    const QJsonObject lane = shownLane(results, node, lanesSwapped, &other);
    // Looks at both lanes: as soon as either has an elapsed time, this board shows elapsed times
    // too, even if its own is still missing and goes out as 0.
    const bool noElapsed = laneTime(lane, "etValue") == INT_MIN && laneTime(other, "etValue") == INT_MIN;
    // Bit 0 is the flag, and bits 1 to 5 stay free for the sequence written before sending. Number
    // 123 without elapsed times gives 7872 + 1 = 7873; the limit of 1000 gives 64000, which still
    // fits 16 bits.
    const quint16 p1 = quint16((binaryStartNumber(lane) << 6) | (noElapsed ? 1 : 0));
    const quint16 rt = low16(laneTime(lane, "rtValue"));
    const quint16 time = low16(laneTime(lane, noElapsed ? "_60ftValue" : "etValue"));
    const quint16 speed = noElapsed ? 0 : low16(laneTime(lane, "spdValue"));
    // The reaction value takes the low half of p2 and the time the high half: 500 and 10000 give
    // 655360500.
    return framedResults(node, p1, quint32(rt) | (quint32(time) << 16), speed);
}

QByteArray binaryResults154(ScoreboardCommandBuilder &, const QJsonObject &results, int, int node,
                            bool lanesSwapped)
{
    const QJsonObject lane = shownLane(results, node, lanesSwapped, nullptr);
    // No sequence is written for this type, so the start number goes unshifted and the elapsed
    // time has all 32 bits of p2.
    return framedResults(node, binaryStartNumber(lane), orZero(laneTime(lane, "etValue")),
                         low16(laneTime(lane, "spdValue")));
}

QByteArray binaryVideoControl152(ScoreboardCommandBuilder &builder, const QJsonObject &)
{
    return framedControl(builder, ScoreboardPayload::Video);
}

QByteArray binaryClear154(ScoreboardCommandBuilder &builder, const QJsonObject &)
{
    return framedControl(builder, ScoreboardPayload::Clear);
}

// Sends the same command as binaryClear154(), but needs no run data.
QByteArray binaryRunClosed154(ScoreboardCommandBuilder &builder)
{
    return framedControl(builder, ScoreboardPayload::Clear);
}
