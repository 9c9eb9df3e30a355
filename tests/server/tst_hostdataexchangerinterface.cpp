// The server link's facade and its worker against the test server on loopback: the
// race list, the race load and its document, "lastrace.json", the failing mode and
// its cache, remote updates, the frames read from the WebSocket and the ticket
// printer's presence.
#include "hostdataexchangerinterface.h"
#include "hostrequest.h"
#include "serverlinkfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using namespace ServerLink;

namespace {

// raceA sorts before raceB ('3' before '8'). QJsonObject keeps its keys sorted, and the race load
// test compares keys() with raceA first, so new values must keep this order.
const QString raceA = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
const QString raceB = QStringLiteral("8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f");

// The bare race as the server lists it, without "regItems" or "runs". Tests build their expected
// documents from the same helper and add those two keys themselves.
QJsonObject race(const QString &uuid, const QString &name)
{
    return QJsonObject{{"raceUuid", uuid}, {"raceName", name}, {"competitionKind", 0}};
}

// regItem("7") gives regUuid "reg-7", num "7" as a string, and the name ending in 7.
// oneRaceReply() files it under the key "reg-7", so key and regUuid must be changed together.
QJsonObject regItem(const QString &num)
{
    return QJsonObject{{"regUuid", "reg-" + num}, {"num", num}, {"name", "Гонщик " + num}};
}

// Only the body is set; everything else in the reply keeps its default. A failure reported by a
// script is therefore a "status" inside the JSON, while a failed connection is made with refuse().
TestRaceControlServer::Reply jsonReply(const QJsonObject &body)
{
    TestRaceControlServer::Reply reply;
    reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return reply;
}

// "raceLoaded" of race A alone, with its runs.
QJsonObject oneRaceReply()
{
    // Registrations and runs lie beside "races", each keyed by race uuid, not inside the race. The
    // facade's document has them folded into the race, which is what the load test checks. The
    // <br> in the name must come through unchanged.
    return QJsonObject{{"status", "ok"},
                       {"code", "raceLoaded"},
                       {"races", QJsonObject{{raceA, race(raceA, "Кубок А<br>этап 1")}}},
                       {"regItems", QJsonObject{{raceA, QJsonObject{{"reg-7", regItem("7")}}}}},
                       {"runs", QJsonObject{{raceA, QJsonArray{QJsonObject{{"runUuid", "run-1"}}}}}}};
}

// A missing file and an empty one both read as an empty array, so a test that needs the file to be
// gone asks QFile::exists instead.
QByteArray lastRace()
{
    QFile file(DataFolder::filePath(QLatin1String(DataFolder::lastRaceFile)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test scripts the server's replies, starts the facade, sets spies on its signals, calls it
// and then checks two ends: what the signals carried and what the server received. The facade
// brings its own worker, reached through worker(), so the base's start() is not used and its
// worker and recorder stay null. Loading a race also subscribes to it over the WebSocket, and the
// tests of updates and frames rely on that.
class TestHostDataExchangerInterface : public LinkTestCase
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Only the server starts here; the facade waits for
    // the test, which may first script replies, refuse connections or put another server in place.
    void init() { serve(); }

    // Also runs after a failed test. The facade goes first, so its worker never outlives the
    // server it talks to.
    void cleanup()
    {
        facade.reset();
        stopAll();
    }

    void theRacesList_data()
    {
        // The column is a QJsonValue, not an array, so that a row can send a "racesList" of the
        // wrong type.
        QTest::addColumn<QJsonValue>("racesList");
        QTest::addColumn<QJsonArray>("expected");
        const QJsonArray two{QJsonObject{{"raceUuid", raceA}, {"raceName", "Кубок А"}, {"raceState", 1}},
                             QJsonObject{{"raceUuid", raceB}, {"raceName", "Кубок Б"}, {"raceState", 3}}};
        QTest::newRow("two races") << QJsonValue(two) << two;
        // An object instead of an array must still be answered: the signal comes, with an empty
        // list.
        QTest::newRow("not an array") << QJsonValue(QJsonObject{{"raceUuid", raceA}}) << QJsonArray();
    }

    void theRacesList()
    {
        QFETCH(QJsonValue, racesList);
        QFETCH(QJsonArray, expected);
        server->script(HostRequest::racesListPath,
                       jsonReply({{"status", "ok"}, {"code", "racesList"}, {"racesList", racesList}}));
        startFacade();
        // The spy has to exist before the call, as it records only what is emitted after its
        // construction.
        QSignalSpy listed(facade.get(), &HostDataExchangerInterface::racesListLoaded);
        // The first argument forces a request even in the failing mode; the second goes out as
        // "hideArchiveRaces".
        facade->loadRacesList(false, true);
        QVERIFY(listed.wait(5000));
        QCOMPARE(listed.first().first().toJsonArray(), expected);
        const TestRaceControlServer::Request request =
            server->requestsFor(HostRequest::racesListPath).first();
        // The whole object is compared, so an extra key fails as well. "apiKey" is sent even while
        // none is set, as an empty string. The parentheses around the object keep the macro from
        // splitting it at the commas inside the braces.
        QCOMPARE(request.json,
                 (QJsonObject{
                     {"hideArchiveRaces", true}, {"apiKey", ""}, {"linkId", facade->worker()->getLinkId()}}));
    }

    // Three loads through one facade, in an order that matters: the first writes the cache file,
    // the second must remove it, and the third checks a reply whose "runs" has nothing for the
    // race.
    void aRaceLoad()
    {
        server->script(HostRequest::loadRacePath, jsonReply(oneRaceReply()));
        startFacade();
        facade->setApiKey("key-1");
        // Setting the key is enough to open the WebSocket and send a hello. That frame is awaited
        // here so that the one sent after the load is surely the second.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
        QSignalSpy loaded(facade.get(), &HostDataExchangerInterface::raceLoaded);
        facade->doLoadRace(QJsonArray{raceA});
        QVERIFY(loaded.wait(5000));

        QCOMPARE(server->requestsFor(HostRequest::loadRacePath).first().json,
                 (QJsonObject{{"racesList", QJsonArray{raceA}},
                              {"setActiveRace", true},
                              {"src", "tarselApp"},
                              {"fullLoad", true},
                              {"apiKey", "key-1"},
                              {"linkId", facade->worker()->getLinkId()}}));
        // The expected race is the bare one with its own entries of "regItems" and "runs" moved
        // in: what the reply keeps under runs/raceA becomes the race's "runs".
        QJsonObject expectedRace = race(raceA, "Кубок А<br>этап 1");
        expectedRace.insert("regItems", QJsonObject{{"reg-7", regItem("7")}});
        expectedRace.insert("runs", QJsonArray{QJsonObject{{"runUuid", "run-1"}}});
        // The reply's "status" and "code" are gone, and the key and link id, which the server did
        // not send, have been added.
        QCOMPARE(loaded.first().first().toJsonObject(),
                 (QJsonObject{{"races", QJsonObject{{raceA, expectedRace}}},
                              {"apiKey", "key-1"},
                              {"linkId", facade->worker()->getLinkId()}}));
        // The worker subscribes anew: the next hello names the race.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 2, 5000);
        QCOMPARE(server->frames.last().json().value("raceUuid").toArray(), QJsonArray{raceA});
        // The race alone, indented; the key stays out of the file.
        QCOMPARE(lastRace(), QJsonDocument(expectedRace).toJson(QJsonDocument::Indented));
        QVERIFY(!lastRace().contains("key-1"));

        // Two races, without "runs": no "runs" key, and no cached race.
        QJsonObject two = oneRaceReply();
        // "regItems" still has race A's entry only, so the reply now covers a race with
        // registrations and one without.
        two.remove("runs");
        two.insert("races", QJsonObject{{raceA, race(raceA, "А")}, {raceB, race(raceB, "Б")}});
        server->script(HostRequest::loadRacePath, jsonReply(two));
        facade->doLoadRace(QJsonArray{raceA, raceB});
        QVERIFY(loaded.wait(5000));
        const QJsonObject races = loaded.last().first().toJsonObject().value("races").toObject();
        // Both races must be there, in the sorted order of the object's keys.
        QCOMPARE(races.keys(), (QStringList{raceA, raceB}));
        // Without "runs" in the reply the key must be absent, not an empty array; the third load
        // below expects the opposite.
        QVERIFY(!races.value(raceA).toObject().contains("runs"));
        QCOMPARE(races.value(raceB).toObject().value("regItems").toObject(), QJsonObject());
        // The first load left the file behind, so this shows that loading two races deletes it.
        QVERIFY(!QFile::exists(DataFolder::filePath(QLatin1String(DataFolder::lastRaceFile))));
        // The last frame is read again on each try, since the hello of the previous load stays
        // last until the new one arrives.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.last().json().value("raceUuid").toArray(),
                                  (QJsonArray{raceA, raceB}), 5000);

        // "runs" without an entry for the race: an empty array.
        QJsonObject noEntry = oneRaceReply();
        noEntry.insert("runs", QJsonObject{{raceB, QJsonArray{}}});
        server->script(HostRequest::loadRacePath, jsonReply(noEntry));
        facade->doLoadRace(QJsonArray{raceA});
        QVERIFY(loaded.wait(5000));
        // Comparing with a QJsonValue tells [] from a missing key, which would be undefined;
        // toArray() would give an empty array for both.
        QCOMPARE(loaded.last().first().toJsonObject().value("races").toObject().value(raceA).toObject().value(
                     "runs"),
                 QJsonValue(QJsonArray()));
    }

    // The cache after a failure: a refused server, or the WebSocket's first error.
    void theFailingModeUsesTheCache_data()
    {
        // Both rows share the steps after the failure; they differ in how it is brought about and
        // in whether the HTTP side has to be resumed.
        QTest::addColumn<bool>("byWebSocket");
        QTest::newRow("refused server") << false;
        QTest::newRow("first WebSocket error") << true;
    }

    void theFailingModeUsesTheCache()
    {
        QFETCH(bool, byWebSocket);
        server->script(HostRequest::loadRacePath, jsonReply(oneRaceReply()));
        // For the reload at the end: a well-formed answer whose "status" is "error", so the server
        // is reachable although the request fails.
        server->script(HostRequest::racesListPath,
                       jsonReply({{"status", "error"}, {"code", "racesList"}, {"racesList", QJsonArray()}}));
        if (byWebSocket) {
            // The HTTP side answers; nothing listens for the WebSocket.
            server = std::make_unique<TestRaceControlServer>();
            // The assignment above has already destroyed the first server, so its address and port
            // can be bound again. The scripts went with it, hence the race load is scripted once
            // more.
            QVERIFY(server->listen(MivaroTest::loopbackAddress(1), 8000, 0));
            server->script(HostRequest::loadRacePath, jsonReply(oneRaceReply()));
            writeServerAddress(server->httpAddress());
        }
        startFacade();
        QSignalSpy loaded(facade.get(), &HostDataExchangerInterface::raceLoaded);
        QSignalSpy listed(facade.get(), &HostDataExchangerInterface::racesListLoaded);
        QSignalSpy errors(facade.get(), &HostDataExchangerInterface::hostError);
        // Online, with a cached race: the server is asked, the cache never read.
        facade->doLoadRace(QJsonArray{raceA});
        QVERIFY(loaded.wait(5000));
        // The steps below need this file: the failing mode answers from it.
        QVERIFY(!lastRace().isEmpty());

        if (byWebSocket) {
            // The race load opened the socket; its first error is the failure.
            QVERIFY(errors.wait(5000));
            QCOMPARE(errors.first().first().toString(), socketError);
        } else {
            server->refuse();
            server->dropConnections();
            // Forced, since the WebSocket, refused too, may have failed first.
            facade->loadRacesList(true, false);
            // Socket errors arrive through the same signal and in no fixed order with the
            // request's, so the whole list is searched for the request error rather than its first
            // entry.
            QTRY_VERIFY_WITH_TIMEOUT(std::any_of(errors.begin(), errors.end(),
                                                 [](const QList<QVariant> &error) {
                                                     return error.first().toString() == requestError;
                                                 }),
                                     5000);
        }
        // Counted once the failure is certain; the calls answered from the cache must leave this
        // number unchanged.
        const int requestsBefore = server->requests.size();

        facade->loadRacesList(false, false);
        // No wait is needed: in the failing mode the list is emitted from within the call.
        QCOMPARE(listed.size(), 1);
        QJsonObject cached = QJsonDocument::fromJson(lastRace()).object();
        // The flag is added when the cached race is handed out; it is not in the file, so the
        // expected value gets it here.
        cached.insert("isLocalSaved", true);
        QCOMPARE(listed.first().first().toJsonArray(), QJsonArray{cached});

        // The cached race counts only as the first one asked for. With B, A nothing is emitted and
        // the count stays 1; with A, B it becomes 2.
        facade->doLoadRace(QJsonArray{raceB, raceA});
        QCOMPARE(loaded.size(), 1);
        facade->doLoadRace(QJsonArray{raceA, raceB});
        QCOMPARE(loaded.size(), 2);
        // Race B was asked for too but is not cached, so the document holds race A alone, with the
        // flag.
        QCOMPARE(loaded.last().first().toJsonObject(),
                 (QJsonObject{{"races", QJsonObject{{raceA, cached}}},
                              {"apiKey", ""},
                              {"linkId", facade->worker()->getLinkId()}}));
        // Requests are queued to the worker's thread, so its queue is emptied before the counts
        // are compared.
        sync(facade->worker());
        QCOMPARE(server->requests.size(), requestsBefore);

        if (!byWebSocket)
            QVERIFY(server->resume());
        // A forced reload asks at once; its "error" reply still ends the failing mode.
        QSignalSpy received(server.get(), &TestRaceControlServer::requestReceived);
        // Unlike the calls above, this one goes to the server although a cached race exists.
        facade->loadRacesList(true, false);
        QVERIFY(received.wait(5000));
        QCOMPARE(server->requests.last().path, QByteArray(HostRequest::racesListPath));
        // The forced request is the first the server gets for this path; a second can only come
        // from the unforced calls, which shows that they no longer stop at the cache. Each try
        // calls again, so there may be more than two.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                facade->loadRacesList(false, false);
                return server->requestsFor(HostRequest::racesListPath).size() >= 2;
            }(),
            5000);
        // Still the one list from the failing mode: neither the replies nor the repeated unforced
        // calls listed anything.
        QCOMPARE(listed.size(), 1);
    }

