/*
 * Turns script text into actions on the simulator, one line at a time. Input is cut into queued
 * lines, and step() runs them until one sets a wait; the wait is then checked again on a short
 * timer and whenever the simulator reports a change. Waits on the console have a deadline, and
 * missing it is recorded as a failure before the script moves on. Drag runs become a list of hits
 * sorted by time, which the wait check itself sends as they fall due.
 */
#include "simscript.h"

#include "controllersim.h"

#include <QTimer>

#include <algorithm>

namespace {

// Used by sync, expect and answers when the line gives no timeout of its own.
const int defaultTimeoutMs = 5000;
// A run waits for the operator's start, which may take a while.
const int startTimeoutMs = 20000;
// The speed trap sits before the finish line; 250 ms over it is a plausible trap time.
const int speedTrapBeforeFinishMs = 250;

// A missing field yields the fallback and counts as success, so callers check the number of fields
// first where a value is required. A field that is present but not a number fails.
bool readInt(const QStringList &fields, int index, int fallback, qint64 *value)
{
    if (index >= fields.size()) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = fields.at(index).toLongLong(&ok);
    return ok;
}

// "VERB on" or "VERB off".
bool readSwitch(const QStringList &fields, bool *on)
{
    if (fields.size() != 2 || (fields.at(1) != QLatin1String("on") && fields.at(1) != QLatin1String("off")))
        return false;
    *on = fields.at(1) == QLatin1String("on");
    return true;
}

} // namespace

SimScript::SimScript(ControllerSim *sim, double timeScale, QObject *parent)
    : QObject(parent), sim(sim), timeScale(timeScale), poll(new QTimer(this))
{
    clock.start();
    // Time limits and scheduled hits are noticed by this poll, at most about 5 ms late on an idle
    // event loop; changes in the simulator call step() directly.
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, &SimScript::step);
    connect(sim, &ControllerSim::changed, this, &SimScript::step);
}

// Keeps an unfinished line for the next chunk: "hit 1" followed by " 0\nqu" queues "hit 1 0" and
// holds "qu". Decoding whole lines also keeps a UTF-8 character split between chunks intact.
void SimScript::addInput(const QByteArray &chunk)
{
    partialLine += chunk;
    int end = 0;
    while ((end = partialLine.indexOf('\n')) >= 0) {
        lines.append(QString::fromUtf8(partialLine.left(end)));
        partialLine.remove(0, end + 1);
    }
    // Runs the step from the event loop and not inside the caller. If a wait is in progress, the
    // extra step merely checks it again.
    QTimer::singleShot(0, this, &SimScript::step);
}

void SimScript::endOfInput()
{
    // A last line without a newline would otherwise never be run.
    if (!partialLine.isEmpty()) {
        lines.append(QString::fromUtf8(partialLine));
        partialLine.clear();
    }
    QTimer::singleShot(0, this, &SimScript::step);
}

void SimScript::step()
{
    while (true) {
        if (waiting != Waiting::Nothing && !isWaitOver()) {
            poll->start();
            return;
        }
        // Cleared before the next line runs, so a line that sets no wait is followed at once by
        // the one after it.
        waiting = Waiting::Nothing;
        poll->stop();
        if (lines.isEmpty())
            return;
        // Blank and comment lines count too, so the numbers in messages match the script's own
        // lines.
        ++lineNumber;
        if (!runLine(lines.takeFirst()))
            return; // quit
    }
}

