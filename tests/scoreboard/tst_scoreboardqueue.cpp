// The per-scoreboard controller's queue through a recording connection, with the
// board's answers invoked by name: copies, repeats and their spacing, sequence bits,
// replacement and coalescing, the acknowledgement forms, and the run-state rules.
#include "binarypayloads.h"
#include "scoreboardboard.h"
#include "scoreboardcommandbuilder.h"
#include "testharness.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QByteArray clear = "SCOREBOARD:CLEAR";
const QByteArray bright16 = "SCOREBOARD:BRIGHT:16";
// Ticks of 1 ms: waits of 50 ms (text, type 152) and 100 ms ("154" ids).
const AbstractScoreboardController::Timing fast{1, 50};

QJsonObject run(const QString &left, const QString &right, int leftEt = 7123)
{
    const auto lane = [](const QString &num, int et) {
        return QJsonObject{{"racerData", QJsonObject{{"num", num}, {"name", "Racer " + num}}},
                           {"rtValue", 512},
                           {"etValue", et},
                           {"spdValue", 1585},
                           {"finishStatus", "OK"}};
    };
    return {{"left", lane(left, leftEt)}, {"right", lane(right, 8000)}};
}

QByteArray page(int type, const QJsonObject &document, int node = 1)
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = node;
    return builder.resultsCommand(document, type, 0, node, false);
}

// The board's echo of a frame: its payload from `node`, bits of p1 as sent or flipped.
QByteArray echoOf(const QByteArray &frame, int node, quint8 flipInP1 = 0)
{
    // The 15 payload bytes start at offset 17 of the frame. A built payload has the node in byte 3
    // and an answer has it in byte 2, so it is written there. Byte 5 is p1, where a flip of 0x02
    // changes one sequence bit.
    QByteArray payload = frame.mid(17, 15);
    payload[2] = char(node);
    payload[5] = char(quint8(payload.at(5)) ^ flipInP1);
    return payload;
}

// p1 is payload byte 5, at frame offset 17 + 5 = 22. Mask 0x3E keeps bits 1 to 5, so the sequence
// counts in steps of 2 from 0 to 62.
int sequenceBits(const QByteArray &frame)
{
    return quint8(frame.at(22)) & 0x3E;
}

// The bytes from offset 3 to the end, the checksum included, must add up to 0xFF in the low byte.
// If the others sum to 0x12C, the checksum is 0xD3, as 0x2C + 0xD3 = 0xFF.
bool checksumOk(const QByteArray &frame)
{
    unsigned sum = 0;
    for (int k = 3; k < frame.size(); ++k)
        sum += quint8(frame.at(k));
    return (sum & 0xFF) == 0xFF;
}

void ackEveryText(RecordedBoard &board, const QByteArray &)
{
    board.answer("SCOREBOARD:ACK");
}

} // namespace

// Each test drives a RecordedBoard: call() asks the controller for something, sent and sentAt
// record what goes out and when, and onCommand plays the board at each command. Calls made inside
// onCommand take effect while the command just sent waits for its answer, which is how the tests
// change the queue in mid-wait. A board without onCommand stays silent, so the copies run to their
// limit.
class TestScoreboardQueue : public QObject
{
    Q_OBJECT

private slots:
    void silentBoardsGetEveryCopyAndTheirWaits_data();
    void silentBoardsGetEveryCopyAndTheirWaits();
    void textCopiesAreHalfASecondApart();
    void acknowledgementForms_data();
    void acknowledgementForms();
    void radioBoardWithWrongSequenceBitsHearsTwentyRepeats();
    void brightnessAndType154CarryNoSequenceBits();
    void brightnessIsClampedAndNeverSentTo154();
    void replacementsWhileWaitingCoalesce();
    void anAcknowledgedReplacedItemGoesToTheBack();
    void brightnessEndsProcessing();
    void clearWhileIdleLeavesOnlyTheClear();
    void clearQueuedWhileACommandWaitsIsSentItself();
    void nestedQueueClearLeavesNoDanglingHead();
    void documentArrivingDuringTheClearsWaitIsShown();
    void droppedFirstCopiesStillDeliverEveryCommandOnceInOrder();
    void videoModeResults();
    void runtimeSeconds_data();
    void runtimeSeconds();
    void finishFlagOnce();
    void lastRunStateIsSetBeforeTheLoop();
    void makeStartHoldsTheThread();
    void destroyingAWaitingControllerReturnsAtOnce();
};

