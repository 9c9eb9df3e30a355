/*
 * Queues script lines and runs them in order until one has to wait. Input is cut into lines, and
 * step() takes them off the queue, passing each to runLine(), which acts on the simulator or only
 * notes what to wait for. While a wait is open, step() comes back both when the simulator reports
 * a change and from a short timer, which is what notices a deadline. A line that is not understood
 * or an expectation that times out is recorded as a failure and the script goes on; the failure
 * count decides the exit code at "quit".
 */
#include "boardscript.h"

#include "scoreboardsim.h"

#include <QJsonDocument>
#include <QTimer>

#include <cstdio>

namespace {

const int defaultTimeoutMs = 5000;

// A missing field takes the fallback and is no error. A field that is there must be a whole number
// of zero or more.
bool readNumber(const QStringList &fields, int index, int fallback, int *value)
{
    if (index >= fields.size()) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = fields.at(index).toInt(&ok);
    return ok && *value >= 0;
}

bool readSwitch(const QStringList &fields, bool *on)
{
    if (fields.size() != 2 || (fields.at(1) != QLatin1String("on") && fields.at(1) != QLatin1String("off")))
        return false;
    *on = fields.at(1) == QLatin1String("on");
    return true;
}

} // namespace

BoardScript::BoardScript(ScoreboardSim *sim, QObject *parent)
    : QObject(parent), sim(sim), poll(new QTimer(this))
{
    clock.start();
    poll->setInterval(5);
    connect(poll, &QTimer::timeout, this, &BoardScript::step);
    connect(sim, &ScoreboardSim::changed, this, &BoardScript::step);
}

// A chunk may end in the middle of a line or even of a UTF-8 character, so bytes are decoded only
// once their newline has come. step() is put off to the event loop, so no script line runs inside
// the caller's call.
void BoardScript::addInput(const QByteArray &chunk)
{
    partialLine += chunk;
    int end = 0;
    while ((end = partialLine.indexOf('\n')) >= 0) {
        lines.append(QString::fromUtf8(partialLine.left(end)));
        partialLine.remove(0, end + 1);
    }
    QTimer::singleShot(0, this, &BoardScript::step);
}

// A last line without a newline still counts. The end of input does not end the script: queued
// lines and waits go on, and only "quit" emits finished.
void BoardScript::endOfInput()
{
    if (!partialLine.isEmpty()) {
        lines.append(QString::fromUtf8(partialLine));
        partialLine.clear();
    }
    QTimer::singleShot(0, this, &BoardScript::step);
}

void BoardScript::step()
{
    while (true) {
        if (waiting != Waiting::Nothing && !isWaitOver()) {
            poll->start();
            return;
        }
        // The old wait is cleared before the next line runs, because that line may set a new one,
        // which the top of the loop then tests.
        waiting = Waiting::Nothing;
        poll->stop();
        if (lines.isEmpty())
            return;
        // Blank lines and comments are counted too, so the number in a failure message matches the
        // script's own lines.
        ++lineNumber;
        const QString line = lines.takeFirst();
        if (!runLine(line))
            sim->fail(QStringLiteral("script line %1 not understood: %2").arg(lineNumber).arg(line));
    }
}

bool BoardScript::isWaitOver()
{
    if (waiting == Waiting::Time)
        return clock.elapsed() >= deadlineMs;
    // The count is tested before the deadline, so an expectation that has been met passes even if
    // this check comes late. The simulator's count is compared as it stands, with nothing
    // subtracted for what it was when the line ran.
    if (sim->takenCount(awaitedName, QString()) >= awaitedCount)
        return true;
    if (clock.elapsed() >= deadlineMs) {
        sim->fail(QStringLiteral("expected %1 × %2, got %3")
                      .arg(awaitedCount)
                      .arg(awaitedName)
                      .arg(sim->takenCount(awaitedName, QString())));
        // A timeout also ends the wait, so that the lines after it still run.
        return true;
    }
    return false;
}

bool BoardScript::takeBoardId(QStringList &fields, QString *id)
{
    id->clear();
    if (fields.size() > 1 && fields.last().contains(QLatin1Char(':'))) {
        *id = fields.takeLast();
        return sim->knowsBoard(*id);
    }
    return true;
}

