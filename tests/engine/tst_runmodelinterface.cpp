/*
 * Exercises RunModelInterface, a facade that holds one run model at a time, replaces it when
 * setRunProcessor picks a kind, and passes calls on to it. Calls reach the model through a queue
 * and its documents come back as queued events, so tests run sync() before they read the result.
 * What has to survive a replacement, such as the run number and the races, is read from the
 * model's own document, and what the facade shows is read from runResults(), currentRace() and its
 * signals. Tests with a DatabaseProvider check that a run is saved once and that a model's pending
 * store request is answered before the model goes.
 */
#include "databaseprovider.h"
#include "motogymkhanarunmodel.h"
#include "runmodelcalls.h"
#include "runmodelinterface.h"
#include "sprintrunmodelstartfin.h"
#include "sprintrunmodelsynclapafter.h"
#include "sprintrunmodelsynclapbefore.h"
#include "storetestsupport.h"
#include "testharness.h"

#include <QJsonArray>
#include <QMetaMethod>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <typeinfo>

using namespace RunModelCalls;
using namespace StoreTest;

namespace {

// The ids begin with 3 and 8, so raceA sorts before raceB. Tests that expect allRacesList to be
// raceA, raceB depend on that order.
const QString raceA = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
const QString raceB = QStringLiteral("8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f");

// A race document of the server with two races, listed out of order.
const QJsonObject twoRaces{{"races", QJsonObject{{raceB, QJsonObject{{"raceName", "Кубок Б"}}},
                                                 {raceA, QJsonObject{{"raceName", "Кубок А<br>Казань"}}}}}};
// With a single race the run takes raceA without a call to setTargetRace. The name keeps what
// stands before the first <br>, so a closed run reports "Кубок А".
const QJsonObject oneRace{{"races", QJsonObject{{raceA, QJsonObject{{"raceName", "Кубок А<br>Казань"}}}}}};

// The slots the facade carries out itself; every other slot goes to the run model.
const QList<QByteArray> ownSlots = {"setRunProcessor(int,int)", "getRunKindIndex()",
                                    "updateRunResults(QJsonObject)", "updateRaceFromRemote(QJsonObject)",
                                    "disableStart()"};

// Everything queued to the run model so far is done, and what it emitted meanwhile
// has reached the facade.
void sync(RunModelInterface &facade)
{
    // The empty call is queued behind all earlier ones and blocks until the model's thread has run
    // it. The model must live in another thread, as a blocking call to the own thread would
    // deadlock. Without a model there is nothing to wait for.
    if (DragRunModel *model = facade.runModel())
        QVERIFY(QMetaObject::invokeMethod(
            model, [] {}, Qt::BlockingQueuedConnection));
    // Delivers what is posted to the facade without running the event loop, so events for other
    // objects, such as the store, stay queued.
    QCoreApplication::sendPostedEvents(&facade);
}

// Reads the model's own state rather than the facade's copy, which lets a test tell the two apart.
// The pointer is passed on unchecked, so call this while the facade has a model.
QJsonObject modelDocument(RunModelInterface &facade)
{
    return RunModelCalls::document(facade.runModel());
}

// Collects the slots from the meta-object, so a slot added to the facade is covered without a list
// to maintain here. Slots with default arguments show up once per callable form.
QList<QMetaMethod> forwardedSlots()
{
    QList<QMetaMethod> methods;
    const QMetaObject &meta = RunModelInterface::staticMetaObject;
    // Starting at methodOffset() leaves out what QObject declares. Otherwise deleteLater() would
    // be among the slots that callWithDefaults invokes on a facade living on the stack.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && !ownSlots.contains(method.methodSignature()))
            methods.append(method);
    }
    return methods;
}