// Copies are the first sending plus the repeats, so 1 + 5 = 6 for text. Type 154 waits twice the
// 50 ticks of 1 ms, hence 100 ms.
void TestScoreboardQueue::silentBoardsGetEveryCopyAndTheirWaits_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("text 117: 1 + 5") << "117:1:0" << 6 << 50;
    QTest::newRow("radio 152: 1 + 20") << "152:10:0" << 21 << 50;
    QTest::newRow("radio 154: 1 + 10, twice the wait") << "154:11:0" << 11 << 100;
}

void TestScoreboardQueue::silentBoardsGetEveryCopyAndTheirWaits()
{
    QFETCH(QString, id);
    QFETCH(int, copies);
    QFETCH(int, waitMs);
    RecordedBoard board(id, fast);
    board.call("clearScoreboard");
    // The last copy is followed by its wait too: the next command leaves only after it.
    board.call("refreshRunResults", Q_ARG(QJsonObject, run("1", "2")), Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent.size() > copies, 20000);
    const QByteArray first = board.sent.first();
    for (int k = 0; k < copies; ++k) {
        if (first.startsWith("SCOREBOARD"))
            QCOMPARE(board.sent.at(k), clear);
        else {
            // Offset 21 is payload byte 4, the command. The sequence bits stay the same in all
            // copies, as they number commands and not sendings, and the checksum has to hold with
            // the bits put in.
            QCOMPARE(quint8(board.sent.at(k).at(21)), ScoreboardPayload::Clear);
            QCOMPARE(sequenceBits(board.sent.at(k)), sequenceBits(first));
            QVERIFY(checksumOk(board.sent.at(k)));
        }
    }
    QVERIFY(board.sent.at(copies) != first);
    // The gap between the last copy and the next command; 5 ms are allowed for timer inaccuracy.
    QVERIFY2(board.sentAt.at(copies) - board.sentAt.at(copies - 1) >= waitMs - 5,
             qPrintable(QString::number(board.sentAt.at(copies) - board.sentAt.at(copies - 1))));
    // Six copies have five gaps between them, so the average divides by copies - 1.
    const double spacing = double(board.sentAt.at(copies - 1) - board.sentAt.at(0)) / (copies - 1);
    QVERIFY2(spacing >= waitMs - 5 && spacing < waitMs * 3, qPrintable(QString::number(spacing)));
}

void TestScoreboardQueue::textCopiesAreHalfASecondApart()
{
    // The product's own tick: 10 ms, 50 ticks.
    RecordedBoard board("144:1:0");
    board.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 6, 6000);
    for (int k = 1; k < 6; ++k) {
        const qint64 gap = board.sentAt.at(k) - board.sentAt.at(k - 1);
        QVERIFY2(gap >= 490 && gap < 900, qPrintable(QString::number(gap)));
    }
}

void TestScoreboardQueue::acknowledgementForms_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("acknowledged");
    // Node 5 keeps the forms apart: for a board at node 1, SCOREBOARD:1:ACK would be both its own
    // acknowledgement and the first of two parts.
    QTest::newRow("plain") << "117:5:0" << QList<QByteArray>{"SCOREBOARD:ACK"} << true;
    QTest::newRow("own node") << "117:5:0" << QList<QByteArray>{"SCOREBOARD:5:ACK"} << true;
    QTest::newRow("two parts: 1 then 2")
        << "117:5:0" << QList<QByteArray>{"SCOREBOARD:1:ACK", "SCOREBOARD:2:ACK"} << true;
    QTest::newRow("one part only") << "117:5:0" << QList<QByteArray>{"SCOREBOARD:1:ACK"} << false;
    QTest::newRow("an announcement is no answer")
        << "117:5:0" << QList<QByteArray>{"SCOREBOARD:144:5:0"} << false;
}

