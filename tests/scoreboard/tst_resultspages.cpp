/*
 * Feeds small run and standings documents to one shared builder and compares the returned commands
 * with literals joined by lines() or with hex files read by golden(). In the expected rows a byte
 * below 0x20 is a gap of that many columns, and 80 sets the column given by the next byte. Rows
 * are separated by CR LF with none after the last, which is why tests that split at the line feed
 * expect a CR on each row but the last. Paging tests compare only the row numbers that
 * rowNumbers() extracts.
 */
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <climits>

// Results pages of the text scoreboards, written out by hand byte for byte.
class TestResultsPages : public QObject
{
    Q_OBJECT

private slots:
    void introductionPage();
    void introductionWithDialIn();
    void timesPage117();
    void reactionsOnly117();
    void swappedAndType148();
    void page149_data();
    void page149();
    void page150();
    void twoLanePages();
    void page162();
    void standings108();
    void standings108Differences();
    void standingsRows_data();
    void standingsRows();
    void paging_data();
    void paging();
    void type145Standings_data();
    void type145Standings();
    void type145LapList();
    void runDocumentOnStandingsPage();
    void startNumbersCarryNoMarkup();

private:
    // Qt Test runs all functions and data rows on one object, so this builder lives through the
    // whole class. The expected bytes therefore hold only while a page does not depend on the
    // calls made before it.
    ScoreboardCommandBuilder builder;
};

namespace {

// Joins the lines that do not start with '#' and decodes them; fromHex() skips characters that are
// not hex digits, such as blanks. A file that cannot be opened gives an empty array, so callers
// check for that before they compare.
QByteArray golden(const char *name)
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("scoreboard/%1").arg(QLatin1String(name))));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray hex;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.startsWith('#'))
            hex += line;
    return QByteArray::fromHex(hex);
}

// The break goes in front of every line but the first, so the page does not end in CR LF.
QByteArray lines(const QByteArray &prefix, const QList<QByteArray> &pageLines)
{
    QByteArray page = prefix;
    for (int k = 0; k < pageLines.size(); ++k)
        page += (k > 0 ? "\r\n" : "") + pageLines.at(k);
    return page;
}

QByteArray blanks(int n)
{
    return QByteArray(n, ' ');
}

QJsonObject racer(const QString &num, const QString &name = QString(), const QString &city = QString())
{
    return {{"num", num}, {"name", name}, {"city", city}};
}

// Says outright that nothing was timed. Other tests leave the keys out instead, and both forms
// lead to the introduction page.
const QJsonObject noTimes{{"rtValue", INT_MIN}, {"etValue", INT_MIN}, {"spdValue", INT_MIN}};

// Left racer 7: RT 0.512, ET 7.123, ET+RT 7.635, 158.5 km/h; right racer 123:
// RT -0.020, ET 12.345, 99.9 km/h.
QJsonObject timedRun()
{
    // The right lane has no etRtValue on purpose: the type 155 page has to fill that cell with a
    // placeholder.
    return {
        {"left", QJsonObject{{"racerData", racer("7")},
                             {"rtValue", 512},
                             {"etValue", 7123},
                             {"etRtValue", 7635},
                             {"spdValue", 1585}}},
        {"right",
         QJsonObject{{"racerData", racer("123")}, {"rtValue", -20}, {"etValue", 12345}, {"spdValue", 999}}}};
}

// Reaction times only: left 0.512 with 60 ft 1.800 and 1/8 mile 4.500, right 0.600.
QJsonObject reactionRun()
{
    return {{"left", QJsonObject{{"rtValue", 512}, {"_60ftValue", 1800}, {"_18MileValue", 4500}}},
            {"right", QJsonObject{{"rtValue", 600}}}};
}

QJsonObject standing(const QString &num, int best, int last, int laps, int qualDiff = 0, int raceDiff = 0)
{
    return {{"num", num},   {"bestLapTime", best},  {"lastLapTime", last},
            {"laps", laps}, {"qualDiff", qualDiff}, {"raceDiff", raceDiff}};
}

QJsonObject numberedStandings(int count)
{
    // Entry k has the number k and k laps, so a row on a page can be traced back to its place in
    // the list.
    QJsonArray entries;
    for (int k = 1; k <= count; ++k)
        entries.append(standing(QString::number(k), 61000, 62000, k));
    return {{"results", entries}};
}

