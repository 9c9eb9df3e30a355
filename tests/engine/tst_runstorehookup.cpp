/*
 * Drives run models against a real run store and checks that saves and loads reach the database,
 * that answers change only the model that asked, and that closing a model waits for its answers
 * but not forever. A model works in a thread of its own, so the helpers call it with blocking
 * queued calls and the test thread sees finished results. Answers come back either from the store,
 * gathered by StoreReplies, or from the test itself through answer(), which plays the store. A
 * test connects the store before it opens or saves a run, because requests travel from model to
 * store as signals. What was really written is then read from the database with Reader.
 */
#include "databaseprovider.h"
#include "dragrunmodel.h"
#include "resultstate.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include <initializer_list>
#include <tuple>

#include <memory>

using namespace StoreTest;

namespace {

const qint64 T0 = 1781355600000; // 13.06.2026 16:00:00.000 in Moscow
const QString raceA = QStringLiteral("7d0e4c2a-1b3f-4a5d-8e6c-2f9a0b1c3d4e");
const QString raceB = QStringLiteral("e3b2a190-5c4d-4e6f-9a8b-7c6d5e4f3a2b");

// A run model whose waiting list and inner state the tests can see.
class ProbeRunModel : public DragRunModel
{
public:
    // DeferredStart keeps the base constructor from starting the thread; it is started in this
    // body, once the base part of the object is complete.
    explicit ProbeRunModel(bool isArchive) : DragRunModel(isArchive, nullptr, DeferredStart{})
    {
        startThread();
    }

    bool pending() const { return hasPendingTransactions(); }
    // Puts an id on the waiting list with no request behind it. The store will not answer such an
    // id, so it stays until the test answers it or the store goes away.
    void addPending(const QString &id) { addPendingTransaction(id); }

    // Runs f in the model's thread and returns after f has finished, which is why callers may
    // capture their own locals by reference. It must not be called from the model's thread: a
    // blocking call to one's own thread deadlocks. A failed QVERIFY here leaves this helper only,
    // not the calling test.
    template <typename F>
    void inThread(F f)
    {
        QVERIFY(QMetaObject::invokeMethod(
            this, [this, f] { f(this); }, Qt::BlockingQueuedConnection));
    }

    QJsonObject document()
    {
        QJsonObject result;
        inThread([&result](ProbeRunModel *model) { result = model->runResultsJson(true); });
        return result;
    }

    // Left lane first, then right. The list stays empty if the call could not be made, so a
    // comparison with two values fails.
    QList<int> breakOutETs()
    {
        QList<int> result;
        inThread([&result](ProbeRunModel *model) {
            result = {model->m_leftLane->breakOutET(), model->m_rightLane->breakOutET()};
        });
        return result;
    }

    void setRunName(const QString &name)
    {
        inThread([name](ProbeRunModel *model) { model->m_runName = name; });
    }

    void setLeftDialIn(int ms)
    {
        inThread([ms](ProbeRunModel *model) { model->m_leftLane->setDialIn(ms); });
    }

    // A run of one race with two registered racers, ready for hits.
    void prepareRun(int runKindIndex, const QJsonObject &finalBracketData)
    {
        // The captures are copies, and all fields are set in one call, so the model's thread
        // handles no other event between them.
        inThread([=](ProbeRunModel *model) {
            model->m_raceNames = {{raceA, QStringLiteral("Кубок города")}};
            model->m_racesList = QStringList{raceA};
            model->m_runKindIndex = runKindIndex;
            model->m_finalBracketData = finalBracketData;
            model->m_runName = QStringLiteral("Заезд № 7");
            const auto racer = [](const QString &num) {
                // The additional registration ties the racer to raceA, the one race of this run,
                // under the same regUuid as the main registration.
                return QJsonObject{{"num", num},
                                   {"regUuid", "reg-" + num},
                                   {"racerUuid", "racer-" + num},
                                   {"carUuid", "car-" + num},
                                   {"additionalRegistrations",
                                    QJsonArray{QJsonObject{{"raceUuid", raceA}, {"regUuid", "reg-" + num}}}}};
            };
            model->m_leftLane->replaceRacerData(racer(QStringLiteral("12")));
            model->m_rightLane->replaceRacerData(racer(QStringLiteral("7")));
            model->m_leftLane->setDialIn(6450);
            // Both lanes get the pair's index. An empty finalBracketData gives 0 through toInt(),
            // the final of closedRunRoundTrips gives 6500.
            model->m_leftLane->setBreakOutET(finalBracketData.value("breakOutET").toInt());
            model->m_rightLane->setBreakOutET(finalBracketData.value("breakOutET").toInt());
        });
    }

