/*
 * Checks the bytes that ScoreboardCommandBuilder returns for the events of a run, and the state it
 * keeps between them. The matrix asks a fresh builder for one event per row, through run(). The
 * hold tests instead lead one builder through a sequence, because a start page, a rolling start or
 * a finish flag makes it withhold what follows: one call sets startHoldActive or finishShown, a
 * later one releases it. An empty QByteArray stands for an event without a command. Where
 * milliseconds count, a local variable serves as the builder's clock.
 */
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QJsonObject>
#include <QtTest>

// The commands of every scoreboard type for each event, the start hold of type 143
// on an injected clock, the start page and the finish flag's hold on results.
class TestScoreboardCommands : public QObject
{
    Q_OBJECT

private slots:
    void matrix_data();
    void matrix();
    void runningTimeClamps_data();
    void runningTimeClamps();
    void rollingStartHold();
    void startPageHoldsUntilClockRuns();
    void startPage_data();
    void startPage();
    void startPageStaysWithin511Bytes();
    void startPageWithoutTheName();
    void finishFlagHoldsResults();
    void videoControl();

private:
    // fromHex skips characters that are no hex digits, so expected bytes can be grouped with
    // blanks: "20 2D 20" gives three bytes.
    static QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
};

namespace {

QJsonObject runDocument()
{
    return {{"left", QJsonObject{{"rtValue", 35}, {"etValue", 7123}, {"spdValue", 1585}}},
            {"right", QJsonObject{{"rtValue", 40}}}};
}

// Maps the operation name of a matrix row to a builder method with fixed arguments. The last line
// takes every name not matched above, so a new operation without its own branch would test
// runClosedCommand.
QByteArray run(ScoreboardCommandBuilder &builder, const QString &operation, int type)
{
    if (operation == QLatin1String("startRun"))
        return builder.startRunCommand(QJsonObject(), type);
    if (operation == QLatin1String("startLights"))
        return builder.startLightsCommand({{"startVariant", "STANDING_START"}}, type, 15);
    // 3725 s is 1 h 2 min 5 s, so the padding of each part shows. Type 115 writes no hours: 62 *
    // 60 + 5 gives 62:05.
    if (operation == QLatin1String("runtime"))
        return builder.runtimeCommand(3725, type);
    if (operation == QLatin1String("lapsToGo"))
        return builder.lapsToGoCommand({{"lapsToGo", 3}}, type);
    if (operation == QLatin1String("results"))
        return builder.resultsCommand(runDocument(), type, 0, 10, false);
    if (operation == QLatin1String("finishFlag"))
        return builder.finishFlagCommand(QJsonObject(), type);
    if (operation == QLatin1String("videoControl"))
        return builder.videoControlCommand(type, QJsonObject());
    return builder.runClosedCommand(type);
}

} // namespace

