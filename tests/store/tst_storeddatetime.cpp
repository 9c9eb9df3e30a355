/*
 * Holds StoredDateTime's reading and formatting of date-time texts to QDateTime's own answers. A
 * table of good and bad texts and a daily sweep from 1900 to 2100 go through compareWithQt, which
 * asks both StoredDateTime::utc and StoredDateTime::utcMsecs and takes qtParse as the measure. The
 * other direction, localIsoText, is held to QDateTime's local text over the same span. Some rows
 * also carry a fixed number, so an error shared with Qt would still show there.
 */
#include "storeddatetime.h"
#include "testharness.h"

namespace {

// How the store read its date-time texts before the hand-read form: QDateTime's
// ISO parse, a text without zone taken as UTC.
QDateTime qtParse(const QString &text)
{
    QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The validity test comes before the change to UTC, so a text that Qt rejects as local time
    // stays rejected. setTimeSpec keeps the clock fields and changes only what they mean: 14:03
    // without a zone becomes 14:03 UTC.
    if (dateTime.isValid() && dateTime.timeSpec() == Qt::LocalTime)
        dateTime.setTimeSpec(Qt::UTC);
    return dateTime;
}

// A failed QCOMPARE returns from this helper alone, not from the test that called it, so a caller
// that loops must ask QTest::currentTestFailed(). For a text Qt rejects, only the two validity
// answers are compared and msecs is not looked at.
void compareWithQt(const QString &text)
{
    const QDateTime expected = qtParse(text);
    const QDateTime read = StoredDateTime::utc(text);
    QCOMPARE(read.isValid(), expected.isValid());
    qint64 msecs = 0;
    QCOMPARE(StoredDateTime::utcMsecs(text, &msecs), expected.isValid());
    if (!expected.isValid())
        return;
    QCOMPARE(read.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(msecs, expected.toMSecsSinceEpoch());
    QCOMPARE(read.timeSpec(), expected.timeSpec());
    QCOMPARE(read.offsetFromUtc(), expected.offsetFromUtc());
    // The run log shows the start in local time, formatted from this.
    QCOMPARE(read.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")),
             expected.toLocalTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")));
}

} // namespace

class TestStoredDateTime : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs"); // -1: not a date-time (or not checked by hand)
        const auto row = [](const char *name, const char *text, qint64 msecs) {
            QTest::newRow(name) << QString::fromLatin1(text) << msecs;
        };
        // 2026-12-18 is 20805 days after the epoch: 20805 * 86400 s plus 50587 s for 14:03:07 is
        // 1797602587 s, and the 125 ms follow.
        row("as the store writes it", "2026-12-18T14:03:07.125Z", 1797602587125);
        row("no zone designator", "2026-12-18T14:03:07.125", 1797602587125);
        row("epoch", "1970-01-01T00:00:00.000Z", 0);
        // The true value is -1 ms, which is also the marker for no number, so this row rests on
        // the comparison with Qt alone.
        row("before the epoch", "1969-12-31T23:59:59.999Z", -1);
        row("leap day", "2024-02-29T23:59:59.999Z", 1709251199999);
        row("no leap day in 2100", "2100-02-29T00:00:00.000Z", -1);
        row("leap day of 2000", "2000-02-29T12:00:00.000Z", 951825600000);
        row("first year", "0001-01-01T00:00:00.000Z", -1);
        row("year 0", "0000-01-01T00:00:00.000Z", -1);
        row("last year", "9999-12-31T23:59:59.999Z", -1);
        row("local gap in Moscow 1981", "1981-04-01T00:30:00.000", -1);
        row("same time in UTC", "1981-04-01T00:30:00.000Z", 354933000000);
        row("empty", "", -1);
        row("date only", "2026-12-18", -1);
        row("no milliseconds", "2026-12-18T14:03:07Z", -1);
        row("no milliseconds, no zone", "2026-12-18T14:03:07", -1);
        row("one fraction digit", "2026-12-18T14:03:07.5Z", -1);
        row("six fraction digits", "2026-12-18T14:03:07.123456Z", -1);
        row("lower-case z", "2026-12-18T14:03:07.125z", -1);
        row("offset", "2026-12-18T14:03:07.125+03:00", -1);
        row("negative offset", "2026-12-18T14:03:07.125-05:30", -1);
        row("space for T", "2026-12-18 14:03:07.125", -1);
        row("lower-case t", "2026-12-18t14:03:07.125", -1);
        row("end of day 24:00", "2026-12-18T24:00:00.000Z", -1);
        row("hour 25", "2026-12-18T25:00:00.000Z", -1);
        row("minute 60", "2026-12-18T14:60:00.000Z", -1);
        row("second 60", "2026-12-18T14:03:60.000Z", -1);
        row("month 13", "2026-13-18T14:03:07.125Z", -1);
        row("month 0", "2026-00-18T14:03:07.125Z", -1);
        row("day 0", "2026-12-00T14:03:07.125Z", -1);
        row("31 April", "2026-04-31T14:03:07.125Z", -1);
        row("sign in a field", "2026-12-18T14:-3:07.125Z", -1);
        row("letter in the year", "2O26-12-18T14:03:07.125Z", -1);
        row("comma for point", "2026-12-18T14:03:07,125Z", -1);
        row("trailing garbage", "2026-12-18T14:03:07.125Zx", -1);
        row("leading space", " 2026-12-18T14:03:07.125Z", -1);
        row("a number", "1798207387125", -1);
        // 23 letters, as long as the stored form without its Z, so a check of the length alone
        // would let it through.
        row("garbage of the stored length", "abcdefghijklmnopqrstuvw", -1);
        // Added without the row helper, whose fromLatin1 cannot carry these digits. They spell
        // 2026, so a reader that accepts any Unicode digit would take the text for a date.
        QTest::newRow("Arabic-Indic digits")
            << QStringLiteral("\u0662\u0660\u0662\u0666-12-18T14:03:07.125Z") << qint64(-1);
    }

