/*
 * Exercises the log of runs and the filtered view on top of it, without a real store. Runs enter
 * by three ways: reloadRunLog() with stored runs, raceLoaded() with a server's document and
 * addNewRun() with a run just closed. What comes out is read from the rows and from spies on the
 * signals for the journal, the counts, the next run number and row changes. The tests also play
 * the store: they take the transaction id from a markRunDeleted signal and answer it with
 * transactionComplete(). Several expectations depend on the local time zone.
 */
#include "runlogfiltermodel.h"
#include "runlogmodel.h"
#include "runlogtestsupport.h"
#include "testharness.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QSignalSpy>

#include <ctime>

using namespace RunLogTest;

namespace {

const QString raceA = QStringLiteral("race-a");
const QString raceB = QStringLiteral("race-b");

// Text that does not parse gives an empty object without a message, so a typo in a literal shows
// only through the comparison that uses it.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Returns a copy of the lane "left" or "right"; changing it does not change the log. An absent
// lane gives an empty object.
QJsonObject laneOf(const RunLogModel &log, int row, const char *side)
{
    return log.item(row).value(QLatin1String(side)).toObject();
}

// Reads through the model interface and ItemRole, so it serves both the log and the filtered view.
// A run without a UUID appears as an empty text and keeps its place in the list.
QStringList runUuids(const QAbstractItemModel &model)
{
    QStringList uuids;
    for (int row = 0; row < model.rowCount(); ++row)
        uuids << model.index(row, 0).data(RunLogModel::ItemRole).toJsonObject().value("runUuid").toString();
    return uuids;
}

// The last journal action a spy on journalAction caught: {raceUuid, action}.
QPair<QString, QJsonObject> lastAction(const QSignalSpy &spy)
{
    // The spy must have caught at least one signal, since last() may not be called on an empty
    // list. The tests check the count first or have just triggered an action.
    const QList<QVariant> arguments = spy.last();
    return {arguments.at(0).toString(), arguments.at(1).toJsonObject()};
}

// Local time as if the console stood in another zone, for the test's scope.
class LocalZone
{
public:
    // The old value is saved before the body overwrites it. tzset() makes the C library read the
    // changed variable; without it the conversions could go on using the former zone.
    explicit LocalZone(const char *zone) : m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Runs also when a failed QCOMPARE returns early, so the tests that follow get their usual
    // zone back.
    ~LocalZone()
    {
        qputenv("TZ", m_saved);
        tzset();
    }

private:
    QByteArray m_saved;
};

// A closed run's document, as the run models emit it with runClosed.
QJsonObject closedRun(const QString &runUuid, const QString &raceUuid, const QString &startedDt)
{
    // Builds on the stored form and swaps what differs: the winner is a text instead of an index,
    // there is no deleted mark, and the race's name is included. The run is of kind 1.
    QJsonObject run = storedRun(runUuid, raceUuid, startedDt, 1, QStringLiteral("Заезд № 3"));
    run.remove("winnerIndex");
    run.remove("isDeleted");
    run.insert("winner", "right");
    run.insert("raceName", "Кубок");
    QJsonObject left = run.value("left").toObject();
    // Milliseconds since 1970 in UTC: this is 2024-06-02 10:00:00.123. journalRunOfClosedRun()
    // expects just these digits in the journal.
    left.insert("finLaneTimestamp", 1717322400123.0);
    left.insert("dialInTime", 8000);
    left.insert("dialInDeltaValue", 123);
    run.insert("left", left);
    return run;
}

} // namespace

// Each test builds its own log or view, so no rows, marks or counts pass from one to the next.
// initTestCase() runs once, before all the others.
class TestRunLogModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spies on layoutChanged keep its arguments.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        // QSignalSpy can copy an argument only if its type is known to the meta-type system, so
        // this must happen before a spy is created.
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }
    void laneTexts_data();
    void laneTexts();
    void serverRuns();
    void raceKeyNeverLogged();
    void firstCopyWins();
    void maxRunNum_data();
    void maxRunNum();
    void countsByDistinctStart();
    void unreadableStartSortsFirst();
    void journalRunOfClosedRun();
    void journalRunOfStoredRun();
    void runUpdatedKeepsMarkAndJournals();
    void deletedMarkWaitsForTheStore();
    void failedAnswersChangeNothing();
    void runSavedSetsRowIds();
    void registrationUpdate();
    void clearAllKeepsCountsAndNumber();
    void filterCodes_data();
    void filterCodes();
    void search_data();
    void search();
    void markFromTheViewChecksTheRow();
    void modelContract();
    void qmlNames();
};

