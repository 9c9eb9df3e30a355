/*
 * Checks which drag lane wins and what result state each lane ends in, one table row per
 * situation. A row describes both lanes as plain run data, which is replayed as timestamped hits
 * into two fresh lane processors. Both lanes are then calculated, the winner is decided from the
 * pair, and the winner state is applied to each lane before the states are compared. Winner and
 * states are checked separately because a lane can win and still keep a foul or break-out state.
 */
#include "draglaneprocessor.h"
#include "dragrunmodel.h"
#include "resultstate.h"
#include "testharness.h"

using ResultText::MissingValue;

namespace {

// Shared time base in milliseconds. Reaction times count from here, so both lanes of a row sit on
// one clock and their finishes can be compared.
const qint64 T0 = 1781341200000;

// How one lane ran: reaction time (missing: no light start), elapsed time (missing:
// no finish), speed trap time in ms (0: no speed), dial-in, break-out index and a
// state forced by the operator (-1: none).
struct LaneRun
{
    // Negative values are real reactions (a start before T0), so absence needs MissingValue and
    // can't be tested by sign.
    qint32 rt = MissingValue;
    qint32 et = MissingValue;
    bool started = true;
    int trapMs = 0;
    qint32 dialIn = 0;
    qint32 breakOutET = 0;
    int forcedState = -1;
    bool startViolation = false;

    // The with... and forced helpers change a copy, so they work on temporaries and can be
    // chained: finished(400, 6400).withDialIn(6410).withIndex(6600) carries both limits.
    LaneRun withTrap(int ms) const
    {
        return LaneRun(*this).set([ms](LaneRun &r) { r.trapMs = ms; });
    }
    LaneRun withDialIn(qint32 ms) const
    {
        return LaneRun(*this).set([ms](LaneRun &r) { r.dialIn = ms; });
    }
    LaneRun withIndex(qint32 ms) const
    {
        return LaneRun(*this).set([ms](LaneRun &r) { r.breakOutET = ms; });
    }
    LaneRun forced(int state) const
    {
        return LaneRun(*this).set([state](LaneRun &r) { r.forcedState = state; });
    }
    LaneRun withViolation() const
    {
        return LaneRun(*this).set([](LaneRun &r) { r.startViolation = true; });
    }

    // Changes the object it is called on and returns a copy. The const helpers therefore call it
    // on a fresh LaneRun(*this), not on themselves.
    template <typename F>
    LaneRun set(F f)
    {
        f(*this);
        return *this;
    }
};

LaneRun finished(qint32 rt, qint32 et)
{
    LaneRun run;
    run.rt = rt;
    run.et = et;
    return run;
}

LaneRun startedOnly(qint32 rt)
{
    LaneRun run;
    run.rt = rt;
    return run;
}

LaneRun notStarted()
{
    LaneRun run;
    run.started = false;
    return run;
}

// Finish hit without a start hit.
LaneRun finishWithoutStart(qint32 et)
{
    LaneRun run;
    run.started = false;
    run.et = et;
    return run;
}

// Feeds the lane's hits as its controllers would: left signals 0/7, right 2/8.
void runLane(DragLaneProcessor &lane, const LaneRun &run, bool isLeft)
{
    const int sensor = isLeft ? 0 : 2;
    lane.setDialIn(run.dialIn);
    lane.setBreakOutET(run.breakOutET);
    // Sent to both lanes ahead of the other hits, even for notStarted().
    lane.processHit(1, 15, T0 - 1000, false);
    if (run.startViolation)
        lane.processHit(1, isLeft ? 30 : 31, T0 - 500, false);
    if (run.rt != MissingValue)
        lane.processHit(1, isLeft ? 7 : 8, T0, false);
    // Without a reaction time the start falls back to T0, so finishWithoutStart(6400) still
    // finishes at T0 + 6400. With -20 the start lies at T0 - 20, earlier than the light hit that
    // was passed in just before it.
    const qint64 start = T0 + (run.rt != MissingValue ? run.rt : 0);
    if (run.started)
        lane.processHit(1, sensor, start, false);
    if (run.et != MissingValue) {
        const qint64 finish = start + run.et;
        lane.processHit(2, sensor, finish, false);
        // The trap hit is passed in after the finish but stamped trapMs before it, so calls don't
        // follow time order. A shorter trap time means a higher speed.
        if (run.trapMs > 0)
            lane.processHit(4, sensor, finish - run.trapMs, false);
    }
    // Tested with >= 0 because -1 stands for no forced state. The state is set after the hits have
    // been passed in.
    if (run.forcedState >= 0) {
        lane.setResultState(run.forcedState);
        lane.setForceResultState(true);
    }
}

} // namespace

// Lets QtTest store LaneRun in a table column. It must stand outside the namespace and needs the
// type to be default constructible and copyable.
Q_DECLARE_METATYPE(LaneRun)

