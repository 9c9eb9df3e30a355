/*
 * Turns the two lanes of a run document into text pages, one layout per board type. A page reads
 * both lanes into LaneValues, ordered by lanesSwapped, and then picks its stage from which values
 * are still INT_MIN: introduction or number, reaction times, or elapsed times. The stage tests
 * look at both lanes together, so one finished lane switches the page for both. Rows are built as
 * bytes, with position codes between the columns, and joined behind the board's command prefix.
 * The pages keep nothing between calls.
 */
#include "resultspages.h"

#include "pagelines.h"
#include "scoreboardtextformat.h"

#include <QJsonValue>
#include <QStringList>

#include <climits>

namespace {

// Names, cities and numbers are cut or padded to this width, which keeps the columns of the
// introduction aligned.
constexpr int introCellWidth = 15;

struct LaneValues
{
    // Zero or less means no number; the pages then print blanks.
    int num = 0;
    QString name;
    QString city;
    // INT_MIN marks a value that has not arrived, so that 0 and negative times stay usable as
    // values.
    int rt = INT_MIN;
    int sixtyFeet = INT_MIN;
    int et = INT_MIN;
    int etRt = INT_MIN;
    int spd = INT_MIN;
    // These two use 0 for "absent" and take no part in the stage tests.
    int eighthMile = 0;
    int dialIn = 0;
    QString finishStatus;
};

// A start number given as a text of digits, or as a JSON integer; anything else is 0.
int startNumber(const QJsonValue &value)
{
    // A fraction such as 12.5 falls back to 0.
    if (value.isDouble())
        return value.toInt(0);
    const QString text = value.toString();
    if (text.isEmpty())
        return 0;
    // Signs and blanks are refused here, before toInt, which would accept them: "007" gives 7,
    // "-5" and " 5" give 0.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    bool ok = false;
    const int number = text.toInt(&ok);
    // Digits too many for an int fail the conversion and give 0.
    return ok ? number : 0;
}

LaneValues readLane(const QJsonObject &lane)
{
    // Absent, null and non-integer values all give `missing`, so the caller's choice of default
    // decides what "no value" looks like.
    const auto value = [&lane](const char *key, int missing) {
        return lane.value(QLatin1String(key)).toInt(missing);
    };
    const QJsonObject racer = lane.value(QLatin1String("racerData")).toObject();
    LaneValues values;
    values.num = startNumber(racer.value(QLatin1String("num")));
    values.name = racer.value(QLatin1String("name")).toString();
    values.city = racer.value(QLatin1String("city")).toString();
    values.rt = value("rtValue", INT_MIN);
    values.sixtyFeet = value("_60ftValue", INT_MIN);
    values.et = value("etValue", INT_MIN);
    values.etRt = value("etRtValue", INT_MIN);
    values.spd = value("spdValue", INT_MIN);
    values.eighthMile = value("_18MileValue", 0);
    values.dialIn = value("dialInTime", 0);
    values.finishStatus = lane.value(QLatin1String("finishStatus")).toString();
    return values;
}

struct Lanes
{
    // The lane shown first: the left column or the upper row, after any swap.
    LaneValues a;
    LaneValues b;
};

Lanes readLanes(const QJsonObject &results, bool lanesSwapped)
{
    const QJsonObject left = results.value(QLatin1String("left")).toObject();
    const QJsonObject right = results.value(QLatin1String("right")).toObject();
    return lanesSwapped ? Lanes{readLane(right), readLane(left)} : Lanes{readLane(left), readLane(right)};
}

bool noElapsed(const Lanes &lanes)
{
    // Both lanes must lack the time. Once one has it, the other lane's INT_MIN goes on to the
    // formatter.
    return lanes.a.et == INT_MIN && lanes.b.et == INT_MIN;
}

bool noElapsedNorSpeed(const Lanes &lanes)
{
    return noElapsed(lanes) && lanes.a.spd == INT_MIN && lanes.b.spd == INT_MIN;
}

bool noTimesAtAll(const Lanes &lanes)
{
    // The 60 ft and 1/8 mile values are not consulted, so a document holding just those still
    // shows the introduction or number.
    return lanes.a.rt == INT_MIN && lanes.b.rt == INT_MIN && noElapsedNorSpeed(lanes);
}

QByteArray ascii(const QString &text)
{
    return text.toLatin1();
}

// Cut or padded with blanks on the right to the cell's width.
QByteArray fitted(QByteArray bytes, int width)
{
    if (bytes.size() > width)
        bytes.truncate(width);
    return bytes + blanks(width - bytes.size());
}

QByteArray upperCell(const ScoreboardCommandBuilder &builder, const QString &text)
{
    // Upper-casing comes first so that "ё" is replaced too. Encoding precedes the fit because the
    // width counts bytes.
    QString upper = text.toUpper();
    upper.replace(QStringLiteral("Ё"), QStringLiteral("Е"));
    return fitted(builder.encodeRunText(upper), introCellWidth);
}

// The four cells of one lane on the introduction page.
QList<QByteArray> introCells(const ScoreboardCommandBuilder &builder, const LaneValues &lane)
{
    QStringList parts = lane.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The cells below read parts 0 and 1, so a name of one word or none is filled up with empty
    // texts. Words after the second are not shown.
    while (parts.size() < 2)
        parts.append(QString());
    const QByteArray number =
        fitted(lane.num > 0 ? QByteArray::number(lane.num) : QByteArray(), introCellWidth);
    // A dial-in time takes the fourth cell: the second word of the name is dropped and the city
    // moves up. Both branches return four cells, which introLines relies on.
    if (lane.dialIn != 0)
        return {number, upperCell(builder, parts.at(0)), upperCell(builder, lane.city),
                ascii(formatEtMs(lane.dialIn, LeftForm, false)) + blanks(5)};
    return {number, upperCell(builder, parts.at(1)), upperCell(builder, parts.at(0)),
            upperCell(builder, lane.city)};
}

QList<QByteArray> introLines(const ScoreboardCommandBuilder &builder, const Lanes &lanes,
                             const QByteArray &separator)
{
    const QList<QByteArray> cellsA = introCells(builder, lanes.a);
    const QList<QByteArray> cellsB = introCells(builder, lanes.b);
    QList<QByteArray> lines;
    // Cell k of one lane is paired with cell k of the other, so both lists must have the same
    // length.
    for (int k = 0; k < cellsA.size(); ++k)
        lines.append(cellsA.at(k) + separator + cellsB.at(k));
    return lines;
}

QByteArray numberOrBlanks(int num, const char *format)
{
    // The format must take exactly one int. A missing number gives eight blanks whatever width the
    // format asks for.
    return num > 0 ? ascii(QString::asprintf(format, num)) : blanks(8);
}

QByteArray et(int ms, int form, bool negativesShown = false)
{
    // Reaction time rows pass true for negativesShown; elapsed and distance times keep the
    // default.
    return ascii(formatEtMs(ms, form, negativesShown));
}

// Start number modulo 1000 left-aligned in three, or eight blanks.
QByteArray shortNumber(int num)
{
    // 1234 is shown as "234" and 1005 as "5  ".
    return num > 0 ? ascii(QString::asprintf("%-3d", num % 1000)) : blanks(8);
}

QByteArray twoLaneRow155(const LaneValues &lane, bool elapsedMissing, bool withSpeed)
{
    // The byte after 0x80 is a pixel column in the coding drawText reads: 0x18 puts the time at 24
    // however wide the number came out.
    const QByteArray head = shortNumber(lane.num) + blanks(10) + "\x80\x18";
    // The caller works out elapsedMissing over both lanes, so the two rows never mix reaction and
    // elapsed times.
    if (elapsedMissing)
        return head + et(lane.rt, RightForm, true) + blanks(16);
    // The third column, at pixel 0x40 = 64, is the one difference between types 155 and 157.
    const QByteArray third =
        withSpeed ? " " + ascii(formatSpeedTenths(lane.spd, RightForm)) : et(lane.etRt, RightForm);
    return head + et(lane.et, RightForm) + blanks(6) + "\x80\x40" + third;
}

QByteArray twoLanePage(const QJsonObject &results, bool lanesSwapped, bool withSpeed)
{
    const Lanes lanes = readLanes(results, lanesSwapped);
    const bool elapsedMissing = noElapsed(lanes);
    return joinPageLines(QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR,0,0,0,9,"),
                         {twoLaneRow155(lanes.a, elapsedMissing, withSpeed),
                          twoLaneRow155(lanes.b, elapsedMissing, withSpeed)});
}

} // namespace