// Each row gives the raw values of a lane, the key of the text made from them and that text. Times
// are whole milliseconds, and -2147483648, the smallest int, marks a missing value.
void TestRunLogModel::laneTexts_data()
{
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    const auto v = [](const char *json) { return object(json); };
    // The seconds are not carried into minutes: 75123 ms is 75 s and 123 ms.
    QTest::newRow("seconds beyond a minute") << v(R"({"etValue": 75123})") << "et"
                                             << "75.123";
    // Dividing -35 by 1000 gives 0 whole seconds, which has no sign, so the minus must come from
    // the value itself.
    QTest::newRow("negative ms") << v(R"({"rtValue": -35})") << "rt"
                                 << "-00.035";
    QTest::newRow("negative seconds") << v(R"({"rtValue": -1250})") << "rt"
                                      << "-01.250";
    QTest::newRow("missing") << v(R"({"_60ftValue": -2147483648})") << "_60ft"
                             << "- - -";
    // A key that is absent reads the same as the missing mark, whereas the 0 of the next row is a
    // real time.
    QTest::newRow("absent") << v("{}") << "_18Mile"
                            << "- - -";
    QTest::newRow("zero") << v(R"({"etRtValue": 0})") << "etRt"
                          << "00.000";
    // Speeds are kept in tenths: 3124 gives 312.4.
    QTest::newRow("speed") << v(R"({"spdValue": 3124})") << "spd"
                           << "312.4";
    QTest::newRow("speed missing") << v("{}") << "spd"
                                   << "- - -";
    QTest::newRow("limit switch") << v(R"({"limitSwitchValue": 1})") << "limitSwitch"
                                  << "FOUL!";
    // A switch that was not hit shows the same dashes as a missing value; only a set one shows a
    // word.
    QTest::newRow("limit switch 0") << v(R"({"limitSwitchValue": 0})") << "limitSwitch"
                                    << "- - -";
    QTest::newRow("partial finish missing") << v(R"({"partialFinishValue": -2147483648})") << "partialFinish"
                                            << "- - -";
    // The difference is counted here as et minus dial-in: 8123 - 8000 = 123 ms. In the next row
    // 7950 - 8000 = -50 ms gives "-00.050".
    QTest::newRow("dial-in delta") << v(R"({"etValue": 8123, "dialInTime": 8000})") << "dialInDelta"
                                   << "00.123";
    QTest::newRow("dial-in delta under") << v(R"({"etValue": 7950, "dialInTime": 8000})") << "dialInDelta"
                                         << "-00.050";
    QTest::newRow("dial-in delta without et") << v(R"({"dialInTime": 8000})") << "dialInDelta"
                                              << "- - -";
    // A dial-in of 0 means that none was set, so there is no difference to show, even with an et
    // at hand.
    QTest::newRow("dial-in 0 delta") << v(R"({"etValue": 8123, "dialInTime": 0})") << "dialInDelta"
                                     << "- - -";
    QTest::newRow("dial-in query") << v(R"({"dialInTime": 8000})") << "dialInQueryTime"
                                   << "08.000";
    QTest::newRow("dial-in query 0") << v(R"({"dialInTime": 0})") << "dialInQueryTime"
                                     << "- - -";
    // The status needs an et first. With both flags at 0 it is "OK"; the limit switch makes it
    // "EF" and a partial finish "IE", which wins when both are set.
    QTest::newRow("finish OK") << v(R"({"etValue": 61000, "limitSwitchValue": 0, "partialFinishValue": 0})")
                               << "finishStatus"
                               << "OK";
    QTest::newRow("finish EF") << v(R"({"etValue": 61000, "limitSwitchValue": 1, "partialFinishValue": 0})")
                               << "finishStatus"
                               << "EF";
    QTest::newRow("finish IE over EF")
        << v(R"({"etValue": 61000, "limitSwitchValue": 1, "partialFinishValue": 1})") << "finishStatus"
        << "IE";
    // Without an et the status is an empty text and not the dashes of the other keys. The next row
    // shows the same for an et that holds the missing mark.
    QTest::newRow("no finish") << v(R"({"limitSwitchValue": 0, "partialFinishValue": 0})") << "finishStatus"
                               << "";
    QTest::newRow("missing et no finish") << v(R"({"etValue": -2147483648})") << "finishStatus"
                                          << "";
}

void TestRunLogModel::laneTexts()
{
    QFETCH(QJsonObject, values);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QJsonObject run = storedRun("r1", raceA, "2024-06-02T10:00:00.500");
    // Replaces the whole lane, so the texts come from the row's values alone and from no default
    // of storedRun().
    run.insert("left", values);
    RunLogModel log;
    log.reloadRunLog({run});
    QCOMPARE(laneOf(log, 0, "left").value(key).toString(), text);
}

void TestRunLogModel::serverRuns()
{
    RunLogModel log;
    QSignalSpy maxRunNum(&log, &RunLogModel::maxRunNumChanged);
    // The races are keyed by their UUID, and the runs do not carry it themselves. The text lists
    // the later race first, while the log must show the runs by start time across both races.
    const QJsonObject race = object(R"({
        "apiKey": "secret",
        "races": {
            "rb": {"raceName": "Открытый заезд", "runs": [
                {"runUuid": "s2", "runStarted": "2024-05-01 10:05:00", "runKind": 2, "winner": 1,
                 "runName": "Финал", "isDeleted": 0,
                 "leftResult": {"rt": 400, "et": 9000, "resultState": 4, "regUuid": "g1", "startNum": "12"},
                 "rightResult": {"resultState": "x"}}]},
            "ra": {"raceName": "Кубок города<br>1 этап", "runs": [
                {"runUuid": "s1", "runStarted": "2024-05-01 10:00:00", "runKind": 0, "winner": 0,
                 "runName": "Заезд № 4", "isDeleted": 0,
                 "leftResult": {"spd": 3124, "resultState": 2}, "rightResult": {}},
                "not an object"]}
        }})");
    log.raceLoaded(race);
    QCOMPARE(log.rowCount(), 3);
    // The non-object element reads as an empty object and sorts first.
    QCOMPARE(log.item(0).value("runUuid").toString(), QString());
    // The fields are renamed on the way in: the race's key becomes raceUuid, runStarted becomes
    // startedDt, unchanged, and startedAt holds the same moment for display.
    const QJsonObject s1 = log.item(1);
    QCOMPARE(s1.value("runUuid").toString(), "s1");
    QCOMPARE(s1.value("raceUuid").toString(), "ra");
    // The race's name is cut at "<br>", so "1 этап" is left out. The other race has no such mark
    // and keeps its name whole.
    QCOMPARE(s1.value("raceName").toString(), "Кубок города");
    QCOMPARE(s1.value("startedDt").toString(), "2024-05-01 10:00:00");
    QCOMPARE(s1.value("startedAt").toString(), "01.05.2024 10:00:00");
    // The server gives the winner as a number: 0 is the left lane, 1 the right one.
    QCOMPARE(s1.value("winner").toString(), "left");
    QCOMPARE(s1.value("notEditable").toBool(), true);
    QCOMPARE(s1.value("left").toObject().value("spd").toString(), "312.4");
    const QJsonObject s2 = log.item(2);
    QCOMPARE(s2.value("raceName").toString(), "Открытый заезд");
    QCOMPARE(s2.value("winner").toString(), "right");
    QCOMPARE(s2.value("runKindIndex").toInt(), 2);
    // The result's values are taken over under the log's own names: rt as rtValue, resultState as
    // resultCode. The registration and start number move into racerData, where startNum is called
    // num.
    const QJsonObject left = s2.value("left").toObject();
    QCOMPARE(left.value("resultCode").toInt(), 4);
    QCOMPARE(left.value("resultString").toString(), "loose");
    QCOMPARE(left.value("rtValue").toInt(), 400);
    QCOMPARE(left.value("et").toString(), "09.000");
    QCOMPARE(left.value("racerData").toObject(), object(R"({"regUuid": "g1", "num": "12"})"));
    // A resultState that is no number counts as 0. Values the server did not send get no key, not
    // even one with the missing mark.
    const QJsonObject right = s2.value("right").toObject();
    QCOMPARE(right.value("resultCode").toInt(), 0);
    QCOMPARE(right.value("resultString").toString(), "notStarted");
    QVERIFY(!right.contains("etValue"));
    // One reload per race; the numbered run before the final gives 4 + 1 unnumbered + 1.
    QCOMPARE(maxRunNum.count(), 2);
    QCOMPARE(maxRunNum.last().at(0).toInt(), 6);

    // The same document again adds nothing but still reports.
    QSignalSpy scroll(&log, &RunLogModel::scrollToBottom);
    // The runs are recognised as known, the one with the empty UUID included. Both races still ask
    // the view to scroll and report the number, though it is unchanged: 2 + 2 = 4 signals.
    log.raceLoaded(race);
    QCOMPARE(log.rowCount(), 3);
    QCOMPARE(scroll.count(), 2);
    QCOMPARE(maxRunNum.count(), 4);
}

