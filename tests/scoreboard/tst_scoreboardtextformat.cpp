/*
 * Checks the functions that turn numbers into the fixed texts shown on a scoreboard. A table of
 * rows names a function, its arguments and the exact text expected, and one test slot calls the
 * function named and compares. The rows sit mostly at the edges: where rounding, width or a cap
 * changes the form, at zero, and at both ends of int. Padding and control characters count as part
 * of the result.
 */
#include "scoreboardtextformat.h"
#include "testharness.h"

#include <QtTest>

#include <climits>

class TestScoreboardTextFormat : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
};

// The form column is passed on to the et and speed functions, and the negatives column to the time
// and et functions. Elsewhere they hold 0 and false as fillers.
void TestScoreboardTextFormat::texts_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("negatives");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const char *function, int value, int form, bool negatives,
                        const QString &expected) {
        QTest::newRow(name) << QString::fromLatin1(function) << value << form << negatives << expected;
    };
    // Both empty values are six characters wide, like 99.999, and differ just in the control
    // character in third place.
    const QString emptyTime = QStringLiteral("  \x02   ");
    const QString emptyEt = QStringLiteral("  \x03   ");

    row("time 8.123", "formatTimeMs", 8123, 0, false, QStringLiteral(" 8.123"));
    row("time 99.999", "formatTimeMs", 99999, 0, false, QStringLiteral("99.999"));
    // From 100 seconds on one decimal is given up to stay within six characters, and the rest is
    // rounded: 123.456 becomes 123.46. The last value shown is 999.993; from 999.994 the text is
    // empty.
    row("time 100.000 rounds", "formatTimeMs", 100000, 0, false, QStringLiteral("100.00"));
    row("time 123.456", "formatTimeMs", 123456, 0, false, QStringLiteral("123.46"));
    row("time 999.993", "formatTimeMs", 999993, 0, false, QStringLiteral("999.99"));
    row("time 999.994", "formatTimeMs", 999994, 0, false, emptyTime);
    row("time -45 shown", "formatTimeMs", -45, 0, true, QStringLiteral("-0.045"));
    row("time -45 hidden", "formatTimeMs", -45, 0, false, emptyTime);
    // Zero goes with the negatives: it is shown with a minus sign when they are allowed and is
    // empty when they are not. The lowest value shown is -9.999, as -10.000 would need seven
    // characters.
    row("time 0 shown", "formatTimeMs", 0, 0, true, QStringLiteral("-0.000"));
    row("time 0 hidden", "formatTimeMs", 0, 0, false, emptyTime);
    row("time -9.999 shown", "formatTimeMs", -9999, 0, true, QStringLiteral("-9.999"));
    row("time -10.000 shown", "formatTimeMs", -10000, 0, true, emptyTime);
    row("time INT_MIN", "formatTimeMs", INT_MIN, 0, true, emptyTime);
    row("time INT_MAX", "formatTimeMs", INT_MAX, 0, true, emptyTime);

    // Form 1 puts the padding behind the number and form 2 in front; a value of six characters
    // looks the same in both.
    row("et 8.123 left", "formatEtMs", 8123, 1, false, QStringLiteral("8.123 "));
    row("et 8.123 right", "formatEtMs", 8123, 2, false, QStringLiteral(" 8.123"));
    row("et 12.345 left", "formatEtMs", 12345, 1, false, QStringLiteral("12.345"));
    row("et 12.345 right", "formatEtMs", 12345, 2, false, QStringLiteral("12.345"));
    row("et 999.993", "formatEtMs", 999993, 1, false, QStringLiteral("999.99"));
    // Too large a value gives dashes here, where formatTimeMs gives its empty text. Too small a
    // value still gives the empty text.
    row("et 999.994", "formatEtMs", 999994, 1, false, QStringLiteral("--.---"));
    row("et -50 shown", "formatEtMs", -50, 1, true, QStringLiteral("-0.050"));
    row("et 0 hidden", "formatEtMs", 0, 2, false, emptyEt);
    row("et INT_MIN", "formatEtMs", INT_MIN, 1, true, emptyEt);
    row("et INT_MAX", "formatEtMs", INT_MAX, 2, true, QStringLiteral("--.---"));

    // Hundredths are cut off, not rounded, so 59.999 stays 59.99. The literal is in two parts
    // because a hex escape takes in every hex digit that follows it, and the 5 would become part
    // of \x03.
    row("lap 59.999", "formatLapTime", 59999, 0, false,
        QStringLiteral(" \x03"
                       "59.99"));
    row("lap 0", "formatLapTime", 0, 0, false,
        QStringLiteral(" \x03"
                       "00.00"));
    row("lap 61.234", "formatLapTime", 61234, 0, false, QStringLiteral("1:01.23"));
    // The form gets coarser as minutes grow: 754321 is 12 minutes and 34321 ms, shown with one
    // decimal. From 100 minutes the decimals go, and 70000000, about 1166 minutes, is held at
    // 999:59.
    row("lap 754.321", "formatLapTime", 754321, 0, false, QStringLiteral("12:34.3"));
    row("lap 100 min", "formatLapTime", 6000000, 0, false, QStringLiteral("100:00\x03"));
    row("lap 70000000", "formatLapTime", 70000000, 0, false, QStringLiteral("999:59\x03"));
    row("lap INT_MAX", "formatLapTime", INT_MAX, 0, false, QStringLiteral("999:59\x03"));
    // No empty value: the remainders of INT_MIN, printed as they come.
    row("lap INT_MIN", "formatLapTime", INT_MIN, 0, false, QStringLiteral(" \x03-23.-64"));

    // Unlike the lap time this one rounds: 83456 is 1 minute and 23.456 seconds, giving 23.46.
    // 700000 would be 11:40 and is held at 9:59.99.
    row("minsec 83.456", "formatMinSecHundredths", 83456, 0, false, QStringLiteral("1:23.46"));
    row("minsec 700000", "formatMinSecHundredths", 700000, 0, false, QStringLiteral("9:59.99"));
    row("minsec INT_MAX", "formatMinSecHundredths", INT_MAX, 0, false, QStringLiteral("9:59.99"));
    row("minsec INT_MIN", "formatMinSecHundredths", INT_MIN, 0, false, QStringLiteral("-35791:-23.-64"));

    // Rounding carries into the seconds, so 9.998 becomes 10.00, and 5 ms round up to 00.01. From
    // 100 seconds one decimal is left, and 999.999 is held at 999.9 instead of growing to 1000.0.
    row("sec 9.998", "formatSecHundredths", 9998, 0, false, QStringLiteral("10.00"));
    row("sec 0.005", "formatSecHundredths", 5, 0, false, QStringLiteral("00.01"));
    row("sec 123.456", "formatSecHundredths", 123456, 0, false, QStringLiteral("123.5"));
    row("sec 999.999", "formatSecHundredths", 999999, 0, false, QStringLiteral("999.9"));
    row("sec INT_MAX", "formatSecHundredths", INT_MAX, 0, false, QStringLiteral("999.9"));
    row("sec INT_MIN", "formatSecHundredths", INT_MIN, 0, false, QStringLiteral("-2147483.-64"));

    // A positive value is a gap in milliseconds, a negative one a number of laps, and zero is
    // blank. Both kinds are capped, at 99.99 seconds and 99 laps, and the cap must hold for
    // INT_MIN too, whose positive counterpart does not fit in an int.
    row("diff 1.234", "formatDiffTime", 1234, 0, false, QStringLiteral("+01.23"));
    row("diff 99.996", "formatDiffTime", 99996, 0, false, QStringLiteral("+99.99"));
    row("diff INT_MAX", "formatDiffTime", INT_MAX, 0, false, QStringLiteral("+99.99"));
    row("diff 0", "formatDiffTime", 0, 0, false, QStringLiteral("   \x03  "));
    row("diff 2 laps", "formatDiffTime", -2, 0, false, QStringLiteral("+2 \x03L "));
    row("diff 150 laps", "formatDiffTime", -150, 0, false, QStringLiteral("+99\x03L "));
    row("diff INT_MIN", "formatDiffTime", INT_MIN, 0, false, QStringLiteral("+99\x03L "));

    // Values are tenths, padded to five characters: behind for form 1, in front for form 2 and
    // also for an unknown form such as 7. There is no upper cap, so INT_MAX gives a longer text.
    row("speed 5.5 left", "formatSpeedTenths", 55, 1, false, QStringLiteral("5.5  "));
    row("speed 55.5 left", "formatSpeedTenths", 555, 1, false, QStringLiteral("55.5 "));
    row("speed 250.3 left", "formatSpeedTenths", 2503, 1, false, QStringLiteral("250.3"));
    row("speed 5.5 right", "formatSpeedTenths", 55, 2, false, QStringLiteral("  5.5"));
    row("speed 5.5 form 7", "formatSpeedTenths", 55, 7, false, QStringLiteral("  5.5"));
    row("speed 0", "formatSpeedTenths", 0, 1, false, QStringLiteral("   \x02 "));
    row("speed INT_MIN", "formatSpeedTenths", INT_MIN, 2, false, QStringLiteral("   \x02 "));
    row("speed INT_MAX", "formatSpeedTenths", INT_MAX, 1, false, QStringLiteral("214748364.7"));
    row("speed alt 5.5 right", "formatSpeedTenthsAlt", 55, 2, false, QStringLiteral("  5.5"));
    // In these rows the Alt function differs from formatSpeedTenths just in the control character
    // of its empty text.
    row("speed alt 0", "formatSpeedTenthsAlt", 0, 1, false, QStringLiteral("   \x03 "));
    row("speed alt INT_MIN", "formatSpeedTenthsAlt", INT_MIN, 1, false, QStringLiteral("   \x03 "));
    row("speed alt INT_MAX", "formatSpeedTenthsAlt", INT_MAX, 2, false, QStringLiteral("214748364.7"));
}

