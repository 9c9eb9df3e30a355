#pragma once

// Calls into a run model's thread, reads of its files and of its lanes, shared by the
// tests of the run models and lanes of the other competition kinds.

#include "dragrunmodel.h"
#include "testharness.h"
#include "timedhit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace RunModelCalls {

// An empty data folder with its logs folder, as the program finds it at start-up.
inline void freshDataFolder()
{
    QDir(MivaroTest::dataFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + QStringLiteral("/logs")));
}

inline QString lastRunPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/lastrun.json");
}

inline QJsonObject readLastRun()
{
    QFile file(lastRunPath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline void writeLastRun(const QJsonObject &document)
{
    QFile file(lastRunPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = QJsonDocument(document).toJson();
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Calls a slot by name in the model's thread, as the facade does, and waits for it.
template <typename... Args>
void call(QObject *model, const char *slot, Args... args)
{
    QVERIFY2(QMetaObject::invokeMethod(model, slot, Qt::BlockingQueuedConnection,
                                       QArgument<Args>(QMetaType::typeName(qMetaTypeId<Args>()), args)...),
             slot);
}

// Returns once the model's thread has handled everything queued to it so far, such as
// the publication and the last run file that follow a hit.
inline void settle(QObject *model)
{
    QVERIFY(QMetaObject::invokeMethod(
        model, [] {}, Qt::BlockingQueuedConnection));
}

// A hit as the timing link delivers it, run to completion in the model's thread,
// its publication and last run file included.
inline void feed(DragRunModel *model, int nodeId, int signalId, qint64 timestamp, bool force = false)
{
    QVERIFY(QMetaObject::invokeMethod(model, "processHitLane", Qt::BlockingQueuedConnection,
                                      Q_ARG(int, nodeId), Q_ARG(int, signalId), Q_ARG(qlonglong, timestamp),
                                      Q_ARG(bool, force)));
    settle(model);
}

// A script of hits, fed one after the other.
inline void feed(DragRunModel *model, const QVector<TimedHit> &hits)
{
    for (const TimedHit &hit : hits)
        feed(model, hit.nodeId, hit.signalId, hit.timestamp);
}

// The full run document, built in the model's thread.
inline QJsonObject document(DragRunModel *model)
{
    QJsonObject result;
    [&] {
        QVERIFY(QMetaObject::invokeMethod(model, "runResultsJson", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(QJsonObject, result), Q_ARG(bool, true)));
    }();
    return result;
}

inline QJsonObject lane(DragRunModel *model, const char *laneName)
{
    return document(model).value(QLatin1String(laneName)).toObject();
}

// The used marks of a lane's hits, in time order.
inline QVector<bool> usedMarks(const DragLaneProcessor &lane)
{
    QVector<bool> marks;
    for (const Hit &hit : lane.hits())
        marks.append(hit.isUsed);
    return marks;
}

// The document without the moment it was built.
inline QJsonObject withoutUpdateTs(QJsonObject document)
{
    document.remove(QStringLiteral("updateTs"));
    return document;
}

// A run document as the store keeps it: the lanes without their timestamps, so that
// the hits alone tell them on loading.
inline QJsonObject storedForm(QJsonObject document)
{
    for (const char *laneName : {"left", "right"}) {
        QJsonObject laneResult = document.value(QLatin1String(laneName)).toObject();
        for (const char *key :
             {"startLaneTimestamp", "_18MileLaneTimestamp", "_60ftLaneTimestamp", "spdLaneTimestamp",
              "finLaneTimestamp", "runStartedTimestamp", "limitSwitchTimestamp", "partialFinishTimestamp"})
            laneResult.remove(QLatin1String(key));
        document.insert(QLatin1String(laneName), laneResult);
    }
    return document;
}

// The last run file holds the model's run as it stands and, when the operation
// published a document, every value that document showed.
inline void verifyLastRunMatches(DragRunModel *model, const QJsonObject &published, const QString &step)
{
    const QJsonObject file = readLastRun();
    QVERIFY2(!file.isEmpty(), qPrintable(step));
    QCOMPARE(withoutUpdateTs(file), withoutUpdateTs(document(model)));
    if (published.isEmpty())
        return;
    static const QStringList singleEmissionKeys = {
        "updateTs", "isFull", "isEmpty", "forceScoreboardUpdate", "skipPairRequest", "requestTs"};
    for (auto it = published.constBegin(); it != published.constEnd(); ++it) {
        if (singleEmissionKeys.contains(it.key()))
            continue;
        if (it.key() == QLatin1String("left") || it.key() == QLatin1String("right")) {
            const QJsonObject publishedLane = it.value().toObject();
            const QJsonObject fileLane = file.value(it.key()).toObject();
            for (auto laneIt = publishedLane.constBegin(); laneIt != publishedLane.constEnd(); ++laneIt)
                QVERIFY2(fileLane.value(laneIt.key()) == laneIt.value(),
                         qPrintable(step + ": " + it.key() + "." + laneIt.key()));
        } else {
            QVERIFY2(file.value(it.key()) == it.value(), qPrintable(step + ": " + it.key()));
        }
    }
}

} // namespace RunModelCalls