void TestScoreboardCommands::matrix_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("expected");
    // Pages and frames are written out in their own tests; here their beginning.
    QTest::addColumn<bool>("prefixOnly");

    const QByteArray clear = "SCOREBOARD:CLEAR";
    const QByteArray frame = hex("7E001D10");
    const QByteArray bitmap = "SCOREBOARD:9,1,128,";
    const QByteArray logo = "SCOREBOARD:9,0,128,";
    // Types 123, 129 and 144 share this text. The hour is padded with a blank, while 108 and 143
    // pad it with a zero: 01:02:05.
    const QByteArray time123 = "SCOREBOARD:TEXTOUT,0,113,3,16, 1:02:05";

    struct Expected
    {
        QByteArray command;
        bool prefixOnly = false;
    };
    // The rows below are filled by position. A field inserted here shifts the cells after it to
    // other events, and as they share one type the compiler would not notice.
    struct TypeRow
    {
        int type;
        Expected startRun, startLights, runtime, lapsToGo, results, finishFlag, videoControl, runClosed;
    };
    // An empty command compared in full: the builder has to stay silent, and any byte fails the
    // row.
    const Expected none;
    const auto page = [](const QByteArray &prefix) { return Expected{prefix, true}; };
    const Expected lanes117 = page("SCOREBOARD:TEXTOUT,0,0,3,16,");
    const Expected standings19 = page("SCOREBOARD:TEXTOUT,0,0,19,16,");
    const Expected twoLines = page("SCOREBOARD:TEXTOUTCLR,0,0,0,9,");
    const Expected showLogo{"SCOREBOARD:SHOWLOGO"};
    const Expected makeStop{"SCOREBOARD:MAKESTOP"};

    // Type 143 is the one with a command for startLights; 143, 144 and 146 have one for the finish
    // flag. Types 144 and 146 send MAKESTART already at startRun, where the others clear. Type 999
    // clears on startRun and videoControl and is silent otherwise.
    const QVector<TypeRow> rows = {
        {0, {clear}, none, none, none, page(bitmap), none, page(logo), page(logo)},
        {108,
         {clear},
         none,
         {"SCOREBOARD:TEXTOUT,0,47,0,14,RUNTIM\x01"
          "E \x05"
          "01:02:05\r\n"},
         none,
         page("SCOREBOARD:TEXTOUT,0,0,14,14,   N\xC2\xB9 BEST"),
         none,
         {clear},
         none},
        {115,
         {clear},
         none,
         {"SCOREBOARD:TEXTOUT,0,194,3,16,62:05"},
         none,
         page("SCOREBOARD:TEXTOUT2,0,0,3,16,"),
         none,
         {clear},
         none},
        {117, {clear}, none, none, none, lanes117, none, showLogo, none},
        {135, {clear}, none, none, none, lanes117, none, showLogo, none},
        {123, {clear}, none, {time123}, none, standings19, none, {clear}, none},
        {129, {clear}, none, {time123}, none, standings19, none, {clear}, none},
        {125, {clear}, none, {"SCOREBOARD:TEXTOUT,0,209,3,16, 1:02:05"}, none, lanes117, none, {clear}, none},
        {143,
         {clear},
         {"SCOREBOARD:MAKESTART"},
         {"SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,01:02:05"},
         {"SCOREBOARD:TEXTOUT:FONT,0,0,0,25,8,    3  "},
         none,
         makeStop,
         {clear},
         none},
        {144, {"SCOREBOARD:MAKESTART"}, none, {time123}, none, standings19, makeStop, {clear}, none},
        {145, {clear}, none, none, none, page("SCOREBOARD:TEXTOUTCLR,0,0,3,16,"), none, {clear}, none},
        {146,
         {"SCOREBOARD:MAKESTART"},
         none,
         {"SCOREBOARD:TEXTOUT,0,177,3,16, 1:02:05"},
         {"SCOREBOARD:TEXTOUT,0,177,3,16,    3  "},
         lanes117,
         makeStop,
         {clear},
         none},
        {147, {clear}, none, none, none, none, none, none, none},
        {148, {clear}, none, none, none, lanes117, none, showLogo, none},
        {149, {clear}, none, none, none, page("SCOREBOARD:TEXTOUT,0,0,0,32,"), none, {clear}, none},
        {155, {clear}, none, none, none, twoLines, none, {clear}, none},
        {157, {clear}, none, none, none, twoLines, none, {clear}, none},
        {162, {clear}, none, none, none, twoLines, none, {clear}, none},
        {150, {clear}, none, none, none, page("SCOREBOARD:TEXTOUTCLR,0,0,0,21,"), none, showLogo, none},
        {152, {clear}, none, none, none, page(frame), none, page(frame), none},
        {154, {clear}, none, none, none, page(frame), none, page(frame), page(frame)},
        {999, {clear}, none, none, none, none, none, {clear}, none},
    };
    for (const TypeRow &row : rows) {
        // The text of each pair is both part of the row's name, such as "143 results", and the key
        // that run() compares, so both places need the same spelling.
        const QVector<QPair<const char *, Expected>> operations = {
            {"startRun", row.startRun},         {"startLights", row.startLights},
            {"runtime", row.runtime},           {"lapsToGo", row.lapsToGo},
            {"results", row.results},           {"finishFlag", row.finishFlag},
            {"videoControl", row.videoControl}, {"runClosed", row.runClosed}};
        for (const auto &operation : operations)
            QTest::addRow("%d %s", row.type, operation.first)
                << row.type << QString::fromLatin1(operation.first) << operation.second.command
                << operation.second.prefixOnly;
    }
}