// The row numbers a standings page shows, "" for a blank row.
QStringList rowNumbers(const QByteArray &page, int prefixSize, int numberWidth)
{
    // Trimming a row also drops its CR. A blank row is kept as an empty string, so the list shows
    // how many rows the page has as well as which are filled.
    QStringList numbers;
    for (const QByteArray &row : page.mid(prefixSize).split('\n'))
        numbers << (row.trimmed().isEmpty() ? QString()
                                            : QString::fromLatin1(row.left(numberWidth)).trimmed());
    return numbers;
}

} // namespace

void TestResultsPages::introductionPage()
{
    const QJsonObject left =
        QJsonObject{{"racerData", racer("12", QStringLiteral("Иванов  Пётр"), QStringLiteral("Тверь"))},
                    {"dialInTime", 0}};
    // The right lane is an empty object and the left one has no time keys, only a dial-in time of
    // 0.
    const QJsonObject run{{"left", left}, {"right", QJsonObject()}};
    const QByteArray expected = golden("page117_intro.hex");
    // Without this check an unreadable file would match an empty command.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(builder.resultsCommand(run, 117, 0, 0, false), expected);
    QCOMPARE(builder.resultsCommand(run, 135, 0, 0, false), expected);
}

void TestResultsPages::introductionWithDialIn()
{
    QJsonObject left = noTimes;
    left.insert("racerData",
                racer("5", QStringLiteral("Ёлкин Ян Ильич"), QStringLiteral("Санкт-Петербург-Главный")));
    left.insert("dialInTime", 7500);
    QJsonObject right = noTimes;
    right.insert("racerData", racer("x1", QStringLiteral("Ли\tЮ")));
    // The right start number x1 is not numeric, and its cell is expected blank.
    const QByteArray cellB1 = blanks(15);
    // Cells are 15 characters wide, and 80 3C starts the right lane at column 60. The one-part
    // name of the right lane stands on the third line, with the second left blank.
    const QByteArray expected =
        lines("SCOREBOARD:TEXTOUT,0,0,3,16,",
              {"5" + blanks(14) + "\x80\x3C " + cellB1,
               // ЕЛКИН (Ё as Е), the city cut to 15
               QByteArray::fromHex("C5CBCAC8CD") + blanks(10) + "\x80\x3C " + blanks(15),
               // the right name is one part (a tab splits nothing), the tab a blank
               QByteArray::fromHex("D1C0CDCAD22DCFC5D2C5D0C1D3D0C3") + "\x80\x3C " +
                   QByteArray::fromHex("CBC820DE") + blanks(11),
               // the dial-in cell is neither cut nor padded
               QByteArray("7.500 ") + blanks(5) + "\x80\x3C " + blanks(15)});
    QCOMPARE(builder.resultsCommand({{"left", left}, {"right", right}}, 117, 0, 0, false), expected);
}

void TestResultsPages::timesPage117()
{
    // Times are milliseconds and speeds tenths: 7123 is 7.123 and 1585 is 158.5. Start numbers
    // fill 8 characters, flush to the outer edge of their side. The literal before 12.345 is split
    // so that the escape \x06 does not take in its first digits.
    const QByteArray expected =
        lines("SCOREBOARD:TEXTOUT,0,0,3,16,", {"7       \x05N\x05     123", "0.512 \x06  RT  \x06-0.020",
                                               "7.123 \x06  ET  \x06"
                                               "12.345",
                                               "158.5\x02   SPD\x02    99.9"});
    QCOMPARE(builder.resultsCommand(timedRun(), 117, 0, 0, false), expected);
}

void TestResultsPages::reactionsOnly117()
{
    // With no elapsed time in either lane the lower rows show the 60 ft and 1/8 mile times. A
    // missing time becomes five blanks around a gap of 3. With blanks of 6 and a point of 3, as in
    // the small font, that is 33 columns, the same as for 0.512 and a blank.
    const QByteArray expected = lines("SCOREBOARD:TEXTOUT,0,0,3,16,",
                                      {blanks(8) + "\x05N\x05" + blanks(8), "0.512 \x06  RT  \x06 0.600",
                                       "1.800 \x06 60FT \x06  \x03   ", "4.500 \x09 1/8 \x09  \x03   "});
    QCOMPARE(builder.resultsCommand(reactionRun(), 117, 0, 0, false), expected);
}

