#pragma once

// One per-scoreboard controller under test with a recording connection: every
// command it emits is kept with the milliseconds since the start, and an answer
// policy may reply by name into the controller's thread.
#include "abstractscoreboardcontroller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <functional>
#include <memory>

class RecordedBoard : public QObject
{
    Q_OBJECT

public:
    explicit RecordedBoard(const QString &id, AbstractScoreboardController::Timing timing = {})
        : controller(new AbstractScoreboardController(id, timing))
    {
        clock.start();
        connect(controller.get(), &AbstractScoreboardController::sendToScoreboard, this, &RecordedBoard::take,
                Qt::QueuedConnection);
    }

    void call(const char *slot, QGenericArgument first = QGenericArgument(),
              QGenericArgument second = QGenericArgument())
    {
        QMetaObject::invokeMethod(controller.get(), slot, Qt::QueuedConnection, first, second);
    }
    void answer(const QByteArray &bytes) { call("scoreboardAnswerReceived", Q_ARG(QByteArray, bytes)); }
    int count(const QByteArray &command) const { return int(std::count(sent.begin(), sent.end(), command)); }

    std::unique_ptr<AbstractScoreboardController> controller;
    QVector<QByteArray> sent;
    QVector<qint64> sentAt;
    // Called for every command taken; may answer.
    std::function<void(RecordedBoard &, const QByteArray &)> onCommand;

public slots:
    void take(QByteArray data, QString)
    {
        sent.append(data);
        sentAt.append(clock.elapsed());
        if (onCommand)
            onCommand(*this, data);
    }

private:
    QElapsedTimer clock;
};