// More than a query: it sends due hits, uses up commands and starts, and reports missed deadlines.
// Once it returns true the wait must be cleared, as step() does, or the next call could consume or
// report a second time.
bool SimScript::isWaitOver()
{
    const qint64 now = clock.elapsed();
    switch (waiting) {
    case Waiting::Nothing:
        return true;
    case Waiting::Time:
        return now >= deadlineMs;
    case Waiting::DragRun:
        // The list is sorted by due time, so looking at the front is enough, and one late poll
        // sends everything that has become due.
        while (!scheduled.isEmpty() && scheduled.first().dueMs <= now) {
            const ScheduledHit hit = scheduled.takeFirst();
            sim->sendHit(hit.node, hit.signal, hit.timestampMs);
        }
        return scheduled.isEmpty();
    case Waiting::Sync:
        if (sim->isSynchronised())
            return true;
        break;
    case Waiting::Command:
        // Arrivals are counted against those already used, so a command that came before its
        // expect line still satisfies it. If command 24 arrived twice, two expect lines pass at
        // once and a third waits for another arrival.
        if (sim->receivedCount(awaitedCommand) > commandsConsumed.value(awaitedCommand)) {
            commandsConsumed[awaitedCommand] += 1;
            return true;
        }
        break;
    case Waiting::Answers:
        if (sim->unansweredHits() == 0)
            return true;
        break;
    case Waiting::Start:
        // Like commands, each start serves one run line, and one played before that line was
        // reached still counts.
        if (sim->startsPlayed() > startsConsumed) {
            ++startsConsumed;
            scheduleDragRun(runFields, sim->greenAtMs(), false);
            // The wait is now for the drag run, so checking again at once sends the hits already
            // due without waiting for the next poll.
            return isWaitOver();
        }
        break;
    }
    // The conditions were tested first, so one that is met in the same step as its deadline still
    // passes.
    if (now < deadlineMs)
        return false;
    switch (waiting) {
    case Waiting::Sync:
        sim->fail(QStringLiteral("line %1: the console did not set the clock").arg(lineNumber));
        break;
    case Waiting::Command:
        sim->fail(QStringLiteral("line %1: command %2 did not arrive").arg(lineNumber).arg(awaitedCommand));
        break;
    case Waiting::Start:
        sim->fail(QStringLiteral("line %1: no start-light sequence was started").arg(lineNumber));
        break;
    // Waiting for answers is the one case left here, since the plain pause and the drag run have
    // returned above.
    default:
        sim->fail(
            QStringLiteral("line %1: %2 hit(s) not answered").arg(lineNumber).arg(sim->unansweredHits()));
        break;
    }
    // A missed deadline also ends the wait, which lets the script go on.
    return true;
}

bool SimScript::runLine(const QString &line)
{
    // A # cuts off the rest of the line wherever it stands, also inside the text of a watcher
    // line.
    const QString text = line.section(QLatin1Char('#'), 0, 0).trimmed();
    if (text.isEmpty())
        return true;
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = fields.first();
    sim->log(QStringLiteral("script %1: %2").arg(lineNumber).arg(text));
    // Returns true because false means quit: an unreadable line is reported and the script
    // continues.
    const auto bad = [&] {
        sim->fail(QStringLiteral("line %1: cannot read \"%2\"").arg(lineNumber).arg(text));
        return true;
    };
    qint64 a = 0;
    qint64 b = 0;
    qint64 c = 0;
    if (verb == QLatin1String("wait")) {
        if (fields.size() != 2 || !readInt(fields, 1, 0, &a))
            return bad();
        waiting = Waiting::Time;
        deadlineMs = clock.elapsed() + a;
    } else if (verb == QLatin1String("sync") || verb == QLatin1String("answers")) {
        if (!readInt(fields, 1, defaultTimeoutMs, &a))
            return bad();
        waiting = verb == QLatin1String("sync") ? Waiting::Sync : Waiting::Answers;
        deadlineMs = clock.elapsed() + a;
    } else if (verb == QLatin1String("expect")) {
        if (fields.size() < 2 || !readInt(fields, 1, 0, &a) || !readInt(fields, 2, defaultTimeoutMs, &b))
            return bad();
        waiting = Waiting::Command;
        awaitedCommand = int(a);
        deadlineMs = clock.elapsed() + b;
    } else if (verb == QLatin1String("hit")) {
        if (fields.size() < 3 || !readInt(fields, 1, 0, &a) || !readInt(fields, 2, 0, &b) ||
            !readInt(fields, 3, 0, &c))
            return bad();
        // The hit is sent at once; the offset shifts only the time it carries.
        sim->sendHit(int(a), int(b), sim->clockMs() + c);
    } else if (verb == QLatin1String("drag")) {
        if (fields.size() != 7)
            return bad();
        scheduleDragRun(fields, sim->clockMs(), true);
    } else if (verb == QLatin1String("run")) {
        if (fields.size() != 7)
            return bad();
        // Kept until the green light is known, because the hits are timed from it.
        runFields = fields;
        waiting = Waiting::Start;
        deadlineMs = clock.elapsed() + startTimeoutMs;
    } else if (verb == QLatin1String("tree")) {
        static const QStringList trees{QStringLiteral("pro"), QStringLiteral("full"), QStringLiteral("off")};
        // The position in the list is cast to ControllerSim::Tree, so the order of the names must
        // match that enum. An unknown name gives -1 and is refused below.
        const int tree = fields.size() >= 2 ? int(trees.indexOf(fields.at(1))) : -1;
        if (tree < 0 || fields.size() > 3 || !readInt(fields, 2, -1, &a))
            return bad();
        sim->setTree(ControllerSim::Tree(tree), int(a));
    } else if (verb == QLatin1String("replies")) {
        bool on = false;
        if (!readSwitch(fields, &on))
            return bad();
        sim->setRepliesEnabled(on);
    } else if (verb == QLatin1String("watcher")) {
        if (fields.size() < 2)
            return bad();
        // Taken from the whole line and not from the split fields, so repeated spaces inside the
        // text survive.
        sim->sendStartWatcher(text.section(QLatin1Char(' '), 1).trimmed());
    } else if (verb == QLatin1String("statuses")) {
        bool on = false;
        if (!readSwitch(fields, &on))
            return bad();
        sim->setStatusesEnabled(on);
    } else if (verb == QLatin1String("quit")) {
        // This has to come before the exit code is worked out, so that unanswered hits turn it
        // into 1.
        if (sim->unansweredHits() > 0)
            sim->fail(QStringLiteral("%1 hit(s) still not answered at quit").arg(sim->unansweredHits()));
        emit finished(sim->failureCount() == 0 ? 0 : 1);
        return false;
    } else {
        return bad();
    }
    return true;
}