void TestScoreboardCommands::matrix()
{
    QFETCH(int, type);
    QFETCH(QString, operation);
    QFETCH(QByteArray, expected);
    QFETCH(bool, prefixOnly);

    // A new builder for each row, since state kept from an earlier event could hold back the
    // command of a later one.
    ScoreboardCommandBuilder builder;
    builder.nodeId = 10;
    const QByteArray command = run(builder, operation, type);
    if (prefixOnly) {
        QVERIFY2(command.startsWith(expected), command.toHex(' ').constData());
        // The command has to go on after the prefix; a bare header fails.
        QVERIFY(command.size() > expected.size());
    } else {
        QCOMPARE(command, expected);
    }
}

void TestScoreboardCommands::runningTimeClamps_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("expected");

    // 5999 s is 99 * 60 + 59, the largest time that fits two digits each; 6000 s would be 100:00
    // and stays at 99:59.
    QTest::newRow("115 at 6000 s") << 115 << 6000 << QByteArray("SCOREBOARD:TEXTOUT,0,194,3,16,99:59");
    QTest::newRow("115 at 5999 s") << 115 << 5999 << QByteArray("SCOREBOARD:TEXTOUT,0,194,3,16,99:59");
    // 400000 s would be 111:06:40. The literal is split because a hex escape takes in all hex
    // digits after it: \x01E would be read as one character, and \x05 would swallow digits of the
    // time.
    QTest::newRow("108 at 400000 s") << 108 << 400000
                                     << QByteArray("SCOREBOARD:TEXTOUT,0,47,0,14,RUNTIM\x01"
                                                   "E \x05"
                                                   "99:59:59\r\n");
    // Exactly 100 h, the first value that no longer fits; 359999 s is 99:59:59 without a clamp.
    QTest::newRow("146 at 360000 s") << 146 << 360000 << QByteArray("SCOREBOARD:TEXTOUT,0,177,3,16,99:59:59");
    QTest::newRow("125 at 0 s") << 125 << 0 << QByteArray("SCOREBOARD:TEXTOUT,0,209,3,16, 0:00:00");
    // Below zero nothing is clamped; the remainders keep their sign.
    QTest::newRow("123 at -5 s") << 123 << -5 << QByteArray("SCOREBOARD:TEXTOUT,0,113,3,16, 0:00:-5");
    // Division cuts towards zero: -2147483648 / 3600 gives -596523 with -848 left, which is -14
    // min and -8 s. This value has no positive counterpart in int, so negating it first would
    // overflow.
    QTest::newRow("143 at INT_MIN") << 143 << int(INT_MIN)
                                    << QByteArray("SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,-596523:-14:-8");
}

void TestScoreboardCommands::runningTimeClamps()
{
    QFETCH(int, type);
    QFETCH(int, seconds);
    QFETCH(QByteArray, expected);
    ScoreboardCommandBuilder builder;
    QCOMPARE(builder.runtimeCommand(seconds, type), expected);
}