    void readsAsQtDoes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        compareWithQt(text);
        if (msecs != -1)
            QCOMPARE(StoredDateTime::utc(text).toMSecsSinceEpoch(), msecs);
    }

    // The hand-read form on every day of two centuries, at
    // times (taken in turn) that cross every field's carry.
    void sweepMatchesQt()
    {
        const QDate last(2100, 12, 31);
        const char *const times[] = {"00:00:00.000", "23:59:59.999", "12:34:56.789"};
        int index = 0;
        // index % 3 gives 1 January 1900 midnight, the next day its last millisecond, the third
        // 12:34:56.789, and then starts over.
        for (QDate day(1900, 1, 1); day <= last; day = day.addDays(1), ++index) {
            const QString text = day.toString(Qt::ISODate) + QLatin1Char('T') +
                                 QLatin1String(times[index % 3]) + QLatin1Char('Z');
            compareWithQt(text);
            if (QTest::currentTestFailed()) {
                qWarning().noquote() << "first text read differently:" << text;
                return;
            }
        }
    }

    // The local text formatted by hand is QDateTime's, on every day of two centuries at
    // times that cross the zone's changes of offset (historic summer times included).
    void localTextMatchesQt()
    {
        const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");
        const qint64 first = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 last = QDateTime(QDate(2100, 12, 31), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // A step of 7 h 13 min 17.321 s walks every hour of the day and every millisecond digit.
        const qint64 step = ((7 * 60 + 13) * 60 + 17) * 1000 + 321;
        // One step is 25997321 ms, so the span is sampled at about 244000 instants.
        for (qint64 msecs = first; msecs <= last; msecs += step) {
            const QString expected =
                QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime().toString(format);
            // The plain comparison decides; QCOMPARE runs only on a mismatch, to put both texts in
            // the log.
            if (StoredDateTime::localIsoText(msecs) != expected) {
                QCOMPARE(StoredDateTime::localIsoText(msecs), expected);
                return;
            }
        }
        // One millisecond before the epoch, where dividing a negative count must round down and
        // not toward zero. The expected 02:59:59.999 holds only if local time was UTC+3 at that
        // moment.
        QCOMPARE(StoredDateTime::localIsoText(-1), QStringLiteral("1970-01-01T02:59:59.999"));
    }
};

MIVARO_TEST_MAIN(TestStoredDateTime)
#include "tst_storeddatetime.moc"