// Returns false only for a line it does not understand, which step() turns into a failure. A #
// cuts off the rest of the line for every verb, "say" included.
bool BoardScript::runLine(const QString &rawLine)
{
    const QString line = rawLine.section(QLatin1Char('#'), 0, 0).trimmed();
    if (line.isEmpty())
        return true;
    QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = fields.first();
    sim->log(QStringLiteral("script %1").arg(line));

    if (verb == QLatin1String("say")) {
        // The text comes from the whole line and not from the split fields, which keeps repeated
        // spaces inside it.
        std::printf("%s\n", qPrintable(line.mid(4)));
        std::fflush(stdout);
        return true;
    }
    if (verb == QLatin1String("quit")) {
        // The queue is emptied after the signal, so step() finds nothing more to run once this
        // returns.
        emit finished(sim->failureCount() == 0 ? 0 : 1);
        lines.clear();
        return true;
    }
    if (verb == QLatin1String("wait")) {
        int ms = 0;
        if (fields.size() != 2 || !readNumber(fields, 1, 0, &ms))
            return false;
        waiting = Waiting::Time;
        // Deadlines are points on the script's clock, not durations: a wait of 300 that starts at
        // 1200 ends at 1500.
        deadlineMs = clock.elapsed() + ms;
        return true;
    }
    if (verb == QLatin1String("expect")) {
        int count = 0;
        int timeout = 0;
        // The count defaults to 1 and the timeout to defaultTimeoutMs, so "expect NAME 3" waits up
        // to 5000 ms for three. A timeout can be given only together with a count.
        if (fields.size() < 2 || fields.size() > 4 || !readNumber(fields, 2, 1, &count) ||
            !readNumber(fields, 3, defaultTimeoutMs, &timeout))
            return false;
        waiting = Waiting::Command;
        awaitedName = fields.at(1);
        awaitedCount = count;
        deadlineMs = clock.elapsed() + timeout;
        return true;
    }
    if (verb == QLatin1String("announcements")) {
        bool on = false;
        if (!readSwitch(fields, &on))
            return false;
        sim->setAnnouncementsEnabled(on);
        return true;
    }

    // The verbs above take no board id. From here on a trailing id is removed first, so the field
    // counts below leave it out: "ack late 200" has three fields with or without one.
    QString id;
    if (!takeBoardId(fields, &id))
        return false;
    if (verb == QLatin1String("announce") && fields.size() == 1) {
        sim->announce(id);
        return true;
    }
    if (verb == QLatin1String("playvideo")) {
        bool on = false;
        if (!readSwitch(fields, &on))
            return false;
        sim->setPlayVideo(id, on);
        return true;
    }
    if (verb == QLatin1String("temps") && fields.size() == 2) {
        if (fields.at(1) == QLatin1String("off")) {
            sim->setTemperatures(id, QByteArray());
            return true;
        }
        const QByteArray json = fields.at(1).toUtf8();
        if (!QJsonDocument::fromJson(json).isObject())
            return false;
        sim->setTemperatures(id, json);
        return true;
    }
    if (verb == QLatin1String("ackform") && fields.size() == 2) {
        const QString form = fields.at(1);
        if (form == QLatin1String("plain"))
            sim->setAckForm(id, ScoreboardSim::AckForm::Plain);
        else if (form == QLatin1String("node"))
            sim->setAckForm(id, ScoreboardSim::AckForm::Node);
        else if (form == QLatin1String("split"))
            sim->setAckForm(id, ScoreboardSim::AckForm::Split);
        else
            return false;
        return true;
    }
    if (verb == QLatin1String("ack") && fields.size() >= 2) {
        const QString mode = fields.at(1);
        if (mode == QLatin1String("prompt") && fields.size() == 2)
            sim->setAckMode(id, ScoreboardSim::AckMode::Prompt);
        else if (mode == QLatin1String("never") && fields.size() == 2)
            sim->setAckMode(id, ScoreboardSim::AckMode::Never);
        else if (mode == QLatin1String("wrong-seq") && fields.size() == 2)
            sim->setAckMode(id, ScoreboardSim::AckMode::WrongSequence);
        else if (mode == QLatin1String("drop-first") && fields.size() <= 3)
            sim->setAckMode(id, ScoreboardSim::AckMode::DropFirst, 0, fields.value(2));
        else if (mode == QLatin1String("late") && fields.size() == 3) {
            int ms = 0;
            if (!readNumber(fields, 2, 0, &ms))
                return false;
            sim->setAckMode(id, ScoreboardSim::AckMode::Late, ms);
        } else {
            return false;
        }
        return true;
    }
    return false;
}