    // Sends the run to the store for each of its races, as closing it does.
    QStringList saveAsClosed()
    {
        // Returns the transaction ids as soon as the saves are emitted, before the store has
        // answered; the caller waits for them through StoreReplies. The ids are not put on the
        // model's waiting list here.
        QStringList ids;
        inThread([&ids](ProbeRunModel *model) {
            QJsonObject document = model->runResultsJson(true);
            const QJsonObject runUuids = document.value("runUuidsByRaceUuids").toObject();
            for (auto it = runUuids.begin(); it != runUuids.end(); ++it) {
                // The same document serves every pass: these three keys are overwritten for each
                // race, so each save carries its own race and run uuid while the rest is shared.
                document.insert("raceUuid", it.key());
                document.insert("runUuid", it.value());
                document.insert("raceName", model->m_raceNames.value(it.key()));
                ids << newTransactionId();
                emit model->saveRun(ids.last(), document, false);
            }
        });
        return ids;
    }
};

void waitForModel(DragRunModel *model)
{
    // An empty call queued behind the events already posted to the model: when it returns, those
    // have been handled. Work still going on in the store's thread is not covered, so tests wait
    // for that with QTRY macros or StoreReplies first.
    QVERIFY(QMetaObject::invokeMethod(
        model, [] {}, Qt::BlockingQueuedConnection));
}

void hit(DragRunModel *model, int nodeId, int signalId, qint64 timestamp)
{
    // The slot is found by name at run time, so the argument types must match its signature; a
    // mismatch makes invokeMethod return false and fails the check instead of the build.
    QVERIFY(QMetaObject::invokeMethod(model, "processHitLane", Qt::BlockingQueuedConnection,
                                      Q_ARG(int, nodeId), Q_ARG(int, signalId), Q_ARG(qlonglong, timestamp),
                                      Q_ARG(bool, false)));
    // The publication and the last run file follow the hit in the model's thread.
    waitForModel(model);
}

void callByName(DragRunModel *model, const char *slot, QGenericArgument argument)
{
    // Blocks until the slot returns, so the signals it emits directly are already in a spy on the
    // next line. What the store does in response may still be under way.
    QVERIFY(QMetaObject::invokeMethod(model, slot, Qt::BlockingQueuedConnection, argument));
}

void loadRun(DragRunModel *model, const QJsonObject &document, bool recompute)
{
    // Gives the model a document without a store being involved, so it also works on a model that
    // has none connected.
    QVERIFY(QMetaObject::invokeMethod(model, "loadRunJson", Qt::BlockingQueuedConnection,
                                      Q_ARG(QJsonObject, document), Q_ARG(bool, recompute)));
}

void answer(DragRunModel *model, const QString &transactionId, const QJsonObject &data)
{
    // Calls one model's answer slot directly, so the test chooses the moment, the id and the
    // content. It blocks, so the waiting list can be checked right after it.
    QVERIFY(QMetaObject::invokeMethod(model, "transactionComplete", Qt::BlockingQueuedConnection,
                                      Q_ARG(QString, transactionId), Q_ARG(QJsonObject, data)));
}

// The store handed over by name, queued, as start-up and the facades do.
void connectStore(DragRunModel *model, DatabaseProvider *store)
{
    // With no connection type given, the call is queued because the model belongs to another
    // thread. Queued events run in order, so the wait after it ends only when the store has been
    // taken over. The argument is named RunStore *, the slot's parameter type, although a
    // DatabaseProvider is passed.
    QVERIFY(QMetaObject::invokeMethod(model, "setDatabaseProvider", Q_ARG(RunStore *, store)));
    waitForModel(model);
}

QJsonObject lastDocument(const QSignalSpy &spy)
{
    // last() must not be called on an empty list, so a spy that caught nothing gives an empty
    // document and the comparison fails normally.
    return spy.isEmpty() ? QJsonObject() : spy.last().first().toJsonObject();
}

// What a stored run keeps of a lane.
QJsonObject storedLaneValues(const QJsonObject &lane)
{
    // A key missing from the lane is not inserted, because inserting an undefined value leaves the
    // key out. Two lanes therefore match when both lack it and differ when one does.
    QJsonObject values;
    for (const char *key : {"rtValue", "etValue", "_60ftValue", "_18MileValue", "spdValue", "dialInTime",
                            "resultCode", "resultString", "resultUuid"})
        values.insert(key, lane.value(key));
    const QJsonObject racer = lane.value("racerData").toObject();
    for (const char *key : {"num", "regUuid", "racerUuid", "carUuid"})
        values.insert(QStringLiteral("racer.") + key, racer.value(key));
    QJsonArray hits;
    for (const QJsonValue &value : lane.value("hitsList").toArray()) {
        const QJsonObject hit = value.toObject();
        hits.append(QJsonObject{{"nodeId", hit.value("nodeId")},
                                {"signalId", hit.value("signalId")},
                                {"hitTimestamp", hit.value("hitTimestamp").toDouble()},
                                {"isUsed", hit.value("isUsed")}});
    }
    values.insert("hitsList", hits);
    return values;
}

// Stores a closed run directly, as another model's close would have.
bool storeRun(DatabaseProvider *store, StoreReplies &replies, const QJsonObject &run)
{
    // Waits for the answer, so the run is in the database before the test goes on. The result is
    // false both when no answer came and when the answer carries an error; the reply is looked at
    // only after it has arrived.
    const QString id = newTransactionId();
    requestSave(store, id, run, false);
    return replies.waitFor(id) && !replies.reply(id).contains(QStringLiteral("error"));
}

// Lets two snapshots of an unchanged run compare equal although they were taken at different
// moments. The parameter is a copy, so the caller's document keeps its time.
QJsonObject withoutUpdateTime(QJsonObject document)
{
    document.remove("updateTs");
    return document;
}

} // namespace

