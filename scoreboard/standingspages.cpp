/*
 * Builds the text commands that show a results list on a scoreboard, with one function per page
 * layout. The usual way is to read the list into Standings, choose a first position and hand a row
 * layout to standingsPage, which fills the rows and joins them behind the command prefix. Two
 * functions also work on their own: standingsPage108 writes a header and its rows itself, and
 * standingsPage145 can list single laps instead of standings. Nothing is kept between calls; where
 * a layout pages, the cycle step passed in picks the part shown.
 */
#include "resultspages.h"

#include "pagelines.h"
#include "scoreboardtextformat.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <functional>

namespace {

// readStandings fills this by position in braces, so the order of the members matters. A sortMode
// of 0 selects the qualifying difference, any other value the race difference.
struct Standings
{
    QJsonArray entries;
    int sortMode = 0;

    // The entry at a position; missing positions read as an empty object.
    QJsonObject entry(qint64 position) const
    {
        if (position < 0 || position >= entries.size())
            return QJsonObject();
        return entries.at(int(position)).toObject();
    }
};

Standings readStandings(const QJsonObject &results)
{
    return {results.value(QLatin1String("results")).toArray(),
            results.value(QLatin1String("sortMode")).toInt(0)};
}

int field(const QJsonObject &entry, const char *key)
{
    // Anything but a whole number in the range of int reads as 0, a number written as text
    // included.
    return entry.value(QLatin1String(key)).toInt(0);
}

int cappedLaps(const QJsonObject &entry, int cap)
{
    return qMin(field(entry, "laps"), cap);
}

// The first `chars` characters of a start number, right-aligned in `width`.
QString numberCell(const ScoreboardCommandBuilder &builder, const QString &num, int chars, int width)
{
    const QByteArray bytes = builder.encodeRunText(num.left(chars));
    // The padding counts encoded bytes, not characters of the number, and a text already as wide
    // gets none. Reading the bytes as Latin-1 makes each one a character, so the later toLatin1
    // gives the same bytes back.
    return QString::fromLatin1(blanks(qMax(0, width - bytes.size())) + bytes);
}

QString numberCell(const ScoreboardCommandBuilder &builder, const QJsonObject &entry, int chars, int width)
{
    return numberCell(builder, entry.value(QLatin1String("num")).toString(), chars, width);
}

QString diffText(const Standings &standings, const QJsonObject &entry)
{
    return formatDiffTime(field(entry, standings.sortMode != 0 ? "raceDiff" : "qualDiff"));
}

// One row: its number counts from 1 by position in "results".
using RowLayout = std::function<QString(const QJsonObject &entry, qint64 rowNumber)>;

// Every page has rowCount lines, since positions past the list and empty entries get blankRow. Row
// numbers run on across pages: firstPosition 6 starts with row 7. The layout is called only before
// this returns, so the callers' lambdas may refer to their locals.
QByteArray standingsPage(const QByteArray &prefix, const Standings &standings, qint64 firstPosition,
                         int rowCount, const QByteArray &blankRow, const RowLayout &layout)
{
    QList<QByteArray> lines;
    for (int k = 0; k < rowCount; ++k) {
        const qint64 position = firstPosition + k;
        const QJsonObject entry = standings.entry(position);
        lines.append(entry.isEmpty() ? blankRow : layout(entry, position + 1).toLatin1());
    }
    return joinPageLines(prefix, lines);
}

// Position of the page shown at a cycle step: pages of `pageSize` once the list is
// longer than `pagedFrom` entries, else the first page.
qint64 pageStart(const Standings &standings, int cycleStep, int pageSize, int pagedFrom)
{
    const qint64 count = standings.entries.size();
    if (count < pagedFrom)
        return 0;
    // 14 entries in pages of 6 round up to 3 pages, so step 4 gives 4 % 3 = 1 and starts at
    // position 6.
    const qint64 pages = (count + pageSize - 1) / pageSize;
    return (cycleStep % pages) * pageSize;
}

QString lapRowTail(const ScoreboardCommandBuilder &builder, const QString &num, int best, int lap,
                   int lapNumber)
{
    return numberCell(builder, num, 2, 2) + QLatin1String(" \x02") + formatLapTime(best) +
           QLatin1String(" \x02") + formatLapTime(lap) + QLatin1String("\x05") +
           QString::asprintf("%3d", qMin(lapNumber, 999));
}

RowLayout row144(const ScoreboardCommandBuilder &builder)
{
    // Holds the builder by reference, so the returned layout must not outlive it; the callers use
    // it up within the same call.
    return [&builder](const QJsonObject &entry, qint64 row) {
        return QString::asprintf("%2d.\x04", int(row)) +
               lapRowTail(builder, entry.value(QLatin1String("num")).toString(), field(entry, "bestLapTime"),
                          field(entry, "lastLapTime"), field(entry, "laps"));
    };
}

QByteArray pagedStandings(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                          const char *prefix, int pageSize)
{
    const Standings standings = readStandings(results);
    // Paging starts at pageSize + 1 entries, so a list that just fills one page stays on it at
    // every step.
    return standingsPage(prefix, standings, pageStart(standings, cycleStep, pageSize, pageSize + 1), pageSize,
                         blanks(26), row144(builder));
}

// Leading digits of the first two characters of a start number, modulo 100.
QString twoDigitNumber(const QString &num)
{
    // "7A" gives " 7", "123" gives "12", and "A7" gives two blanks as it does not start with a
    // digit. The digit count tells a number 0 from no number at all.
    int value = 0;
    int digits = 0;
    for (const QChar c : num.left(2)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        ++digits;
    }
    return digits == 0 ? QStringLiteral("  ") : QString::asprintf("%2d", value % 100);
}

QString raceDiffText(int raceDiff)
{
    // 12345 ms becomes 1235 hundredths and "+12.35", with 9999 as the cap. A negative value is a
    // count of laps: -3 prints "+3 " before the gap byte and KP.
    if (raceDiff == 0)
        return QStringLiteral("      ");
    if (raceDiff > 0) {
        const qint64 hundredths = qMin<qint64>((qint64(raceDiff) + 5) / 10, 9999);
        return QString::asprintf("+%02d.%02d", int(hundredths / 100), int(hundredths % 100));
    }
    const qint64 lapsBehind = qMin<qint64>(-qint64(raceDiff), 99);
    return QString::asprintf("+%-2d\x03KP", int(lapsBehind));
}

} // namespace