QByteArray lanePage117(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int,
                       bool lanesSwapped)
{
    const Lanes lanes = readLanes(results, lanesSwapped);
    const QByteArray prefix = QByteArrayLiteral("SCOREBOARD:TEXTOUT,0,0,3,16,");
    // Before any time exists the page introduces the racers. The separator moves to pixel 0x3C =
    // 60, where the second lane's cells begin after a blank.
    if (noTimesAtAll(lanes))
        return joinPageLines(prefix, introLines(builder, lanes, QByteArrayLiteral("\x80\x3C ")));

    QList<QByteArray> lines;
    lines << numberOrBlanks(lanes.a.num, "%-8d") + "\x05N\x05" + numberOrBlanks(lanes.b.num, "%8d");
    lines << et(lanes.a.rt, LeftForm, true) + "\x06  RT  \x06" + et(lanes.b.rt, RightForm, true);
    // While the run is under way the lower rows show the 60 ft and 1/8 mile times; elapsed time
    // and speed replace them as soon as one lane has finished.
    if (noElapsed(lanes)) {
        lines << et(lanes.a.sixtyFeet, LeftForm) + "\x06 60FT \x06" + et(lanes.b.sixtyFeet, RightForm);
        lines << et(lanes.a.eighthMile, LeftForm) + "\x09 1/8 \x09" + et(lanes.b.eighthMile, RightForm);
    } else {
        lines << et(lanes.a.et, LeftForm) + "\x06  ET  \x06" + et(lanes.b.et, RightForm);
        lines << ascii(formatSpeedTenthsAlt(lanes.a.spd, LeftForm)) + "\x02   SPD\x02   " +
                     ascii(formatSpeedTenthsAlt(lanes.b.spd, RightForm));
    }
    return joinPageLines(prefix, lines);
}