void TestScoreboardQueue::acknowledgementForms()
{
    QFETCH(QString, id);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, acknowledged);
    RecordedBoard board(id, fast);
    board.onCommand = [&answers](RecordedBoard &b, const QByteArray &) {
        for (const QByteArray &answer : answers)
            b.answer(answer);
    };
    board.call("clearScoreboard");
    board.call("refreshRunResults", Q_ARG(QJsonObject, run("1", "2")), Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent.size() >= 2, 5000);
    // The second sending decides: after an acknowledgement it is the results page, without one it
    // is another copy of the clear.
    QCOMPARE(board.sent.at(1) == clear, !acknowledged);
    if (acknowledged)
        QCOMPARE(board.count(clear), 1);
}

// An echo acknowledges a numbered command only if its sequence bits match those sent. With one bit
// flipped every echo is refused, so the clear goes out 1 + 20 = 21 times.
void TestScoreboardQueue::radioBoardWithWrongSequenceBitsHearsTwentyRepeats()
{
    RecordedBoard board("152:10:0", fast);
    int wrong = 0;
    board.onCommand = [&wrong](RecordedBoard &b, const QByteArray &frame) {
        b.answer(echoOf(frame, 10, 0x02));
        ++wrong;
    };
    board.call("scoreboardAnswerReceived",
               Q_ARG(QByteArray, QByteArray::fromHex("AA550A00039800000000000000DEAD")));
    board.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 21, 10000);
    QTest::qWait(150);
    QCOMPARE(board.sent.size(), 21);
    for (const QByteArray &frame : qAsConst(board.sent))
        QCOMPARE(sequenceBits(frame), sequenceBits(board.sent.first()));

    // The right bits acknowledge at once, and the next command raises them by 2.
    board.onCommand = [](RecordedBoard &b, const QByteArray &frame) { b.answer(echoOf(frame, 10)); };
    board.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    board.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 23, 5000);
    QTest::qWait(150);
    QCOMPARE(board.sent.size(), 23);
    // Indexes 21 and 22 are the video control and the second clear, one copy each. The mask makes
    // the number wrap: 62 + 2 = 64, and 64 & 0x3E is 0.
    QCOMPARE(sequenceBits(board.sent.at(21)), (sequenceBits(board.sent.first()) + 2) & 0x3E);
    QCOMPARE(sequenceBits(board.sent.at(22)), (sequenceBits(board.sent.first()) + 4) & 0x3E);
}

// In a brightness frame p1 holds the level itself, so sequence bits would change it: adding 2 to
// level 7 would give 9. The type 154 commands sent here carry none either, and their plain echo
// still acknowledges.
void TestScoreboardQueue::brightnessAndType154CarryNoSequenceBits()
{
    RecordedBoard radio152("152:10:0", fast);
    radio152.onCommand = [](RecordedBoard &b, const QByteArray &frame) { b.answer(echoOf(frame, 10)); };
    radio152.call("setBrightness", Q_ARG(int, 7));
    radio152.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(radio152.sent.size(), 2, 5000);
    // AA 55 00 0A 2C 07 00 ... DE AD: brightness 7, as built, no bits added.
    QCOMPARE(radio152.sent.at(0).mid(17, 15).toHex(), QByteArray("aa55000a2c0700000000000000dead"));
    // The clear is the first numbered command and gets 2, so the brightness before it used up no
    // number.
    QCOMPARE(sequenceBits(radio152.sent.at(1)), 2);

    RecordedBoard radio154("154:11:0", fast);
    radio154.onCommand = [](RecordedBoard &b, const QByteArray &frame) { b.answer(echoOf(frame, 11)); };
    radio154.call("clearScoreboard");
    radio154.call("runClosed");
    QTRY_COMPARE_WITH_TIMEOUT(radio154.sent.size(), 2, 5000);
    QCOMPARE(radio154.sent.at(0).mid(17, 15).toHex(), QByteArray("aa55000b2800000000000000"
                                                                 "00dead"));
    QCOMPARE(sequenceBits(radio154.sent.at(1)), 0);
}

