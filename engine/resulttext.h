#pragma once

#include <QJsonValue>
#include <QString>
#include <limits>

// Texts of the measured values, shared by the lane results, scoreboards and receipts.
namespace ResultText {

// A value that has not been measured.
constexpr qint32 MissingValue = std::numeric_limits<qint32>::min();

// "- - -", "07.125", "-00.035", "1:02.500".
QString formatResultTime(qint32 ms);
// Tenths of km/h: "312.4".
QString formatSpeed(qint32 tenthsKmh);
// "FOUL!" for a set flag, "- - -" otherwise.
QString formatFlag(qint32 value);

// timestamp - earlier as a 32-bit time; a span beyond the 32-bit range is clamped
// instead of wrapping into a plausible-looking (or missing) time.
qint32 timeDifference(qint64 timestamp, qint64 earlier);
// Clamps a 64-bit sum or difference of times into the 32-bit range, never onto MissingValue.
qint32 clampTime(qint64 value);

// A JSON number read as a 64-bit integer; fallback for anything else or out of range.
qint64 jsonInt64(const QJsonValue &value, qint64 fallback = 0);

} // namespace ResultText