// The step and node are ignored, so only the first twelve entries show. The header holds a
// character outside ASCII and goes out as UTF-8; the rows are plain ASCII, as twoDigitNumber lets
// only digits and blanks through.
QByteArray standingsPage108(ScoreboardCommandBuilder &, const QJsonObject &results, int, int, bool)
{
    const Standings standings = readStandings(results);
    // The columns must match the rows below for the same sort mode. The second text is split
    // before DIFF because a D right after \x01 would be read as part of the hex escape.
    const QString header = standings.sortMode == 0 ? QStringLiteral("   N\u00B9 BEST  \x06LAST  \x01LAPS\r\n")
                                                   : QStringLiteral("   N\u00B9 LAST  \x06LAPS  \x01"
                                                                    "DIFF\r\n");
    QStringList rows;
    for (int k = 0; k < 12; ++k) {
        const QJsonObject entry = standings.entry(k);
        if (entry.isEmpty()) {
            rows.append(QString(30, QLatin1Char(' ')));
            continue;
        }
        const QString num = twoDigitNumber(entry.value(QLatin1String("num")).toString());
        const int laps = cappedLaps(entry, 999);
        if (standings.sortMode == 0)
            rows.append(QString::asprintf("%2d ", k + 1) + num + QLatin1Char(' ') +
                        formatMinSecHundredths(field(entry, "bestLapTime")) + QLatin1Char(' ') +
                        formatMinSecHundredths(field(entry, "lastLapTime")) +
                        QString::asprintf(" %3d", laps));
        else
            rows.append(QString::asprintf("%2d ", k + 1) + num + QLatin1Char(' ') +
                        formatMinSecHundredths(field(entry, "lastLapTime")) +
                        QString::asprintf(" \x05%3d ", laps) + raceDiffText(field(entry, "raceDiff")));
    }
    return QByteArrayLiteral("SCOREBOARD:TEXTOUT,0,0,14,14,") + header.toUtf8() +
           rows.join(QStringLiteral("\r\n")).toUtf8();
}