// Calls a slot of the facade with default values of its argument types.
void callWithDefaults(RunModelInterface &facade, const QMetaMethod &method)
{
    // The arguments point into these variants, so the values have to outlive the invoke below.
    QVector<QVariant> values;
    // Entries that stay unfilled have no type name, which invoke() takes as the end of the
    // arguments. A slot with two parameters uses the first two entries.
    QGenericArgument arguments[4];
    QVERIFY(method.parameterCount() <= 4);
    // Reserving up front keeps append() from moving the variants. A small value such as an int is
    // stored inside its QVariant, so a move would leave the pointers already put into arguments
    // dangling.
    values.reserve(method.parameterCount());
    for (int i = 0; i < method.parameterCount(); ++i) {
        // A null copy pointer makes QVariant default-construct the type: 0 for an int, an empty
        // string for a QString.
        values.append(QVariant(method.parameterType(i), nullptr));
        arguments[i] =
            QGenericArgument(QMetaType::typeName(method.parameterType(i)), values.last().constData());
    }
    // The direct connection runs the facade's slot before invoke() returns. What that slot queues
    // to the model is still pending afterwards, so callers need sync() to see the effect.
    QVERIFY2(
        method.invoke(&facade, Qt::DirectConnection, arguments[0], arguments[1], arguments[2], arguments[3]),
        method.methodSignature().constData());
}

// One pair of arguments for setRunProcessor together with the class it has to produce.
struct ModelKind
{
    int competitionKind;
    int distanceKind;
    // Compared with typeid, so the class must match exactly and a subclass does not pass. Holding
    // a reference is fine, as type_info objects last until the program ends.
    const std::type_info &runModel;
};

// The run models the facade creates, one of each, in an order where every one replaces another kind.
const QVector<ModelKind> modelKinds = {
    {0, 5, typeid(DragRunModel)},
    {1, 3, typeid(MotoGymkhanaRunModel)},
    {2, 0, typeid(SprintRunModelSyncLapBefore)},
    {1, 1, typeid(SprintRunModelSyncLapAfter)},
    {1, 2, typeid(SprintRunModelStartFin)},
    {0, 0, typeid(DragRunModel)},
};

} // namespace

// Each test builds its own facade, and Qt Test runs init() before every test function and every
// data row. The test that counts the rows of runs relies on starting with none.
class TestRunModelInterface : public QObject
{
    Q_OBJECT

private slots:
    void init() { freshDataFolder(); }

    // Sets number, races and chosen race once, on the first model, then walks through all kinds.
    // Each value found later must therefore have been handed from model to model.
    void runModelOfTheTableKeepsRunNumberAndRaces()
    {
        RunModelInterface facade(false);
        // The facade has a drag model right after construction, before setRunProcessor is called.
        QVERIFY(typeid(*facade.runModel()) == typeid(DragRunModel));
        facade.maxRunNumChanged(12);
        facade.raceLoaded(twoRaces);
        // Choosing the second race in sort order shows that the choice itself is carried over, and
        // that a new model does not just fall back to the first race.
        facade.setTargetRace(raceB);
        sync(facade);

        for (const ModelKind &kind : modelKinds) {
            const QByteArray row =
                QByteArray::number(kind.competitionKind) + "," + QByteArray::number(kind.distanceKind);
            facade.setRunProcessor(kind.competitionKind, kind.distanceKind);
            // Checked first, because typeid on the next line dereferences the pointer.
            QVERIFY2(facade.runModel(), row);
            QVERIFY2(typeid(*facade.runModel()) == kind.runModel, row);
            sync(facade);

            const QJsonObject document = modelDocument(facade);
            QCOMPARE(document.value("maxRunNum").toInt(), 12);
            // The name is built from the run number, 12. From the second round on this also shows
            // that the name set at the end of the previous round was not carried over.
            QCOMPARE(document.value("runName").toString(), QStringLiteral("Заезд № 12"));
            QCOMPARE(document.value("allRacesList").toArray(), (QJsonArray{raceA, raceB}));
            QCOMPARE(document.value("raceUuid").toString(), raceB);
            QCOMPARE(document.value("raceName").toString(), QStringLiteral("Кубок Б"));
            // The facade shows the new model's run.
            QCOMPARE(facade.runResults().value("runUuid"), document.value("runUuid"));

            // Calls go to the new model.
            const QString name = QStringLiteral("Проверка ") + QString::fromLatin1(row);
            // The row is part of the name, so each round uses a different one and a document left
            // from an earlier round cannot satisfy the comparison.
            facade.setRunName(name);
            sync(facade);
            QCOMPARE(facade.runResults().value("runName").toString(), name);
        }
    }