namespace {
// A Qt message handler is a plain function and cannot hold state, so the list and the handler to
// pass on to live outside it.
QStringList *capturedMessages = nullptr;
QtMessageHandler previousHandler = nullptr;
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // With no list set the text is only passed on.
    if (capturedMessages)
        capturedMessages->append(text);
    // Passing the text on keeps the messages in the test's own output.
    previousHandler(type, context, text);
}
} // namespace

void TestRunLogModel::raceKeyNeverLogged()
{
    // The race document carries the server's key; the debug lines name races and runs only.
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.store.debug=true"));
    // With the debug category off, the lines under test might never be written, which is why it is
    // switched on above.
    QStringList messages;
    capturedMessages = &messages;
    previousHandler = qInstallMessageHandler(captureMessage);
    {
        // The inner block ends the log's life while the handler is still installed, so anything
        // written during its destruction is checked too. The key stands in the document both at
        // the top and inside the race.
        RunLogModel log;
        log.reloadRunLog({storedRun("r1", raceA, "2024-05-01T10:00:00.000")});
        log.raceLoaded(object(R"({"apiKey": "k-7f3e9a", "linkId": "l-1", "races": {"race-a": {"raceName": "A",
            "apiKey": "k-7f3e9a", "runs": [{"runUuid": "s1", "runStarted": "2024-05-01 10:01:00"}]}}})"));
        log.reloadRunLog({}, "database is locked");
    }
    // Undone before the checks below: a failed QVERIFY returns at once and would leave the handler
    // writing to a list that no longer exists.
    qInstallMessageHandler(previousHandler);
    capturedMessages = nullptr;
    // With no message caught, the loop would check nothing and the test would pass without proof.
    QVERIFY(!messages.isEmpty());
    for (const QString &message : qAsConst(messages))
        QVERIFY2(!message.contains("k-7f3e9a"), qPrintable(message));
}

// The runs are matched by UUID, and the copy already in the log stays as it is. Nothing from the
// server's copy is merged in, neither its name nor the notEditable mark, so the stored run can
// still be edited.
void TestRunLogModel::firstCopyWins()
{
    RunLogModel log;
    QJsonObject stored = storedRun("r1", raceA, "2024-05-01T10:00:00.000", 1, "Заезд № 1");
    log.reloadRunLog({stored});
    log.raceLoaded(object(R"({"races": {"race-a": {"raceName": "A", "runs": [
        {"runUuid": "r1", "runStarted": "2024-05-01 10:00:00", "runKind": 2, "runName": "server"}]}}})"));
    QCOMPARE(log.rowCount(), 1);
    QCOMPARE(log.item(0).value("runName").toString(), "Заезд № 1");
    QVERIFY(!log.item(0).contains("notEditable"));
}

// The number offered next is that of the last numbered run, plus the runs after it without a
// number, plus 1.
void TestRunLogModel::maxRunNum_data()
{
    // Runs in start order: "name|deleted" each a minute apart.
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<int>("expected");
    // The deleted № 8 neither sets the number nor counts as a run after № 7: 7 + 1 + 1 = 9.
    QTest::newRow("numbered, deleted, other") << QStringList{"Заезд № 7|0", "Заезд № 8|1", "Практика|0"} << 9;
    // Two runs without a number follow № 12: 12 + 2 + 1 = 15.
    QTest::newRow("12 then two others") << QStringList{"Заезд № 12|0", "a|0", "b|0"} << 15;
    // With no numbered run to start from, three runs give 3 + 1 = 4.
    QTest::newRow("no numbered run") << QStringList{"a|0", "b|0", "c|0"} << 4;
    // All digits of the name are joined, so "3 (2)" reads as 32 and the next number is 33.
    QTest::newRow("all digits count") << QStringList{"Заезд № 3 (2)|0"} << 33;
    // The right beginning without digits counts as a run without a number: 5 + 1 + 1 = 7.
    QTest::newRow("numbered without digits") << QStringList{"Заезд № 5|0", "Заезд № |0"} << 7;
    // Only the digits 0 to 9 are read. A name that does not qualify leaves the log without a
    // numbered run, so one run gives 1 + 1 = 2, as in the next two rows.
    QTest::newRow("other scripts' digits") << QStringList{"Заезд № ٣|0"} << 2;
    QTest::newRow("no blank after the sign") << QStringList{"Заезд №4|0"} << 2;
    QTest::newRow("case matters") << QStringList{"заезд № 4|0"} << 2;
    // 99999999999 does not fit an int, so this run counts as one without a number: 2 + 1 + 1 = 4.
    QTest::newRow("beyond an int") << QStringList{"Заезд № 2|0", "Заезд № 99999999999|0"} << 4;
    QTest::newRow("empty log") << QStringList{} << 1;
    // A deleted run is no base for the number, yet it counts here: the result is 2, where an empty
    // log gives 1.
    QTest::newRow("only deleted") << QStringList{"Заезд № 5|1"} << 2;
}

void TestRunLogModel::maxRunNum()
{
    QFETCH(QStringList, runs);
    QFETCH(int, expected);
    QJsonArray stored;
    // Each run starts a minute after the one before, so sorting by start time keeps the order
    // written in the row.
    const QDateTime first(QDate(2024, 5, 1), QTime(10, 0));
    for (int i = 0; i < runs.size(); ++i) {
        const QStringList parts = runs.at(i).split('|');
        stored.append(storedRun(QString::number(i), raceA, first.addSecs(60 * i).toString(Qt::ISODateWithMs),
                                0, parts.at(0), parts.at(1).toInt()));
    }
    RunLogModel log;
    QSignalSpy changed(&log, &RunLogModel::maxRunNumChanged);
    // The number is 0 until something is loaded. Loading even an empty list makes it 1, as the row
    // "empty log" shows.
    QCOMPARE(log.maxRunNum(), 0);
    log.reloadRunLog(stored);
    QCOMPARE(log.maxRunNum(), expected);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), expected);
}