void TestResultsPages::swappedAndType148()
{
    const QByteArray straight = builder.resultsCommand(timedRun(), 117, 0, 0, false);
    const QByteArray swapped = builder.resultsCommand(timedRun(), 117, 0, 0, true);
    // Proves that the flag changes the page at all; otherwise the two comparisons below could pass
    // with four equal pages.
    QVERIFY(swapped.contains("123     \x05N\x05       7"));
    // Type 148 reads the flag the other way round: its swapped page is the straight page of type
    // 117.
    QCOMPARE(builder.resultsCommand(timedRun(), 148, 0, 0, true), straight);
    QCOMPARE(builder.resultsCommand(timedRun(), 148, 0, 0, false), swapped);
}

void TestResultsPages::page149_data()
{
    QTest::addColumn<QJsonObject>("run");
    QTest::addColumn<int>("node");
    QTest::addColumn<QByteArray>("line");

    // Each node shows a single lane, 1 the left and 2 the right, in a cell of 6 characters. The
    // rows go through the three stages of a run: the number while nothing is timed, then the
    // reaction time, then the elapsed time.
    const QJsonObject racersOnly{{"left", QJsonObject{{"racerData", racer("7")}}}, {"right", QJsonObject()}};
    const QJsonObject reactions{{"left", QJsonObject{{"rtValue", -50}}},
                                {"right", QJsonObject{{"rtValue", 30}}}};
    QTest::newRow("numbers node 1") << racersOnly << 1 << QByteArray("   7  ");
    QTest::newRow("numbers node 2") << racersOnly << 2 << blanks(6);
    QTest::newRow("reaction node 1") << reactions << 1 << QByteArray("-0.050");
    QTest::newRow("reaction node 2") << reactions << 2 << QByteArray("0.030 ");
    QTest::newRow("elapsed node 1") << timedRun() << 1 << QByteArray("7.123 ");
    QTest::newRow("elapsed node 2") << timedRun() << 2 << QByteArray("12.345");
}

void TestResultsPages::page149()
{
    QFETCH(QJsonObject, run);
    QFETCH(int, node);
    QFETCH(QByteArray, line);
    QCOMPARE(builder.resultsCommand(run, 149, 0, node, false), "SCOREBOARD:TEXTOUT,0,0,0,32," + line);
}

void TestResultsPages::page150()
{
    // The position bytes fix the columns: 80 4C is 76, 80 66 is 102, 80 47 is 71 and 80 6C is 108.
    // So the middle and right parts stay in place whatever the width of the text before them.
    QCOMPARE(builder.resultsCommand(timedRun(), 150, 0, 0, false),
             lines("SCOREBOARD:TEXTOUTCLR,0,0,0,21,",
                   {"7     \x80\x4CN\x80\x66   123", "0.512 \x80\x47RT\x80\x6C-0.020",
                    "7.123 \x80\x47"
                    "ET\x80\x6C"
                    "12.345",
                    "158.5\x80\x47SP\x80\x76 99.9"}));
    // Unlike type 117, this page leaves its last row blank although the run has a 1/8 mile time.
    QCOMPARE(builder.resultsCommand(reactionRun(), 150, 0, 0, false),
             lines("SCOREBOARD:TEXTOUTCLR,0,0,0,21,",
                   {blanks(8) + "\x80\x4CN\x80\x66" + blanks(8), "0.512 \x80\x47RT\x80\x6C 0.600",
                    "1.800 \x80\x3D"
                    "60FT\x80\x6C  \x03   ",
                    blanks(26)}));
    const QByteArray intro =
        builder.resultsCommand({{"left", QJsonObject{{"racerData", racer("3", "Ян")}}}}, 150, 0, 0, false);
    // The introduction uses another header, with :FONT and one more number. The document has no
    // right lane at all, which gives blank cells just as an empty lane does.
    QCOMPARE(intro, lines("SCOREBOARD:TEXTOUTCLR:FONT,0,0,0,21,11,",
                          {"3" + blanks(14) + "\x80\x4C " + blanks(15), blanks(15) + "\x80\x4C " + blanks(15),
                           QByteArray::fromHex("DFCD") + blanks(13) + "\x80\x4C " + blanks(15),
                           blanks(15) + "\x80\x4C " + blanks(15)}));
}