    void aFailureWithoutACacheAsksTheServerForTheList()
    {
        // Refused before the facade exists, so no load ever succeeds in this test and the fresh
        // data folder never gets a cached race.
        server->refuse();
        startFacade();
        QSignalSpy errors(facade.get(), &HostDataExchangerInterface::hostError);
        QSignalSpy listed(facade.get(), &HostDataExchangerInterface::racesListLoaded);
        QSignalSpy loaded(facade.get(), &HostDataExchangerInterface::raceLoaded);
        // Counts the request errors alone, since the refused WebSocket reports through the same
        // signal and would upset the exact counts below.
        const auto requestErrors = [&errors] {
            return std::count_if(errors.begin(), errors.end(), [](const QList<QVariant> &error) {
                return error.first().toString() == requestError;
            });
        };
        facade->loadRacesList(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(requestErrors(), 1, 5000);
        // No cached race to load: nothing, as before.
        facade->doLoadRace(QJsonArray{raceA});
        // An empty list of races must be as harmless as an uncached one: no signal and no crash.
        facade->doLoadRace(QJsonArray());
        QVERIFY(loaded.isEmpty());

        // No cached race to list either: the server is asked again (a second error
        // while it is down), never left unanswered for good.
        facade->loadRacesList(false, false);
        QTRY_COMPARE_WITH_TIMEOUT(requestErrors(), 2, 5000);
        QVERIFY(listed.isEmpty());

        // Back up: the next unforced list request lists its races.
        const QJsonArray races{QJsonObject{{"raceUuid", raceA}, {"raceName", "Кубок А"}, {"raceState", 1}}};
        server->script(HostRequest::racesListPath,
                       jsonReply({{"status", "ok"}, {"code", "racesList"}, {"racesList", races}}));
        QVERIFY(server->resume());
        // Not forced, to show that an earlier failure without a cache does not keep later requests
        // from the server.
        facade->loadRacesList(false, true);
        QVERIFY(listed.wait(5000));
        QCOMPARE(listed.first().first().toJsonArray(), races);
        // The flag follows the latest call: the requests before this one passed false.
        QCOMPARE(server->requestsFor(HostRequest::racesListPath).last().json.value("hideArchiveRaces"), true);
    }

    void remoteUpdatesOfSubscribedRaces()
    {
        server->script(HostRequest::loadRacePath, jsonReply(oneRaceReply()));
        startFacade();
        QSignalSpy loaded(facade.get(), &HostDataExchangerInterface::raceLoaded);
        QSignalSpy updates(facade.get(), &HostDataExchangerInterface::updateRaceFromRemote);
        // Updates are passed on only for subscribed races, so race A is loaded first.
        facade->doLoadRace(QJsonArray{raceA});
        QVERIFY(loaded.wait(5000));

        const QJsonArray lines{QJsonObject{{"action", "updateRegItem"}, {"data", regItem("7")}}};
        server->script(HostRequest::pullUpdatesPath, jsonReply({{"status", "ok"},
                                                                {"code", "logUpdates"},
                                                                {"raceUuid", raceA},
                                                                {"logPos", 417},
                                                                {"updateLines", lines}}));
        // Called by name, so "pullUpdates" must stay invokable through the meta-object; the later
        // calls use it directly.
        QVERIFY(QMetaObject::invokeMethod(facade.get(), "pullUpdates", Q_ARG(QString, raceA)));
        QVERIFY(updates.wait(5000));
        QCOMPARE(server->requestsFor(HostRequest::pullUpdatesPath).first().json.value("raceUuid").toString(),
                 raceA);
        // The signal carries the lines first and the race's uuid second.
        QCOMPARE(updates.first().at(0).toJsonArray(), lines);
        QCOMPARE(updates.first().at(1).toString(), raceA);
        // Once the lines are passed on, the worker side reports the reply's position back:
        // "logPos" 417 returns unchanged in a request of its own.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(HostRequest::seekLogPath).size(), 1, 5000);
        QCOMPARE(server->requestsFor(HostRequest::seekLogPath).first().json.value("raceUuid").toString(),
                 raceA);
        QCOMPARE(server->requestsFor(HostRequest::seekLogPath).first().json.value("logPos").toInt(), 417);

        // Another race's updates are not asked for again nor passed on; "updateLines"
        // that is no array becomes [].
        server->script(HostRequest::pullUpdatesPath, jsonReply({{"status", "ok"},
                                                                {"code", "logUpdates"},
                                                                {"raceUuid", raceB},
                                                                {"logPos", 9},
                                                                {"updateLines", lines}}));
        // The request itself does go out; it is the reply for race B that must be dropped.
        facade->pullUpdates(raceB);
        // The scripted reply is the one the server holds when the request arrives:
        // let the other race's request be answered before scripting the next.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(HostRequest::pullUpdatesPath).size(), 2, 5000);
        server->script(HostRequest::pullUpdatesPath, jsonReply({{"status", "ok"},
                                                                {"code", "logUpdates"},
                                                                {"raceUuid", raceA},
                                                                {"logPos", 418},
                                                                {"updateLines", "none"}}));
        facade->pullUpdates(raceA);
        QVERIFY(updates.wait(5000));
        // One signal for each reply about race A. Had race B's been passed on, there would be
        // three.
        QCOMPARE(updates.size(), 2);
        QCOMPARE(updates.last().at(0).toJsonArray(), QJsonArray());
        // Again two, not three, and the last says 418: position 9 of the dropped reply was not
        // reported.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(HostRequest::seekLogPath).size(), 2, 5000);
        QCOMPARE(server->requestsFor(HostRequest::seekLogPath).last().json.value("logPos").toInt(), 418);
    }

    void aFinalPairReplyPassesWhole()
    {
        // "requestTs" is beyond a 32-bit int, but a double holds it exactly, so it survives the
        // way through JSON and compares equal.
        const QJsonObject reply{{"status", "ok"},
                                {"code", "finalBracketPair"},
                                {"runUuid", "run-9"},
                                {"requestTs", 1781341200000.0},
                                {"suggestions", QJsonArray{QJsonObject{{"pairNum", 1}}}}};
        server->script(HostRequest::finalBracketPairPath, jsonReply(reply));
        startFacade();
        QSignalSpy pairs(facade.get(), &HostDataExchangerInterface::finalBracketData);
        // Asked of the worker, not the facade. Its slot is found by name and runs in the worker's
        // thread; the answer still comes out of the facade's signal.
        QVERIFY(QMetaObject::invokeMethod(facade->worker(), "requestFinalBracketPair",
                                          Q_ARG(QJsonObject, (QJsonObject{{"runUuid", "run-9"}}))));
        QVERIFY(pairs.wait(5000));
        // Nothing is taken out or added: "status" and "code" stay, unlike in the document of a
        // race load.
        QCOMPARE(pairs.first().first().toJsonObject(), reply);
    }

    // "signal" names the one signal the frame must cause, or is empty when it must cause none;
    // "argument" is then not looked at.
    void framesBecomeSignals_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QJsonObject>("argument");
        const QJsonObject regItems{{"action", "update_reg_items"},
                                   {"races", QJsonObject{{raceA, QJsonObject{{"regItems", QJsonObject()}}}}}};
        // Only the inner "data" object reaches the signal; the outer action and race uuid serve to
        // choose the signal and check the subscription.
        const QJsonObject journal{{"action", "backend_journal_updated"},
                                  {"raceUuid", raceA},
                                  {"data", QJsonObject{{"action", "updateRace"}, {"data", QJsonObject()}}}};
        const QJsonObject printer{{"appKind", "tarselTicketPrinter"}, {"linkId", "printer-link"}};
        // The announcement is passed on with all its fields, plus "isOnline".
        QJsonObject printerOnline = printer;
        printerOnline.insert("isOnline", true);
        const auto text = [](const QJsonObject &object) {
            return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        };
        QTest::newRow("registrations") << text(regItems) << "raceRegItemsLoaded" << regItems;
        QTest::newRow("remote journal change")
            << text(journal) << "updateRaceFromRemote"
            << QJsonObject{{"action", "updateRace"}, {"data", QJsonObject()}};
        QTest::newRow("journal change of another race")
            << text(QJsonObject{
                   {"action", "backend_journal_updated"}, {"raceUuid", raceB}, {"data", QJsonObject()}})
            << "" << QJsonObject();
        QTest::newRow("printer") << text(printer) << "onlineTicketPrinter" << printerOnline;
        // The same "appKind" as above, but a frame naming a subscribed race is not taken as a
        // printer's announcement.
        QTest::newRow("printer naming a subscribed race")
            << text(QJsonObject{{"appKind", "tarselTicketPrinter"}, {"raceUuid", raceA}}) << ""
            << QJsonObject();
        QTest::newRow("other action of a subscribed race")
            << text(QJsonObject{{"action", "current_run_updated"}, {"raceUuid", raceA}}) << ""
            << QJsonObject();
        // Contains the printer's words as plain text, so a mere search in the text would not pass.
        QTest::newRow("not JSON") << "ticket printer"
                                  << "" << QJsonObject();
        // Valid JSON with a known action, but inside an array; only an object at the top level
        // counts.
        QTest::newRow("an array") << "[{\"action\":\"update_reg_items\"}]"
                                  << "" << QJsonObject();
    }

