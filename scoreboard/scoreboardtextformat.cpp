/*
 * Turns times, differences and speeds into short texts for fixed columns. The time functions pick
 * a layout by the size of the value, so a longer whole part costs decimals. Some layouts round by
 * adding half a unit of the last digit before dividing and others cut the rest off, so two
 * functions can show the same time a hundredth apart.
 */
#include "scoreboardtextformat.h"

#include <climits>

namespace {

const QString emptyTimeMs = QStringLiteral("  \x02   ");
const QString emptyEtMs = QStringLiteral("  \x03   ");
const QString emptyDiffTime = QStringLiteral("   \x03  ");
const QString emptySpeed = QStringLiteral("   \x02 ");
const QString emptySpeedAlt = QStringLiteral("   \x03 ");

// "-s.mmm" for a time of at most 9.999 s below zero; empty when not shown.
QString negativeTime(qint64 ms, bool negativesShown, const QString &empty)
{
    // -1234 gives "-1.234"; from -10000 down, or with negativesShown off, the empty text comes
    // back.
    const qint64 magnitude = -ms;
    if (negativesShown && magnitude < 10000)
        return QString::asprintf("-%d.%03d", int(magnitude / 1000), int(magnitude % 1000));
    return empty;
}

// "sss.hh" rounded to hundredths, for 100 s up to just below 999.995 s.
QString roundedHundredths(qint64 ms)
{
    // 123456 becomes 123461 and prints "123.46". The callers stop at 999993, which gives "999.99",
    // so the whole part keeps three digits.
    const qint64 m = ms + 5;
    return QString::asprintf("%3d.%02d", int(m / 1000), int(m % 1000 / 10));
}

// Positive speeds under 1000 km/h take five characters in either form: 853 prints "85.3 " in the
// left form and " 85.3" in the right.
QString speedText(int tenths, int form, const QString &empty)
{
    if (tenths <= 0)
        return empty;
    const int whole = tenths / 10;
    const int tenth = tenths % 10;
    if (form != LeftForm || tenths >= 1000)
        return QString::asprintf("%3d.%01d", whole, tenth);
    if (tenths < 100)
        return QString::asprintf("%d.%01d  ", whole, tenth);
    return QString::asprintf("%2d.%01d ", whole, tenth);
}

} // namespace

QString formatTimeMs(int ms, bool negativesShown)
{
    if (ms == INT_MIN)
        return emptyTimeMs;
    if (ms > 0 && ms < 100000)
        return QString::asprintf("%2d.%03d", ms / 1000, ms % 1000);
    if (ms >= 100000 && ms < 999994)
        return roundedHundredths(ms);
    if (ms >= 999994)
        return emptyTimeMs;
    return negativeTime(ms, negativesShown, emptyTimeMs);
}

QString formatEtMs(int ms, int form, bool negativesShown)
{
    if (ms > 0 && ms < 100000) {
        // The left form moves the padding behind the digits: 9876 prints "9.876 " instead of "
        // 9.876".
        if (form == LeftForm && ms < 10000)
            return QString::asprintf("%d.%03d ", ms / 1000, ms % 1000);
        return QString::asprintf("%2d.%03d", ms / 1000, ms % 1000);
    }
    if (ms >= 100000 && ms < 999994)
        return roundedHundredths(ms);
    if (ms >= 999994)
        return QStringLiteral("--.---");
    return negativeTime(ms, negativesShown, emptyEtMs);
}

// 83456 prints "1:23.45", cut off, while 754321 gains 5 and prints "12:34.3". From 60000000 on,
// 59999900 stands in and prints "999:59" before the gap byte.
QString formatLapTime(int ms)
{
    const qint64 v = ms >= 60000000 ? 59999900 : ms;
    if (v >= 6000000) {
        const qint64 w = v + 50;
        return QString::asprintf("%d:%02d\x03", int(w / 60000), int(w % 60000 / 1000));
    }
    if (v >= 600000) {
        const qint64 w = v + 5;
        return QString::asprintf("%d:%02d.%01d", int(w / 60000), int(w % 60000 / 1000), int(w % 1000 / 100));
    }
    if (v >= 60000)
        return QString::asprintf("%d:%02d.%02d", int(v / 60000), int(v % 60000 / 1000), int(v % 1000 / 10));
    return QString::asprintf(" \x03%02d.%02d", int(v % 60000 / 1000), int(v % 1000 / 10));
}

QString formatMinSecHundredths(int ms)
{
    const qint64 v = ms >= 600000 ? 599990 : ms;
    // 83456 becomes 83461 and prints "1:23.46", a hundredth more than formatLapTime shows.
    const qint64 w = v + 5;
    return QString::asprintf("%d:%02d.%02d", int(w / 60000), int(w % 60000 / 1000), int(w % 1000 / 10));
}

QString formatSecHundredths(int ms)
{
    // Widened before adding 50, which would overflow an int near its maximum. The cap 999949 later
    // gains 50 and prints "999.9".
    const qint64 v = qint64(ms) + 50 >= 1000000 ? 999949 : ms;
    if (v < 100000) {
        const qint64 w = v + 5;
        return QString::asprintf("%02d.%02d", int(w / 1000), int(w % 1000 / 10));
    }
    const qint64 w = v + 50;
    return QString::asprintf("%03d.%d", int(w / 1000), int(w % 1000 / 100));
}

QString formatDiffTime(int ms)
{
    if (ms == 0)
        return emptyDiffTime;
    if (ms > 0) {
        // 12345 prints "+12.35"; 99995 reaches 100000 and is held at "+99.99".
        qint64 w = qint64(ms) + 5;
        if (w >= 100000)
            w = 99990;
        return QString::asprintf("+%02d.%02d", int(w / 1000), int(w % 1000 / 10));
    }
    // A negative difference counts the laps behind the leader.
    const qint64 lapsBehind = qMin<qint64>(-qint64(ms), 99);
    return QString::asprintf("+%-2d\x03L ", int(lapsBehind));
}

QString formatSpeedTenths(int tenths, int form)
{
    return speedText(tenths, form, emptySpeed);
}

QString formatSpeedTenthsAlt(int tenths, int form)
{
    return speedText(tenths, form, emptySpeedAlt);
}
