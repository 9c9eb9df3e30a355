#include "storeddatetime.h"

#include <ctime>

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
qint64 daysFromCivil(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The digits of text[from, from + count) as a number, or -1 when one is not a digit.
int digits(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyy-MM-ddThh:mm:ss.zzzZ"; false for anything else. A text without "Z" is
// left to QDateTime: it reads it in local time first, where a skipped hour is no time.
bool parseStoredForm(const QString &text, qint64 *msecs)
{
    if (text.size() != 24 || text.at(23) != QLatin1Char('Z'))
        return false;
    const auto at = [&text](int i, char c) { return text.at(i) == QLatin1Char(c); };
    if (!at(4, '-') || !at(7, '-') || !at(10, 'T') || !at(13, ':') || !at(16, ':') || !at(19, '.'))
        return false;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    const int millisecond = digits(text, 20, 3);
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Year 0 is no year to QDate; it and every odd text are left to QDateTime.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || millisecond < 0)
        return false;
    if (day > monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return false;
    *msecs =
        ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millisecond;
    return true;
}

QDateTime parsedByQt(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dateTime.isValid() && dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

} // namespace

QDateTime StoredDateTime::utc(const QString &text)
{
    qint64 msecs = 0;
    if (parseStoredForm(text, &msecs))
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return parsedByQt(text);
}

QString StoredDateTime::localIsoText(qint64 msecs)
{
    qint64 seconds = msecs / 1000;
    int milliseconds = int(msecs % 1000);
    if (milliseconds < 0) {
        milliseconds += 1000;
        --seconds;
    }
    const time_t time = time_t(seconds);
    struct tm local;
    // Qt has its own rules outside the 32-bit time range (before 1970 it ignores the
    // zone's local mean time); there its conversion is used.
    if (seconds < 0 || seconds > 0x7FFFFFFF || !localtime_r(&time, &local))
        return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    QChar text[23];
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = QLatin1Char(char('0' + value % 10));
    };
    put(0, local.tm_year + 1900, 4);
    text[4] = QLatin1Char('-');
    put(5, local.tm_mon + 1, 2);
    text[7] = QLatin1Char('-');
    put(8, local.tm_mday, 2);
    text[10] = QLatin1Char('T');
    put(11, local.tm_hour, 2);
    text[13] = QLatin1Char(':');
    put(14, local.tm_min, 2);
    text[16] = QLatin1Char(':');
    put(17, local.tm_sec, 2);
    text[19] = QLatin1Char('.');
    put(20, milliseconds, 3);
    return QString(text, 23);
}

bool StoredDateTime::utcMsecs(const QString &text, qint64 *msecs)
{
    if (parseStoredForm(text, msecs))
        return true;
    const QDateTime dateTime = parsedByQt(text);
    if (!dateTime.isValid())
        return false;
    *msecs = dateTime.toMSecsSinceEpoch();
    return true;
}