void TestResultsPages::twoLanePages()
{
    const QByteArray prefix = "SCOREBOARD:TEXTOUTCLR,0,0,0,9,";
    // Both types start the elapsed time at column 24 and the last value at column 64. Type 155
    // ends with elapsed plus reaction time, 7123 + 512 = 7635, and type 157 with the speed. The
    // right lane has no sum and gets the placeholder.
    QCOMPARE(builder.resultsCommand(timedRun(), 155, 0, 0, false),
             lines(prefix, {"7  " + blanks(10) + "\x80\x18 7.123" + blanks(6) + "\x80\x40 7.635",
                            "123" + blanks(10) + "\x80\x18" + "12.345" + blanks(6) + "\x80\x40  \x03   "}));
    QCOMPARE(builder.resultsCommand(timedRun(), 157, 0, 0, false),
             lines(prefix, {"7  " + blanks(10) + "\x80\x18 7.123" + blanks(6) + "\x80\x40 158.5",
                            "123" + blanks(10) + "\x80\x18" + "12.345" + blanks(6) + "\x80\x40  99.9"}));
    // Without elapsed times the reaction time, the number modulo 1000.
    QJsonObject run = reactionRun();
    // value() returns a copy, so the changed lane has to be put back into the run.
    QJsonObject left = run.value("left").toObject();
    left.insert("racerData", racer("1234"));
    run.insert("left", left);
    // Swapping puts the right lane first. It has no racer, and its 18 blanks differ from the 13
    // characters of the other line, but 80 18 brings both times to column 24. 1234 modulo 1000 is
    // 234.
    QCOMPARE(builder.resultsCommand(run, 155, 0, 0, true),
             lines(prefix, {blanks(18) + "\x80\x18 0.600" + blanks(16),
                            "234" + blanks(10) + "\x80\x18 0.512" + blanks(16)}));
}

void TestResultsPages::page162()
{
    const QByteArray prefix = "SCOREBOARD:TEXTOUTCLR,0,0,0,9,";
    const QJsonObject lane{
        {"racerData", racer("42")}, {"etValue", 83456}, {"rtValue", 512}, {"finishStatus", "OK"}};
    // This page has room for one lane, the left one, or the right one when swapped. 83456 ms is 1
    // minute and 23456 ms, written 01:23.456.
    QCOMPARE(builder.resultsCommand({{"left", lane}}, 162, 0, 0, false),
             lines(prefix, {"42 " + blanks(6) + "\x80\x1C" + "ET: 01:23.456",
                            "FIN:\x04OK" + blanks(3) + "\x80\x2BRT:  0.512"}));

    // An elapsed time of 0 is treated like a missing one. Its placeholder keeps the width of a
    // full time: 7 blanks of 6 and two gaps of 3 make 48 columns, as do 7 digits, a colon and a
    // point.
    const QJsonObject long162{{"racerData", racer("")},
                              {"etValue", 0},
                              {"finishStatus", QStringLiteral("Сход\nпо технике, без ремонта")}};
    QCOMPARE(builder.resultsCommand({{"right", long162}}, 162, 0, 0, true),
             lines(prefix, {blanks(14) + "\x80\x1C" + "ET:   \x03  \x03   ",
                            // 16 characters, the line break as a blank
                            "FIN:\x04" + QByteArray::fromHex("D1F5EEE420EFEE20F2E5F5EDE8EAE52C") + blanks(3) +
                                "\x80\x2BRT:   \x02   "}));
}

void TestResultsPages::standings108()
{
    // The second entry has a best time of 11:40, no last lap and a four-digit lap count, to try
    // the limits of the columns.
    const QJsonObject results{
        {"results", QJsonArray{standing("7", 83456, 84000, 12), standing("123", 700000, 0, 1500)}}};
    const QByteArray expected = golden("page108_best.hex");
    QVERIFY(!expected.isEmpty());
    QCOMPARE(builder.resultsCommand(results, 108, 0, 0, false), expected);
}

