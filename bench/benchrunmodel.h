#pragma once

#include "benchstats.h"
#include "benchsupport.h"
#include "dragrunmodel.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

// When each step of one hit's way happened, on the steady clock, from the
// threads that take them. Only one hit is in flight at a time.
struct HitTrace
{
    std::atomic<qint64> linkEmitted{0};
    std::atomic<qint64> modelEntered{0};
    std::atomic<qint64> resultEmitted{0};
    // processHitLane returned: published, "lastrun.json" replaced, daily log appended.
    std::atomic<qint64> hitProcessed{0};
    std::atomic<qint64> resultArrived{0};

    void clear() { linkEmitted = modelEntered = resultEmitted = hitProcessed = resultArrived = 0; }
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
        BenchSamples document, serialise, lastRunFile, lastRunFileGiven, dailyLog, plainWrite, syncedWrite,
            durableWrite;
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
            file.close();
            pieces->durableWrite.add(durableWrite(bytes));
        }
    }

    // The floor of a durable replacement: the same bytes written to a new file beside the
    // old one, flushed to the disk and renamed over it, with the plain system calls.
    qint64 durableWrite(const QByteArray &bytes)
    {
        const QByteArray target = QFile::encodeName(m_dataFolder + QStringLiteral("/bench-durable.json"));
        const QByteArray temporary = target + ".new";
        const qint64 t = Bench::nowNs();
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size())
                ::fdatasync(fd);
            ::close(fd);
            ::rename(temporary.constData(), target.constData());
        }
        return Bench::nowNs() - t;
    }

public slots:
    void processHitLane(int nodeId, int signalId, qlonglong timestamp, bool forceHit) override
    {
        m_trace->modelEntered = Bench::nowNs();
        // Publishes the document, then replaces "lastrun.json" and appends the daily log.
        DragRunModel::processHitLane(nodeId, signalId, timestamp, forceHit);
        m_trace->hitProcessed = Bench::nowNs();
    }

private:
    HitTrace *m_trace;
};
