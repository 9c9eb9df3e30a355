#pragma once

#include <QJsonObject>
#include <QObject>
#include <QThread>
#include <QVector>

// Plays the run being timed where the timing link meets it: it takes the hits and
// emits the winner and the start preparation, with the names the run model uses.
class RunModelStandIn : public QObject
{
    Q_OBJECT

public:
    struct Hit
    {
        int nodeId;
        int signalId;
        qlonglong timestamp;
        bool force;
        bool onOwnThread;
    };

    QVector<Hit> hits() const { return received; }

    // The earliest finish (node 2, signal 0 left, 2 right): 0 left, 1 right, -1 none yet.
    int firstFinisher() const
    {
        const Hit *first = nullptr;
        for (const Hit &hit : received) {
            if (hit.nodeId == 2 && (hit.signalId == 0 || hit.signalId == 2) &&
                (!first || hit.timestamp < first->timestamp))
                first = &hit;
        }
        return first ? (first->signalId == 0 ? 0 : 1) : -1;
    }

signals:
    void displayWinner(int lane);
    void resultStatePreForced(QJsonObject data);
    void prepareStart(QJsonObject json);

public slots:
    void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool force)
    {
        received.append({nodeId, signalId, timestamp, force, QThread::currentThread() == thread()});
    }

private:
    QVector<Hit> received;
};