void TestResultsPages::standings108Differences()
{
    // insert() replaces the raceDiff of 0 that standing() has already set.
    QJsonObject lapsBehind = standing("5", 0, 61000, 3);
    lapsBehind.insert("raceDiff", -3);
    QJsonObject ahead = standing("x9", 0, 61000, 3);
    ahead.insert("raceDiff", 1234);
    QJsonObject far = standing("12345", 0, 61000, 3);
    far.insert("raceDiff", 200000);
    // Sort mode 1 selects the last lap and the race difference. The best times are 0 here, so a
    // page built from the wrong column would show at once.
    const QJsonObject results{
        {"sortMode", 1},
        {"results", QJsonArray{lapsBehind, ahead, far, standing("1", 0, 61000, 3), QJsonObject()}}};
    const QByteArray page = builder.resultsCommand(results, 108, 0, 0, false);
    const QList<QByteArray> rows = page.split('\n');
    // One header row and 12 rows for entries, whatever the length of the list.
    QCOMPARE(rows.size(), 13);
    QCOMPARE(rows.at(0), QByteArray("SCOREBOARD:TEXTOUT,0,0,14,14,   N\xC2\xB9 LAST  \x06LAPS  \x01"
                                    "DIFF\r"));
    // A negative difference counts laps: -3 becomes +3 and the lap mark.
    QCOMPARE(rows.at(1), QByteArray(" 1  5 1:01.00 \x05  3 +3 \x03KP\r"));
    // A positive difference is in milliseconds, 1234 giving +01.23. The number x9 is not numeric
    // and leaves its cell blank.
    QCOMPARE(rows.at(2), QByteArray(" 2    1:01.00 \x05  3 +01.23\r"));
    // 200000 ms does not fit the column and is held at +99.99, and the number 12345 is cut to 12.
    QCOMPARE(rows.at(3), QByteArray(" 3 12 1:01.00 \x05  3 +99.99\r"));
    // A difference of 0 is shown as 7 blanks.
    QCOMPARE(rows.at(4), QByteArray(" 4  1 1:01.00 \x05  3       \r"));
    QCOMPARE(rows.at(5), blanks(30) + '\r');
    QCOMPARE(rows.at(12), blanks(30));
}

void TestResultsPages::standingsRows_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sortMode");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("firstRow");
    QTest::addColumn<QByteArray>("blankRow");
    QTest::addColumn<int>("rows");

    // The types treat the same 9998 ms differently: 115 and 125 round it to 10.00, while 123 and
    // 129 cut it to 09.99. For 123456 ms type 115 gives 123.5 and the others 2:03.45.
    QTest::newRow("115 qualifying") << 115 << 0 << QByteArray("SCOREBOARD:TEXTOUT2,0,0,3,16,")
                                    << QByteArray("1 \x04 7 \x04"
                                                  "10.00 \x05"
                                                  "123.5 \x05+01.23\x05  5")
                                    << blanks(40) << 8;
    // In sort mode 1 the race difference of -2 is shown as two laps, in place of the qualifying
    // difference 1234.
    QTest::newRow("115 race") << 115 << 1 << QByteArray("SCOREBOARD:TEXTOUT2,0,0,3,16,")
                              << QByteArray("1 \x04 7 \x04"
                                            "10.00 \x05"
                                            "123.5 \x05+2 \x03L \x05  5")
                              << blanks(40) << 8;
    QTest::newRow("123") << 123 << 0 << QByteArray("SCOREBOARD:TEXTOUT,0,0,19,16,")
                         << QByteArray("1\x04  7\x04  \x03"
                                       "09.99 \x04"
                                       "2:03.45\x04  5")
                         << blanks(26) << 8;
    QTest::newRow("125") << 125 << 0 << QByteArray("SCOREBOARD:TEXTOUT,0,0,3,16,")
                         << QByteArray("1 \x01  7 \x02"
                                       "10.00 \x01"
                                       "2:03.45 \x01+01.23 \x01 5")
                         << blanks(27) + '\x03' << 8;
    QTest::newRow("129") << 129 << 0 << QByteArray("SCOREBOARD:TEXTOUT,0,0,19,16,")
                         << QByteArray(" 1.\x02  7  \x03"
                                       "09.99 2:03.45\x04  5")
                         << blanks(26) << 12;
}