    // Closing a run raises the number by one, from 4 to 5. The new model must get the number as it
    // stands after the queued close. Taking it when setRunProcessor is entered could give it 4.
    void closingCarriesTheNumberOver()
    {
        RunModelInterface facade(false);
        facade.maxRunNumChanged(4);
        facade.close();
        // The close is still queued to the drag model when the kind changes.
        facade.setRunProcessor(1, 3);
        sync(facade);
        QCOMPARE(modelDocument(facade).value("maxRunNum").toInt(), 5);
        QCOMPARE(facade.runResults().value("runName").toString(), QStringLiteral("Заезд № 5"));
    }

    // The latest call that sets the races wins, whether it is setRacesList or raceLoaded. The list
    // is given as objects with a raceUuid, while the document holds the bare ids.
    void aRacesListSetAfterTheRaceLoadIsKept()
    {
        RunModelInterface facade(false);
        facade.raceLoaded(twoRaces);
        facade.setRacesList(QJsonArray{QJsonObject{{"raceUuid", raceB}}});
        // The kind change must pass on the shortened list, not the two races of the earlier load.
        facade.setRunProcessor(1, 2);
        sync(facade);
        QCOMPARE(modelDocument(facade).value("allRacesList").toArray(), QJsonArray{raceB});

        // A later race load replaces the list again.
        facade.raceLoaded(twoRaces);
        facade.setRunProcessor(0, 0);
        sync(facade);
        QCOMPARE(modelDocument(facade).value("allRacesList").toArray(), (QJsonArray{raceA, raceB}));
    }

    void restoredLastRunReachesTheFacade_data()
    {
        QTest::addColumn<int>("competitionKind");
        QTest::addColumn<int>("distanceKind");
        // The value -1 is a marker for the test function and is not passed to setRunProcessor.
        QTest::newRow("at construction") << -1 << -1;
        for (const ModelKind &kind : modelKinds)
            QTest::addRow("%d,%d", kind.competitionKind, kind.distanceKind)
                << kind.competitionKind << kind.distanceKind;
    }

    // A stored last run must reach the facade both from the model built by the constructor and
    // from one created by a kind change.
    void restoredLastRunReachesTheFacade()
    {
        QFETCH(int, competitionKind);
        QFETCH(int, distanceKind);
        const QString runUuid = QStringLiteral("5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d");
        const QJsonObject lastRun{
            {"runUuid", runUuid},
            {"runName", "Заезд № 8"},
            {"left", QJsonObject{{"racerData", QJsonObject{{"num", "77"}}}}},
            {"right", QJsonObject{{"racerData", QJsonObject{{"num", "31"}}}}},
        };
        std::unique_ptr<RunModelInterface> facade;
        if (competitionKind < 0) {
            // The run has to be stored before the constructor, which already creates a model.
            writeLastRun(lastRun);
            facade = std::make_unique<RunModelInterface>(false);
        } else {
            facade = std::make_unique<RunModelInterface>(false);
            // Lets the first model finish its queued work before the run is written. Otherwise
            // that model might restore it, and the row would no longer show that the new one does.
            sync(*facade);
            writeLastRun(lastRun);
            facade->setRunProcessor(competitionKind, distanceKind);
        }
        // The spy is attached after the model was created and still sees the document, because
        // that is delivered to the facade once QTRY_COMPARE runs the event loop.
        QSignalSpy published(facade.get(), &RunModelInterface::runResultsUpdated);
        QTRY_COMPARE(facade->runResults().value("runUuid").toString(), runUuid);
        const QJsonObject results = facade->runResults();
        QCOMPARE(results.value("left").toObject().value("racerData").toObject().value("num").toString(),
                 QStringLiteral("77"));
        // The stored run has no isFull key, so the flag is added on the way to the facade.
        QVERIFY(results.value("isFull").toBool());
        QVERIFY(!published.isEmpty());
        QCOMPARE(published.last().first().toJsonObject(), results);
    }