void TestRunLogModel::countsByDistinctStart()
{
    RunLogModel log;
    QSignalSpy counts(&log, &RunLogModel::runsCountChanged);
    // Four runs share three start times, since q1 and q2 are one start recorded for two races. The
    // kinds 0, 1 and 2 get one each.
    log.reloadRunLog({storedRun("p1", raceA, "2024-05-01T10:00:00.000", 0),
                      storedRun("q1", raceA, "2024-05-01T10:01:00.000", 1),
                      storedRun("q2", raceB, "2024-05-01T10:01:00.000", 1),
                      storedRun("f1", raceA, "2024-05-01T10:02:00.000", 2, QString(), 1)});
    // A run already deleted counts like any other; the copies of one start count once.
    QCOMPARE(counts.last().at(0).toJsonObject(), object(R"({"total": 3, "0": 1, "1": 1, "2": 1})"));
    // A run closed for two races adds one start time.
    log.addNewRun(closedRun("c1", raceA, "2024-05-01T10:03:00.000"));
    // The log now has six rows but only four start times: 10:00, 10:01, 10:02 and 10:03.
    log.addNewRun(closedRun("c2", raceB, "2024-05-01T10:03:00.000"));
    QCOMPARE(log.rowCount(), 6);
    QCOMPARE(counts.last().at(0).toJsonObject(), object(R"({"total": 4, "0": 1, "1": 2, "2": 1})"));
    // A run recorded later at the same start time sets the kind.
    log.reloadRunLog({storedRun("p2", raceB, "2024-05-01T10:00:00.000", 2)});
    // The start at 10:00 moves from kind 0 to kind 2 and is not counted twice, so the total stays
    // 4.
    QCOMPARE(counts.last().at(0).toJsonObject(), object(R"({"total": 4, "0": 0, "1": 2, "2": 2})"));
}

void TestRunLogModel::unreadableStartSortsFirst()
{
    RunLogModel log;
    // The run of 1969 lies before the epoch, so an unreadable start read as 0 ms would sort after
    // it; "bad" must still come first. same1 and same2 are the same moment written in two ways and
    // keep the order in which they arrived.
    log.reloadRunLog({storedRun("late", raceA, "2024-05-01T10:00:00.000"),
                      storedRun("bad", raceA, "yesterday"),
                      storedRun("early", raceA, "1969-12-31T23:00:00.000"),
                      storedRun("same1", raceA, "2024-05-01T09:00:00.000"),
                      storedRun("same2", raceA, "2024-05-01 09:00:00.000")});
    QCOMPARE(runUuids(log), (QStringList{"bad", "early", "same1", "same2", "late"}));
}

void TestRunLogModel::journalRunOfClosedRun()
{
    // The sign in these zone names is reversed: Etc/GMT-2 is two hours ahead of UTC. The start at
    // 10:00 local time is therefore 08:00 in startUTC.
    LocalZone zone("Etc/GMT-2");
    RunLogModel log;
    QSignalSpy journal(&log, &RunLogModel::journalAction);
    QJsonObject run = closedRun("c1", raceA, "2024-06-02T10:00:00.500");
    // The right lane is stripped to show what the journal writes for gaps: an empty start number,
    // null for the UUIDs and for the et, and -1 for an absent resultCode.
    QJsonObject right = run.value("right").toObject();
    right.insert("racerData", object(R"({"name": ""})"));
    right.insert("etValue", missing);
    right.remove("resultCode");
    run.insert("right", right);
    // The bracket has a classUuid of its own, different from the run's, to show that neither
    // replaces the other. addNewRun() journals the bracket as it came, without a list of racers.
    run.insert("finalBracketData", object(R"({"classUuid": "in-bracket", "roundIndex": 1})"));
    run.insert("classUuid", "cls-1");
    log.addNewRun(run);
    QCOMPARE(journal.count(), 1);
    const auto [raceUuid, action] = lastAction(journal);
    QCOMPARE(raceUuid, raceA);
    // The whole action is compared, so an extra key fails as well. The UUIDs of the results are
    // the run's with "-L" and "-R" added, and the winner "right" becomes 1. The finish moment
    // keeps its UTC digits, 10:00:00.123, in this zone two hours ahead. The right lane has no
    // finish moment, so its key is left out and not set to null.
    const QJsonObject expected = object(R"({
        "action": "addNewRun",
        "data": {
            "raceUuid": "race-a", "runUuid": "c1", "runKind": 1, "runName": "Заезд № 3", "raceName": "Кубок",
            "start": "2024-06-02T10:00:00.500", "startUTC": "2024-06-02T08:00:00Z", "classUuid": "cls-1",
            "winner": 1, "finalBracketData": {"classUuid": "in-bracket", "roundIndex": 1},
            "left": {"resultUuid": "c1-L", "racerUuid": null, "carUuid": null, "regUuid": null, "startNum": "12",
                     "rt": 412, "_60ft": null, "et": null, "_18Mile": null, "limitSwitch": 0, "partialFinish": 0,
                     "dialInDelta": 123, "dialInTime": 8000, "etRt": null, "spd": null, "resultState": 2,
                     "resultTimestamp": "2024-06-02T10:00:00.123"},
            "right": {"resultUuid": "c1-R", "racerUuid": null, "carUuid": null, "regUuid": null, "startNum": "",
                      "rt": 412, "_60ft": null, "et": null, "_18Mile": null, "limitSwitch": 0, "partialFinish": 0,
                      "dialInDelta": null, "dialInTime": 0, "etRt": null, "spd": null, "resultState": -1}
        }})");
    QCOMPARE(action, expected);
}