// Takes a model's load requests away from the store, so that a test answers them.
class LoadInterceptor : public QObject
{
public:
    LoadInterceptor(DragRunModel *model, DatabaseProvider *store)
    {
        // A null model leaves the interceptor idle: ids stays empty and the store answers as
        // usual. A data row can thus switch interception off without a second code path.
        if (!model)
            return;
        // The connection has to exist already, so the interceptor is built after connectStore();
        // built earlier it would cut nothing and the store would answer too.
        QObject::disconnect(model, &DragRunModel::loadRunFromDb, store, &DatabaseProvider::loadRunFromDb);
        // The interceptor lives in the test's thread, so the id arrives through that thread's
        // event loop. Tests therefore wait for ids with QTRY_COMPARE, and the list needs no lock.
        connect(model, &DragRunModel::loadRunFromDb, this, [this](const QString &id) { ids << id; });
    }
    QStringList ids;
};

// Each test builds its own store and models on an empty data folder, so row counts and database
// ids can be checked as exact numbers.
class TestRunStoreHookup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. Creating the logs folder
    // also creates the data folder above it.
    void init()
    {
        QDir(MivaroTest::dataFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + QStringLiteral("/logs")));
    }

    // A re-save is announced at once, but its id stays on the waiting list until the store
    // answers, and the destructor waits for that answer. A lock on the database holds the answer
    // back for as long as the test needs.
    void reSaveWaitsForTheStoreAnswer()
    {
        DatabaseProvider store;
        StoreReplies replies(&store);
        const QJsonObject stored = readFixture(QStringLiteral("run-closed.json"));
        QVERIFY(storeRun(&store, replies, stored));

        auto model = std::make_unique<ProbeRunModel>(true);
        connectStore(model.get(), &store);
        loadRun(model.get(), stored, false);
        // The new name tells the re-save from the first save: finding it in the database later
        // proves that the second write went through.
        model->setRunName(QStringLiteral("Заезд № 3 (исправлен)"));
        QSignalSpy updated(model.get(), &DragRunModel::runUpdated);

        // The lock is taken before the request, otherwise the store could answer before the test
        // looks.
        LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("immediate")));
        const QString raceUuid = stored.value("raceUuid").toString();
        callByName(model.get(), "updateRunToDb", Q_ARG(QString, raceUuid));
        QCOMPARE(updated.count(), 1);
        QCOMPARE(lastDocument(updated).value("raceUuid").toString(), raceUuid);
        QCOMPARE(lastDocument(updated).value("runName").toString(), QStringLiteral("Заезд № 3 (исправлен)"));

        // The store keeps retrying behind the other process's lock: no answer, still waiting.
        QTest::qWait(600);
        // The one transaction is the first save made by storeRun().
        QCOMPARE(replies.transactions.size(), 1);
        QVERIFY(model->pending());

        // Destroying the model meanwhile waits for the answer.
        std::unique_ptr<QThread> closer(QThread::create([&model] { model.reset(); }));
        closer->start();
        // wait() returns false when the time runs out, which here means that the destructor is
        // still waiting.
        QVERIFY(!closer->wait(600));
        QVERIFY(lock.release());
        QVERIFY(closer->wait(15000));

        QTRY_COMPARE(replies.transactions.size(), 2);
        const QJsonObject reply = replies.transactions.last().second;
        // Id 1 is the row of the first save in a fresh database: the re-save wrote over it and
        // added no second one.
        QCOMPARE(reply.value("runDbId").toInt(), 1);
        QVERIFY(!reply.contains("error"));
        Reader reader;
        QCOMPARE(reader
                     .scalar(QStringLiteral("SELECT name FROM runs WHERE uuid = ?"),
                             {stored.value("runUuid").toString()})
                     .toString(),
                 QStringLiteral("Заезд № 3 (исправлен)"));
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 1);
    }

    void closingWaitsNoLongerThanTheStoreGivesUp_data()
    {
        QTest::addColumn<bool>("storeStopped");
        // As the program closes: the store answers the locked request with an error.
        QTest::newRow("store told to stop first") << true;
        // The store keeps retrying: the model gives the request up on its own.
        QTest::newRow("store still retrying") << false;
    }

    // Another program holds the database locked for longer than anyone waits: closing
    // the model still ends within the store's give-up time.
    void closingWaitsNoLongerThanTheStoreGivesUp()
    {
        // The lock stays until the helper thread has had 8 seconds to close the model. Ending
        // within that time shows that closing does not depend on the lock being released.
        QFETCH(bool, storeStopped);
        DatabaseProvider store;
        StoreReplies replies(&store);
        const QJsonObject stored = readFixture(QStringLiteral("run-closed.json"));
        QVERIFY(storeRun(&store, replies, stored));
        auto model = std::make_unique<ProbeRunModel>(true);
        connectStore(model.get(), &store);
        loadRun(model.get(), stored, false);

        LockHolder lock;
        QVERIFY(lock.start(QStringLiteral("immediate")));
        callByName(model.get(), "updateRunToDb", Q_ARG(QString, stored.value("raceUuid").toString()));
        QVERIFY(model->pending());
        // ignoreMessage() has to come before the code that warns. It also fails the test if the
        // warning does not appear, so it checks which of the two ways ended the wait.
        if (storeStopped) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saving run .* failed"));
            store.stop();
        } else {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("run store gave no answer in time to 1 request"));
        }
        std::unique_ptr<QThread> closer(QThread::create([&model] { model.reset(); }));
        closer->start();
        // The result is kept and checked only after the lock is released and the thread has ended.
        // A failed check at this point would leave the function with the thread still running and
        // using model.
        const bool closedWhileLocked = closer->wait(8000);
        QVERIFY(lock.release());
        QVERIFY(closer->wait(30000));
        QVERIFY(closedWhileLocked);
        // Only a stopped store has a fixed outcome, an error as the second transaction. In the
        // other row the lock is released while the store may still be retrying, so its answer is
        // not checked.
        if (storeStopped) {
            QTRY_COMPARE(replies.transactions.size(), 2);
            QVERIFY(replies.transactions.last().second.contains("error"));
        }
    }

    void answersToOtherIdsChangeNothing()
    {
        DatabaseProvider store;
        StoreReplies replies(&store);
        const QJsonObject stored = readFixture(QStringLiteral("run-closed.json"));
        QVERIFY(storeRun(&store, replies, stored));

        ProbeRunModel opener(true);
        ProbeRunModel bystander(true);
        connectStore(&opener, &store);
        connectStore(&bystander, &store);
        QJsonObject own = stored;
        // Another uuid and name than the stored run's, so a run taken over by mistake would show
        // in the document.
        own.insert("runUuid", QStringLiteral("0f1e2d3c-4b5a-4697-8877-665544332211"));
        own.insert("runName", QStringLiteral("Свой заезд"));
        loadRun(&bystander, own, false);
        // The bystander is waiting for something too, so the test also covers a model that must
        // tell its own id from a foreign one.
        bystander.addPending(QStringLiteral("bystander-own"));
        const QJsonObject before = withoutUpdateTime(bystander.document());
        // Created after loadRun(), so the bystander's own loading is not counted.
        QSignalSpy bystanderResults(&bystander, &DragRunModel::runResultsUpdated);

        // The other model's load, answered to every model of the store.
        callByName(&opener, "setRunData", Q_ARG(QJsonObject, stored));
        QTRY_VERIFY(!opener.pending());
        // A close's save, whose id nobody waits for, carrying a run all the same.
        answer(&bystander, newTransactionId(), QJsonObject{{"action", "loadRunFromDb"}, {"runData", stored}});
        waitForModel(&bystander);

        QCOMPARE(bystanderResults.count(), 0);
        QCOMPARE(withoutUpdateTime(bystander.document()), before);
        QVERIFY(bystander.pending());
        // The same call with the awaited id does clear the list, so the ids above were ignored for
        // being foreign and not because answers have no effect.
        answer(&bystander, QStringLiteral("bystander-own"), QJsonObject{{"runDbId", 1}});
        QVERIFY(!bystander.pending());
    }

    void setRunDataOpensThenLoadsStored_data()
    {
        QTest::addColumn<QString>("runUuid");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QString>("finalName");
        QTest::addColumn<QString>("warning");
        const QString storedUuid = readFixture(QStringLiteral("run-closed.json")).value("runUuid").toString();
        const QString edited = QStringLiteral("Открыт из журнала");
        // An empty finalName stands for the name in the stored run, which the test fills in. An
        // empty warning means that none is expected.
        QTest::newRow("the stored version over the opened one")
            << storedUuid << false << QString() << QString();
        QTest::newRow("a run the store does not have stays as opened")
            << QStringLiteral("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d") << false << edited
            << "is not in the run store, it stays as opened";
        QTest::newRow("a failed read leaves the opened run")
            << storedUuid << true << edited << "could not be read, it stays as opened";
        QTest::newRow("no run identity: the store is not asked") << QString() << false << edited << QString();
    }

    // Opening shows the passed item first and asks the store afterwards. Only a stored run that
    // was found replaces what is shown; a missing run, a failed read or an item without a run uuid
    // leaves the item in place.
    void setRunDataOpensThenLoadsStored()
    {
        QFETCH(QString, runUuid);
        QFETCH(bool, storeFails);
        QFETCH(QString, finalName);
        QFETCH(QString, warning);
        DatabaseProvider store;
        StoreReplies replies(&store);
        const QJsonObject stored = readFixture(QStringLiteral("run-closed.json"));
        QVERIFY(storeRun(&store, replies, stored));
        if (finalName.isEmpty())
            finalName = stored.value("runName").toString();

        ProbeRunModel model(true);
        connectStore(&model, &store);
        // In place of the real store's answer: a read that failed.
        LoadInterceptor interceptor(storeFails ? &model : nullptr, &store);
        // The run log's item: no hits, another name, and a race of its own.
        QJsonObject item = stored;
        item.insert("runName", QStringLiteral("Открыт из журнала"));
        item.insert("raceUuid", raceB);
        if (runUuid.isEmpty())
            item.remove("runUuid");
        else
            item.insert("runUuid", runUuid);
        // Without hits in the item, hits in the final document can only have come from the store.
        for (const char *lane : {"left", "right"}) {
            QJsonObject result = item.value(lane).toObject();
            result.remove("hitsList");
            item.insert(lane, result);
        }
        QSignalSpy results(&model, &DragRunModel::runResultsUpdated);
        QSignalSpy loads(&model, &DragRunModel::loadRunFromDb);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));

        callByName(&model, "setRunData", Q_ARG(QJsonObject, item));
        if (storeFails) {
            // The failed read is answered under the id of the model's own request; with any other
            // id the model would ignore it.
            QTRY_COMPARE(interceptor.ids.size(), 1);
            answer(&model, interceptor.ids.first(),
                   QJsonObject{
                       {"action", "loadRunFromDb"}, {"runData", QJsonObject()}, {"error", "disk I/O error"}});
        }
        QTRY_VERIFY(!model.pending());
        waitForModel(&model);

        // The spy has its own connection, so it counts the request even when the interceptor has
        // cut the store off.
        QCOMPARE(loads.count(), runUuid.isEmpty() ? 0 : 1);
        if (runUuid.isEmpty()) {
            QCOMPARE(results.count(), 1);
        } else {
            // Emptied first, then the item, then (when there is one) the stored run.
            QVERIFY(results.first().first().toJsonObject().value("isEmpty").toBool());
            QCOMPARE(results.at(1).first().toJsonObject().value("runName").toString(),
                     QStringLiteral("Открыт из журнала"));
            QCOMPARE(results.count(), finalName == stored.value("runName").toString() ? 3 : 2);
            // The race the item was opened with stays, even after the stored run has been loaded
            // over it.
            QCOMPARE(model.document().value("raceUuid").toString(), raceB);
        }
        const QJsonObject shown = lastDocument(results);
        QCOMPARE(shown.value("runName").toString(), finalName);
        const int leftHits = shown.value("left").toObject().value("hitsList").toArray().size();
        // Both sides must agree: hits together with the stored name, or no hits together with the
        // item's name.
        QCOMPARE(leftHits > 0, finalName == stored.value("runName").toString());
        QCOMPARE(model.document().value("runName").toString(), finalName);
    }

    // Two runs are opened before either is answered, and the answers are given in reverse: B
    // first, then A. The interceptor makes this order certain.
    void onlyTheLatestOpenedRunIsLoaded()
    {
        DatabaseProvider store;
        ProbeRunModel model(true);
        connectStore(&model, &store);
        LoadInterceptor interceptor(&model, &store);
        const QJsonObject fixture = readFixture(QStringLiteral("run-closed.json"));
        const auto run = [&fixture](const QString &uuid, const QString &name) {
            QJsonObject document = fixture;
            document.insert("runUuid", uuid);
            document.insert("runName", name);
            return document;
        };
        const QString first = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
        const QString second = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000002");
        callByName(&model, "setRunData", Q_ARG(QJsonObject, run(first, "A")));
        callByName(&model, "setRunData", Q_ARG(QJsonObject, run(second, "B")));
        // Ids arrive in the order of the requests, so at(0) belongs to A and at(1) to B.
        QTRY_COMPARE(interceptor.ids.size(), 2);

        const auto loaded = [](const QJsonObject &stored) {
            return QJsonObject{{"action", "loadRunFromDb"}, {"runData", stored}};
        };
        answer(&model, interceptor.ids.at(1), loaded(run(second, "B stored")));
        QCOMPARE(model.document().value("runName").toString(), QStringLiteral("B stored"));
        // The answer for the run opened before must not replace the one on screen.
        answer(&model, interceptor.ids.at(0), loaded(run(first, "A stored")));
        const QJsonObject shown = model.document();
        QCOMPARE(shown.value("runName").toString(), QStringLiteral("B stored"));
        QCOMPARE(shown.value("runUuid").toString(), second);
        // The outdated request must not stay on the waiting list either, or closing the model
        // would wait for it.
        QVERIFY(!model.pending());
    }

    void closedRunRoundTrips_data()
    {
        QTest::addColumn<int>("runKindIndex");
        QTest::addColumn<QJsonObject>("finalBracketData");
        QTest::addColumn<QString>("winner");
        // The right lane reaches node 2 at 6823, the left at 6952. Counted from their node 1 hits
        // the times are 6823 - 377 = 6446 and 6952 - 431 = 6521, so in the final below only the
        // right lane is under 6500 and the left one wins.
        QTest::newRow("qualifying run: the earlier finish wins") << 1 << QJsonObject() << "right";
        // The right lane runs 6.446 under the pair's index of 6.500.
        QTest::newRow("final with its pair: the right lane breaks out")
            << 2 << QJsonObject{{"raceUuid", raceA},        {"caption", "Pro Stock - 1/4 финала"},
                                {"classUuid", "class-pro"}, {"roundIndex", 1},
                                {"pairIndex", 3},           {"breakOutET", 6500}}
            << "left";
    }

    // Follows a run from hits to database and back: timed in the current model, saved as closed,
    // listed by the run log, opened, edited, saved again and opened once more. The document taken
    // before the first save is the measure for the later ones.
    void closedRunRoundTrips()
    {
        QFETCH(int, runKindIndex);
        QFETCH(QJsonObject, finalBracketData);
        QFETCH(QString, winner);
        DatabaseProvider store;
        StoreReplies replies(&store);

        ProbeRunModel current(false);
        connectStore(&current, &store);
        current.prepareRun(runKindIndex, finalBracketData);
        // Node, signal and offset from T0 in milliseconds. Signal 0 is the left lane and 2 the
        // right; signal 6 is the light start that both lanes share.
        for (const auto &[node, signalId, offset] : std::initializer_list<std::tuple<int, int, qint64>>{
                 {1, 6, 0},
                 {1, 0, 431},
                 {1, 2, 377},
                 {5, 0, 2297},
                 {5, 2, 2240},
                 {12, 0, 4570},
                 {12, 2, 4498},
                 {4, 0, 6633},
                 {4, 2, 6571},
                 {2, 2, 6823},
                 {2, 0, 6952},
                 {2, 0, 7420},
             })
            hit(&current, node, signalId, T0 + offset);
        const QJsonObject closed = current.document();
        QCOMPARE(closed.value("winner").toString(), winner);
        const QStringList saveIds = current.saveAsClosed();
        QCOMPARE(saveIds.size(), 1);
        // The run log is asked only after the save is answered, otherwise it might not contain the
        // run yet.
        QVERIFY(replies.waitFor(saveIds.first()));
        QVERIFY(!replies.reply(saveIds.first()).contains("error"));

        // The run log asks for the race through a run model and opens the run from its item.
        ProbeRunModel archive(true);
        connectStore(&archive, &store);
        callByName(&archive, "loadRaceFromDb", Q_ARG(QJsonArray, QJsonArray{raceA}));
        QVERIFY(replies.waitForRunLogs(1));
        QCOMPARE(replies.runLogs.first().size(), 1);
        const QJsonObject item = replies.runLogs.first().first().toObject();
        QSignalSpy results(&archive, &DragRunModel::runResultsUpdated);
        callByName(&archive, "setRunData", Q_ARG(QJsonObject, item));
        QTRY_VERIFY(!archive.pending());
        waitForModel(&archive);

        const QJsonObject loaded = lastDocument(results);
        // The closed document keeps run uuids by race, the stored run has just its own, so the
        // expected one is looked up under raceA.
        const QString runUuid = closed.value("runUuidsByRaceUuids").toObject().value(raceA).toString();
        QCOMPARE(loaded.value("runUuid").toString(), runUuid);
        for (const char *key :
             {"runName", "winner", "startedDt", "startedAt", "runStartedTs", "runKindIndex"})
            QCOMPARE(loaded.value(key), closed.value(key));
        // A fixed text besides the comparison above, which would also pass if both documents were
        // wrong in the same way.
        QCOMPARE(loaded.value("startedAt").toString(), QStringLiteral("13.06.2026 16:00:00"));
        for (const char *lane : {"left", "right"})
            QCOMPARE(storedLaneValues(loaded.value(lane).toObject()),
                     storedLaneValues(closed.value(lane).toObject()));
        // Left: the light start and six hits on signal 0, two of them at node 2. Right: the light
        // start and five hits on signal 2.
        QCOMPARE(loaded.value("left").toObject().value("hitsList").toArray().size(), 7);
        QCOMPARE(loaded.value("right").toObject().value("hitsList").toArray().size(), 6);

        const QJsonObject pair = loaded.value("finalBracketData").toObject();
        // Compared as text, so a number and its string form count as equal, such as 1 and "1". For
        // the qualifying run both sides are missing and give an empty string.
        for (const char *key : {"classUuid", "roundIndex", "pairIndex"})
            QCOMPARE(pair.value(key).toVariant().toString(),
                     finalBracketData.value(key).toVariant().toString());
        const int breakOutET = finalBracketData.value("breakOutET").toInt();
        // A final opened from the run log takes the pair's index back into both lanes.
        QCOMPARE(archive.breakOutETs(), QList<int>({breakOutET, breakOutET}));

        // Edited in the run log and saved over the stored run: opened again, the edit is there,
        // and the run keeps its one row, its two lane rows and its hits.
        archive.setRunName(QStringLiteral("Заезд № 7 (правка)"));
        archive.setLeftDialIn(6500);
        callByName(&archive, "updateRunToDb", Q_ARG(QString, raceA));
        // The re-save must be answered before the run is opened again, or the old version could be
        // read.
        QTRY_VERIFY(!archive.pending());
        ProbeRunModel reopened(true);
        connectStore(&reopened, &store);
        // The item was read before the edit and still holds the old values, so the new name and
        // dial-in can only come from the store.
        callByName(&reopened, "setRunData", Q_ARG(QJsonObject, item));
        QTRY_VERIFY(!reopened.pending());
        const QJsonObject edited = reopened.document();
        QCOMPARE(edited.value("runName").toString(), QStringLiteral("Заезд № 7 (правка)"));
        QCOMPARE(edited.value("left").toObject().value("dialInTime").toInt(), 6500);
        // The edit touched the left lane only; the right one must come through the second save
        // unchanged.
        QCOMPARE(storedLaneValues(edited.value("right").toObject()),
                 storedLaneValues(closed.value("right").toObject()));
        Reader reader;
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 1);
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM drag_result")).toInt(), 2);
        // Both lanes' light start is one stored hit.
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM hits")).toInt(), 12);
    }

    void onlyTheRunLogTakesThePairIndex_data()
    {
        QTest::addColumn<bool>("isArchive");
        QTest::addColumn<int>("breakOutET");
        QTest::newRow("a final opened from the run log") << true << 6500;
        // The current run gets its index from the server's pair, not from the last run file.
        QTest::newRow("the last run restored into the current model") << false << 0;
    }

    // Both rows load the same document with an index of 6500 and no store connected. Only
    // isArchive differs, and with it the value expected in the lanes.
    void onlyTheRunLogTakesThePairIndex()
    {
        QFETCH(bool, isArchive);
        QFETCH(int, breakOutET);
        QJsonObject final = readFixture(QStringLiteral("run-closed.json"));
        final.insert("runKindIndex", 2);
        final.insert("finalBracketData", QJsonObject{{"classUuid", "class-pro"}, {"breakOutET", 6500}});
        ProbeRunModel model(isArchive);
        loadRun(&model, final, false);
        QCOMPARE(model.breakOutETs(), QList<int>({breakOutET, breakOutET}));
    }

    // The store is handed over three times in two ways, queued by name and by a direct call. If
    // each time added a connection, a single save signal would reach the store more than once.
    void storeHandedOverTwiceSavesOnce()
    {
        DatabaseProvider store;
        StoreReplies replies(&store);
        ProbeRunModel model(false);
        connectStore(&model, &store);
        model.setDatabaseProvider(&store); // directly, from another thread
        connectStore(&model, &store);
        model.prepareRun(0, QJsonObject());
        hit(&model, 1, 6, T0);

        const QStringList saveIds = model.saveAsClosed();
        QCOMPARE(saveIds.size(), 1);
        // The store serves in order: a second copy of the save would be answered before this load.
        const QString loadId = newTransactionId();
        requestLoadRun(&store, loadId, QStringLiteral("no-such-run"));
        QVERIFY(replies.waitFor(loadId));
        // The list must hold exactly these two ids; a doubled connection would put the save's id
        // in it a second time, before the load.
        QCOMPARE(replies.answerOrder, QStringList({saveIds.first(), loadId}));
        QCOMPARE(Reader().scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 1);
    }

    void nothingWaitsForAMissingStore()
    {
        // No store: the re-save is reported, and nothing holds up the destructor.
        auto lonely = std::make_unique<ProbeRunModel>(true);
        QSignalSpy updated(lonely.get(), &DragRunModel::runUpdated);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("no run store, run .* of race .* is not saved"));
        callByName(lonely.get(), "updateRunToDb", Q_ARG(QString, raceA));
        // The re-save is announced even though it cannot be stored, and no id is left waiting for
        // an answer that cannot come.
        QCOMPARE(updated.count(), 1);
        QVERIFY(!lonely->pending());
        // Destroyed in the test's own thread: if the destructor waited for an answer, the test
        // would be held up here.
        lonely.reset();

        // A store that goes away drops what it can no longer answer; the model stays usable.
        auto store = std::make_unique<DatabaseProvider>();
        ProbeRunModel model(true);
        connectStore(&model, store.get());
        model.addPending(QStringLiteral("never-answered"));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("run store closed before answering 1 request.*never-answered"));
        store.reset();
        // The model learns of the store's end in its own thread, so the emptied list may show a
        // little later.
        QTRY_VERIFY(!model.pending());
        // A load request without a store must neither fail nor leave an id waiting, as the last
        // check confirms for this call and the re-save after it.
        callByName(&model, "loadRaceFromDb", Q_ARG(QJsonArray, QJsonArray{raceA}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no run store"));
        callByName(&model, "updateRunToDb", Q_ARG(QString, raceA));
        QVERIFY(!model.pending());
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included below;
// without it the class would not link.
MIVARO_TEST_MAIN(TestRunStoreHookup)
#include "tst_runstorehookup.moc"
