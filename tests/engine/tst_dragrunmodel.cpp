/*
 * Drives DragRunModel and its moto gymkhana and sprint variants with timed hits and checks what
 * comes out: published documents, winner signals, "lastrun.json" and the daily log. The model
 * works in a thread of its own, so the helpers reach it through queued or blocking queued calls,
 * and a test reads results only once that thread has caught up. Tests are tied together only by
 * the data folder, which init() empties, because a model of the current run restores the last run
 * it finds there. A test of such a restore has to put the file in place first, connect its spies
 * next and start the thread last.
 */
#include "dragrunmodel.h"
#include "motogymkhanarunmodel.h"
#include "resultstate.h"
#include "sprintrunmodelstartfin.h"
#include "testharness.h"
#include "timedhit.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// A whole drag run as the controllers report it: one light start for both lanes,
// starts, 60 ft, 1/8 mile, speed traps and finishes, one hit on a signal no lane
// takes, a repeated finish and a late second finish.
const QVector<TimedHit> dragRun = {
    {1, 6, T0},         {1, 0, T0 + 412},   {1, 2, T0 + 389},  {5, 0, T0 + 2262}, {5, 2, T0 + 2291},
    {12, 0, T0 + 4513}, {12, 2, T0 + 4577}, {3, 9, T0 + 5000}, {4, 0, T0 + 6562}, {4, 2, T0 + 6629},
    {2, 0, T0 + 6812},  {2, 2, T0 + 6901},  {2, 0, T0 + 6812}, {2, 0, T0 + 7300},
};

QString lastRunPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/lastrun.json");
}

// The name is built from the date at the moment of the call, in the form 2026-06-13.log.
QString todaysLogPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/logs/") +
           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. Tests
// that count log lines rely on this: no log at all counts as zero lines.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces the whole content. A write that takes fewer bytes than given counts as a failure, so a
// test does not go on with half a fixture.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A drag run model whose thread starts only once the test listens: the run restored
// when the thread starts is published at once, and a spy connected to a running model
// can miss it or, set up while it is emitted, record it without its arguments.
class ListenedRunModel : public DragRunModel
{
public:
    // Only builds the model; nothing is restored or published until the test calls startThread().
    // Connect the spies between the two.
    explicit ListenedRunModel(bool isArchive) : DragRunModel(isArchive, nullptr, DeferredStart{}) {}
    using DragRunModel::startThread;
};

// Waits until every call queued to the model so far has run in its thread.
void sync(DragRunModel *model)
{
    // A blocking queued call waits behind the calls already in the queue, so its return shows that
    // they are done. It must come from another thread than the model's, which would otherwise wait
    // for itself.
    QVERIFY(QMetaObject::invokeMethod(
        model, [] {}, Qt::BlockingQueuedConnection));
}

// Feeds one hit and returns when its effects can be read. QSignalSpy records in the emitting
// thread, so the blocking calls here are also what lets a test read a spy without racing the
// model.
void feed(DragRunModel *model, int nodeId, int signalId, qint64 timestamp, bool force = false)
{
    // The slot is looked up by name at run time, so the argument types have to be spelled as the
    // slot declares them: qlonglong, not qint64. A mismatch does not stop the build; invokeMethod
    // returns false and QVERIFY reports it.
    QVERIFY(QMetaObject::invokeMethod(model, "processHitLane", Qt::BlockingQueuedConnection,
                                      Q_ARG(int, nodeId), Q_ARG(int, signalId), Q_ARG(qlonglong, timestamp),
                                      Q_ARG(bool, force)));
    // The publication and the last run file follow the hit in the model's thread.
    sync(model);
}

void feed(DragRunModel *model, const QVector<TimedHit> &hits)
{
    // One hit at a time, each fully published and saved before the next. This is the opposite of
    // queueBurst(), where the hits wait in the queue together.
    for (const TimedHit &hit : hits)
        feed(model, hit.nodeId, hit.signalId, hit.timestamp);
}

// Queues the hits while the model's thread is held, so that they wait in its event
// queue together, as a burst from the timing link does.
void queueBurst(DragRunModel *model, const QVector<TimedHit> &hits)
{
    // Shared with the queued call, because that call may still be using the semaphore after this
    // function has returned.
    const auto gate = std::make_shared<QSemaphore>();
    // Goes into the queue first and blocks the model's thread there, so none of the hits posted
    // below can be handled before the last of them is queued.
    QVERIFY(QMetaObject::invokeMethod(
        model, [gate] { gate->acquire(); }, Qt::QueuedConnection));
    for (const TimedHit &hit : hits)
        QVERIFY(QMetaObject::invokeMethod(model, "processHitLane", Qt::QueuedConnection,
                                          Q_ARG(int, hit.nodeId), Q_ARG(int, hit.signalId),
                                          Q_ARG(qlonglong, hit.timestamp), Q_ARG(bool, false)));
    // Does not wait for the hits to be handled. The caller follows with sync(), settle() or a QTRY
    // check.
    gate->release();
}

// A run model of one kind (0 drag, 1 moto gymkhana, 2 sprint start to finish) whose
// destruction begins by opening the gate, if any.
template <typename Model>
class GateOnDestruction : public Model
{
public:
    // The zero stands for "not an archive", so the model keeps the last run file. A null gate is
    // allowed and makes this an ordinary model.
    explicit GateOnDestruction(std::shared_ptr<QSemaphore> gate) : Model(0, nullptr), m_gate(std::move(gate))
    {
    }
    // A derived destructor runs before those of its bases. The gate therefore opens while the
    // Model part is still whole, and the held thread resumes just as the model's own destructor is
    // about to start.
    ~GateOnDestruction() override
    {
        if (m_gate)
            m_gate->release();
    }

private:
    // Held jointly with the call that waits on it in the model's thread, so the semaphore outlives
    // whichever of the two finishes first.
    std::shared_ptr<QSemaphore> m_gate;
};

// The caller owns the result and deletes it through the base pointer, which the virtual destructor
// inherited from QObject allows. Any kind other than 1 or 2 gives the drag model.
DragRunModel *newModel(int kind, std::shared_ptr<QSemaphore> gate)
{
    switch (kind) {
    case 1:
        return new GateOnDestruction<MotoGymkhanaRunModel>(gate);
    case 2:
        return new GateOnDestruction<SprintRunModelStartFin>(gate);
    default:
        return new GateOnDestruction<DragRunModel>(gate);
    }
}

// The documents a model publishes, as a receiver in the main thread gets them.
class Publications : public QObject
{
public:
    explicit Publications(DragRunModel *model)
    {
        // The model emits in its own thread while this receiver lives in the test's, so the
        // default connection type queues the call. Documents are appended only when the test's
        // thread handles its events, and the list needs no lock.
        connect(model, &DragRunModel::runResultsUpdated, this,
                [this](const QJsonObject &document) { documents.append(document); });
    }
    // Everything the model published up to now has arrived.
    void settle(DragRunModel *model)
    {
        // The first wait lets a publication the queue still holds be posted, the second sees it out.
        sync(model);
        sync(model);
        // Delivers the calls already posted to this receiver and to no other object, without
        // running an event loop. It has to be called in the thread the receiver lives in.
        QCoreApplication::sendPostedEvents(this);
    }
    // In the order of publication. It is filled by settle() or while a QTRY check runs the event
    // loop.
    QVector<QJsonObject> documents;
};