void TestResultsPages::standingsRows()
{
    QFETCH(int, type);
    QFETCH(int, sortMode);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, firstRow);
    QFETCH(QByteArray, blankRow);
    QFETCH(int, rows);

    // The second entry is empty and the third no object: blank rows, like those past the end.
    const QJsonObject results{{"sortMode", sortMode},
                              {"results", QJsonArray{standing("7", 9998, 123456, 5, 1234, -2), QJsonObject(),
                                                     5, standing("1234", 61000, 61000, 150)}}};
    const QList<QByteArray> pageRows =
        builder.resultsCommand(results, type, 0, 0, false).mid(prefix.size()).split('\n');
    QVERIFY(builder.resultsCommand(results, type, 0, 0, false).startsWith(prefix));
    QCOMPARE(pageRows.size(), rows);
    QCOMPARE(pageRows.at(0), firstRow + '\r');
    QCOMPARE(pageRows.at(1), blankRow + '\r');
    QCOMPARE(pageRows.at(2), blankRow + '\r');
    QVERIFY(pageRows.at(3).startsWith(type == 129 ? " 4.\x02"
                                                    "123 "
                                                  : "4"));
    // The last row has no entry behind it and no CR after it.
    QCOMPARE(pageRows.last(), blankRow);
}

void TestResultsPages::paging_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("cycleStep");
    QTest::addColumn<QStringList>("numbers");

    const QString blank;
    // Type 144 shows 6 entries at a time, so 13 entries make 3 pages, and step 3 wraps to the
    // first since 3 modulo 3 is 0.
    QTest::newRow("144 step 0") << 144 << 13 << 0 << QStringList{"1.", "2.", "3.", "4.", "5.", "6."};
    QTest::newRow("144 step 1") << 144 << 13 << 1 << QStringList{"7.", "8.", "9.", "10.", "11.", "12."};
    QTest::newRow("144 step 2") << 144 << 13 << 2 << QStringList{"13.", blank, blank, blank, blank, blank};
    QTest::newRow("144 step 3") << 144 << 13 << 3 << QStringList{"1.", "2.", "3.", "4.", "5.", "6."};
    QTest::newRow("144 seven entries step 1")
        << 144 << 7 << 1 << QStringList{"7.", blank, blank, blank, blank, blank};
    // Exactly 6 entries make one page and no blank second one, so step 1 shows the first page
    // again.
    QTest::newRow("144 six entries step 1")
        << 144 << 6 << 1 << QStringList{"1.", "2.", "3.", "4.", "5.", "6."};
    // Type 146 has 8 rows: the ninth entry opens a second page, while eight entries stay on one.
    QTest::newRow("146 nine entries step 1")
        << 146 << 9 << 1 << QStringList{"9.", blank, blank, blank, blank, blank, blank, blank};
    QTest::newRow("146 eight entries step 1")
        << 146 << 8 << 1 << QStringList{"1.", "2.", "3.", "4.", "5.", "6.", "7.", "8."};
}

void TestResultsPages::paging()
{
    QFETCH(int, type);
    QFETCH(int, entries);
    QFETCH(int, cycleStep);
    QFETCH(QStringList, numbers);
    const QByteArray prefix = type == 144 ? "SCOREBOARD:TEXTOUT,0,0,19,16," : "SCOREBOARD:TEXTOUT,0,0,3,16,";
    const QByteArray page =
        builder.cycleResultsCommand(type, cycleStep, 0, numberedStandings(entries), false);
    QVERIFY(page.startsWith(prefix));
    // Three characters hold the longest label here, such as "10.", without reaching the start
    // number.
    QCOMPARE(rowNumbers(page, prefix.size(), 3), numbers);
}

void TestResultsPages::type145Standings_data()
{
    QTest::addColumn<QJsonObject>("results");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("cycleStep");
    QTest::addColumn<QStringList>("numbers");

    // One document carries a raceId and the other a finished run state; both are expected to give
    // standings rather than the lap list.
    QJsonObject race = numberedStandings(12);
    race.insert("raceId", 3);
    QJsonObject finished = numberedStandings(12);
    finished.insert("runState", "finished");
    const QString blank;
    // Nodes 1 and 2 show 5 rows each, together 10 entries a step. Node 2 at step 0 therefore
    // starts at entry 6, and node 1 at step 1 starts at entry 11.
    QTest::newRow("node 1 step 0") << race << 1 << 0 << QStringList{"1.", "2.", "3.", "4.", "5."};
    QTest::newRow("node 2 step 0") << race << 2 << 0 << QStringList{"6.", "7.", "8.", "9.", "10."};
    QTest::newRow("node 1 step 1") << race << 1 << 1 << QStringList{"11.", "12.", blank, blank, blank};
    // This page would start at entry 16 of 12, so it stays blank instead of wrapping by itself.
    QTest::newRow("node 2 step 1") << finished << 2 << 1 << QStringList{blank, blank, blank, blank, blank};
    // Node 0 is paged like node 1: 12 entries make two steps, and step 2 wraps to the first.
    QTest::newRow("node 0 step 2") << finished << 0 << 2 << QStringList{"1.", "2.", "3.", "4.", "5."};
}