// Works in offsets from the green light until both lanes are collected, then turns each into a
// timestamp on the controllers' clock and a sending time on the script's own.
void SimScript::scheduleDragRun(const QStringList &fields, qint64 greenAt, bool withTree)
{
    struct Lane
    {
        int startSignal;
        int treeSignal;
        int offset; // first field of the lane
    };
    const Lane lanes[] = {{0, 7, 1}, {2, 8, 4}};
    QVector<ScheduledHit> hits;
    for (const Lane &lane : lanes) {
        // A dash in a lane's first field skips the lane. With both skipped the list stays empty
        // and the wait ends at once.
        if (fields.at(lane.offset) == QLatin1String("-"))
            continue;
        qint64 reaction = 0;
        qint64 sixtyFt = 0;
        qint64 elapsed = 0;
        if (!readInt(fields, lane.offset, 0, &reaction) || !readInt(fields, lane.offset + 1, 0, &sixtyFt) ||
            !readInt(fields, lane.offset + 2, 0, &elapsed)) {
            sim->fail(QStringLiteral("line %1: cannot read the drag run").arg(lineNumber));
            return;
        }
        // Offsets from the green light: tree, start beam, 60 ft, speed trap, finish.
        const int signal = lane.startSignal;
        if (withTree)
            hits.append({0, 1, lane.treeSignal, 0});
        // The elapsed time counts from the start beam, not from the green light. Reaction 500, 60
        // ft 1000 and elapsed 9000 give the start at 500, 60 ft at 1500, the speed trap at 9250
        // and the finish at 9500.
        hits.append({reaction, 1, signal, 0});
        hits.append({reaction + sixtyFt, 5, signal, 0});
        hits.append({reaction + elapsed - speedTrapBeforeFinishMs, 4, signal, 0});
        hits.append({reaction + elapsed, 2, signal, 0});
    }
    // Merges the lanes into one timeline. Stability matters for equal times: with a reaction of 0,
    // the tree hit still goes before the start beam.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const ScheduledHit &x, const ScheduledHit &y) { return x.dueMs < y.dueMs; });
    const qint64 now = clock.elapsed();
    for (ScheduledHit &hit : hits) {
        // The timestamp must be taken before dueMs is overwritten, and it is not scaled. With a
        // factor of 0.1 the finish at 9500 is sent after 950 ms but still carries green plus 9500.
        hit.timestampMs = greenAt + hit.dueMs;
        hit.dueMs = now + qint64(double(hit.dueMs) * timeScale);
    }
    scheduled += hits;
    waiting = Waiting::DragRun;
}