void TestRunLogModel::journalRunOfStoredRun()
{
    // A stored run has no finish moment; its winner "none"; an unreadable start gives an empty startUTC.
    RunLogModel log;
    QSignalSpy journal(&log, &RunLogModel::journalAction);
    // 10:00 in Moscow is 07:00 in UTC, as checked below; the same start gives 08:00 in
    // journalRunOfClosedRun() because of the zone set there.
    QJsonObject run = storedRun("r1", raceA, "2024-06-02T10:00:00.500");
    run.insert("winnerIndex", -1);
    QJsonObject left = run.value("left").toObject();
    left.insert("racerData", object(R"({"racerUuid": "ru", "regUuid": "g", "num": "12", "carUuid": "cu"})"));
    left.insert("etValue", 8123);
    // A dial-in that is no number is journalled as 0.
    left.insert("dialInTime", "soon");
    run.insert("left", left);
    log.reloadRunLog({run});
    log.runUpdated(log.item(0));
    QCOMPARE(journal.count(), 1);
    const QJsonObject data = lastAction(journal).second.value("data").toObject();
    QCOMPARE(data.value("winner").toInt(), -1);
    QCOMPARE(data.value("startUTC").toString(), "2024-06-02T07:00:00Z"); // the harness's Moscow time
    const QJsonObject record = data.value("left").toObject();
    QVERIFY(!record.contains("resultTimestamp"));
    QCOMPARE(record.value("et").toInt(), 8123);
    // The default -5 would come back if the key were absent or no number, so the 0 must really
    // have been written.
    QCOMPARE(record.value("dialInTime").toInt(-5), 0);
    QCOMPARE(record.value("racerUuid").toString(), "ru");
    QCOMPARE(record.value("carUuid").toString(), "cu");

    QJsonObject unreadable = storedRun("r2", raceA, "");
    unreadable.remove("raceUuid");
    // The added run has an unreadable start and sorts first, so it is row 0 in the next call.
    log.reloadRunLog({unreadable});
    log.runUpdated(log.item(0));
    // Without a race the signal carries an empty text, while the journalled run leaves the key out
    // altogether, as it does with classUuid.
    const auto [raceUuid, action] = lastAction(journal);
    QCOMPARE(raceUuid, QString());
    QCOMPARE(action.value("data").toObject().value("startUTC").toString(), QString());
    QVERIFY(!action.value("data").toObject().contains("raceUuid"));
    QVERIFY(!action.value("data").toObject().contains("classUuid"));
}

void TestRunLogModel::runUpdatedKeepsMarkAndJournals()
{
    RunLogModel log;
    // r1 arrives already deleted. The edited document made from closedRun() has no isDeleted, so
    // the mark checked below can come only from the row it replaces.
    log.reloadRunLog({storedRun("r1", raceA, "2024-05-01T10:00:00.000", 2, "Финал", 1),
                      storedRun("r2", raceA, "2024-05-01T10:01:00.000")});
    QSignalSpy journal(&log, &RunLogModel::journalAction);
    QSignalSpy changed(&log, &RunLogModel::dataChanged);
    QJsonObject edited = closedRun("r1", raceA, "2024-05-01T10:00:00.000");
    edited.insert("runName", "Финал (исправлен)");
    edited.insert("finalBracketData", object(R"({"roundIndex": 2})"));
    log.runUpdated(edited);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
    QCOMPARE(log.item(0).value("runName").toString(), "Финал (исправлен)");
    QCOMPARE(log.item(0).value("isDeleted").toInt(), 1);
    QCOMPARE(journal.count(), 1);
    const QJsonObject data = lastAction(journal).second.value("data").toObject();
    QCOMPARE(lastAction(journal).second.value("action").toString(), "runUpdated");
    // The edit supplied only roundIndex. The racers are added from the two lanes, left first, with
    // their start numbers 12 and 7.
    QCOMPARE(data.value("finalBracketData").toObject(), object(R"({"roundIndex": 2, "racers": [
        {"startNum": "12", "regUuid": ""}, {"startNum": "7", "regUuid": ""}]})"));

    // An edit of a run that the log does not hold is dropped: no row is added, and neither journal
    // nor view hears of it.
    log.runUpdated(closedRun("unknown", raceA, "2024-05-01T10:00:00.000"));
    QCOMPARE(journal.count(), 1);
    QCOMPARE(changed.count(), 1);
}