void TestResultsPages::type145Standings()
{
    QFETCH(QJsonObject, results);
    QFETCH(int, node);
    QFETCH(int, cycleStep);
    QFETCH(QStringList, numbers);
    const QByteArray prefix = "SCOREBOARD:TEXTOUTCLR,0,0,3,16,";
    const QByteArray page = builder.cycleResultsCommand(145, cycleStep, node, results, false);
    QVERIFY(page.startsWith(prefix));
    QCOMPARE(rowNumbers(page, prefix.size(), 3), numbers);
    // Where the first entry is on the page, its whole row is checked as well: best time, last time
    // and laps.
    if (numbers.first() == QLatin1String("1."))
        QVERIFY(page.contains(" 1.\x04 1 \x02"
                              "1:01.00 \x02"
                              "1:02.00\x05  1\r\n"));
}

void TestResultsPages::type145LapList()
{
    // Timestamps are passed as double, which holds integers of this size exactly.
    const auto lap = [](int number, int time, qint64 timestamp) {
        return QJsonObject{{"lapNum", number}, {"lapTime", time}, {"lapTimestamp", double(timestamp)}};
    };
    // By timestamp the laps alternate between the racers 7, 12 and 7, so an order by time differs
    // from the order of the lists.
    const QJsonObject results{
        {"runState", "running"},
        {"results", QJsonArray{QJsonObject{{"num", "7"},
                                           {"bestLapTime", 61000},
                                           {"lapsList", QJsonArray{lap(1, 62000, 1766100001000),
                                                                   lap(2, 61000, 1766100003000)}}},
                               QJsonObject{{"num", "12"},
                                           {"bestLapTime", 59000},
                                           {"lapsList", QJsonArray{lap(1, 59000, 1766100002000)}}}}}};
    const QByteArray expected = golden("page145_laps.hex");
    QVERIFY(!expected.isEmpty());
    QCOMPARE(builder.cycleResultsCommand(145, 4, 1, results, false), expected);
    // Three laps fit on one page, so step 4 wraps to the same page as step 0, and node 0 shows
    // what node 1 shows.
    QCOMPARE(builder.cycleResultsCommand(145, 0, 0, results, false), expected);
    // Node 2 continues after the 5 rows of node 1, and with three laps nothing is left for it.
    QCOMPARE(builder.cycleResultsCommand(145, 0, 2, results, false),
             "SCOREBOARD:TEXTOUTCLR,0,0,3,16," +
                 (QList<QByteArray>() << blanks(26) << blanks(26) << blanks(26) << blanks(26) << blanks(26))
                     .join("\r\n"));
}

void TestResultsPages::runDocumentOnStandingsPage()
{
    const QJsonObject run = timedRun();
    // A run has no results list, which gives a full page of blank rows rather than an empty
    // command.
    QCOMPARE(builder.resultsCommand(run, 123, 0, 0, false),
             "SCOREBOARD:TEXTOUT,0,0,19,16," + QVector<QByteArray>(8, blanks(26)).toList().join("\r\n"));
    // Each blank row is exactly 30 characters between line breaks, so it is counted once and the
    // header not at all.
    QCOMPARE(builder.resultsCommand(run, 108, 0, 0, false).count(QByteArray(30, ' ')), 12);
}

void TestResultsPages::startNumbersCarryNoMarkup()
{
    // A tab and Ђ (80 in windows-1251, a position byte on the board) become blanks; Ж stays C6.
    const QJsonObject results{{"results", QJsonArray{standing(QStringLiteral("\tЂЖ"), 61000, 62000, 1)}}};
    // The header of both types is 29 bytes long, so mid(29) starts at the first row.
    QCOMPARE(builder.resultsCommand(results, 129, 0, 0, false).mid(29, 8), QByteArray(" 1.\x02  \xC6 "));
    // Only the first two characters of the number are compared here, the tab and Ђ, and both have
    // to be blanks.
    QCOMPARE(builder.resultsCommand(results, 144, 0, 0, false).mid(29, 6), QByteArray(" 1.\x04  "));
}

MIVARO_TEST_MAIN(TestResultsPages)
#include "tst_resultspages.moc"