// Follows the hold of type 143 from MAKESTART2 to the first value shown. Two conditions must be
// met: 5000 ms have passed on the injected clock, and the run's own clock has started.
void TestScoreboardCommands::rollingStartHold()
{
    qint64 now = 1000000;
    ScoreboardCommandBuilder builder;
    // The lambda reads now by reference, so changing now moves the builder's clock; now is
    // declared first and therefore outlives the builder.
    builder.setMonotonicClock([&now] { return now; });

    // With 14 as last argument this variant gives no command and starts no hold; with 15, below,
    // it gives MAKESTART2 and holds.
    QCOMPARE(builder.startLightsCommand({{"startVariant", "ROLLING_START_GO"}}, 143, 14), QByteArray());
    QVERIFY(!builder.startHoldActive);
    QCOMPARE(builder.startLightsCommand({{"startVariant", "ROLLING_START"}}, 143, 15),
             QByteArray("SCOREBOARD:MAKESTOP"));
    QCOMPARE(builder.startLightsCommand({{"startVariant", "ROLLING_START_GO"}}, 143, 15),
             QByteArray("SCOREBOARD:MAKESTART2"));
    QCOMPARE(builder.startHoldMs, 5000);

    const QJsonObject lapsRunning{{"lapsToGo", 4}, {"timeElapsed", 3000}};
    now += 4999;
    QCOMPARE(builder.runtimeCommand(3, 143), QByteArray());
    QCOMPARE(builder.lapsToGoCommand(lapsRunning, 143), QByteArray());
    // A step of the wall clock does not reach the monotonic one.
    now += 1;
    // Exactly 5000 ms are enough, as the next check shows, but a running time of 0 means that the
    // run has not begun, so the hold stays.
    QCOMPARE(builder.runtimeCommand(0, 143), QByteArray());
    // The first second that counts ends the hold and is itself replaced by the clear; 2 s is the
    // first time written.
    QCOMPARE(builder.runtimeCommand(1, 143), QByteArray("SCOREBOARD:CLEAR"));
    QVERIFY(!builder.startHoldActive);
    QCOMPARE(builder.runtimeCommand(2, 143), QByteArray("SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,00:00:02"));

    // Laps to go: after the 5 s the hold waits for the run's clock, then shows at once.
    builder.startLightsCommand({{"startVariant", "ROLLING_START_GO"}}, 143, 15);
    now += 5000;
    QCOMPARE(builder.lapsToGoCommand({{"lapsToGo", 4}}, 143), QByteArray());
    // Unlike runtimeCommand, this path sends no clear in between: the call that ends the hold
    // already returns the lap text.
    QCOMPARE(builder.lapsToGoCommand(lapsRunning, 143),
             QByteArray("SCOREBOARD:TEXTOUT:FONT,0,0,0,25,8,    4  "));
    QVERIFY(!builder.startHoldActive);
}

// The hold of a start page needs no elapsed milliseconds: now stays at 50, and the page gives way
// once the running time leaves its first value. That value is finishParam for finishType 1 and
// zero for finishType 2.
void TestScoreboardCommands::startPageHoldsUntilClockRuns()
{
    qint64 now = 50;
    ScoreboardCommandBuilder builder;
    builder.setMonotonicClock([&now] { return now; });
    const QJsonObject byTime{
        {"waitFirstPassing", true}, {"runName", "A"}, {"finishType", 1}, {"finishParam", 600}};
    QVERIFY(!builder.startRunCommand(byTime, 143).isEmpty());
    QVERIFY(builder.startHoldActive);
    // A run by time counts down from its finish parameter.
    QCOMPARE(builder.runtimeCommand(600, 143), QByteArray());
    // 599 differs from the finishParam of 600, so the countdown has begun: this call clears the
    // page and the next writes 9 min 58 s.
    QCOMPARE(builder.runtimeCommand(599, 143), QByteArray("SCOREBOARD:CLEAR"));
    QCOMPARE(builder.runtimeCommand(598, 143), QByteArray("SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,00:09:58"));

    const QJsonObject byLaps{
        {"waitFirstPassing", true}, {"runName", "A"}, {"finishType", 2}, {"finishParam", 10}};
    builder.startRunCommand(byLaps, 143);
    QCOMPARE(builder.runtimeCommand(0, 143), QByteArray());
    // This time counts up from 0, so 10 ends the hold although it equals finishParam; that
    // comparison belongs to runs by time.
    QCOMPARE(builder.runtimeCommand(10, 143), QByteArray("SCOREBOARD:CLEAR"));

    // A start run that wants no page ends the hold.
    builder.startRunCommand(byLaps, 143);
    QCOMPARE(builder.startRunCommand(QJsonObject(), 143), QByteArray("SCOREBOARD:CLEAR"));
    QVERIFY(!builder.startHoldActive);
    QCOMPARE(builder.runtimeCommand(0, 143), QByteArray("SCOREBOARD:TEXTOUT:FONT,0,3,0,25,8,00:00:00"));
}