// On a text board 0 becomes 1, 40 becomes 16, and -1 gives 16 too, not 1. Each command is awaited
// before the next level is asked for, so the three are seen one by one.
void TestScoreboardQueue::brightnessIsClampedAndNeverSentTo154()
{
    RecordedBoard text("144:1:0", fast);
    text.onCommand = ackEveryText;
    text.call("setBrightness", Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(text.sent.size(), 1, 5000);
    text.call("setBrightness", Q_ARG(int, 40));
    QTRY_COMPARE_WITH_TIMEOUT(text.sent.size(), 2, 5000);
    text.call("setBrightness", Q_ARG(int, -1));
    QTRY_COMPARE_WITH_TIMEOUT(text.sent.size(), 3, 5000);
    QCOMPARE(text.sent, (QVector<QByteArray>{"SCOREBOARD:BRIGHT:1", bright16, bright16}));

    // A brightness asked for while the previous one waits for its answer still goes out.
    RecordedBoard changed("144:1:0", fast);
    changed.onCommand = [](RecordedBoard &b, const QByteArray &command) {
        if (command == bright16)
            b.call("setBrightness", Q_ARG(int, 8));
        b.answer("SCOREBOARD:ACK");
    };
    changed.call("setBrightness", Q_ARG(int, 16));
    QTRY_COMPARE_WITH_TIMEOUT(changed.sent.size(), 2, 5000);
    QCOMPARE(changed.sent, (QVector<QByteArray>{bright16, "SCOREBOARD:BRIGHT:8"}));

    RecordedBoard radio154("154:11:0", fast);
    radio154.call("setBrightness", Q_ARG(int, 8));
    // Type 154 sends nothing for a brightness, so runClosed supplies a frame to wait for.
    radio154.call("runClosed");
    QTRY_VERIFY_WITH_TIMEOUT(!radio154.sent.isEmpty(), 5000);
    for (const QByteArray &frame : qAsConst(radio154.sent))
        QVERIFY(quint8(frame.at(21)) != ScoreboardPayload::Brightness);
}

// A page that arrives while an older one waits takes its place in the same item and does not
// restart the copies: one copy of the first page plus five of the third make 6. The second page is
// never sent.
void TestScoreboardQueue::replacementsWhileWaitingCoalesce()
{
    RecordedBoard board("117:1:0", fast);
    const QJsonObject first = run("1", "2"), second = run("3", "4"), third = run("5", "6");
    board.onCommand = [&](RecordedBoard &b, const QByteArray &) {
        if (b.sent.size() == 1) {
            b.call("refreshRunResults", Q_ARG(QJsonObject, second), Q_ARG(int, 0));
            b.call("refreshRunResults", Q_ARG(QJsonObject, third), Q_ARG(int, 0));
        }
    };
    board.call("refreshRunResults", Q_ARG(QJsonObject, first), Q_ARG(int, 0));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent.size() >= 2, 5000);
    QCOMPARE(board.sent.at(0), page(117, first));
    // The next repeat carries the newest page; the queue holds one results item.
    QCOMPARE(board.sent.at(1), page(117, third));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 6, 5000);
    QTest::qWait(150);
    QCOMPARE(board.count(page(117, third)), 5);
}

// The acknowledgement was for the first page, but by then the item holds the second. It must
// therefore stay queued, and it goes behind the logo that was asked for in the meantime, not
// straight out again.
void TestScoreboardQueue::anAcknowledgedReplacedItemGoesToTheBack()
{
    RecordedBoard board("117:1:0", fast);
    const QJsonObject first = run("1", "2"), second = run("3", "4");
    board.onCommand = [&](RecordedBoard &b, const QByteArray &) {
        if (b.sent.size() == 1) {
            b.call("refreshRunResults", Q_ARG(QJsonObject, second), Q_ARG(int, 0));
            b.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
        }
        b.answer("SCOREBOARD:ACK");
    };
    board.call("refreshRunResults", Q_ARG(QJsonObject, first), Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 3, 5000);
    QTest::qWait(150);
    QCOMPARE(board.sent, (QVector<QByteArray>{page(117, first), "SCOREBOARD:SHOWLOGO", page(117, second)}));
}