    // The archive flag is fixed when a model is created. An archive model ignores the stored last
    // run, while a current one created later in the same facade restores it.
    void anArchiveFacadeRestoresNoRun()
    {
        const QString lastRunUuid = QStringLiteral("5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d");
        writeLastRun(QJsonObject{{"runUuid", lastRunUuid}, {"runName", "Заезд № 8"}});
        RunModelInterface facade(true);
        facade.setRunProcessor(1, 3);
        sync(facade);
        QVERIFY(modelDocument(facade).value("isArchive").toBool());
        QVERIFY(facade.runResults().value("runUuid").toString() != lastRunUuid);

        // Only models created after the change are current ones.
        facade.setIsArchive(false);
        QVERIFY(!facade.isArchive());
        // The facade already reports false here, but the existing model stays an archive one until
        // setRunProcessor replaces it.
        QVERIFY(modelDocument(facade).value("isArchive").toBool());
        facade.setRunProcessor(0, 0);
        QVERIFY(!modelDocument(facade).value("isArchive").toBool());
        QTRY_COMPARE(facade.runResults().value("runUuid").toString(), lastRunUuid);
    }

    // The kinds 1, 2 and 3 have a model for competition kind 1, so 4 and -1 lie just above them
    // and below zero.
    void unknownDistanceKindLeavesNoModel_data()
    {
        QTest::addColumn<int>("distanceKind");
        QTest::newRow("4") << 4;
        QTest::newRow("-1") << -1;
    }