// A mark takes two steps. doMarkRunDeleted() only sends a request with a new transaction id; the
// row, the counts and the journal change when an answer with that id comes.
void TestRunLogModel::deletedMarkWaitsForTheStore()
{
    RunLogModel log;
    log.reloadRunLog({storedRun("q1", raceA, "2024-05-01T10:00:00.000", 1),
                      storedRun("f1", raceB, "2024-05-01T10:01:00.000", 2)});
    QSignalSpy requests(&log, &RunLogModel::markRunDeleted);
    QSignalSpy journal(&log, &RunLogModel::journalAction);
    QSignalSpy counts(&log, &RunLogModel::runsCountChanged);
    QSignalSpy changed(&log, &RunLogModel::dataChanged);
    // A copy of the row, which the test sends back in its answers as the store would.
    const QJsonObject final = log.item(1);
    // The flag is false to delete a run and true to restore it, as further down.
    log.doMarkRunDeleted(final, false);
    QCOMPARE(requests.count(), 1);
    const QString transactionId = requests.last().at(0).toString();
    QCOMPARE(requests.last().at(1).toJsonObject(), final);
    QCOMPARE(requests.last().at(2).toBool(), false);
    QCOMPARE(log.item(1).value("isDeleted").toInt(), 0);
    // No count can be negative, so a sum of 0 shows that every one of the three spies is empty.
    QCOMPARE(journal.count() + counts.count() + changed.count(), 0);

    // Another receiver's answer with the same shape is not the log's.
    log.transactionComplete("someone-else",
                            {{"action", "markRunDeleted"}, {"deletedStatus", 1}, {"runItem", final}});
    QCOMPARE(log.item(1).value("isDeleted").toInt(), 0);

    log.transactionComplete(transactionId,
                            {{"action", "markRunDeleted"}, {"deletedStatus", 1}, {"runItem", final}});
    QCOMPARE(log.item(1).value("isDeleted").toInt(), 1);
    // Deleting a run that is in the log takes its start time out of the counts, unlike a run that
    // was loaded already deleted, as in countsByDistinctStart().
    QCOMPARE(counts.last().at(0).toJsonObject(), object(R"({"total": 1, "0": 0, "1": 1, "2": 0})"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(journal.count(), 1);
    const auto [raceUuid, action] = lastAction(journal);
    QCOMPARE(raceUuid, raceB);
    // The journal gets a short record here, not the whole run: its UUID, mark, kind and bracket.
    QCOMPARE(action, object(R"({"action": "markRunDeleted", "data": {"runUuid": "f1", "isDeleted": 1,
        "finalBracketData": {"roundIndex": -1, "racers": [{"startNum": "12", "regUuid": ""},
                                                          {"startNum": "7", "regUuid": ""}]},
        "runKind": 2}})"));
    // Answered once: a repeat is ignored.
    log.transactionComplete(transactionId,
                            {{"action", "markRunDeleted"}, {"deletedStatus", 0}, {"runItem", final}});
    QCOMPARE(journal.count(), 1);

    // The restoring request has an id of its own, so the answer must use the latest one. It puts
    // the start time back into the counts, and the total is 2 again.
    log.doMarkRunDeleted(log.item(1), true);
    log.transactionComplete(requests.last().at(0).toString(),
                            {{"action", "markRunDeleted"}, {"deletedStatus", 0}, {"runItem", log.item(1)}});
    QCOMPARE(log.item(1).value("isDeleted").toInt(), 0);
    QCOMPARE(counts.last().at(0).toJsonObject(), object(R"({"total": 2, "0": 0, "1": 1, "2": 1})"));
    QCOMPARE(journal.count(), 2);
}

void TestRunLogModel::failedAnswersChangeNothing()
{
    RunLogModel log;
    log.reloadRunLog({storedRun("q1", raceA, "2024-05-01T10:00:00.000", 1, "Заезд № 4")});
    // The spies are created after the load, so its signals do not enter the sum below.
    QSignalSpy requests(&log, &RunLogModel::markRunDeleted);
    QSignalSpy journal(&log, &RunLogModel::journalAction);
    QSignalSpy counts(&log, &RunLogModel::runsCountChanged);
    QSignalSpy maxRunNum(&log, &RunLogModel::maxRunNumChanged);
    QSignalSpy layout(&log, &RunLogModel::layoutChanged);
    QSignalSpy changed(&log, &RunLogModel::dataChanged);

    // The failed answer carries a deletedStatus of 0, which the row has already. The row alone
    // would thus not show that the answer was dropped; the silent journal and counts do.
    log.doMarkRunDeleted(log.item(0), false);
    log.transactionComplete(requests.last().at(0).toString(), {{"action", "markRunDeleted"},
                                                               {"deletedStatus", 0},
                                                               {"runItem", log.item(0)},
                                                               {"error", "database is locked"}});
    QCOMPARE(log.item(0).value("isDeleted").toInt(), 0);

    // A failed race-list read: no re-sort, recount or number.
    log.reloadRunLog({}, "database is locked");
    QCOMPARE(journal.count() + counts.count() + maxRunNum.count() + layout.count() + changed.count(), 0);
    // Still 4 + 1 from the first load. The failed read came with an empty list, which must not
    // clear the rows or the number.
    QCOMPARE(log.maxRunNum(), 5);
    QCOMPARE(log.rowCount(), 1);
}

void TestRunLogModel::runSavedSetsRowIds()
{
    RunLogModel log;
    // addNewRun() does not look for a known UUID, so the run fills two rows. The ids go to the
    // later one; row 0 keeps the id it came with.
    log.addNewRun(closedRun("c1", raceA, "2024-05-01T10:00:00.000"));
    log.addNewRun(closedRun("c1", raceA, "2024-05-01T10:00:00.000"));
    QSignalSpy changed(&log, &RunLogModel::dataChanged);
    log.runSaved(object(R"({"runUuid": "c1", "runDbId": 41, "leftResultDbId": 81, "rightResultDbId": 82})"));
    log.runSaved(object(R"({"runUuid": "nobody", "runDbId": 1, "leftResultDbId": 1, "rightResultDbId": 1})"));
    QCOMPARE(log.item(1).value("id").toInt(), 41);
    QCOMPARE(laneOf(log, 1, "left").value("id").toInt(), 81);
    QCOMPARE(laneOf(log, 1, "right").value("id").toInt(), 82);
    QCOMPARE(log.item(0).value("id").toInt(), 1);
    // The ids are set without a signal, so a view is not told to redraw; item() returns them all
    // the same.
    QCOMPARE(changed.count(), 0);
}

void TestRunLogModel::registrationUpdate()
{
    // Server runs only: they are refreshed but never re-saved (the model here has no store).
    RunLogModel log;
    log.raceLoaded(object(R"({"races": {"race-a": {"raceName": "A", "runs": [
        {"runUuid": "s1", "runStarted": "2024-05-01 10:00:00",
         "leftResult": {"regUuid": "old", "startNum": "12"}, "rightResult": {"regUuid": "gone", "startNum": "99"}},
        {"runUuid": "s2", "runStarted": "2024-05-01 10:01:00",
         "leftResult": {"regUuid": "", "startNum": "5"}, "rightResult": {"startNum": ""}}]}}})"));
    QSignalSpy changed(&log, &RunLogModel::dataChanged);
    // Lanes and registrations are matched by race and start number. Number 12 is registered in
    // race-a under a new UUID, and 5 only in race-b.
    log.regListUpdated(regListOf({{"12", raceA, "new", "Иванов"}, {"5", raceB, "other-race", "Сиваков"}}));
    // One signal spans the rows 0 to 1 instead of one for each changed lane.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.last().at(1).toModelIndex().row(), 1);
    const QJsonObject left = laneOf(log, 0, "left").value("racerData").toObject();
    QCOMPARE(left.value("regUuid").toString(), "new");
    QCOMPARE(left.value("name").toString(), "Иванов");
    // The registration's race is not copied into the lane.
    QVERIFY(!laneOf(log, 0, "left").contains("raceUuid"));
    // Number 99 is no longer registered: the lane keeps its number, and its UUIDs are emptied.
    QCOMPARE(laneOf(log, 0, "right").value("racerData").toObject(),
             object(R"({"num": "99", "racerUuid": "", "regUuid": ""})"));
    // Registered only in another race: unchanged.
    QCOMPARE(laneOf(log, 1, "left").value("racerData").toObject(), object(R"({"regUuid": "", "num": "5"})"));
    QCOMPARE(log.item(0).value("raceName").toString(), "A");

    RunLogModel empty;
    QSignalSpy emptyChanged(&empty, &RunLogModel::dataChanged);
    // An empty log has no first or last row to name, so it must send no signal.
    empty.regListUpdated(regListOf({{"12", raceA, "new", "Иванов"}}));
    QCOMPARE(emptyChanged.count(), 0);
}