// The loop stops once a brightness is done, even with more in the queue, so the logo asked for
// after it stays unsent for the whole 200 ms.
void TestScoreboardQueue::brightnessEndsProcessing()
{
    RecordedBoard board("144:1:0", fast);
    board.onCommand = [](RecordedBoard &b, const QByteArray &) {
        if (b.sent.size() == 1) {
            b.call("setBrightness", Q_ARG(int, 16));
            b.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
        }
        b.answer("SCOREBOARD:ACK");
    };
    board.call("setRuntime",
               Q_ARG(QJsonObject, (QJsonObject{{"runState", "running"}, {"timeElapsed", 5000}})));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 2, 5000);
    QTest::qWait(200);
    QCOMPARE(board.sent.size(), 2);
    QCOMPARE(board.sent.at(1), bright16);
    // The video control waits for the next enqueue.
    board.call("setRuntime",
               Q_ARG(QJsonObject, (QJsonObject{{"runState", "running"}, {"timeElapsed", 9000}})));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 4, 5000);
    // The second setRuntime finds the board in video mode and clears first. That clear replaces
    // the queued logo, which is never sent, and the 9000 ms follow as second 9.
    QCOMPARE(board.sent.at(2), clear);
    QCOMPARE(board.sent.at(3), ScoreboardCommandBuilder().runtimeCommand(9, 144));
}

void TestScoreboardQueue::clearWhileIdleLeavesOnlyTheClear()
{
    // Processing ends after the brightness with the logo left queued; a clear then
    // replaces it.
    RecordedBoard board("117:1:0", fast);
    board.onCommand = [](RecordedBoard &b, const QByteArray &command) {
        if (command.startsWith("SCOREBOARD:TEXTOUT")) {
            b.call("setBrightness", Q_ARG(int, 16));
            b.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
        }
        b.answer("SCOREBOARD:ACK");
    };
    board.call("refreshRunResults", Q_ARG(QJsonObject, run("1", "2")), Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 2, 5000);
    QTest::qWait(150);
    board.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 3, 5000);
    QTest::qWait(200);
    QCOMPARE(board.sent, (QVector<QByteArray>{page(117, run("1", "2")), bright16, clear}));
}

void TestScoreboardQueue::clearQueuedWhileACommandWaitsIsSentItself()
{
    RecordedBoard board("144:1:0", fast);
    board.onCommand = [](RecordedBoard &b, const QByteArray &command) {
        // The clear is asked for at the first copy only, and the running time is left unanswered.
        // After its wait of 50 ms the loop has to go on with the clear and not repeat a command
        // that is no longer queued.
        if (command.startsWith("SCOREBOARD:TEXTOUT") && b.sent.size() == 1)
            b.call("clearScoreboard");
        else if (command == clear)
            b.answer("SCOREBOARD:ACK");
    };
    board.call("setRuntime",
               Q_ARG(QJsonObject, (QJsonObject{{"runState", "running"}, {"timeElapsed", 5000}})));
    QTRY_VERIFY_WITH_TIMEOUT(board.count(clear) == 1, 5000);
    QTest::qWait(150);
    // The running time was dropped by the clear after its first copy's wait.
    QCOMPARE(board.sent.size(), 2);
    QCOMPARE(board.sent.at(1), clear);
}

void TestScoreboardQueue::nestedQueueClearLeavesNoDanglingHead()
{
    RecordedBoard board("117:1:0", fast);
    board.onCommand = [](RecordedBoard &b, const QByteArray &) {
        // On the second copy of the page the queue is emptied, given a clear and emptied again,
        // all during the wait of that copy. When the wait ends the item being sent is gone, so the
        // loop has to find an empty queue and stop.
        if (b.sent.size() == 2) {
            b.call("clearScoreboardQueue");
            b.call("clearScoreboard");
            b.call("clearScoreboardQueue");
        }
    };
    board.call("refreshRunResults", Q_ARG(QJsonObject, run("1", "2")), Q_ARG(int, 0));
    board.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent.size() >= 2, 5000);
    QTest::qWait(300);
    // Only the copy in flight finished its wait; nothing else was sent.
    QCOMPARE(board.sent.size(), 2);
    board.onCommand = ackEveryText;
    board.call("clearScoreboard");
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 3, 5000);
    QCOMPARE(board.sent.last(), clear);
}