    void unknownDistanceKindLeavesNoModel()
    {
        QFETCH(int, distanceKind);
        // ignoreMessage covers a single message, and one that does not come fails the test. It is
        // therefore called again before each setRunProcessor that has to warn.
        const auto expectNoModel = [distanceKind] {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("no run model for competition "
                                                                   "kind 1 and distance kind %1")
                                                        .arg(distanceKind)));
        };
        RunModelInterface facade(false);
        facade.maxRunNumChanged(6);
        facade.raceLoaded(oneRace);
        sync(facade);
        const QJsonObject shown = facade.runResults();
        QCOMPARE(shown.value("maxRunNum").toInt(), 6);

        expectNoModel();
        facade.setRunProcessor(1, distanceKind);
        QVERIFY(!facade.runModel());
        // Losing the model neither clears nor changes the document the facade shows.
        QCOMPARE(facade.runResults(), shown);

        // The next model starts without an old one, yet with the run's number and races.
        facade.setRunProcessor(0, 0);
        QVERIFY(facade.runModel());
        sync(facade);
        const QJsonObject document = modelDocument(facade);
        // There was no old model to take these from, so the facade itself must have kept the
        // number 6 and the race.
        QCOMPARE(document.value("maxRunNum").toInt(), 6);
        QCOMPARE(document.value("allRacesList").toArray(), QJsonArray{raceA});

        // Without a model every forwarded call does nothing.
        expectNoModel();
        facade.setRunProcessor(1, distanceKind);
        sync(facade);
        const QJsonObject last = facade.runResults();
        QSignalSpy results(&facade, &RunModelInterface::runResultsUpdated);
        QSignalSpy closed(&facade, &RunModelInterface::runClosed);
        for (const QMetaMethod &method : forwardedSlots()) {
            // loadRaceFromDb is left out because it also sets the facade's own currentRace at
            // once, so it is more than a forwarded call.
            if (method.name() != "loadRaceFromDb")
                callWithDefaults(facade, method);
        }
        sync(facade);
        QCOMPARE(results.count(), 0);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(facade.runResults(), last);
        QCOMPARE(facade.getRunKindIndex(), 0);
    }

    // Each name is cut at its first <br>, then the names are joined: "A<br>Казань<br>2026" and "B"
    // give "A, B".
    void loadingTwoRacesNamesThem()
    {
        // Declared before the facade and so destroyed after it, which keeps the store alive for as
        // long as a model may use it.
        DatabaseProvider store;
        RunModelInterface facade(false);
        facade.setDatabaseProvider(&store);
        QSignalSpy raceShown(&facade, &RunModelInterface::currentRaceUpdated);
        QSignalSpy runLog(&store, &DatabaseProvider::runLogLoaded);
        QSignalSpy failed(&store, &DatabaseProvider::runLogLoadFailed);

        facade.loadRaceFromDb(QJsonArray{
            QJsonObject{{"raceUuid", raceA}, {"raceName", "A<br>Казань<br>2026"}, {"city", "Казань"}},
            QJsonObject{{"raceUuid", raceB}, {"raceName", "B"}},
        });
        QCOMPARE(facade.currentRace().value("raceName").toString(), QStringLiteral("A, B"));
        // Two races in one call are announced by one signal that carries the joined race.
        QCOMPARE(raceShown.count(), 1);
        QCOMPARE(raceShown.first().first().toJsonObject(), facade.currentRace());
        // The store is asked for the stored runs of both races.
        QVERIFY(runLog.wait(15000));
        QCOMPARE(failed.count(), 0);
    }

    void theServerChangesTheRace()
    {
        RunModelInterface facade(false);
        facade.loadRaceFromDb(QJsonArray{QJsonObject{{"raceUuid", raceA}, {"raceName", "A"}}});
        // Brings in the document of the first run before the spies are attached, so that it does
        // not count as a result of the update.
        sync(facade);
        const QJsonObject shownRun = facade.runResults();
        QSignalSpy results(&facade, &RunModelInterface::runResultsUpdated);
        QSignalSpy raceShown(&facade, &RunModelInterface::currentRaceUpdated);

        // The server's update reaches the facade through the run model.
        const QJsonObject update{
            {"raceName", "Кубок А"}, {"raceLocation", "Казань"}, {"raceDate", "13.06.2026"}};
        facade.updateFromRemote(QJsonArray{QJsonObject{{"action", "updateRace"}, {"data", update}}}, raceA);
        sync(facade);
        QCOMPARE(raceShown.count(), 1);
        // The run is published once more, though its content is the same as before the update.
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.first().first().toJsonObject(), shownRun);
        // name and location repeat raceName and raceLocation. The race set by loadRaceFromDb had
        // neither a location nor a date.
        QCOMPARE(facade.currentRace(), (QJsonObject{{"raceName", "Кубок А"},
                                                    {"raceLocation", "Казань"},
                                                    {"raceDate", "13.06.2026"},
                                                    {"name", "Кубок А"},
                                                    {"location", "Казань"}}));

        // A key the update lacks leaves the race without it.
        facade.updateRaceFromRemote(QJsonObject{{"raceName", "Кубок А2"}});
        // No sync() is needed, as the facade carries out this slot itself. The update is merged
        // into the race, so raceLocation stays, but name and location are set from the update
        // alone, and location goes because the update has no raceLocation.
        QCOMPARE(facade.currentRace().value("name").toString(), QStringLiteral("Кубок А2"));
        QVERIFY(!facade.currentRace().contains("location"));
        QCOMPARE(facade.currentRace().value("raceLocation").toString(), QStringLiteral("Казань"));
        QCOMPARE(raceShown.count(), 2);
    }

    // The race was loaded into the drag model and the run is closed on the model that replaced it.
    // Exactly one save and one runClosed must result, with the race still attached.
    void aRunClosedAfterAKindChangeIsSavedOnce()
    {
        DatabaseProvider store;
        StoreReplies replies(&store);
        RunModelInterface facade(false);
        facade.setDatabaseProvider(&store);
        QSignalSpy closed(&facade, &RunModelInterface::runClosed);

        facade.raceLoaded(oneRace);
        facade.setRunProcessor(1, 3);
        facade.updateRacerNum(QStringLiteral("left"), QStringLiteral("12"), false);
        facade.close();
        sync(facade);

        // This wait ends at the first save, so by itself it would miss a second one that comes
        // later. The probe and the repeated comparison below rule that out.
        QTRY_COMPARE_WITH_TIMEOUT(replies.savedRuns.size(), 1, 15000);
        // Whatever else was sent is answered before a request sent now.
        const QString probe = newTransactionId();
        requestLoadRun(&store, probe, QStringLiteral("00000000-0000-4000-8000-000000000000"));
        QVERIFY(replies.waitFor(probe));
        QCOMPARE(replies.savedRuns.size(), 1);
        QCOMPARE(closed.count(), 1);
        const QJsonObject run = closed.first().first().toJsonObject();
        QCOMPARE(run.value("raceUuid").toString(), raceA);
        QCOMPARE(run.value("raceName").toString(), QStringLiteral("Кубок А"));

        Reader reader;
        // Counts in the database itself, since the replies alone would not show a row written
        // twice.
        QCOMPARE(reader.scalar(QStringLiteral("SELECT COUNT(*) FROM runs")).toInt(), 1);
        QCOMPARE(reader.scalar(QStringLiteral("SELECT uuid FROM runs")).toString(),
                 run.value("runUuid").toString());
    }

    // Calls updateRunResults directly, as the facade handles it at once and no sync() is needed.
    // The full document is kept until a document with another runUuid arrives.
    void theLastFullDocumentIsKeptForItsRun()
    {
        RunModelInterface facade(false);
        QCOMPARE(facade.lastFullRunResults(), QJsonObject());
        // The time stamp needs more than 32 bits, so the comparison would also catch a value cut
        // down to an int.
        const QJsonObject full{{"isFull", true},
                               {"runUuid", "run-1"},
                               {"left", QJsonObject{{"finLaneTimestamp", 1700000000123LL}}}};
        facade.updateRunResults(full);
        QCOMPARE(facade.lastFullRunResults(), full);
        // A short document of the same run leaves it; one of another run drops it.
        const QJsonObject shortOfTheSameRun{{"isFull", false}, {"runUuid", "run-1"}, {"left", QJsonObject()}};
        facade.updateRunResults(shortOfTheSameRun);
        QCOMPARE(facade.runResults(), shortOfTheSameRun);
        QCOMPARE(facade.lastFullRunResults(), full);
        QCOMPARE(facade.property("lastFullRunResults").toJsonObject(), full);
        // This document has no isFull key and so does not become the kept one itself. The result
        // is empty rather than run-2.
        facade.updateRunResults(QJsonObject{{"runUuid", "run-2"}});
        QCOMPARE(facade.lastFullRunResults(), QJsonObject());
    }

    // The property is an index while the model's document holds a word: writing 2 gives "final".
    // Reading back 2 needs sync(), since the value goes to the model and returns with its
    // document.
    void runKindReadsZeroBeforeTheFirstDocument()
    {
        RunModelInterface facade(false);
        QCOMPARE(facade.getRunKindIndex(), 0);
        QCOMPARE(facade.property("runKind").toInt(), 0);
        QVERIFY(facade.setProperty("runKind", 2));
        sync(facade);
        QCOMPARE(facade.property("runKind").toInt(), 2);
        QCOMPARE(modelDocument(facade).value("runKind").toString(), QStringLiteral("final"));
    }

    // Records the run, the race and the model's document, then expects all three to be the same
    // after the call and no signal of the facade to have fired.
    void disableStartChangesNothing()
    {
        RunModelInterface facade(false);
        facade.raceLoaded(oneRace);
        facade.loadRaceFromDb(QJsonArray{QJsonObject{{"raceUuid", raceA}, {"raceName", "A"}}});
        sync(facade);
        const QJsonObject results = facade.runResults();
        const QJsonObject race = facade.currentRace();
        const QJsonObject document = withoutUpdateTs(modelDocument(facade));
        // QSignalSpy is a QObject and cannot be copied, so the list holds shared pointers.
        QList<std::shared_ptr<QSignalSpy>> spies;
        const QMetaObject &meta = RunModelInterface::staticMetaObject;
        // Goes through the meta-object to watch every signal the facade declares, including ones
        // added later.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            if (meta.method(i).methodType() == QMetaMethod::Signal)
                spies.append(std::make_shared<QSignalSpy>(&facade, meta.method(i)));
        }

        facade.disableStart();
        // Without this, effects queued by the call would go unseen and the counts would be zero
        // regardless.
        sync(facade);
        for (const auto &spy : qAsConst(spies))
            QCOMPARE(spy->count(), 0);
        QCOMPARE(facade.runResults(), results);
        QCOMPARE(facade.currentRace(), race);
        QCOMPARE(withoutUpdateTs(modelDocument(facade)), document);
    }

    void replacingTheModelWaitsForTheStore_data()
    {
        QTest::addColumn<bool>("destroyFacade");
        QTest::newRow("kind change") << false;
        QTest::newRow("facade deleted") << true;
    }

    // The model has a store request pending when it is replaced or the facade is destroyed. Both
    // must block until the answer is there. A lock held on the database makes sure the request
    // cannot finish early.
    void replacingTheModelWaitsForTheStore()
    {
        QFETCH(bool, destroyFacade);
        DatabaseProvider store;
        StoreReplies replies(&store);
        std::atomic<int> answers{0};
        // The direct connection counts in the thread that emits, hence the atomic. A queued one
        // would need the event loop, which does not run between the replacement and the check of
        // the count.
        connect(
            &store, &DatabaseProvider::transactionComplete, &store, [&answers] { ++answers; },
            Qt::DirectConnection);
        auto facade = std::make_unique<RunModelInterface>(false);
        facade->setDatabaseProvider(&store);
        sync(*facade);

        // Another process holds the write lock until shortly after the model is replaced.
        QSemaphore locked;
        // locked tells this thread that the attempt to lock is over, and replacing tells the
        // holder that the replacement is about to start.
        QSemaphore replacing;
        std::atomic<bool> holding{false};
        std::atomic<bool> released{false};
        std::unique_ptr<QThread> holder(QThread::create([&] {
            LockHolder lock;
            // Stored before the semaphore is released, so the test reads the final value. The
            // release happens on failure too, otherwise the test would wait forever.
            holding = lock.start(QStringLiteral("immediate"));
            locked.release();
            if (!holding)
                return;
            // The lock is held for 400 ms more from here, so the replacement starts while the
            // request is still blocked.
            replacing.acquire();
            QThread::msleep(400);
            released = lock.release();
        }));
        holder->start();
        locked.acquire();
        QVERIFY(holding);

        facade->updateRunToDb(raceA);
        sync(*facade);
        // After sync() the model has carried out the call, yet no answer has come, which shows
        // that the request is really held up by the lock.
        QCOMPARE(answers.load(), 0);

        // Must come before the replacement, which blocks this thread. In the other order the
        // holder would never be told to let go.
        replacing.release();
        if (destroyFacade) {
            facade.reset();
        } else {
            facade->setRunProcessor(1, 3);
            QVERIFY(typeid(*facade->runModel()) == typeid(MotoGymkhanaRunModel));
        }
        // The answer came before the model went.
        QCOMPARE(answers.load(), 1);
        // Joins the thread before released is read and before the locals it refers to go out of
        // scope.
        QVERIFY(holder->wait(15000));
        QVERIFY(released);
        // replies gets the answer through the event loop, unlike the direct counter, so it may
        // need some time. The missing error shows that the write waited for the lock instead of
        // giving up.
        QTRY_COMPARE(replies.transactions.size(), 1);
        QVERIFY(!replies.transactions.first().second.contains("error"));
    }

    // Forwarded calls are looked up by name at run time, so the compiler does not notice a run
    // model that lacks one. This test checks the signatures of every kind and then makes the
    // calls.
    void everyForwardedSlotResolvesOnEveryRunModel()
    {
        const QList<QMetaMethod> forwarded = forwardedSlots();
        // The forwarded calls of the facade, the short forms included.
        QCOMPARE(forwarded.size(), 31);

        DatabaseProvider store;
        StoreReplies replies(&store);
        RunModelInterface facade(false);
        facade.setDatabaseProvider(&store);
        for (const ModelKind &kind : modelKinds) {
            facade.setRunProcessor(kind.competitionKind, kind.distanceKind);
            const QMetaObject *meta = facade.runModel()->metaObject();
            for (const QMetaMethod &method : forwarded) {
                // The lookup includes inherited slots, so a slot declared in a common base class
                // is enough.
                const int index =
                    meta->indexOfMethod(QMetaObject::normalizedSignature(method.methodSignature()));
                QVERIFY2(index >= 0 && meta->method(index).methodType() == QMetaMethod::Slot &&
                             meta->method(index).access() == QMetaMethod::Public,
                         QByteArray(meta->className() + QByteArray(" lacks ") + method.methodSignature()));
            }
            // Called for real (an unresolved name warns and fails the test), except
            // printing, which would ask the machine's print system for its queues.
            for (const QMetaMethod &method : forwarded) {
                if (method.name() != "doPrintTicket")
                    callWithDefaults(facade, method);
            }
            // Runs the queued calls on this model before the next round replaces it, so a warning
            // falls into the round of the kind that caused it.
            sync(facade);
        }
    }
};

// The moc output is included after this line because the Q_OBJECT class is defined in a source
// file, not in a header.
MIVARO_TEST_MAIN(TestRunModelInterface)
#include "tst_runmodelinterface.moc"