// The page is the run name in capitals as Windows-1251 bytes, followed by a hyphen and the finish
// where one applies. An empty expectation means that the hold begins without a page, the clear
// that there is no hold; startPage() relies on this difference.
void TestScoreboardCommands::startPage_data()
{
    QTest::addColumn<QJsonObject>("runInfo");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray prefix = "SCOREBOARD:TEXTOUTCLR:FONT,0,0,4,25,12,";
    // 600 s become 10 min. The № turns into a blank like its neighbours, hence 20 three times
    // before the 5.
    QTest::newRow("by time, № between blanks")
        << QJsonObject{{"waitFirstPassing", true},
                       {"runName", QStringLiteral("Заезд № %1").arg(5)},
                       {"finishType", 1},
                       {"finishParam", 600}}
        << prefix + hex("C7C0C5C7C4 202020 35 20 2D 20 3130 20 ECE8ED2E");
    // Laps are written as given, without the division by 60. The warm-up flag brings the page even
    // though waitFirstPassing is absent.
    QTest::newRow("by laps") << QJsonObject{{"flagState", "warmup"},
                                            {"runName", QStringLiteral("ёж")},
                                            {"finishType", 2},
                                            {"finishParam", 12}}
                             << prefix + hex("A8C6 20 2D 20 3132 20 EAF02E");
    // A raceId drops the finish text, although finishType and finishParam equal those of the first
    // row, and turns the 25 of the prefix into -25.
    QTest::newRow("race run") << QJsonObject{{"waitFirstPassing", true},
                                             {"runName", "q1"},
                                             {"raceId", 7},
                                             {"finishType", 1},
                                             {"finishParam", 600}}
                              << QByteArray("SCOREBOARD:TEXTOUTCLR:FONT,0,0,4,-25,12,Q1");
    QTest::newRow("rolling start names")
        << QJsonObject{{"waitFirstPassing", true}, {"runName", "x"}, {"startLightsVariant", "ROLLING_START"}}
        << prefix + "X";
    QTest::newRow("variant 1 in warm-up")
        << QJsonObject{{"flagState", "warmup"}, {"runName", "x"}, {"startLightsVariant", 1}} << prefix + "X";
    QTest::newRow("variant 1 outside warm-up")
        << QJsonObject{{"waitFirstPassing", true}, {"runName", "x"}, {"startLightsVariant", 1}}
        << QByteArray();
    // The text "1" is not taken for the number 1, which brings the page in warm-up.
    QTest::newRow("variant text 1") << QJsonObject{{"flagState", "warmup"},
                                                   {"runName", "x"},
                                                   {"startLightsVariant", "1"}}
                                    << QByteArray();
    QTest::newRow("standing start in warm-up")
        << QJsonObject{{"flagState", "warmup"}, {"runName", "x"}, {"startLightsVariant", "STANDING_START"}}
        << QByteArray();
    // Markup bytes of the run name turn into blanks: tab, line break, Ђ (80), Ѓ (81).
    QTest::newRow("markup in the name")
        << QJsonObject{{"waitFirstPassing", true}, {"runName", QStringLiteral("a\tb\r\nђѓ")}}
        << prefix + "A B    ";
    QTest::newRow("wait false, no warm-up")
        << QJsonObject{{"waitFirstPassing", false}, {"flagState", "race"}, {"runName", "x"}}
        << QByteArray("SCOREBOARD:CLEAR");
}

void TestScoreboardCommands::startPage()
{
    QFETCH(QJsonObject, runInfo);
    QFETCH(QByteArray, expected);
    ScoreboardCommandBuilder builder;
    QCOMPARE(builder.startRunCommand(runInfo, 143), expected);
    QCOMPARE(builder.startHoldActive, expected != "SCOREBOARD:CLEAR");
}

void TestScoreboardCommands::startPageStaysWithin511Bytes()
{
    ScoreboardCommandBuilder builder;
    const QJsonObject longName{{"waitFirstPassing", true},
                               {"runName", QString(600, QChar(0x0416))}, // Ж
                               {"finishType", 1},
                               {"finishParam", 120}};
    const QByteArray page = builder.startRunCommand(longName, 143);
    // The name is cut and the finish kept: 39 bytes of header and 9 of finish text leave room for
    // 463 of the 600 letters, at one byte each. Cutting the assembled page instead would lose the
    // finish.
    QCOMPARE(page.size(), 511);
    QVERIFY(page.endsWith(hex("C6C6 20 2D 20 32 20 ECE8ED2E")));

    // A character outside the BMP is cut whole, never in half.
    const QJsonObject astral{
        {"waitFirstPassing", true},
        {"runName", QString(300, QChar(0x0416)) + QString::fromUcs4(U"\U0001F3C1").repeated(300)}};
    const QByteArray second = builder.startRunCommand(astral, 143);
    QVERIFY(second.size() <= 511);
    // Header and 300 letters take 339 bytes, so the cut falls among the characters after them and
    // must leave each Ж in place.
    QVERIFY(second.startsWith("SCOREBOARD:TEXTOUTCLR:FONT,0,0,4,25,12," + QByteArray(300, '\xC6')));
}