class TestDragWinner : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs this with winner() by the _data suffix. Column names and types must match the
    // QFETCH calls there, hence the int() casts on the states.
    void winner_data()
    {
        QTest::addColumn<LaneRun>("left");
        QTest::addColumn<LaneRun>("right");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<int>("leftState");
        QTest::addColumn<int>("rightState");

        using S = ResultState;
        // Finish order.
        QTest::newRow("left finishes first")
            << finished(400, 6400) << finished(400, 6500) << "left" << int(S::Win) << int(S::Finished);
        // Reaction counts: left ends at 450 + 6400 = 6850, right at 300 + 6500 = 6800, so right
        // wins with the longer elapsed time.
        QTest::newRow("right finishes first")
            << finished(450, 6400) << finished(300, 6500) << "right" << int(S::Finished) << int(S::Win);
        QTest::newRow("neither finished")
            << startedOnly(400) << startedOnly(380) << "none" << int(S::NotFinished) << int(S::NotFinished);
        QTest::newRow("nobody ran") << notStarted() << notStarted() << "none" << int(S::NotStarted)
                                    << int(S::NotStarted);

        // One finisher.
        QTest::newRow("lone finisher, other not started")
            << finished(400, 6400) << notStarted() << "left" << int(S::Win) << int(S::NotStarted);
        QTest::newRow("fouled lone finisher, other never started")
            << finished(-20, 6400) << notStarted() << "left" << int(S::FoulStart) << int(S::NotStarted);
        // No winner yet, as the running lane may still finish cleanly. In the row above the other
        // lane never started, so the fouled finisher wins.
        QTest::newRow("fouled lone finisher, other still running")
            << finished(-20, 6400) << startedOnly(400) << "none" << int(S::FoulStart) << int(S::NotFinished);
        QTest::newRow("lone finisher, other still running")
            << startedOnly(400) << finished(380, 6400) << "right" << int(S::NotFinished) << int(S::Win);
        QTest::newRow("fouled lone finisher, other wrong start")
            << finishWithoutStart(6400) << finished(-20, 6400) << "right" << int(S::WrongStart)
            << int(S::FoulStart);
        QTest::newRow("start violation is a wrong start")
            << finished(400, 6300).withViolation() << finished(420, 6400) << "right" << int(S::WrongStart)
            << int(S::Win);

        // Fouls.
        QTest::newRow("both foul, right closer to zero")
            << finished(-20, 6400) << finished(-5, 6500) << "right" << int(S::FoulStart) << int(S::FoulStart);
        // Finish order is ignored when both foul: right ends at 6380 and left at 6495, but -5 is
        // closer to zero than -20.
        QTest::newRow("both foul, left closer to zero")
            << finished(-5, 6500) << finished(-20, 6400) << "left" << int(S::FoulStart) << int(S::FoulStart);
        QTest::newRow("only the faster left fouls")
            << finished(-1, 6000) << finished(400, 6500) << "right" << int(S::FoulStart) << int(S::Win);
        QTest::newRow("only the faster right fouls")
            << finished(400, 6500) << finished(-1, 6000) << "left" << int(S::Win) << int(S::FoulStart);

        // Break-outs.
        QTest::newRow("left under the index")
            << finished(400, 6499).withIndex(6500) << finished(400, 6600).withIndex(6500) << "right"
            << int(S::BreakOut) << int(S::Win);
        QTest::newRow("right under the index")
            << finished(400, 6600).withIndex(6500) << finished(400, 6450).withIndex(6500) << "left"
            << int(S::Win) << int(S::BreakOut);
        // A break-out beats a foul, yet the winning lane keeps BreakOut instead of becoming Win.
        QTest::newRow("left breaks out, right fouled")
            << finished(400, 6400).withDialIn(6450) << finished(-10, 6600).withDialIn(6500) << "left"
            << int(S::BreakOut) << int(S::FoulStart);
        QTest::newRow("right breaks out, left fouled")
            << finished(-10, 6600) << finished(400, 6400).withIndex(6500) << "right" << int(S::FoulStart)
            << int(S::BreakOut);
        QTest::newRow("break-out and foul on one lane")
            << finished(-10, 6400).withIndex(6500) << finished(400, 6600) << "right" << int(S::FoulStart)
            << int(S::Win);
        // Left is under by 50 and right by 200, so left wins although right finishes first (6700
        // against 6800).
        QTest::newRow("both under their dial-ins, left by less")
            << finished(400, 6400).withDialIn(6450) << finished(400, 6300).withDialIn(6500) << "left"
            << int(S::BreakOut) << int(S::BreakOut);
        QTest::newRow("both under the index, right by less")
            << finished(400, 6480).withIndex(6500) << finished(400, 6490).withIndex(6500) << "right"
            << int(S::BreakOut) << int(S::BreakOut);
        // Left is 10 under its dial-in but 200 under its index. Only the dial-in makes it beat
        // right, which is 50 under.
        QTest::newRow("dial-in counts before the index")
            << finished(400, 6400).withDialIn(6410).withIndex(6600) << finished(400, 6450).withIndex(6500)
            << "left" << int(S::BreakOut) << int(S::BreakOut);
        // Closeness to the dial-in doesn't matter here: left is 500 over and right 100 over, but
        // left ends at 6900 and right at 7500.
        QTest::newRow("dial-ins without break-out: earlier finish")
            << finished(400, 6500).withDialIn(6000) << finished(400, 7100).withDialIn(7000) << "left"
            << int(S::Win) << int(S::Finished);

        // Equal finishes.
        QTest::newRow("equal finish, higher speed left")
            << finished(400, 6400).withTrap(250) << finished(400, 6400).withTrap(260) << "left" << int(S::Win)
            << int(S::Finished);
        QTest::newRow("equal finish, higher speed right")
            << finished(400, 6400).withTrap(262) << finished(400, 6400).withTrap(250) << "right"
            << int(S::Finished) << int(S::Win);
        QTest::newRow("equal finish, equal speed")
            << finished(400, 6400).withTrap(250) << finished(400, 6400).withTrap(250) << "none"
            << int(S::Finished) << int(S::Finished);
        // Both end at 6800. Right is faster through the trap (250 against 300), but with two
        // dial-ins the reaction of 300 beats 400.
        QTest::newRow("equal finish, dial-ins: smaller reaction")
            << finished(300, 6500).withDialIn(6000).withTrap(300)
            << finished(400, 6400).withDialIn(6000).withTrap(250) << "left" << int(S::Win)
            << int(S::Finished);
        // Same times as the row above, but with a dial-in on one lane only the trap speed decides,
        // so right wins.
        QTest::newRow("equal finish, one dial-in: speed decides")
            << finished(300, 6500).withDialIn(6000).withTrap(300) << finished(400, 6400).withTrap(250)
            << "right" << int(S::Finished) << int(S::Win);

        // Forced states.
        QTest::newRow("forced win on the slower lane")
            << finished(400, 6400) << finished(400, 6500).forced(S::Win) << "right" << int(S::Finished)
            << int(S::Win);
        // Right would win on time, 6800 against 6900. It also keeps its forced Win state after
        // losing.
        QTest::newRow("forced win on both lanes goes left")
            << finished(400, 6500).forced(S::Win) << finished(400, 6400).forced(S::Win) << "left"
            << int(S::Win) << int(S::Win);
        QTest::newRow("forced win before any hit")
            << notStarted().forced(S::Win) << notStarted() << "left" << int(S::Win) << int(S::NotStarted);
        QTest::newRow("other lane technical failure")
            << finished(400, 6400) << startedOnly(400).forced(S::TechFail) << "left" << int(S::Win)
            << int(S::TechFail);
        QTest::newRow("faster lane disqualified")
            << finished(400, 6400).forced(S::Disqual) << finished(400, 6500) << "right" << int(S::Disqual)
            << int(S::Win);
        QTest::newRow("forced foul keeps its state")
            << finished(400, 6400).forced(S::FoulStart) << finished(400, 6500) << "right" << int(S::FoulStart)
            << int(S::Win);
        // Left wins but stays Finished, since applying the winner state leaves a forced state
        // alone.
        QTest::newRow("forced finished wins normally")
            << finished(400, 6400).forced(S::Finished) << finished(400, 6500) << "left" << int(S::Finished)
            << int(S::Finished);
    }

    void winner()
    {
        QFETCH(LaneRun, left);
        QFETCH(LaneRun, right);
        QFETCH(QString, winner);
        QFETCH(int, leftState);
        QFETCH(int, rightState);

        DragLaneProcessor leftLane;
        DragLaneProcessor rightLane;
        runLane(leftLane, left, true);
        runLane(rightLane, right, false);
        // Both lanes must be calculated before decideWinner compares them.
        leftLane.calculate();
        rightLane.calculate();

        // A mismatch leaves the function here, so below this line the expected winner equals the
        // decided one and can drive applyWinnerState. For "none" both lanes get false.
        QCOMPARE(DragRunModel::decideWinner(leftLane, rightLane), winner);
        DragRunModel::applyWinnerState(leftLane, winner == QLatin1String("left"));
        DragRunModel::applyWinnerState(rightLane, winner == QLatin1String("right"));
        QCOMPARE(leftLane.resultState(), leftState);
        QCOMPARE(rightLane.resultState(), rightState);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file.
MIVARO_TEST_MAIN(TestDragWinner)
#include "tst_dragwinner.moc"