QByteArray lanePage148(ScoreboardCommandBuilder &builder, const QJsonObject &results, int cycleStep, int node,
                       bool lanesSwapped)
{
    // Wired the other way round: its left column shows the right lane.
    QJsonObject exchanged = results;
    // Both inserts read from `results`, not from the copy; otherwise the second would put the
    // right lane back. With lanesSwapped set the two exchanges cancel out.
    exchanged.insert(QLatin1String("left"), results.value(QLatin1String("right")));
    exchanged.insert(QLatin1String("right"), results.value(QLatin1String("left")));
    return lanePage117(builder, exchanged, cycleStep, node, lanesSwapped);
}

QByteArray lanePage149(ScoreboardCommandBuilder &, const QJsonObject &results, int, int node,
                       bool lanesSwapped)
{
    const Lanes lanes = readLanes(results, lanesSwapped);
    // Each board shows one lane: node 1 the first, any other node the second.
    const LaneValues &lane = node == 1 ? lanes.a : lanes.b;
    QByteArray line;
    // The stage depends on both lanes, so the two boards change from number to reaction time to
    // elapsed time together.
    if (noTimesAtAll(lanes))
        line = lane.num > 0 ? ascii(QString::asprintf(" %3d  ", lane.num)) : blanks(6);
    else if (noElapsedNorSpeed(lanes))
        line = et(lane.rt, LeftForm, true);
    else
        line = et(lane.et, LeftForm);
    return joinPageLines(QByteArrayLiteral("SCOREBOARD:TEXTOUT,0,0,0,32,"), {line});
}