void TestRunLogModel::clearAllKeepsCountsAndNumber()
{
    RunLogFilterModel view(nullptr, nullptr);
    RunLogModel &log = view.runLog();
    log.reloadRunLog({storedRun("q1", raceA, "2024-05-01T10:00:00.000", 1, "Заезд № 4")});
    // Both settings would hide the run loaded later, a run of kind 0 without that name, so its
    // appearance proves that each was reset.
    view.setRunKindFilter(1);
    view.setSearchFilterText("nobody");
    QSignalSpy counts(&log, &RunLogModel::runsCountChanged);
    QSignalSpy maxRunNum(&log, &RunLogModel::maxRunNumChanged);
    QSignalSpy scroll(&log, &RunLogModel::scrollToBottom);
    view.clearAll();
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(counts.count() + maxRunNum.count() + scroll.count(), 0);
    // The rows are gone, but the number 4 + 1 and the count of one start time remain.
    QCOMPARE(view.maxRunNum(), 5);
    QCOMPARE(view.uniqRunsCount(), 1);
    // The filter and search are reset: a new run shows.
    log.reloadRunLog({storedRun("p1", raceA, "2024-05-01T10:00:00.000", 0)});
    QCOMPARE(view.rowCount(), 1);
    // The new run starts at the same moment as the forgotten one, so there is still one start
    // time.
    QCOMPARE(view.uniqRunsCount(), 1);
    // Forgotten runs come back with the next load.
    log.reloadRunLog({storedRun("q1", raceA, "2024-05-01T10:00:00.000", 1)});
    // q1 was in the log before. Had its UUID been remembered after clearAll(), it would be skipped
    // as a known run.
    QCOMPARE(view.rowCount(), 2);
}

// Codes 0 to 2 select a kind, -1 shows all kinds and 3 the deleted runs. Deleted runs appear under
// code 3 only.
void TestRunLogModel::filterCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("count");
    // The counts are of start times, the deleted runs' among them (they arrived deleted).
    QTest::newRow("all") << -1 << QStringList{"p1", "q1", "f1", "k7"} << 6;
    // One practice run is shown but two are counted, because p2 was loaded already deleted.
    QTest::newRow("practice") << 0 << QStringList{"p1"} << 2;
    QTest::newRow("qualify") << 1 << QStringList{"q1"} << 2;
    QTest::newRow("final") << 2 << QStringList{"f1"} << 1;
    // There is no count for deleted runs, so it is 0 although two rows show. They are in order of
    // start, q2 at 10:02 before p2 at 10:04.
    QTest::newRow("deleted") << 3 << QStringList{"q2", "p2"} << 0;
    // Another code is compared with the kind as it stands, which finds k7; the count knows only
    // the kinds 0 to 2 and gives 0.
    QTest::newRow("outside the codes") << 7 << QStringList{"k7"} << 0;
}

void TestRunLogModel::filterCodes()
{
    QFETCH(int, code);
    QFETCH(QStringList, shown);
    QFETCH(int, count);
    RunLogFilterModel view(nullptr, nullptr);
    // Created before the load, so that the spy has a signal even if choosing the code already in
    // force sends none.
    QSignalSpy countChanged(&view, &RunLogFilterModel::uniqRunsCountChanged);
    view.runLog().reloadRunLog({storedRun("p1", raceA, "2024-05-01T10:00:00.000", 0),
                                storedRun("q1", raceA, "2024-05-01T10:01:00.000", 1),
                                storedRun("q2", raceA, "2024-05-01T10:02:00.000", 1, QString(), 1),
                                storedRun("f1", raceA, "2024-05-01T10:03:00.000", 2),
                                storedRun("p2", raceA, "2024-05-01T10:04:00.000", 0, QString(), 1),
                                storedRun("k7", raceA, "2024-05-01T10:05:00.000", 7)});
    view.setRunKindFilter(code);
    QCOMPARE(runUuids(view), shown);
    QCOMPARE(view.uniqRunsCount(), count);
    QCOMPARE(countChanged.last().at(0).toInt(), count);
    // Back to every run: the deleted ones hide again.
    view.setRunKindFilter(-1);
    QCOMPARE(runUuids(view), (QStringList{"p1", "q1", "f1", "k7"}));
}

void TestRunLogModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // A start number must match in full: "12" does not find the 120 of run b.
    QTest::newRow("exact number") << "12" << QStringList{"a"};
    QTest::newRow("number of the right lane") << "120" << QStringList{"b"};
    // Names match on a part and without regard to case: "ива" is in "Иванов" and in "Сиваков".
    QTest::newRow("name in either case, either lane") << "ива" << QStringList{"a", "b"};
    QTest::newRow("name of the right lane only") << "СИВАК" << QStringList{"b"};
    QTest::newRow("nothing") << "Петров" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{"a", "b", "c"};
    // This run has no name yet, only a number, and is found all the same.
    QTest::newRow("number of a stored run not refreshed") << "33" << QStringList{"c"};
}

void TestRunLogModel::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    RunLogFilterModel view(nullptr, nullptr);
    // Takes the run by value and changes the copy. A lane read from a QJsonObject is a copy too,
    // so it must be put back to take effect.
    const auto withRacers = [](QJsonObject run, const char *left, const char *right) {
        for (const auto &[side, racer] : {std::pair{"left", left}, std::pair{"right", right}}) {
            QJsonObject lane = run.value(side).toObject();
            lane.insert("racerData", object(racer));
            run.insert(side, lane);
        }
        return run;
    };
    view.runLog().addNewRun(withRacers(closedRun("a", raceA, "2024-05-01T10:00:00.000"),
                                       R"({"num": "12", "name": "Иванов Пётр"})",
                                       R"({"num": "7", "name": ""})"));
    view.runLog().addNewRun(withRacers(closedRun("b", raceA, "2024-05-01T10:01:00.000"),
                                       R"({"num": "1", "name": "Орлов"})",
                                       R"({"num": "120", "name": "Сиваков"})"));
    view.runLog().reloadRunLog({withRacers(storedRun("c", raceA, "2024-05-01T10:02:00.000"),
                                           R"({"num": "33", "regUuid": "r"})", R"({"num": "34"})")});
    view.setSearchFilterText(text);
    QCOMPARE(runUuids(view), shown);
}