// The function is chosen by its name in the row because the signatures differ. A new function
// needs its own branch here; a misspelled name ends in QFAIL instead of passing unnoticed.
void TestScoreboardTextFormat::texts()
{
    QFETCH(QString, function);
    QFETCH(int, value);
    QFETCH(int, form);
    QFETCH(bool, negatives);
    QFETCH(QString, expected);

    QString actual;
    if (function == QLatin1String("formatTimeMs"))
        actual = formatTimeMs(value, negatives);
    else if (function == QLatin1String("formatEtMs"))
        actual = formatEtMs(value, form, negatives);
    else if (function == QLatin1String("formatLapTime"))
        actual = formatLapTime(value);
    else if (function == QLatin1String("formatMinSecHundredths"))
        actual = formatMinSecHundredths(value);
    else if (function == QLatin1String("formatSecHundredths"))
        actual = formatSecHundredths(value);
    else if (function == QLatin1String("formatDiffTime"))
        actual = formatDiffTime(value);
    else if (function == QLatin1String("formatSpeedTenths"))
        actual = formatSpeedTenths(value, form);
    else if (function == QLatin1String("formatSpeedTenthsAlt"))
        actual = formatSpeedTenthsAlt(value, form);
    else
        QFAIL("unknown function");
    QCOMPARE(actual, expected);
}

MIVARO_TEST_MAIN(TestScoreboardTextFormat)
#include "tst_scoreboardtextformat.moc"