// In warm-up a STANDING_START gets no page, yet the hold begins and the finish values are stored,
// since the hold uses them to see whether the run's clock has moved.
void TestScoreboardCommands::startPageWithoutTheName()
{
    ScoreboardCommandBuilder builder;
    // A leftover value, so that the -1 below proves that a missing finishType resets the field.
    builder.runFinishType = 5;
    builder.startRunCommand(
        {{"flagState", "warmup"}, {"startLightsVariant", "STANDING_START"}, {"finishParam", 30}}, 143);
    QVERIFY(builder.startHoldActive);
    QCOMPARE(builder.runFinishParam, 30);
    QCOMPARE(builder.runFinishType, -1);
}

// finishShown links these calls: the finish flag sets it, resultsCommand and cycleResultsCommand
// answer empty while it is set, and the next startRun or startLights drops it.
void TestScoreboardCommands::finishFlagHoldsResults()
{
    ScoreboardCommandBuilder builder;
    const QJsonObject document = runDocument();
    QCOMPARE(builder.finishFlagCommand(QJsonObject(), 144), QByteArray("SCOREBOARD:MAKESTOP"));
    QVERIFY(builder.finishShown);
    QCOMPARE(builder.resultsCommand(document, 144, 0, 0, false), QByteArray());
    QCOMPARE(builder.cycleResultsCommand(144, 1, 0, document, false), QByteArray());
    QCOMPARE(builder.startRunCommand(QJsonObject(), 144), QByteArray("SCOREBOARD:MAKESTART"));
    QVERIFY(!builder.resultsCommand(document, 144, 0, 0, false).isEmpty());

    builder.finishFlagCommand(QJsonObject(), 146);
    // The answer is empty, but the call still matters: it drops finishShown and so lets results
    // through again.
    QCOMPARE(builder.startLightsCommand(QJsonObject(), 146, 15), QByteArray());
    QVERIFY(!builder.finishShown);

    // A type without a finish flag never holds its results back.
    QCOMPARE(builder.finishFlagCommand(QJsonObject(), 117), QByteArray());
    QVERIFY(!builder.resultsCommand(document, 117, 0, 0, false).isEmpty());
}

void TestScoreboardCommands::videoControl()
{
    ScoreboardCommandBuilder builder;
    // The file name goes out as UTF-8, unlike the run name on the start page.
    QCOMPARE(builder.videoControlCommand(147, {{"command", QStringLiteral("финиш 1.mp4")}}),
             QByteArray("SCOREBOARD:PLAYVIDEO:") + QStringLiteral("финиш 1.mp4").toUtf8());
    QCOMPARE(builder.videoControlCommand(147, QJsonObject()), QByteArray());
    QCOMPARE(builder.videoControlCommand(147, {{"command", 5}}), QByteArray());
    QVERIFY(!builder.videoMode);
    QCOMPARE(builder.videoControlCommand(149, QJsonObject()), QByteArray("SCOREBOARD:CLEAR"));
    QVERIFY(!builder.videoMode);
    // Type 150 shows its logo and turns videoMode on, whereas the clear of 149 leaves it off.
    QCOMPARE(builder.videoControlCommand(150, QJsonObject()), QByteArray("SCOREBOARD:SHOWLOGO"));
    QVERIFY(builder.videoMode);

    // videoMode is already true in the first builder, so each runClosed check gets a new one.
    ScoreboardCommandBuilder typeZero;
    QVERIFY(typeZero.runClosedCommand(0).startsWith("SCOREBOARD:9,0,128,"));
    QVERIFY(typeZero.videoMode);
    ScoreboardCommandBuilder other;
    QCOMPARE(other.runClosedCommand(117), QByteArray());
    QVERIFY(!other.videoMode);
}

MIVARO_TEST_MAIN(TestScoreboardCommands)
#include "tst_scoreboardcommands.moc"
