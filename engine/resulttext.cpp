/*
 * Formats measured values for display and does the arithmetic on times without letting it wrap.
 * MissingValue, the lowest 32-bit number, marks an unmeasured value, so the formatters test for it
 * first and clampTime stays one above it.
 */
#include "resulttext.h"

namespace ResultText {

namespace {
const QString missingText = QStringLiteral("- - -");
}

QString formatResultTime(qint32 ms)
{
    if (ms == MissingValue)
        return missingText;
    // Widened to 64 bits so that negating cannot overflow; 62500 splits into 1 minute, 2 seconds
    // and 500 ms.
    const qint64 value = ms;
    const qint64 magnitude = value < 0 ? -value : value;
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const qint64 millis = magnitude % 1000;
    const qint64 seconds = (magnitude / 1000) % 60;
    const qint64 minutes = magnitude / 60000;
    if (minutes == 0)
        return sign + QString::asprintf("%02lld.%03lld", seconds, millis);
    return sign + QString::asprintf("%lld:%02lld.%03lld", minutes, seconds, millis);
}

QString formatSpeed(qint32 tenthsKmh)
{
    if (tenthsKmh == MissingValue)
        return missingText;
    return QString::asprintf("%d.%01d", tenthsKmh / 10, qAbs(tenthsKmh % 10));
}

QString formatFlag(qint32 value)
{
    if (value != 0 && value != MissingValue)
        return QStringLiteral("FOUL!");
    return missingText;
}

qint32 clampTime(qint64 value)
{
    constexpr qint64 lowest = qint64(MissingValue) + 1;
    constexpr qint64 highest = std::numeric_limits<qint32>::max();
    return qint32(qBound(lowest, value, highest));
}

qint32 timeDifference(qint64 timestamp, qint64 earlier)
{
    qint64 difference = 0;
    // The subtraction overflows only when the operands have opposite signs, so comparing them
    // tells which end of the range to clamp to.
    if (__builtin_sub_overflow(timestamp, earlier, &difference))
        return clampTime(timestamp > earlier ? std::numeric_limits<qint64>::max()
                                             : std::numeric_limits<qint64>::min());
    return clampTime(difference);
}

qint64 jsonInt64(const QJsonValue &value, qint64 fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // 2^63 itself is out of range; the comparison also rejects NaN.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        return fallback;
    // The conversion drops a fraction: 12.9 gives 12 and -12.9 gives -12.
    return qint64(number);
}

} // namespace ResultText