// refreshScoreboard queues a clear and then the page. The second call comes while that clear
// waits, so it must neither lose its page nor add a second clear: the result is one clear and the
// newer page, and the older page is never shown.
void TestScoreboardQueue::documentArrivingDuringTheClearsWaitIsShown()
{
    RecordedBoard board("117:1:0", fast);
    const QJsonObject first = run("1", "2"), second = run("3", "4");
    board.onCommand = [&](RecordedBoard &b, const QByteArray &command) {
        if (command == clear && b.count(clear) == 1)
            b.call("refreshScoreboard", Q_ARG(int, 0), Q_ARG(QJsonObject, second));
        b.answer("SCOREBOARD:ACK");
    };
    board.call("refreshScoreboard", Q_ARG(int, 0), Q_ARG(QJsonObject, first));
    QTRY_VERIFY_WITH_TIMEOUT(board.sent.size() >= 2, 5000);
    QTest::qWait(200);
    QCOMPARE(board.sent, (QVector<QByteArray>{clear, page(117, second)}));
}

void TestScoreboardQueue::droppedFirstCopiesStillDeliverEveryCommandOnceInOrder()
{
    // A board that ignores the first copy of every command and answers the second.
    RecordedBoard board("144:1:0", fast);
    QVector<QByteArray> taken;
    board.onCommand = [&taken](RecordedBoard &b, const QByteArray &command) {
        // A command is answered when it equals the sending just before it, and is then noted in
        // taken. value() gives an empty array for index -1, so the first command needs no special
        // case.
        if (b.sent.size() >= 2 && b.sent.at(b.sent.size() - 2) == command &&
            taken.value(taken.size() - 1) != command) {
            taken.append(command);
            b.answer("SCOREBOARD:ACK");
        }
    };
    board.call("setRuntime",
               Q_ARG(QJsonObject, (QJsonObject{{"runState", "running"}, {"timeElapsed", 5000}})));
    board.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    board.call("setRuntime",
               Q_ARG(QJsonObject, (QJsonObject{{"runState", "finished"}, {"timeElapsed", 6000}})));
    QTRY_COMPARE_WITH_TIMEOUT(taken.size(), 3, 5000);
    QTest::qWait(200);
    ScoreboardCommandBuilder builder;
    // The logo is missing because the finished state arrives while it is still queued: leaving
    // video mode puts a clear in its place, and MAKESTOP follows. Three commands at two copies
    // each make 6.
    QCOMPARE(taken, (QVector<QByteArray>{builder.runtimeCommand(5, 144), clear, "SCOREBOARD:MAKESTOP"}));
    QCOMPARE(board.sent.size(), 6);
}

void TestScoreboardQueue::videoModeResults()
{
    RecordedBoard board("117:1:0", fast);
    board.onCommand = ackEveryText;
    board.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 1, 5000);
    // An empty document must not end the video mode: no clear, no page, and the logo stays.
    board.call("refreshRunResults", Q_ARG(QJsonObject, (QJsonObject{{"isEmpty", true}})), Q_ARG(int, 0));
    QTest::qWait(100);
    QCOMPARE(board.sent.size(), 1);
    board.call("refreshRunResults", Q_ARG(QJsonObject, run("1", "2")), Q_ARG(int, 0));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 3, 5000);
    QCOMPARE(board.sent.mid(1), (QVector<QByteArray>{clear, page(117, run("1", "2"))}));
}

// timeToGo is in seconds and timeElapsed in milliseconds, so 95 and 95000 both give 0:01:35. The
// 4000 in the first row would show as 0:00:04 if the wrong field were read.
void TestScoreboardQueue::runtimeSeconds_data()
{
    QTest::addColumn<QJsonObject>("runInfo");
    QTest::newRow("by time: timeToGo") << QJsonObject{
        {"runState", "running"}, {"finishType", "finishByTime"}, {"timeToGo", 95}, {"timeElapsed", 4000}};
    QTest::newRow("elapsed") << QJsonObject{
        {"runState", "running"}, {"finishType", "finishByLaps"}, {"timeElapsed", 95000}};
}