QByteArray lanePage150(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int,
                       bool lanesSwapped)
{
    const Lanes lanes = readLanes(results, lanesSwapped);
    if (noTimesAtAll(lanes))
        return joinPageLines(QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR:FONT,0,0,0,21,11,"),
                             introLines(builder, lanes, QByteArrayLiteral("\x80\x4C ")));

    QList<QByteArray> lines;
    lines << numberOrBlanks(lanes.a.num, "%-6d") + "\x80\x4CN\x80\x66" + numberOrBlanks(lanes.b.num, "%6d");
    lines << et(lanes.a.rt, LeftForm, true) + "\x80\x47RT\x80\x6C" + et(lanes.b.rt, RightForm, true);
    if (noElapsed(lanes)) {
        // The literal is split because "6" and "0" are hex digits and would be read as part of the
        // \x3D escape.
        lines << et(lanes.a.sixtyFeet, LeftForm) +
                     "\x80\x3D"
                     "60FT\x80\x6C" +
                     et(lanes.b.sixtyFeet, RightForm);
        // Blanks stand in for the speed row, so the page keeps four lines at each stage with
        // times.
        lines << blanks(26);
    } else {
        // "E" is a hex digit as well, hence the separate literal after \x47.
        lines << et(lanes.a.et, LeftForm) + "\x80\x47" + "ET\x80\x6C" + et(lanes.b.et, RightForm);
        lines << ascii(formatSpeedTenthsAlt(lanes.a.spd, LeftForm)) + "\x80\x47SP\x80\x76" +
                     ascii(formatSpeedTenthsAlt(lanes.b.spd, RightForm));
    }
    return joinPageLines(QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR,0,0,0,21,"), lines);
}

QByteArray lanePage155(ScoreboardCommandBuilder &, const QJsonObject &results, int, int, bool lanesSwapped)
{
    return twoLanePage(results, lanesSwapped, false);
}

QByteArray lanePage157(ScoreboardCommandBuilder &, const QJsonObject &results, int, int, bool lanesSwapped)
{
    return twoLanePage(results, lanesSwapped, true);
}

QByteArray lanePage162(ScoreboardCommandBuilder &builder, const QJsonObject &results, int, int,
                       bool lanesSwapped)
{
    // The finish status ("OK", "EF", "IE") has a short cell; longer texts are cut.
    constexpr int finishStatusChars = 16;
    // The board has room for one lane, so lanesSwapped decides which one it shows.
    const LaneValues lane = readLanes(results, lanesSwapped).a;
    // 83456 ms becomes "01:23.456". Minutes are not carried into hours, so an hour reads
    // "60:00.000".
    const QByteArray elapsed = lane.et == 0 || lane.et == INT_MIN
                                   ? QByteArrayLiteral("  \x03  \x03   ")
                                   : ascii(QString::asprintf("%02d:%02d.%03d", lane.et / 60000,
                                                             lane.et % 60000 / 1000, lane.et % 1000));
    QString status = lane.finishStatus;
    // Cut before encoding, so the limit counts QString units. encodeRunText then blanks control
    // codes in the status, which keeps it from moving the columns that follow.
    if (status.size() > finishStatusChars)
        status.truncate(finishStatusChars);
    return joinPageLines(QByteArrayLiteral("SCOREBOARD:TEXTOUTCLR,0,0,0,9,"),
                         {shortNumber(lane.num) + blanks(6) + "\x80\x1C" + "ET: " + elapsed,
                          "FIN:\x04" + builder.encodeRunText(status) + blanks(3) + "\x80\x2B" +
                              "RT: " + ascii(formatTimeMs(lane.rt, true))});
}