// Rows 1 to 8 need a single digit, hence "%d" without a width. Times stay in seconds: a lap of
// 83456 ms shows as "83.46".
QByteArray standingsPage115(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int, bool)
{
    const Standings standings = readStandings(results);
    return standingsPage("SCOREBOARD:TEXTOUT2,0,0,3,16,", standings, 0, 8, blanks(40),
                         [&](const QJsonObject &entry, qint64 row) {
                             return QString::asprintf("%d \x04", int(row)) +
                                    numberCell(builder, entry, 2, 2) + QLatin1String(" \x04") +
                                    formatSecHundredths(field(entry, "bestLapTime")) +
                                    QLatin1String(" \x05") +
                                    formatSecHundredths(field(entry, "lastLapTime")) +
                                    QLatin1String(" \x05") + diffText(standings, entry) +
                                    QLatin1String("\x05") + QString::asprintf("%3d", cappedLaps(entry, 999));
                         });
}

// There is no difference column here, so the sort mode has no effect; rows keep the order of the
// list.
QByteArray standingsPage123(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int, bool)
{
    return standingsPage("SCOREBOARD:TEXTOUT,0,0,19,16,", readStandings(results), 0, 8, blanks(26),
                         [&](const QJsonObject &entry, qint64 row) {
                             return QString::asprintf("%d\x04 ", int(row)) +
                                    numberCell(builder, entry, 2, 2) + QLatin1String("\x04 ") +
                                    formatLapTime(field(entry, "bestLapTime")) + QLatin1String(" \x04") +
                                    formatLapTime(field(entry, "lastLapTime")) + QLatin1String("\x04") +
                                    QString::asprintf("%3d", cappedLaps(entry, 999));
                         });
}

// The start number is cut to two characters but set in a cell of three, and laps stop at 99 to fit
// two digits.
QByteArray standingsPage125(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int, bool)
{
    const Standings standings = readStandings(results);
    return standingsPage("SCOREBOARD:TEXTOUT,0,0,3,16,", standings, 0, 8, blanks(27) + '\x03',
                         [&](const QJsonObject &entry, qint64 row) {
                             return QString::asprintf("%d \x01", int(row)) +
                                    numberCell(builder, entry, 2, 3) + QLatin1String(" \x02") +
                                    formatSecHundredths(field(entry, "bestLapTime")) +
                                    QLatin1String(" \x01") + formatLapTime(field(entry, "lastLapTime")) +
                                    QLatin1String(" \x01") + diffText(standings, entry) +
                                    QLatin1String(" \x01") + QString::asprintf("%2d", cappedLaps(entry, 99));
                         });
}

// Row numbers go up to 12, so they are padded to two places; this layout shows three characters of
// the start number.
QByteArray standingsPage129(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int, bool)
{
    return standingsPage("SCOREBOARD:TEXTOUT,0,0,19,16,", readStandings(results), 0, 12, blanks(26),
                         [&](const QJsonObject &entry, qint64 row) {
                             return QString::asprintf("%2d.\x02", int(row)) +
                                    numberCell(builder, entry, 3, 3) + QLatin1Char(' ') +
                                    formatLapTime(field(entry, "bestLapTime")) + QLatin1Char(' ') +
                                    formatLapTime(field(entry, "lastLapTime")) + QLatin1String("\x04") +
                                    QString::asprintf("%3d", cappedLaps(entry, 999));
                         });
}