void TestScoreboardQueue::runtimeSeconds()
{
    QFETCH(QJsonObject, runInfo);
    RecordedBoard board("144:1:0", fast);
    board.onCommand = ackEveryText;
    board.call("setRuntime", Q_ARG(QJsonObject, runInfo));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 1, 5000);
    QCOMPARE(board.sent.first(), QByteArray("SCOREBOARD:TEXTOUT,0,113,3,16, 0:01:35"));
}

// setRuntime and setLapsToGo share the last run state, so the second finished report sends
// nothing. startNewRun resets it, and the next finished report raises the flag again.
void TestScoreboardQueue::finishFlagOnce()
{
    RecordedBoard board("144:1:0", fast);
    board.onCommand = ackEveryText;
    const QJsonObject finished{{"runState", "finished"}, {"timeElapsed", 6000}};
    board.call("setRuntime", Q_ARG(QJsonObject, finished));
    board.call("setLapsToGo", Q_ARG(QJsonObject, finished));
    board.call("startNewRun", Q_ARG(QJsonObject, QJsonObject()));
    board.call("setRuntime", Q_ARG(QJsonObject, finished));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 3, 5000);
    QTest::qWait(150);
    QCOMPARE(board.sent,
             (QVector<QByteArray>{"SCOREBOARD:MAKESTOP", "SCOREBOARD:MAKESTART", "SCOREBOARD:MAKESTOP"}));
}

void TestScoreboardQueue::lastRunStateIsSetBeforeTheLoop()
{
    // A second "finished" that arrives while the first finish flag waits is no
    // new finish: the state was taken before the flag was sent.
    RecordedBoard board("144:1:0", fast);
    const QJsonObject finished{{"runState", "finished"}, {"timeElapsed", 6000}};
    board.onCommand = [&finished](RecordedBoard &b, const QByteArray &) {
        // Had the state been stored only after sending, this call would queue a second MAKESTOP
        // and the count would reach 2.
        if (b.sent.size() == 1)
            b.call("setRuntime", Q_ARG(QJsonObject, finished));
        b.answer("SCOREBOARD:ACK");
    };
    board.call("setRuntime", Q_ARG(QJsonObject, finished));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 1, 5000);
    QTest::qWait(200);
    QCOMPARE(board.sent.size(), 1);
}

// The board acknowledges at once, so the gap cannot come from waiting for an answer: after
// MAKESTART the next command is held for the full 400 ticks of 1 ms.
void TestScoreboardQueue::makeStartHoldsTheThread()
{
    RecordedBoard board("144:1:0", AbstractScoreboardController::Timing{1, 400});
    board.onCommand = ackEveryText;
    board.call("startNewRun", Q_ARG(QJsonObject, QJsonObject()));
    board.call("videoControl", Q_ARG(QJsonObject, QJsonObject()));
    QTRY_COMPARE_WITH_TIMEOUT(board.sent.size(), 2, 5000);
    QCOMPARE(board.sent.first(), QByteArray("SCOREBOARD:MAKESTART"));
    QVERIFY2(board.sentAt.at(1) - board.sentAt.at(0) >= 390, qPrintable(QString::number(board.sentAt.at(1))));
}

// With the product's timing a single wait is 500 ms, and the clear still has five copies to go. A
// limit of 200 ms therefore shows that destruction breaks off the wait and does not send the rest.
void TestScoreboardQueue::destroyingAWaitingControllerReturnsAtOnce()
{
    auto board = std::make_unique<RecordedBoard>("144:1:0");
    board->call("clearScoreboard");
    board->call("setRuntime",
                Q_ARG(QJsonObject, (QJsonObject{{"runState", "running"}, {"timeElapsed", 5000}})));
    QTRY_COMPARE_WITH_TIMEOUT(board->sent.size(), 1, 5000);
    // Both messages come from the destructor, so they are announced before it runs: the clear in
    // mid-wait and the running time queued behind it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("stopped with clear unsent"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("stopped with runtime unsent"));
    QElapsedTimer timer;
    timer.start();
    board.reset();
    QVERIFY2(timer.elapsed() < 200, qPrintable(QString::number(timer.elapsed())));
}

MIVARO_TEST_MAIN(TestScoreboardQueue)
#include "tst_scoreboardqueue.moc"