// The view's caller gives both the UUID and the row, and both must agree. If the rows have moved
// since the caller looked, the request is dropped and no other run is marked.
void TestRunLogModel::markFromTheViewChecksTheRow()
{
    RunLogFilterModel view(nullptr, nullptr);
    view.runLog().reloadRunLog({storedRun("p1", raceA, "2024-05-01T10:00:00.000", 0),
                                storedRun("q1", raceA, "2024-05-01T10:01:00.000", 1)});
    view.setRunKindFilter(1);
    QSignalSpy requests(&view.runLog(), &RunLogModel::markRunDeleted);
    view.markRunDeleted("p1", 0, false); // the row shows q1 now
    view.markRunDeleted("q1", 1, false); // out of range
    view.markRunDeleted("q1", -1, false);
    QCOMPARE(requests.count(), 0);
    // Row 0 of the filtered view is row 1 of the log, so the request must carry the run the view
    // shows there. The flag is passed on unchanged.
    view.markRunDeleted("q1", 0, true);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.last().at(1).toJsonObject().value("runUuid").toString(), "q1");
    QCOMPARE(requests.last().at(2).toBool(), true);
    // Nothing changes before the store answers.
    QCOMPARE(view.rowCount(), 1);
}

void TestRunLogModel::modelContract()
{
    RunLogFilterModel view(nullptr, nullptr);
    RunLogModel &log = view.runLog();
    // The testers check the models' rules at each change and report a breach as a test failure.
    // They are attached before the first load to see every change from the start.
    QAbstractItemModelTester logTester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester viewTester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy requests(&log, &RunLogModel::markRunDeleted);

    log.reloadRunLog({storedRun("late", raceA, "2024-05-01T10:05:00.000"),
                      storedRun("early", raceA, "2024-05-01T10:00:00.000")});
    // The log is a flat list, so a row must have no children.
    QCOMPARE(log.rowCount(log.index(0)), 0);
    // A persistent index follows its run through the sort of a later load.
    QPersistentModelIndex late = log.index(1);
    // The load has sorted "late" to row 1, in the log and in the view alike.
    QPersistentModelIndex lateInView = view.index(1, 0);
    log.addNewRun(closedRun("closed", raceA, "2024-05-01T10:03:00.000"));
    QCOMPARE(log.rowCount(), 3);
    // The new run starts earliest and the closed one moves before "late", so "late" goes from row
    // 1 to row 3. Both persistent indexes must follow it there.
    log.reloadRunLog({storedRun("first", raceA, "2024-05-01T09:00:00.000")});
    QCOMPARE(runUuids(log), (QStringList{"first", "early", "closed", "late"}));
    QCOMPARE(late.row(), 3);
    QCOMPARE(lateInView.row(), 3);
    QCOMPARE(lateInView.data(RunLogModel::ItemRole).toJsonObject().value("runUuid").toString(), "late");

    view.setRunKindFilter(1);
    QCOMPARE(view.rowCount(), 1);
    view.setRunKindFilter(-1);
    // Deletes the run and then restores it, each time under a filter that must drop the row once
    // the store has answered.
    view.markRunDeleted("closed", 2, false);
    log.transactionComplete(requests.last().at(0).toString(),
                            {{"action", "markRunDeleted"},
                             {"deletedStatus", 1},
                             {"runItem", requests.last().at(1).toJsonObject()}});
    QCOMPARE(runUuids(view), (QStringList{"first", "early", "late"}));
    view.setRunKindFilter(3);
    QCOMPARE(runUuids(view), QStringList{"closed"});
    view.markRunDeleted("closed", 0, true);
    log.transactionComplete(requests.last().at(0).toString(),
                            {{"action", "markRunDeleted"},
                             {"deletedStatus", 0},
                             {"runItem", requests.last().at(1).toJsonObject()}});
    QCOMPARE(view.rowCount(), 0);
    view.setRunKindFilter(-1);
    log.raceLoaded(object(R"({"races": {"race-a": {"raceName": "A", "runs": [
        {"runUuid": "s1", "runStarted": "2024-05-01 10:01:00", "leftResult": {"startNum": "5", "regUuid": "x"}}]}}})"));
    log.regListUpdated(regListOf({{"5", raceA, "y", "Иванов"}}));
    // The server sent only the start number 5. The name came with the registration update, so the
    // search also shows that the view sees refreshed rows.
    view.setSearchFilterText("иван");
    QCOMPARE(runUuids(view), QStringList{"s1"});
    view.clearAll();
    QCOMPARE(log.rowCount(), 0);
    QCOMPARE(view.rowCount(), 0);
    // An update on the emptied log must not announce a range of rows; the testers are still
    // watching.
    log.regListUpdated(regListOf({}));
}

// QML looks these names up as texts at run time, so a renamed property, slot or signal would still
// compile; this test catches it.
void TestRunLogModel::qmlNames()
{
    RunLogFilterModel view(nullptr, nullptr);
    QCOMPARE(view.roleNames().value(RunLogModel::ItemRole), QByteArray("item"));
    QCOMPARE(view.roleNames().size(), 1);
    const QMetaObject *meta = view.metaObject();
    for (const char *property : {"runDataModel", "maxRunNum", "uniqRunsCount"}) {
        const QMetaProperty p = meta->property(meta->indexOfProperty(property));
        QVERIFY2(p.isValid() && p.isReadable() && !p.isWritable(), property);
    }
    // A constant property has the same value for the view's whole life, so the object behind it
    // must not be exchanged.
    QVERIFY(meta->property(meta->indexOfProperty("runDataModel")).isConstant());
    QCOMPARE(view.property("runDataModel").value<QObject *>(), &view.archiveRun());
    // The signatures are in the normalised form of the meta-object, without blanks, const or
    // references. indexOfSlot() returns -1 for any other spelling.
    for (const char *slot : {"setRunKindFilter(int)", "markRunDeleted(QString,int,bool)",
                             "setSearchFilterText(QString)", "runsCountChanged(QJsonObject)", "clearAll()"})
        QVERIFY2(meta->indexOfSlot(slot) >= 0, slot);
    for (const char *signal : {"uniqRunsCountChanged(int)", "scrollToBottom()", "maxRunNumChanged(int)"})
        QVERIFY2(meta->indexOfSignal(signal) >= 0, signal);
    // Nothing is loaded yet, so both properties start at 0.
    QCOMPARE(view.maxRunNum(), 0);
    QCOMPARE(view.uniqRunsCount(), 0);
}

MIVARO_TEST_MAIN(TestRunLogModel)
#include "tst_runlogmodel.moc"
