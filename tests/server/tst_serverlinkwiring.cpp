// The server link wired to a real current run as start-up wires them: the run's
// publications become "current_run_updated" frames and its final pair requests
// become one coalesced POST.
#include "hostrequest.h"
#include "runmodelinterface.h"
#include "serverlinkfixture.h"
#include "startup.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

using namespace ServerLink;

namespace {

const QString raceA = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");
const QString raceB = QStringLiteral("8f7e6d5c-4b3a-4291-8e7f-6a5b4c3d2e1f");

// The race names come back in the frames as "currentRaceNames". There is no key in this document;
// init() hands it to the worker directly.
const QJsonObject twoRaces{{"races", QJsonObject{{raceA, QJsonObject{{"raceName", "Кубок А"}}},
                                                 {raceB, QJsonObject{{"raceName", "Кубок Б"}}}}}};

// One racer entered in both races, with a separate registration in each: number 12 gives
// "reg-a-12" and "reg-b-12". The outer "regUuid" is that of the first race.
QJsonObject registration(const QString &num, const QString &name)
{
    return QJsonObject{{"num", num},
                       {"name", name},
                       {"carModel", "ВАЗ 2101"},
                       {"city", "Казань"},
                       {"regUuid", "reg-a-" + num},
                       {"additionalRegistrations",
                        QJsonArray{QJsonObject{{"raceUuid", raceA}, {"regUuid", "reg-a-" + num}},
                                   QJsonObject{{"raceUuid", raceB}, {"regUuid", "reg-b-" + num}}}}};
}

// 13.06.2026 12:00:00.000 in Moscow.
constexpr qint64 lightStart = 1781341200000;

} // namespace

