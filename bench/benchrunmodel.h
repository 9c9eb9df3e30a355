#pragma once

#include "benchstats.h"
#include "benchsupport.h"
#include "dragrunmodel.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <unistd.h>

#include <atomic>

// When each step of one hit's way happened, on the steady clock, from the
// threads that take them. Only one hit is in flight at a time.
struct HitTrace
{
    std::atomic<qint64> linkEmitted{0};
    std::atomic<qint64> modelEntered{0};
    std::atomic<qint64> hitProcessed{0}; // processHitLane returned: routed, calculated, logged
    std::atomic<qint64> resultEmitted{0};
    std::atomic<qint64> modelLeft{0};
    std::atomic<qint64> resultArrived{0};

    void clear()
    {
        linkEmitted = modelEntered = hitProcessed = resultEmitted = modelLeft = resultArrived = 0;
    }
};

// The drag run model with the hit path timed around the product's own
// processHitLane, and the pieces of that path timed one by one.
class BenchRunModel : public DragRunModel
{
    Q_OBJECT

public:
    explicit BenchRunModel(HitTrace *trace) : DragRunModel(0, nullptr, DeferredStart{}), m_trace(trace)
    {
        startThread();
    }

    using DragRunModel::processHitLane;

    struct Pieces
    {
        BenchSamples document, serialise, lastRunFile, lastRunFileGiven, dailyLog, plainWrite, syncedWrite;
    };

    // Called in the model's thread, on the run as it stands.
    void measurePieces(int repetitions, Pieces *pieces)
    {
        const QString logLine = QStringLiteral("NODEID:\t1\tSIGNALID:\t0\tTIMESTAMP:\t%1\t\t12:00:00.000\t\t"
                                               "12:00:00.001")
                                    .arg(QDateTime::currentMSecsSinceEpoch());
        for (int i = 0; i < repetitions; ++i) {
            qint64 t = Bench::nowNs();
            const QJsonObject document = runResultsJson(true);
            pieces->document.add(Bench::nowNs() - t);
            t = Bench::nowNs();
            const QByteArray bytes = QJsonDocument(document).toJson(QJsonDocument::Indented);
            pieces->serialise.add(Bench::nowNs() - t);
            t = Bench::nowNs();
            saveLastRun();
            pieces->lastRunFile.add(Bench::nowNs() - t);
            t = Bench::nowNs();
            saveLastRun(document);
            pieces->lastRunFileGiven.add(Bench::nowNs() - t);
            t = Bench::nowNs();
            appendToDailyLog(logLine);
            pieces->dailyLog.add(Bench::nowNs() - t);
            // The same bytes written in place, without and with a flush to the disk: the
            // difference is what the durable replacement of the file costs.
            QFile file(m_dataFolder + QStringLiteral("/bench-plain.json"));
            t = Bench::nowNs();
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
                file.write(bytes);
            pieces->plainWrite.add(Bench::nowNs() - t);
            t = Bench::nowNs();
            ::fdatasync(file.handle());
            pieces->syncedWrite.add(Bench::nowNs() - t);
        }
    }

signals:
    void hitHandled();

public slots:
    void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit) override
    {
        m_trace->modelEntered = Bench::nowNs();
        DragRunModel::processHitLane(nodeId, signalId, timestamp, forceHit);
        m_trace->hitProcessed = Bench::nowNs();
        // The document and "lastrun.json" follow in a call the hit queued; this one comes after it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_trace->modelLeft = Bench::nowNs();
                emit hitHandled();
            },
            Qt::QueuedConnection);
    }

private:
    HitTrace *m_trace;
};
