#pragma once

#include "scoreboardcommandbuilder.h"

#include <QByteArray>
#include <QJsonObject>

#include <atomic>

// Radio scoreboards (types 152 and 154) take 15-byte controller payloads
// addressed to their node, in XBee API Transmit Request frames.
namespace ScoreboardPayload {
constexpr quint8 Clear = 0x28;
constexpr quint8 Results = 0x29;
constexpr quint8 Video = 0x2B;
constexpr quint8 Brightness = 0x2C;
// Largest payload a frame carries.
constexpr int MaxPayloadBytes = 238;
} // namespace ScoreboardPayload

// Raised once per frame by every scoreboard controller's thread; its low byte is
// the frame id (1 … 255, 0, 1 …).
extern std::atomic<quint32> xbeeFrameCounter;

// The payload in a Transmit Request frame with the next frame id; a payload above
// 238 bytes gives an empty frame and a warning.
QByteArray wrapXbeeTransmitFrame(const QByteArray &payload);

QByteArray binaryResults152(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
QByteArray binaryResults154(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool lanesSwapped);
// Video control of type 152, video control of type 154 and run closed of type 154;
// each sets the builder's video mode and addresses its nodeId.
QByteArray binaryVideoControl152(ScoreboardCommandBuilder &builder, const QJsonObject &request);
QByteArray binaryClear154(ScoreboardCommandBuilder &builder, const QJsonObject &request);
QByteArray binaryRunClosed154(ScoreboardCommandBuilder &builder);