// The tests act on the two facades and look at what the server received, so the path between them,
// made by Startup::connectServerLink(), is what is under test.
class TestServerLinkWiring : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        freshDataFolder();
        QVERIFY(QDir().mkpath(MivaroTest::dataFolder() + QStringLiteral("/logs")));
        server = std::make_unique<TestRaceControlServer>();
        QVERIFY(server->listen(MivaroTest::loopbackAddress(1), 8000));
        // Has to be in place before the worker is made: no test here passes it an address.
        writeServerAddress(server->httpAddress());

        currentRun = std::make_unique<RunModelInterface>(false);
        // Attached before the event loop can run again, so that the publication of the restored
        // run is counted as number one.
        publications = std::make_unique<QSignalSpy>(currentRun.get(), &RunModelInterface::runResultsUpdated);
        nextRun = std::make_unique<RunModelInterface>(true);
        worker = std::make_unique<HostDataExchanger>();
        QVERIFY(Startup::connectServerLink(worker.get(), currentRun.get(), nextRun.get()));
        call(worker.get(), "setApiKey", QStringLiteral("key-1"));
        // Waits until the link has sent its first frame, so that the tests begin with a working
        // connection.
        QTRY_COMPARE_WITH_TIMEOUT(server->frames.size(), 1, 5000);
        // The restored run belongs to no race and goes to none.
        QTRY_COMPARE_WITH_TIMEOUT(publications->count(), 1, 5000);
    }

    // The worker goes first, as it is wired to both facades, then each spy before the object it
    // watches. The server outlives them all.
    void cleanup()
    {
        worker.reset();
        nextRun.reset();
        publications.reset();
        currentRun.reset();
        server.reset();
    }

    // Each step is awaited before the next, so that each has a document of its own. With the
    // restored run that makes six publications.
    void onePublicationOneFramePerRace()
    {
        currentRun->raceLoaded(twoRaces);
        awaitPublications(2);
        currentRun->updateRegisteredRacer(QStringLiteral("left"), registration("12", "Иван Петров"));
        awaitPublications(3);
        // This hit at lightStart sets the start of the run, which the frames give as 12:00 local
        // time and 09:00 UTC.
        currentRun->processHitLane(1, 6, lightStart, false);
        awaitPublications(4);
        currentRun->processHitLane(1, 0, lightStart + 412, false);
        awaitPublications(5);
        currentRun->processHitLane(5, 0, lightStart + 2262, false);
        awaitPublications(6);

        const QVector<TestRaceControlServer::Frame> updates = server->framesWithAction("current_run_updated");
        // The restored run has no frames, so six publications give 2 * 5 = 10.
        QCOMPARE(updates.size(), 2 * (publications->count() - 1));
        for (int i = 1; i < publications->count(); ++i) {
            const QJsonObject document = publications->at(i).first().toJsonObject();
            const QJsonObject runUuids = document.value("runUuidsByRaceUuids").toObject();
            // Publication i has its frames at 2 * (i - 1) and the place after it: the first pair
            // at 0 and 1, the last at 8 and 9. The order within a pair is raceA, then raceB.
            const QJsonObject first = updates.at(2 * (i - 1)).json();
            const QJsonObject second = updates.at(2 * (i - 1) + 1).json();
            QCOMPARE(first.value("raceUuid").toString(), raceA);
            QCOMPARE(second.value("raceUuid").toString(), raceB);
            QCOMPARE(first.value("data").toObject().value("runUuid"), runUuids.value(raceA));
            QCOMPARE(second.value("data").toObject().value("runUuid"), runUuids.value(raceB));
        }

        // The last publication's values, worked out from the hits.
        const QJsonObject forA = updates.at(updates.size() - 2).json().value("data").toObject();
        const QJsonObject forB = updates.last().json().value("data").toObject();
        QVERIFY(!forA.value("runUuid").toString().isEmpty());
        // One run has a separate UUID in each race.
        QVERIFY(forA.value("runUuid") != forB.value("runUuid"));
        QCOMPARE(forA.value("start").toString(), QStringLiteral("2026-06-13T12:00:00.000"));
        QCOMPARE(forA.value("startUTC").toString(), QStringLiteral("2026-06-13T09:00:00Z"));
        QCOMPARE(forA.value("currentRaceNames").toArray(), (QJsonArray{"Кубок А", "Кубок Б"}));
        QCOMPARE(forA.value("runKind").toInt(), 0);
        const QJsonObject leftA = forA.value("left").toObject();
        const QJsonObject leftB = forB.value("left").toObject();
        QCOMPARE(leftA.value("regUuid").toString(), QStringLiteral("reg-a-12"));
        QCOMPARE(leftB.value("regUuid").toString(), QStringLiteral("reg-b-12"));
        QCOMPARE(leftA.value("startNum").toString(), QStringLiteral("12"));
        QCOMPARE(leftA.value("racerName").toString(), QStringLiteral("Иван Петров"));
        QCOMPARE(leftA.value("rt").toInt(), 412);
        // Counted from the hit that ended the reaction time, not from the light: 2262 - 412 =
        // 1850.
        QCOMPARE(leftA.value("_60ft").toInt(), 1850);
        // No finish was hit. A missing member would read as undefined and fail this comparison, so
        // the null must really be sent.
        QCOMPARE(leftA.value("et"), QJsonValue(QJsonValue::Null));
        QCOMPARE(leftA.value("spd"), QJsonValue(QJsonValue::Null));
        // Apart from the registration, both races get the same lane data.
        QJsonObject leftBWithoutReg = leftB;
        // The one permitted difference is evened out, so that the whole lane can be compared and a
        // new member is covered too.
        leftBWithoutReg.insert("regUuid", leftA.value("regUuid"));
        QCOMPARE(leftBWithoutReg, leftA);
        const QJsonObject rightA = forA.value("right").toObject();
        QCOMPARE(rightA.value("startNum").toString(), QString());
        // For an empty lane the registration is left out, while the times are still sent as null.
        QVERIFY(!rightA.contains("regUuid"));
        QCOMPARE(rightA.value("rt"), QJsonValue(QJsonValue::Null));
    }

    void finalPairRequestsCoalesced()
    {
        currentRun->raceLoaded(twoRaces);
        // Set before the racers are put in, as it is with this kind that their changes ask for the
        // final pair.
        currentRun->setRunKindIndex(2);
        // Two racers put in one after the other: each asks for the pair, one request goes out.
        currentRun->updateRegisteredRacer(QStringLiteral("left"), registration("12", "Иван Петров"));
        currentRun->updateRegisteredRacer(QStringLiteral("right"), registration("7", "Пётр Сидоров"));
        const QByteArray path = HostRequest::finalBracketPairPath;
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(path).size(), 1, 5000);
        QSignalSpy requests(server.get(), &TestRaceControlServer::requestReceived);
        // Any further request within a second fails the test, whatever its path. The spy is made
        // after the first has arrived and so does not count it.
        QVERIFY(!requests.wait(1000));
        QCOMPARE(server->requestsFor(path).size(), 1);

        const QJsonObject sent = server->requestsFor(path).first().json;
        // The single request carries both racers, so it was built from the state after the second
        // change, not the first.
        QCOMPARE(sent.value("racer1").toObject(), (QJsonObject{{"startNum", "12"}, {"regUuid", "reg-a-12"}}));
        QCOMPARE(sent.value("racer2").toObject(), (QJsonObject{{"startNum", "7"}, {"regUuid", "reg-a-7"}}));
        QCOMPARE(sent.value("racesList").toArray(), (QJsonArray{raceA, raceB}));
        QCOMPARE(sent.value("runUuid"), currentRun->runResults().value("runUuid"));
        // Read as a double because milliseconds since 1970 do not fit an int. A minute of
        // tolerance checks the unit and the clock, not the speed.
        QVERIFY(qAbs(sent.value("requestTs").toDouble() - QDateTime::currentMSecsSinceEpoch()) < 60000);
        QCOMPARE(sent.value("apiKey").toString(), QStringLiteral("key-1"));
        QCOMPARE(sent.value("linkId").toString(), worker->getLinkId());
    }

    void nextRunsFinalPairGoesOutToo()
    {
        nextRun->raceLoaded(twoRaces);
        nextRun->setRunKindIndex(2);
        // One racer is enough for a request. The lane is called "nextLeft" on this facade, but
        // arrives as "racer1" like the left lane of the current run.
        nextRun->updateRegisteredRacer(QStringLiteral("nextLeft"), registration("3", "Анна Смирнова"));
        const QByteArray path = HostRequest::finalBracketPairPath;
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsFor(path).size(), 1, 5000);
        QCOMPARE(server->requestsFor(path).first().json.value("racer1").toObject(),
                 (QJsonObject{{"startNum", "3"}, {"regUuid", "reg-a-3"}}));
        // The next run's documents are not published as the current run.
        QCOMPARE(server->framesWithAction("current_run_updated").size(), 0);
    }

private:
    // Waits until the facade has published `count` documents and the worker has sent
    // their frames.
    void awaitPublications(int count)
    {
        // The first publication has no frames, so a count of 4 waits for 2 * 3 = 6. A number that
        // overshoots fails as well, once the time is up.
        QTRY_COMPARE_WITH_TIMEOUT(publications->count(), count, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(server->framesWithAction("current_run_updated").size(), 2 * (count - 1),
                                  5000);
    }

    // Declared so that destruction in reverse order matches cleanup(): worker, next run, spy,
    // current run, server.
    std::unique_ptr<TestRaceControlServer> server;
    std::unique_ptr<RunModelInterface> currentRun;
    std::unique_ptr<QSignalSpy> publications;
    std::unique_ptr<RunModelInterface> nextRun;
    std::unique_ptr<HostDataExchanger> worker;
};

MIVARO_TEST_MAIN(TestServerLinkWiring)
#include "tst_serverlinkwiring.moc"