// A light start for both lanes stands in both lists and counts twice: the single hit {1, 6, T0}
// gives 2. A missing lane or list counts as zero.
int hitCount(const QJsonObject &document)
{
    return document.value("left").toObject().value("hitsList").toArray().size() +
           document.value("right").toObject().value("hitsList").toArray().size();
}

QJsonObject lastDocument(const QSignalSpy &spy)
{
    // The last entry is the argument list of the latest emission and its first item is the
    // document. With no emission the result is an empty object, so a comparison fails instead of
    // reading past the end.
    return spy.isEmpty() ? QJsonObject() : spy.last().first().toJsonObject();
}

// The document without what changes from build to build or run to run.
QJsonObject withoutVolatileKeys(QJsonObject document)
{
    document.remove(QStringLiteral("updateTs"));
    document.remove(QStringLiteral("runUuid"));
    for (const char *lane : {"left", "right"}) {
        // This is a copy of the lane, so removing a key does not reach the document until the lane
        // is inserted again. The insertion also adds an empty lane where there was none.
        QJsonObject result = document.value(lane).toObject();
        result.remove(QStringLiteral("resultUuid"));
        document.insert(lane, result);
    }
    return document;
}

// Keeps the run and result identities, unlike withoutVolatileKeys(), so it fits two documents of
// the same run, where those have to agree.
QJsonObject withoutUpdateTs(QJsonObject document)
{
    document.remove(QStringLiteral("updateTs"));
    return document;
}

// A missing file, broken JSON and JSON that is not an object all come back as an empty object.
// Tests use that emptiness to tell that no run has been saved yet.
QJsonObject readJsonObject(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Text that does not parse gives a null QUuid and is refused. The parser also takes the form in
// braces, so that form is ruled out separately: identities are expected without braces.
bool isUuid(const QJsonValue &value)
{
    return !QUuid::fromString(value.toString()).isNull() && !value.toString().startsWith(QLatin1Char('{'));
}

// Reaches the run's race state the way the race operations will, in the model's thread.
class RaceRunModel : public DragRunModel
{
public:
    // The base is built with its thread deferred, and the thread starts in the body, once the base
    // part is complete.
    RaceRunModel() : DragRunModel(false, nullptr, DeferredStart{}) { startThread(); }

    // Runs f in the model's thread and waits for it, so f may touch the run's state without a lock
    // and may refer to the caller's local variables. It must not be called from the model's
    // thread.
    template <typename F>
    void inThread(F f)
    {
        QVERIFY(QMetaObject::invokeMethod(
            this, [this, f] { f(this); }, Qt::BlockingQueuedConnection));
    }

    // The names are keyed by race, and the list gives the races of the run in order. The order
    // matters, since the first race in it carries the run's own identity.
    void setRaces(const QMap<QString, QString> &names, const QStringList &races)
    {
        inThread([names, races](RaceRunModel *model) {
            model->m_raceNames = names;
            model->m_racesList = races;
        });
    }

    void setRegistrations(const QString &leftRace, const QString &rightRace)
    {
        inThread([leftRace, rightRace](RaceRunModel *model) {
            const auto racer = [](const QString &num, const QString &race) {
                // For "12" and "race-b" this gives num "12", regUuid "reg-12" and one additional
                // registration of reg-12 in race-b. With an empty race the registration key is
                // left out altogether, not set to an empty list.
                QJsonObject racerData{{"num", num}, {"regUuid", "reg-" + num}};
                if (!race.isEmpty())
                    racerData.insert("additionalRegistrations",
                                     QJsonArray{QJsonObject{{"raceUuid", race}, {"regUuid", "reg-" + num}}});
                return racerData;
            };
            model->m_leftLane->replaceRacerData(racer("12", leftRace));
            model->m_rightLane->replaceRacerData(racer("7", rightRace));
        });
    }

    // Builds the document on demand, without a hit and without a publication. The short form is
    // the default. Capturing the result by reference is sound because inThread() returns only
    // after the call has run.
    QJsonObject document(bool full = false)
    {
        QJsonObject result;
        inThread([&result, full](RaceRunModel *model) { result = model->runResultsJson(full); });
        return result;
    }

    // Sets the three values in one call, so no document can be built from a mix of old and new
    // ones. Kind 2 is a final, whose race comes from the bracket data.
    void setTarget(int runKindIndex, const QString &targetRace, const QJsonObject &finalBracketData)
    {
        inThread([=](RaceRunModel *model) {
            model->m_runKindIndex = runKindIndex;
            model->m_targetRace = targetRace;
            model->m_finalBracketData = finalBracketData;
        });
    }

    void setRunRace(const QString &raceUuid)
    {
        inThread([raceUuid](RaceRunModel *model) { model->m_runRace = raceUuid; });
    }

    // Called in the test's thread, not through inThread(), so the id is registered by the time the
    // call returns.
    void addPending(const QString &id) { addPendingTransaction(id); }
    // The store's answer, as the model's own reply slot takes it; callable on a model
    // whose destructor is already running.
    static void answerPending(DragRunModel *model, const QString &id)
    {
        // The member is named through RaceRunModel, as C++ asks of a derived class that reaches a
        // protected member, yet the pointer has the type of DragRunModel. It can thus be applied
        // to a plain base object, with no cast to a derived part that may already be destroyed.
        const auto take = &RaceRunModel::takePendingTransaction;
        (model->*take)(id);
    }
};

} // namespace

// Lets QVector<TimedHit> serve as a column of test data. It has to stand at global scope, before
// the first use of that type in addColumn() or QFETCH.
Q_DECLARE_METATYPE(TimedHit)

class TestDragRunModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row. Without the clean folder
    // a model would restore the run of the previous test, and the line counts of the daily log
    // would add up.
    void init()
    {
        QDir(MivaroTest::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + QStringLiteral("/logs")));
    }

    void wholeRunGivesTheDocument()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        feed(&model, dragRun);

        const QJsonObject document = lastDocument(results);
        const QJsonObject golden = readJsonObject(MivaroTest::testDataPath("engine/drag_run_full.json"));
        // A golden file that is missing or broken reads as an empty object. Checking it first
        // names the real cause instead of a puzzling difference below.
        QVERIFY(!golden.isEmpty());
        QCOMPARE(withoutVolatileKeys(document), golden);
        QVERIFY(isUuid(document.value("runUuid")));
        QVERIFY(isUuid(document.value("left").toObject().value("resultUuid")));
        QVERIFY(isUuid(document.value("right").toObject().value("resultUuid")));
        // The time of the update cannot be known beforehand, so it only has to lie within a minute
        // of the present.
        QVERIFY(qAbs(document.value("updateTs").toDouble() - QDateTime::currentMSecsSinceEpoch()) < 60000);

        // Only hits a lane took were published: the unrouted and the repeated hit were not.
        QCOMPARE(results.count(), dragRun.size() - 2);
        // The last run file holds the same full document.
        QCOMPARE(withoutVolatileKeys(readJsonObject(lastRunPath())), golden);
    }

    void burstGivesOneDocumentPerHit_data()
    {
        QTest::addColumn<QVector<TimedHit>>("hits");
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("isDragRun");
        // The unrouted and the repeated hit change nothing and publish nothing.
        QTest::newRow("whole drag run") << dragRun << dragRun.size() - 2 << true;
        QVector<TimedHit> speedTraps;
        // Even steps go to signal 0 and odd ones to signal 2, which gives each lane 500 hits. The
        // timestamps are a millisecond apart, so no hit repeats another and all 1000 are
        // published.
        for (int i = 0; i < 1000; ++i)
            speedTraps.append({4, i % 2 == 0 ? 0 : 2, T0 + i});
        QTest::newRow("thousand speed trap hits") << speedTraps << speedTraps.size() << false;
    }

    // Hits that wait in the model's queue together are published one by one, each
    // after "lastrun.json" holds the hit before it, and a winner is signalled after
    // the document that shows it.
    void burstGivesOneDocumentPerHit()
    {
        QFETCH(QVector<TimedHit>, hits);
        QFETCH(int, documents);
        QFETCH(bool, isDragRun);
        DragRunModel model(false, nullptr);
        // Lets the model's thread get going before the recorders are connected and the burst is
        // queued.
        sync(&model);
        // This and the two lists below are filled in the model's thread by direct connections. The
        // test may read them only after sync(), when that thread has nothing left to do.
        QVector<QJsonObject> published;
        QVector<QJsonObject> fileAtPublication;
        QStringList events;
        // Direct: recorded in the model's thread at the moment of each emission.
        connect(
            &model, &DragRunModel::runResultsUpdated, &model,
            [&](const QJsonObject &document) {
                published.append(document);
                // Reads the file during the emission itself, before the model can go on, and so
                // catches exactly what was on disk when this document went out.
                fileAtPublication.append(readJsonObject(lastRunPath()));
                events.append(QStringLiteral("document ") + document.value("winner").toString());
            },
            Qt::DirectConnection);
        connect(
            &model, &DragRunModel::displayWinner, &model,
            [&](int lane) { events.append(QStringLiteral("winner ") + (lane == 0 ? "left" : "right")); },
            Qt::DirectConnection);

        queueBurst(&model, hits);
        // The burst was queued before this call, so its return means that the whole burst has been
        // handled.
        sync(&model);
        QCOMPARE(published.size(), documents);
        // The file is written after the publication, so at the first document there is none yet.
        QVERIFY(fileAtPublication.first().isEmpty());
        // The file always lags one document behind: at the publication with index 2 it holds the
        // document with index 1. If saving were put off until the end of a burst, this would fail
        // from the second document on.
        for (int i = 1; i < published.size(); ++i)
            QCOMPARE(withoutUpdateTs(fileAtPublication.at(i)), withoutUpdateTs(published.at(i - 1)));
        QCOMPARE(withoutUpdateTs(readJsonObject(lastRunPath())), withoutUpdateTs(published.last()));
        // In the drag run the light start counts in both lanes, which makes 2. Of the other 13
        // hits the unrouted and the repeated one are dropped and 11 remain, so the sum is 13. Each
        // speed trap hit belongs to one lane and counts once.
        QCOMPARE(hitCount(published.last()), isDragRun ? 13 : hits.size());

        const QStringList winners = events.filter(QRegularExpression("^winner"));
        // The drag run has one winner although the left lane finishes twice. Speed traps alone,
        // without starts and finishes, give none.
        QCOMPARE(winners.size(), isDragRun ? 1 : 0);
        if (isDragRun) {
            const int at = events.indexOf(winners.first());
            // A winner at index 0 would have been signalled before any document, and the next line
            // would then read the entry at -1.
            QVERIFY2(at > 0, qPrintable(events.join(", ")));
            QCOMPARE(events.at(at - 1), QStringLiteral("document left"));
            QCOMPARE(withoutVolatileKeys(published.last()),
                     readJsonObject(MivaroTest::testDataPath("engine/drag_run_full.json")));
        }
        // Every hit is logged.
        QCOMPARE(readFile(todaysLogPath()).count('\n'), hits.size());
    }

    void loneHitIsPublishedAtOnce()
    {
        DragRunModel model(false, nullptr);
        Publications published(&model);
        published.settle(&model);

        // Even a single hit goes through the queue here, without the blocking sync() that follows
        // each hit in feed(), so the publication has to come by itself.
        queueBurst(&model, {{1, 6, T0}});
        QTRY_COMPARE(published.documents.size(), 1);
        QJsonObject document = published.documents.last();
        QCOMPARE(hitCount(document), 2);
        QCOMPARE(document.value("runStartedTs").toDouble(), double(T0));
        QCOMPARE(document.value("left").toObject().value("isLocked").toBool(), false);
        // The file is written right after the publication, in the model's thread.
        QTRY_COMPARE(readJsonObject(lastRunPath()), document);

        queueBurst(&model, {{1, 0, T0 + 412}});
        QTRY_COMPARE(published.documents.size(), 2);
        document = published.documents.last();
        // The reaction time is the start less the light: T0 + 412 - T0 = 412 ms, shown as 00.412.
        QCOMPARE(document.value("left").toObject().value("rtValue").toInt(), 412);
        QCOMPARE(document.value("left").toObject().value("rt").toString(), QStringLiteral("00.412"));
        QTRY_COMPARE(readJsonObject(lastRunPath()), document);
        published.settle(&model);
        // After settling there is still one document for each hit, so nothing was published a
        // second time with a delay.
        QCOMPARE(published.documents.size(), 2);
    }

    void hitJustBeforeCloseIsPublishedWithItsRun()
    {
        DragRunModel model(false, nullptr);
        Publications published(&model);
        published.settle(&model);
        QJsonObject before;
        // The identity has to be read before the close is queued, as it is what the published hit
        // is compared with later.
        QVERIFY(QMetaObject::invokeMethod(&model, "runResultsJson", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(QJsonObject, before), Q_ARG(bool, true)));
        const QString runUuid = before.value("runUuid").toString();

        // The operator closes while a hit is still waiting in the model's queue.
        const auto gate = std::make_shared<QSemaphore>();
        QVERIFY(QMetaObject::invokeMethod(
            &model, [gate] { gate->acquire(); }, Qt::QueuedConnection));
        QVERIFY(QMetaObject::invokeMethod(&model, "processHitLane", Qt::QueuedConnection, Q_ARG(int, 1),
                                          Q_ARG(int, 6), Q_ARG(qlonglong, T0), Q_ARG(bool, false)));
        // Queued behind the hit, so the hit is handled first. The gate opens only when both are
        // waiting.
        QVERIFY(QMetaObject::invokeMethod(&model, "close", Qt::QueuedConnection));
        gate->release();
        QTRY_VERIFY(!published.documents.isEmpty());
        published.settle(&model);

        // A document without hits is not held to the old identity. One that carries the hit has to
        // name the run the hit was timed in, not a run begun by the close.
        for (const QJsonObject &document : qAsConst(published.documents)) {
            if (hitCount(document) > 0)
                QCOMPARE(document.value("runUuid").toString(), runUuid);
        }
        QCOMPARE(hitCount(published.documents.first()), 2);
    }

    void queuedHitsAreTimedAtShutdown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("drag") << 0;
        // Their own document and routing, not the drag model's, while they are torn down.
        QTest::newRow("moto gymkhana") << 1;
        QTest::newRow("sprint start to finish") << 2;
    }

    // Hits still waiting in the model's queue when it is destroyed are processed by the
    // model's own class, logged and written to "lastrun.json".
    void queuedHitsAreTimedAtShutdown()
    {
        QFETCH(int, kind);
        // What the same hits give when fed one by one.
        QJsonObject expected;
        {
            // No gate is needed for the reference, as its hits go in one by one. It is destroyed
            // at the end of the block, so its thread no longer writes when the folder is emptied.
            std::unique_ptr<DragRunModel> reference(newModel(kind, nullptr));
            feed(reference.get(), dragRun);
            QVERIFY(QMetaObject::invokeMethod(reference.get(), "runResultsJson", Qt::BlockingQueuedConnection,
                                              Q_RETURN_ARG(QJsonObject, expected), Q_ARG(bool, true)));
        }
        // Clears away what the reference run left behind. Otherwise the second model would start
        // from the restored run, and the log would hold the hits of both.
        init();

        const auto gate = std::make_shared<QSemaphore>();
        std::unique_ptr<DragRunModel> model(newModel(kind, gate));
        sync(model.get());
        // The thread is told to quit while it is held; the hits queue behind it.
        const auto entered = std::make_shared<QSemaphore>();
        QVERIFY(QMetaObject::invokeMethod(
            model.get(),
            [gate, entered] {
                entered->release();
                gate->acquire();
                // Asks the thread to leave its event loop while the hits are still queued behind
                // this call, which is the state a model finds itself in at shutdown.
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection));
        // Returns once the held call is running, so the thread is certain to be inside it when the
        // hits are posted.
        entered->acquire();
        for (const TimedHit &hit : dragRun)
            QVERIFY(QMetaObject::invokeMethod(model.get(), "processHitLane", Qt::QueuedConnection,
                                              Q_ARG(int, hit.nodeId), Q_ARG(int, hit.signalId),
                                              Q_ARG(qlonglong, hit.timestamp), Q_ARG(bool, false)));
        // The test's own destructor lets the thread go on, before the model's class is torn down.
        model.reset();

        // The sprint from start to finish keeps no daily log.
        QCOMPARE(readFile(todaysLogPath()).count('\n'), kind == 2 ? 0 : dragRun.size());
        const QJsonObject file = readJsonObject(lastRunPath());
        QCOMPARE(withoutVolatileKeys(file), withoutVolatileKeys(expected));
        // Only the moto gymkhana document has this key. Finding it shows that the variant's own
        // code, not that of the drag model, wrote the file during destruction.
        QCOMPARE(file.value("left").toObject().contains("finishStatus"), kind == 1);
    }

    void secondModelRestoresTheRun()
    {
        QJsonObject published;
        {
            // Lives in a block of its own so that it is destroyed, with its last run on disk,
            // before the second model looks for the file.
            DragRunModel first(false, nullptr);
            QSignalSpy results(&first, &DragRunModel::runResultsUpdated);
            feed(&first, dragRun);
            published = lastDocument(results);
        }

        ListenedRunModel second(false);
        QSignalSpy results(&second, &DragRunModel::runResultsUpdated);
        QSignalSpy winners(&second, &DragRunModel::displayWinner);
        // Starts the thread only after both spies are connected, so the publication of the
        // restored run is recorded with its arguments.
        second.startThread();
        sync(&second);
        QCOMPARE(results.count(), 1);
        QJsonObject restored = lastDocument(results);
        restored.remove("updateTs");
        published.remove("updateTs");
        QCOMPARE(restored, published);

        // The restored winner is remembered without being announced, so the same
        // winner after the next hit is not announced either.
        feed(&second, 2, 2, T0 + 7400);
        // The late finish of the right lane is taken and published, which makes two documents with
        // the restored one. That shows the hit did have its chance to change the winner.
        QCOMPARE(results.count(), 2);
        QCOMPARE(lastDocument(results).value("winner").toString(), QStringLiteral("left"));
        QCOMPARE(winners.count(), 0);
    }

    void restoresHandWrittenLastRun()
    {
        // QFile::copy() does not replace an existing file, so this depends on the folder that
        // init() has just emptied.
        QVERIFY(QFile::copy(MivaroTest::testDataPath("engine/lastrun_final.json"), lastRunPath()));
        ListenedRunModel model(false);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        model.startThread();
        sync(&model);
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        const QJsonObject saved = readJsonObject(MivaroTest::testDataPath("engine/lastrun_final.json"));

        QCOMPARE(document.value("runName").toString(), QStringLiteral("Pro Stock - Финал"));
        QCOMPARE(document.value("runUuid"), saved.value("runUuid"));
        QCOMPARE(document.value("runKind").toString(), QStringLiteral("final"));
        QCOMPARE(document.value("finalBracketData"), saved.value("finalBracketData"));
        QCOMPARE(document.value("raceUuid").toString(), QStringLiteral("race-a"));
        QCOMPARE(document.value("racesUuidList").toArray(), QJsonArray({"race-a"}));
        // The run belongs to a single race, so that race carries the run's own identity.
        QCOMPARE(document.value("runUuidsByRaceUuids").toObject(),
                 QJsonObject({{"race-a", saved.value("runUuid")}}));
        QCOMPARE(document.value("startedDt").toString(), QStringLiteral("2026-06-13T12:00:00.000"));
        QCOMPARE(document.value("winner").toString(), QStringLiteral("left"));
        QCOMPARE(document.value("isFinished").toBool(), true);

        const QJsonObject left = document.value("left").toObject();
        const QJsonObject savedLeft = saved.value("left").toObject();
        QCOMPARE(left.value("racerData"), savedLeft.value("racerData"));
        // The saved lane keeps the registrations inside the racer's data, while the document
        // repeats them at the level of the lane.
        QCOMPARE(left.value("additionalRegistrations"),
                 savedLeft.value("racerData").toObject().value("additionalRegistrations"));
        QCOMPARE(left.value("resultUuid"), savedLeft.value("resultUuid"));
        QCOMPARE(left.value("hitsList"), savedLeft.value("hitsList"));
        // The start came from a signal-10 hit alone, and still counts after the restart.
        QCOMPARE(left.value("startLaneTimestamp").toDouble(), double(T0 + 300));
        QCOMPARE(left.value("rtValue").toInt(), 300);
        QCOMPARE(left.value("etValue").toInt(), 6400);
        QCOMPARE(left.value("dialInTime").toInt(), 6300);
        // The elapsed time of 6400 ms less the dial-in of 6300 ms leaves 100 ms.
        QCOMPARE(left.value("dialInDeltaValue").toInt(), 100);
        QCOMPARE(left.value("resultString").toString(), QStringLiteral("win"));

        const QJsonObject right = document.value("right").toObject();
        const QJsonObject savedRight = saved.value("right").toObject();
        QCOMPARE(right.value("racerData"), savedRight.value("racerData"));
        QCOMPARE(right.value("hitsList"), savedRight.value("hitsList"));
        QCOMPARE(right.value("rtValue").toInt(), 350);
        QCOMPARE(right.value("etValue").toInt(), 6600);
        QCOMPARE(right.value("spd").toString(), QStringLiteral("288.0"));
        QCOMPARE(right.value("resultString").toString(), QStringLiteral("finished"));
        // The current run takes its break-out index from the server's pair, not from the file.
        QCOMPARE(right.value("resultCode").toInt(), int(ResultState::Finished));
    }

    void runNameAfterRestore_data()
    {
        QTest::addColumn<int>("runKindIndex");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("restoredName");
        // The run number is not in what is restored: the practice and qualifying name
        // follows the model's own number until the run log sets it.
        QTest::newRow("practice") << 0 << "Заезд № 7"
                                  << "Заезд № 1";
        QTest::newRow("qualifying named by hand") << 1 << "Повтор"
                                                  << "Заезд № 1";
        QTest::newRow("final keeps its name") << 2 << "Pro Stock - Финал"
                                              << "Pro Stock - Финал";
    }

    void runNameAfterRestore()
    {
        QFETCH(int, runKindIndex);
        QFETCH(QString, savedName);
        QFETCH(QString, restoredName);
        QJsonObject saved = readJsonObject(MivaroTest::testDataPath("engine/lastrun_final.json"));
        // The saved final is reused as a template: kind 0 is practice, 1 qualifying and 2 a final.
        // The saved number 7 is a decoy, since a practice run still has to come back as number 1.
        saved.insert("runKindIndex", runKindIndex);
        saved.insert("runName", savedName);
        saved.insert("maxRunNum", 7);
        QVERIFY(writeFile(lastRunPath(), QJsonDocument(saved).toJson()));
        ListenedRunModel model(false);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        model.startThread();
        sync(&model);
        QCOMPARE(lastDocument(results).value("runName").toString(), restoredName);

        // The number the run log then gives names the run, unless it is a final.
        QVERIFY(QMetaObject::invokeMethod(&model, "maxRunNumChanged", Qt::BlockingQueuedConnection,
                                          Q_ARG(int, 8)));
        // The new number replaces the name of a practice or qualifying run, even one named by
        // hand. A final keeps "Pro Stock - Финал".
        QCOMPARE(lastDocument(results).value("runName").toString(),
                 runKindIndex == 2 ? savedName : QStringLiteral("Заезд № 8"));
    }

    void isFinished_data()
    {
        QTest::addColumn<QJsonObject>("leftLane");
        QTest::addColumn<QJsonObject>("rightLane");
        QTest::addColumn<bool>("isFinished");
        const QJsonObject saved = readJsonObject(MivaroTest::testDataPath("engine/lastrun_final.json"));
        // A lane of the saved run without its finish (the last hit of each lane).
        const auto unfinished = [&saved](const char *side) {
            QJsonObject lane = saved.value(side).toObject();
            QJsonArray hits = lane.value("hitsList").toArray();
            hits.removeLast();
            lane.insert("hitsList", hits);
            lane.remove("finLaneTimestamp");
            return lane;
        };
        // An empty start number is what marks a lane in which nobody races. The lane is passed by
        // value, so the saved run stays as it was.
        const auto withoutRacer = [](QJsonObject lane) {
            lane.insert("racerData", QJsonObject{{"num", ""}});
            return lane;
        };
        const QJsonObject left = saved.value("left").toObject();
        const QJsonObject right = unfinished("right");

        QTest::newRow("both finished") << left << saved.value("right").toObject() << true;
        QTest::newRow("other lane still running") << left << right << false;
        // Builds on the unfinished right lane: with the result forced to a technical failure, no
        // finish is awaited there and the run counts as finished.
        QJsonObject techFail = right;
        techFail.insert("forceResultState", true);
        techFail.insert("resultCode", int(ResultState::TechFail));
        QTest::newRow("other lane technical failure") << left << techFail << true;
        // The right lane has no finish here either, but with no racer in it the run does not wait
        // for it.
        QTest::newRow("single racer finished") << left << withoutRacer(right) << true;
        // Only the lane nobody races in has a finish: the racer is still on the track.
        QTest::newRow("only the lane without a racer finished")
            << unfinished("left") << withoutRacer(saved.value("right").toObject()) << false;
        // A finish in a lane without a racer does not end the run, so with both lanes empty
        // nothing can.
        QTest::newRow("no racer in either lane, one finish")
            << withoutRacer(left) << withoutRacer(right) << false;
    }
    void isFinished()
    {
        QFETCH(QJsonObject, leftLane);
        QFETCH(QJsonObject, rightLane);
        QFETCH(bool, isFinished);
        QJsonObject saved = readJsonObject(MivaroTest::testDataPath("engine/lastrun_final.json"));
        saved.insert("left", leftLane);
        saved.insert("right", rightLane);
        QVERIFY(writeFile(lastRunPath(), QJsonDocument(saved).toJson()));
        ListenedRunModel model(false);
        // The result is read from the publication that follows the restore. No hit is fed, so the
        // lanes are judged just as the file describes them.
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        model.startThread();
        sync(&model);
        QCOMPARE(lastDocument(results).value("isFinished").toBool(), isFinished);
    }

    void loadRunJsonByName_data()
    {
        QTest::addColumn<bool>("recompute");
        QTest::addColumn<int>("leftState");
        QTest::newRow("as stored") << false << int(ResultState::Disqual);
        QTest::newRow("recomputed with the pair's index") << true << int(ResultState::BreakOut);
    }
    void loadRunJsonByName()
    {
        QFETCH(bool, recompute);
        QFETCH(int, leftState);
        QJsonObject saved = readJsonObject(MivaroTest::testDataPath("engine/lastrun_final.json"));
        QJsonObject left = saved.value("left").toObject();
        // Contradicts the stored times on purpose. The code survives a load as stored, while
        // recomputing from the times gives a break-out, so the two rows can be told apart.
        left.insert("resultCode", int(ResultState::Disqual));
        saved.insert("left", left);

        DragRunModel archive(true, nullptr);
        QSignalSpy results(&archive, &DragRunModel::runResultsUpdated);
        QVERIFY(QMetaObject::invokeMethod(&archive, "loadRunJson", Qt::BlockingQueuedConnection,
                                          Q_ARG(QJsonObject, saved), Q_ARG(bool, recompute)));
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("left").toObject().value("resultCode").toInt(), leftState);
        QCOMPARE(document.value("runName"), saved.value("runName"));
        QCOMPARE(document.value("startedAt").toString(), QStringLiteral("13.06.2026 12:00:00"));
        QCOMPARE(document.value("runUuidsByRaceUuids"), saved.value("runUuidsByRaceUuids"));
        // An archive model takes the break-out index of a final back from its pair.
        QJsonObject full;
        // Asks for the short form, which leaves out the lists of hits and says so through isFull.
        QVERIFY(QMetaObject::invokeMethod(&archive, "runResultsJson", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(QJsonObject, full), Q_ARG(bool, false)));
        QVERIFY(!full.value("left").toObject().contains("hitsList"));
        QCOMPARE(full.value("isFull").toBool(), false);
        // The hit makes the model work out the results afresh, so from here on both rows expect
        // the same outcome, whichever way the run was loaded.
        feed(&archive, 1, 15, T0 + 20000);
        // Elapsed times of 6.400 and 6.600 against an index of 6.500: the left lane broke out.
        QCOMPARE(lastDocument(results).value("left").toObject().value("resultString").toString(),
                 QStringLiteral("breakOut"));
        // The left lane is 0.1 s under the index and loses by it. The right lane is 0.1 s over, so
        // it wins in spite of the slower time.
        QCOMPARE(lastDocument(results).value("winner").toString(), QStringLiteral("right"));
    }

    void unreadableLastRunStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray valid = readFile(MivaroTest::testDataPath("engine/lastrun_final.json"));
        QTest::newRow("truncated") << valid.left(valid.size() / 2);
        // The length is given because the text starts with a zero byte, at which a plain C string
        // would end. Two raw bytes, a space and seven letters make 10.
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("empty") << QByteArray();
        // Valid JSON, but not an object, so a check for parse errors alone would let it through.
        QTest::newRow("array") << QByteArray("[1, 2, 3]");
    }
    void unreadableLastRunStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QVERIFY(writeFile(lastRunPath(), content));
        ListenedRunModel model(false);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        model.startThread();
        sync(&model);
        // With nothing restored there is nothing to publish, so the model stays silent until the
        // first hit.
        QCOMPARE(results.count(), 0);

        feed(&model, 1, 6, T0);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("runName").toString(), QStringLiteral("Заезд № 1"));
        QCOMPARE(document.value("runKindIndex").toInt(), 0);
        // One hit means that nothing of the damaged run was carried over into the new one.
        QCOMPARE(document.value("left").toObject().value("hitsList").toArray().size(), 1);
        QCOMPARE(document.value("right").toObject().value("racerData").toObject(),
                 QJsonObject({{"name", ""}}));
        // The broken file is replaced by a whole one.
        QCOMPARE(withoutVolatileKeys(readJsonObject(lastRunPath())), withoutVolatileKeys(document));
    }

    void failedWriteKeepsThePreviousRun()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // Light start and both starts: enough for a valid file that is shorter than the next one
        // will be.
        feed(&model, dragRun.mid(0, 3));
        const QByteArray previous = readFile(lastRunPath());
        QVERIFY(QJsonDocument::fromJson(previous).isObject());

        // Let no file of this process grow past the previous run: the new, longer run
        // cannot be written whole.
        std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error the model can handle.
        // By default the signal would end the process.
        rlimit original;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit limited = original;
        // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process
        // is allowed to raise the soft one again.
        limited.rlim_cur = rlim_t(previous.size());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const int publishedBefore = results.count();
        // The hits with index 3 to 6, two at each of two timing points. All four are taken by a
        // lane, hence the four further documents expected below.
        feed(&model, dragRun.mid(3, 4));
        // Lifted before anything is checked, so that a failed check cannot leave the limit in
        // force for the tests that follow.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);

        // The hits were still published, and the previous run is still whole.
        QCOMPARE(results.count(), publishedBefore + 4);
        QCOMPARE(readFile(lastRunPath()), previous);
        // No temporary file may stay behind after the failed writes. The listing covers files
        // only, so the logs folder does not show up in it.
        QCOMPARE(QDir(MivaroTest::dataFolder()).entryList(QDir::Files), QStringList({"lastrun.json"}));

        // Once writing works again, the next hit saves the whole run.
        feed(&model, dragRun.mid(7));
        QCOMPARE(withoutVolatileKeys(readJsonObject(lastRunPath())),
                 readJsonObject(MivaroTest::testDataPath("engine/drag_run_full.json")));
    }

    void directoryInTheWay()
    {
        // A folder under the name of the file can be neither read nor replaced as a file, so both
        // the restore and the saving fail.
        QVERIFY(QDir().mkpath(lastRunPath()));
        {
            DragRunModel model(false, nullptr);
            QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
            feed(&model, dragRun);
            QCOMPARE(withoutVolatileKeys(lastDocument(results)),
                     readJsonObject(MivaroTest::testDataPath("engine/drag_run_full.json")));
        }
        QVERIFY(QFileInfo(lastRunPath()).isDir());
        // The second model finds no run to restore and begins with number 1, as on a first start.
        DragRunModel restarted(false, nullptr);
        QSignalSpy results(&restarted, &DragRunModel::runResultsUpdated);
        feed(&restarted, 1, 15, T0);
        QCOMPARE(lastDocument(results).value("runName").toString(), QStringLiteral("Заезд № 1"));
    }

    void unroutedHitIsLoggedAndSaved_data()
    {
        QTest::addColumn<int>("signalId");
        for (int signal : {9, 14, 16, 21, 23, 29})
            QTest::newRow(qPrintable(QStringLiteral("signal %1").arg(signal))) << signal;
    }
    void unroutedHitIsLoggedAndSaved()
    {
        QFETCH(int, signalId);
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        QSignalSpy resets(&model, &DragRunModel::externalResetRunRequest);
        sync(&model);
        // Shows that starting the model does not create the file, so the one found below comes
        // from the hit.
        QVERIFY(!QFile::exists(lastRunPath()));

        feed(&model, 3, signalId, T0 + 5000);
        QCOMPARE(results.count(), 0);
        QCOMPARE(resets.count(), 0);
        // The hit changes no lane and publishes nothing, yet the run is saved after it all the
        // same.
        QVERIFY(QJsonDocument::fromJson(readFile(lastRunPath())).isObject());

        const QList<QByteArray> lines = readFile(todaysLogPath()).split('\n');
        // One line with its line break splits into two parts, the second of them empty.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().isEmpty());
        // The first group is the date and time of logging and the second the time of logging with
        // milliseconds. Between them stand the hit's own timestamp, T0 + 5000, and the same moment
        // as a time of day, 12:00:05.000.
        const QRegularExpression format(
            QStringLiteral("^(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d) "
                           "NODEID:\\t3\\tSIGNALID:\\t%1\\tTIMESTAMP:\\t1781341205000"
                           "\\t\\t12:00:05\\.000\\t\\t(\\d\\d:\\d\\d:\\d\\d\\.\\d{3})$")
                .arg(signalId));
        const QRegularExpressionMatch match = format.match(QString::fromUtf8(lines.first()));
        QVERIFY2(match.hasMatch(), lines.first().constData());
        const QDateTime loggedAt =
            QDateTime::fromString(match.captured(1), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        QVERIFY(qAbs(loggedAt.secsTo(QDateTime::currentDateTime())) < 60);
        // Both times of logging have to come from the same moment: the hours, minutes and seconds
        // agree, and only the second one goes on with milliseconds.
        QCOMPARE(match.captured(2).left(8), match.captured(1).right(8));
    }

    void logKeepsEveryHitInOrder()
    {
        DragRunModel model(false, nullptr);
        feed(&model, dragRun);
        const QList<QByteArray> lines = readFile(todaysLogPath()).split('\n');
        // Each hit ends its line with a line break, so splitting gives one empty part more than
        // there are hits: 15 for 14.
        QCOMPARE(lines.size(), dragRun.size() + 1);
        for (int i = 0; i < dragRun.size(); ++i) {
            const QString expected = QStringLiteral("NODEID:\t%1\tSIGNALID:\t%2\tTIMESTAMP:\t%3\t\t")
                                         .arg(dragRun[i].nodeId)
                                         .arg(dragRun[i].signalId)
                                         .arg(dragRun[i].timestamp);
            // Skips the 19 characters of the date and time and the space after them, as those
            // differ from run to run. The unrouted and the repeated hit have their lines too, in
            // the order of arrival.
            QVERIFY2(QString::fromUtf8(lines[i]).mid(20).startsWith(expected), lines[i].constData());
        }
    }

    void resetRequestFromController_data()
    {
        QTest::addColumn<bool>("isArchive");
        QTest::addColumn<int>("requests");
        QTest::newRow("current run") << false << 1;
        QTest::newRow("archive") << true << 0;
    }
    void resetRequestFromController()
    {
        QFETCH(bool, isArchive);
        QFETCH(int, requests);
        DragRunModel model(isArchive, nullptr);
        QSignalSpy resets(&model, &DragRunModel::externalResetRunRequest);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        // Signal 22 asks for a reset instead of timing a lane, so no document follows. An archive
        // model swallows the request, since its run is not the one on the track.
        feed(&model, 1, 22, T0);
        QCOMPARE(resets.count(), requests);
        QCOMPARE(results.count(), 0);
    }

    void archiveLeavesTheLastRunAlone()
    {
        QVERIFY(QFile::copy(MivaroTest::testDataPath("engine/lastrun_final.json"), lastRunPath()));
        // The bytes are compared, not the parsed content, so even rewriting the file with the same
        // run would be noticed.
        const QByteArray before = readFile(lastRunPath());
        DragRunModel archive(true, nullptr);
        QSignalSpy results(&archive, &DragRunModel::runResultsUpdated);
        QSignalSpy winners(&archive, &DragRunModel::displayWinner);
        feed(&archive, dragRun);
        const QJsonObject document = lastDocument(results);
        QCOMPARE(document.value("isArchive").toBool(), true);
        QCOMPARE(document.value("winner").toString(), QStringLiteral("left"));
        QCOMPARE(document.value("runName").toString(), QString());
        // The light start, one hit at each of five timing points and the late second finish. The
        // repeated finish is left out.
        QCOMPARE(document.value("left").toObject().value("hitsList").toArray().size(), 7);
        // The document names a winner, but an archive model does not announce one.
        QCOMPARE(winners.count(), 0);
        QCOMPARE(readFile(lastRunPath()), before);
    }

    void winnerIsAnnouncedOnce()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy winners(&model, &DragRunModel::displayWinner);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        feed(&model, 1, 6, T0);
        feed(&model, 1, 0, T0 + 400);
        feed(&model, 1, 2, T0 + 380);
        QCOMPARE(winners.count(), 0);
        // The right lane finishes alone first, then the left lane finishes earlier.
        feed(&model, 2, 2, T0 + 6900);
        // A lone finish already makes its lane the winner, lane 1 being the right one, without
        // waiting for the other lane.
        QCOMPARE(winners.count(), 1);
        QCOMPARE(winners.last().first().toInt(), 1);
        feed(&model, 2, 0, T0 + 6800);
        // The left finish is handled later but timed 100 ms earlier. The winner changes, and a
        // changed winner is announced anew.
        QCOMPARE(winners.count(), 2);
        QCOMPARE(winners.last().first().toInt(), 0);
        // Hits that leave the winner as it is announce nothing.
        feed(&model, 4, 0, T0 + 6550);
        feed(&model, 4, 2, T0 + 6640);
        QCOMPARE(winners.count(), 2);
        QCOMPARE(lastDocument(results).value("winner").toString(), QStringLiteral("left"));
    }

    void lightStartOfBothLanesUnlocksBoth()
    {
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        feed(&model, 1, 6, T0);
        QCOMPARE(results.count(), 1);
        const QJsonObject document = lastDocument(results);
        for (const char *lane : {"left", "right"}) {
            const QJsonObject result = document.value(lane).toObject();
            QCOMPARE(result.value("isLocked").toBool(), false);
            QCOMPARE(result.value("runStartedTimestamp").toDouble(), double(T0));
            QCOMPARE(result.value("resultString").toString(), QStringLiteral("notStarted"));
        }
        QCOMPARE(document.value("winner").toString(), QStringLiteral("none"));
        QCOMPARE(document.value("isFinished").toBool(), false);
        QCOMPARE(document.value("startedAt").toString(), QStringLiteral("13.06.2026 12:00:00"));
    }

    void raceKeysFromRegistrations()
    {
        RaceRunModel model;
        model.setRaces({{"race-a", "Кубок А"}, {"race-b", "Кубок Б"}, {"race-c", "Кубок В"}},
                       {"race-b", "race-a", "race-c"});

        // Without registrations the document names every loaded race.
        QJsonObject document = model.document();
        // The names do not follow the order of the race list, which is race-b, race-a, race-c.
        QCOMPARE(document.value("currentRaceNames").toArray(), QJsonArray({"Кубок А", "Кубок Б", "Кубок В"}));
        QCOMPARE(document.value("raceName").toString(), QString());

        model.setRegistrations("race-b", "race-a");
        document = model.document();
        // The two racers are registered in different races, so the run has no single race to name.
        QVERIFY(!document.contains("raceUuid"));
        QCOMPARE(document.value("currentRaceNames").toArray(), QJsonArray({"Кубок А", "Кубок Б"}));
        QCOMPARE(document.value("raceName").toString(), QStringLiteral("Кубок А, Кубок Б"));
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray({"race-b", "race-a", "race-c"}));
        // The list keeps race-c although neither racer is registered in it, while the names above
        // are narrowed to the two registered races.
        QCOMPARE(document.value("racesUuidList").toArray(), QJsonArray({"race-b", "race-a", "race-c"}));

        // The first race carries the run's own identity, every other race one of its own
        // that stays for as long as the race belongs to the run.
        const QJsonObject runUuids = document.value("runUuidsByRaceUuids").toObject();
        QCOMPARE(runUuids.keys(), QStringList({"race-a", "race-b", "race-c"}));
        QCOMPARE(runUuids.value("race-b"), document.value("runUuid"));
        QVERIFY(isUuid(runUuids.value("race-a")));
        QVERIFY(isUuid(runUuids.value("race-c")));
        QVERIFY(runUuids.value("race-a") != runUuids.value("race-c"));
        QVERIFY(runUuids.value("race-a") != document.value("runUuid"));
        // Building the document again must not create new identities, or the same run would turn
        // up in a race under a different identity each time.
        QCOMPARE(model.document().value("runUuidsByRaceUuids").toObject(), runUuids);

        // Dropping race-c removes its entry alone. The identities of the other two have to stay as
        // they were.
        model.setRaces({{"race-a", "Кубок А"}, {"race-b", "Кубок Б"}}, {"race-b", "race-a"});
        QCOMPARE(model.document().value("runUuidsByRaceUuids").toObject(),
                 QJsonObject({{"race-b", runUuids.value("race-b")}, {"race-a", runUuids.value("race-a")}}));

        // A registration in a race without a known name still counts, with an empty name.
        model.setRegistrations("race-x", QString());
        QCOMPARE(model.document().value("currentRaceNames").toArray(), QJsonArray({""}));
    }

    void targetRaceOverrides_data()
    {
        QTest::addColumn<int>("runKindIndex");
        QTest::addColumn<QString>("targetRace");
        QTest::addColumn<QString>("bracketRace");
        QTest::addColumn<QString>("expectedRace");
        QTest::newRow("target race") << 0 << "race-a"
                                     << ""
                                     << "race-a";
        // The bracket names another race here, and outside a final it is ignored.
        QTest::newRow("qualifying target race") << 1 << "race-b"
                                                << "race-a"
                                                << "race-b";
        QTest::newRow("final names the pair's race") << 2 << "race-a"
                                                     << "race-b"
                                                     << "race-b";
    }
    void targetRaceOverrides()
    {
        QFETCH(int, runKindIndex);
        QFETCH(QString, targetRace);
        QFETCH(QString, bracketRace);
        QFETCH(QString, expectedRace);
        RaceRunModel model;
        model.setRaces({{"race-a", "Кубок А"}, {"race-b", "Кубок Б"}}, {"race-a", "race-b"});
        model.setRegistrations("race-a", "race-b");
        // The registrations set just before point to both races, so a single race in the document
        // can only come from the target or the bracket.
        model.setTarget(runKindIndex, targetRace, QJsonObject{{"raceUuid", bracketRace}});
        const QJsonObject document = model.document();
        const QString name = expectedRace == "race-a" ? QStringLiteral("Кубок А") : QStringLiteral("Кубок Б");
        QCOMPARE(document.value("raceUuid").toString(), expectedRace);
        QCOMPARE(document.value("currentRaceNames").toArray(), QJsonArray({name}));
        QCOMPARE(document.value("raceName").toString(), name);
        QCOMPARE(document.value("racesUuidList").toArray(), QJsonArray({expectedRace}));
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray({"race-a", "race-b"}));
        // When one race is named, it is the only entry and takes the run's own identity.
        QCOMPARE(document.value("runUuidsByRaceUuids").toObject(),
                 QJsonObject({{expectedRace, document.value("runUuid")}}));
    }

    void runRaceOfALoadedRun()
    {
        RaceRunModel model;
        // The run's own race is enough by itself: there are no registrations, target or loaded
        // races here.
        model.setRunRace(QStringLiteral("race-a"));
        QCOMPARE(model.document().value("raceUuid").toString(), QStringLiteral("race-a"));
    }

    void destructorWaitsForPendingStoreAnswers()
    {
        auto model = std::make_unique<RaceRunModel>();
        model->addPending(QStringLiteral("tx-1"));
        // The same id is added twice on purpose, while the store below answers only once.
        model->addPending(QStringLiteral("tx-1"));
        QAtomicInt answered;
        // Taken beforehand, because the smart pointer no longer gives the address once reset() has
        // begun.
        DragRunModel *raw = model.get();
        // The store answers a while later; the answer is queued into the model's thread.
        std::unique_ptr<QThread> store(QThread::create([raw, &answered] {
            // Long enough for the destructor to be under way and waiting when the answer comes.
            // Without that wait the answer would be aimed at an object already destroyed.
            QThread::msleep(300);
            QMetaObject::invokeMethod(
                raw,
                [raw, &answered] {
                    // Set inside the queued call, so the flag shows that the model's thread still
                    // handled the answer, not merely that the store sent it.
                    answered.storeRelease(1);
                    RaceRunModel::answerPending(raw, QStringLiteral("tx-1"));
                },
                Qt::QueuedConnection);
        }));
        store->start();
        // Returns only when the destructor is done. The RaceRunModel part goes first, which is why
        // the answer is handled through the base class.
        model.reset();
        QCOMPARE(answered.loadAcquire(), 1);
        // A QThread must not be destroyed while it is still running, so the store is seen out
        // before its pointer goes away.
        store->wait();
    }

    void slotsRunInTheModelThread()
    {
        DragRunModel model(false, nullptr);
        QThread *emittingThread = nullptr;
        connect(
            &model, &DragRunModel::runResultsUpdated, &model,
            [&emittingThread](const QJsonObject &) { emittingThread = QThread::currentThread(); },
            Qt::DirectConnection);
        feed(&model, 1, 6, T0);
        QVERIFY(emittingThread != nullptr);
        QVERIFY(emittingThread != QThread::currentThread());
        // The object belongs to the thread it emits in, which is why queued calls to the model run
        // there.
        QCOMPARE(emittingThread, model.thread());
    }

    void emptyRunDocument()
    {
        // A light start of the right lane alone gives the run no start time.
        DragRunModel model(false, nullptr);
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        feed(&model, 1, 8, T0);
        const QJsonObject document = lastDocument(results);
        // The default of -1 tells a key that is missing from one that is present and zero.
        QCOMPARE(document.value("runStartedTs").toDouble(-1), 0.0);
        QCOMPARE(document.value("startedAt").toString(), QString());
        QVERIFY(document.value("startedDt").isNull());
        QVERIFY(!document.contains("raceUuid"));
        QCOMPARE(document.value("winner").toString(), QStringLiteral("none"));
        QCOMPARE(document.value("isFinished").toBool(), false);
        const QJsonObject left = document.value("left").toObject();
        // The light start was for the right lane alone, so the left one stays locked, with no hits
        // and dashes in place of a time.
        QCOMPARE(left.value("isLocked").toBool(), true);
        QCOMPARE(left.value("hitsList").toArray(), QJsonArray());
        QCOMPARE(left.value("et").toString(), QStringLiteral("- - -"));
    }
};

// Supplies the main function. The include after it brings in the generated meta-object code, which
// a class with Q_OBJECT needs when it is defined in a source file.
MIVARO_TEST_MAIN(TestDragRunModel)
#include "tst_dragrunmodel.moc"