    void framesBecomeSignals()
    {
        QFETCH(QString, frame);
        QFETCH(QString, signal);
        QFETCH(QJsonObject, argument);
        // Opens the WebSocket, without which push() would have no one to reach, and subscribes to
        // race A, which the rows tell apart from race B.
        subscribeToRaceA();
        QSignalSpy regItems(facade.get(), &HostDataExchangerInterface::raceRegItemsLoaded);
        QSignalSpy updates(facade.get(), &HostDataExchangerInterface::updateRaceFromRemote);
        QSignalSpy printer(facade.get(), &HostDataExchangerInterface::onlineTicketPrinter);
        server->push(frame);
        // A registration update after it shows that the frame was read.
        const QJsonObject marker{{"action", "update_reg_items"}, {"marker", true}};
        server->push(QString::fromUtf8(QJsonDocument(marker).toJson(QJsonDocument::Compact)));
        QTRY_VERIFY_WITH_TIMEOUT(!regItems.isEmpty() && regItems.last().first().toJsonObject() == marker,
                                 5000);
        // The marker itself counts as one, so a registration frame makes two and any other frame
        // leaves one.
        QCOMPARE(regItems.size(), signal == "raceRegItemsLoaded" ? 2 : 1);
        QCOMPARE(updates.size(), signal == "updateRaceFromRemote" ? 1 : 0);
        QCOMPARE(printer.size(), signal == "onlineTicketPrinter" ? 1 : 0);
        if (signal == "raceRegItemsLoaded")
            QCOMPARE(regItems.first().first().toJsonObject(), argument);
        if (signal == "updateRaceFromRemote") {
            // A pushed change is a single object; it is wrapped in an array so that it arrives in
            // the same form as lines that were pulled.
            QCOMPARE(updates.first().at(0).toJsonArray(), QJsonArray{argument});
            QCOMPARE(updates.first().at(1).toString(), raceA);
        }
        if (signal == "onlineTicketPrinter")
            QCOMPARE(printer.first().first().toJsonObject(), argument);
    }