// Six rows a page, so a seventh entry starts the paging.
QByteArray standingsPage144(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int,
                            bool)
{
    return pagedStandings(builder, results, cycleStep, "SCOREBOARD:TEXTOUT,0,0,19,16,", 6);
}

QByteArray standingsPage146(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int,
                            bool)
{
    return pagedStandings(builder, results, cycleStep, "SCOREBOARD:TEXTOUT,0,0,3,16,", 8);
}

QByteArray standingsPage145(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep,
                            int node, bool)
{
    const QByteArray prefix = QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR,0,0,3,16,");
    const Standings standings = readStandings(results);
    // Two boards share a ten-row page: node 1 the first five rows, node 2 the next.
    const qint64 nodeOffset = node > 0 ? (qint64(node) - 1) * 5 : 0;
    // A raceId other than -1 or a finished run selects standings; otherwise the page lists the
    // latest laps of all racers. A missing raceId counts as -1.
    const bool standingsMode =
        results.value(QLatin1String("raceId")).toInt(-1) != -1 ||
        results.value(QLatin1String("runState")).toString() == QLatin1String("finished");
    // With 23 entries, step 1 and node 2, the page starts at 10 and the offset adds 5, so rows 16
    // to 20 show.
    if (standingsMode)
        return standingsPage(prefix, standings, pageStart(standings, cycleStep, 10, 11) + nodeOffset, 5,
                             blanks(26), row144(builder));

    // The laps of all entries go into one list, each with its racer's number and best time, so
    // that they sort together.
    QVector<lapEntry> laps;
    for (const QJsonValue &value : standings.entries) {
        const QJsonObject entry = value.toObject();
        const QString num = entry.value(QLatin1String("num")).toString();
        const int best = field(entry, "bestLapTime");
        for (const QJsonValue &lapValue : entry.value(QLatin1String("lapsList")).toArray()) {
            const QJsonObject lap = lapValue.toObject();
            // Taken as a double, as field() would turn a timestamp beyond the range of int into 0.
            const double timestamp = lap.value(QLatin1String("lapTimestamp")).toDouble(0);
            lapEntry item;
            item.num = num;
            item.bestLapTime = best;
            item.lapTime = field(lap, "lapTime");
            item.lapNum = field(lap, "lapNum");
            // Beyond ±2^63 a double does not convert; such a lap sorts as 0.
            item.lapTimestamp = timestamp > -9.2e18 && timestamp < 9.2e18 ? qint64(timestamp) : 0;
            laps.append(item);
        }
    }
    // Newest first; laps with equal timestamps keep the order in which they were read, so rows do
    // not swap between calls on the same data.
    std::stable_sort(laps.begin(), laps.end(),
                     [](const lapEntry &a, const lapEntry &b) { return a.lapTimestamp > b.lapTimestamp; });

    QList<QByteArray> lines;
    for (int k = 0; k < 5; ++k) {
        // The cycle step plays no part here: node 1 shows laps 1 to 5 and node 2 laps 6 to 10 of
        // the sorted list.
        const qint64 position = nodeOffset + k;
        if (position >= laps.size()) {
            lines.append(blanks(26));
            continue;
        }
        const lapEntry &lap = laps.at(int(position));
        // The arrow marks the newest lap, so node 2 has no row with it.
        const QString marker = position == 0 ? QStringLiteral("->\x03\x04") : QStringLiteral("  \x03\x04");
        lines.append(
            (marker + lapRowTail(builder, lap.num, lap.bestLapTime, lap.lapTime, lap.lapNum)).toLatin1());
    }
    return joinPageLines(prefix, lines);
}