    void thePrinterGoesOfflineAfterTwentySeconds()
    {
        subscribeToRaceA();
        QSignalSpy printer(facade.get(), &HostDataExchangerInterface::onlineTicketPrinter);
        server->push("{\"appKind\":\"tarselTicketPrinter\"}");
        QVERIFY(printer.wait(5000));
        // Started when the signal arrives, so slightly after the facade began its own count.
        QElapsedTimer sinceAnnouncement;
        sinceAnnouncement.start();
        QVERIFY(printer.wait(25000));
        // The margin covers that late start and Qt's coarse timers, which may fire up to 5 %
        // early: of twenty seconds, 19 are enough.
        QVERIFY2(sinceAnnouncement.elapsed() >= 0.95 * HostDataExchangerInterface::PrinterOfflineMs,
                 qPrintable(QString::number(sinceAnnouncement.elapsed())));
        // The offline signal has the flag alone, without the fields of the printer's announcement.
        QCOMPARE(printer.last().first().toJsonObject(), (QJsonObject{{"isOnline", false}}));
        // Offline is announced once: here wait() has to time out, and the total stays at one
        // signal online and one offline.
        QVERIFY(!printer.wait(2000));
        QCOMPARE(printer.size(), 2);
    }

private:
    void startFacade() { facade = std::make_unique<HostDataExchangerInterface>(); }

    // No key is set here, so the load itself opens the WebSocket and its hello is the first frame,
    // where the race load test has it second. Waiting for it makes sure the server has a client to
    // push to before the test goes on.
    void subscribeToRaceA()
    {
        server->script(HostRequest::loadRacePath, jsonReply(oneRaceReply()));
        startFacade();
        facade->doLoadRace(QJsonArray{raceA});
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
        QCOMPARE(server->frames.first().json().value("raceUuid").toArray(), QJsonArray{raceA});
    }

    // Made by startFacade() and released in cleanup(), so each test and data row gets a new one
    // with no failing mode or subscription left over.
    std::unique_ptr<HostDataExchangerInterface> facade;
};

MIVARO_TEST_MAIN(TestHostDataExchangerInterface)
#include "tst_hostdataexchangerinterface.moc"
