// The server link and the journal against the race-control server program, run as
// a separate process on loopback with the demo race imported: the race list, the
// race load, a run's journal action uploaded, and that run among the next load's
// "runs".
#include "hostdataexchangerinterface.h"
#include "journalprocessor.h"
#include "racecontrolfixture.h"
#include "serverlinkfixture.h"

#include <QJsonArray>
#include <QSignalSpy>

namespace {

// Must match the race in the file that RaceControlTest::demoRaceFile() names; another demo race
// needs its UUID here.
const QString demoRace = QStringLiteral("5e95d22d-9ccb-512b-91e7-e0f3711937ed");

// A run of the demo race as the run log sends it.
QJsonObject addNewRun()
{
    // Values that were not measured are sent as null and not left out. "etRt" is the sum of the
    // two times: 9800 + 412 = 10212 on the left, 10100 + 455 = 10555 on the right.
    const auto lane = [](const char *num, int rt, int et) {
        return QJsonObject{{"resultUuid", QStringLiteral("res-%1").arg(num)},
                           {"racerUuid", QJsonValue::Null},
                           {"carUuid", QJsonValue::Null},
                           {"regUuid", QJsonValue::Null},
                           {"startNum", num},
                           {"rt", rt},
                           {"_60ft", QJsonValue::Null},
                           {"et", et},
                           {"_18Mile", QJsonValue::Null},
                           {"limitSwitch", QJsonValue::Null},
                           {"partialFinish", QJsonValue::Null},
                           {"dialInDelta", QJsonValue::Null},
                           {"dialInTime", 0},
                           {"etRt", et + rt},
                           {"spd", 1452},
                           {"resultState", 3}};
    };
    // "start" is local time and "startUTC" the same moment three hours behind it. The "runUuid" is
    // what the last check of the test looks for in the second load.
    return QJsonObject{{"action", "addNewRun"},
                       {"data", QJsonObject{{"raceUuid", demoRace},
                                            {"runUuid", "9d3f5a7e-1c2b-4e6f-8a9b-0c1d2e3f4a5b"},
                                            {"runKind", 0},
                                            {"runName", "Заезд 1"},
                                            {"raceName", "Демо"},
                                            {"start", "2026-06-13T12:00:00.000"},
                                            {"startUTC", "2026-06-13T09:00:00Z"},
                                            {"winner", 0},
                                            {"left", lane("12", 412, 9800)},
                                            {"right", lane("7", 455, 10100)}}}};
}

} // namespace

// One test walks the whole way, since each step needs what the one before it left: the import
// gives a race to list, the load gives the journal its key, the upload gives the second load its
// run.
class TestRaceControlEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void listLoadUploadAndLoadAgain()
    {
        ServerLink::freshDataFolder();
        RaceControlTest::Server server(2);
        // The race is imported before the server starts, so it is there for the first list.
        QCOMPARE(server.import(RaceControlTest::demoRaceFile()).exitCode, 0);
        QVERIFY(server.start());
        ServerLink::writeServerAddress(server.httpBase());

        HostDataExchangerInterface link;
        JournalProcessor journal;
        // The journal has no other source for its key than this document; without the connection
        // its upload would wait for ever.
        QVERIFY(
            connect(&link, &HostDataExchangerInterface::raceLoaded, &journal, &JournalProcessor::raceLoaded));
        // Connected before setServerAddress() below, so that the worker's update cannot pass the
        // journal by.
        QVERIFY(connect(link.worker(), &HostDataExchanger::serverAddressUpdated, &journal,
                        &JournalProcessor::setServerAddress));
        link.setServerAddress(server.httpBase());
        link.setApiKey(RaceControlTest::keyA);

        // The spy stands before the request is made, so the reply cannot slip in between the two.
        QSignalSpy listed(&link, &HostDataExchangerInterface::racesListLoaded);
        link.loadRacesList(false, false);
        QVERIFY(listed.wait(10000));
        QStringList listedRaces;
        for (const QJsonValue &race : listed.first().first().toJsonArray())
            listedRaces.append(race.toObject().value("raceUuid").toString());
        // Asks that the demo race is among those listed, not that it is alone; a failure prints
        // the UUIDs that came.
        QVERIFY2(listedRaces.contains(demoRace), qPrintable(listedRaces.join(' ')));

        QSignalSpy loaded(&link, &HostDataExchangerInterface::raceLoaded);
        link.doLoadRace(QJsonArray{demoRace});
        QVERIFY(loaded.wait(10000));
        const QJsonObject race =
            loaded.first().first().toJsonObject().value("races").toObject().value(demoRace).toObject();
        QCOMPARE(race.value("raceUuid").toString(), demoRace);
        QCOMPARE(race.value("regItems").toObject().size(), 16);
        // The starting point for the end of the test: with no runs now, the one found later can
        // only have come through the journal.
        QCOMPARE(race.value("runs").toArray(), QJsonArray());

        // The journal works on another thread, so the call is queued and returns before anything
        // is written.
        QVERIFY(QMetaObject::invokeMethod(&journal, "journalAction", Q_ARG(QString, demoRace),
                                          Q_ARG(QJsonObject, addNewRun())));
        const QString position = JournalProcessor::journalsPath() + "/" + demoRace + ".slog";
        // Appended, and its upload posted, once the journal's thread has taken the action.
        QVERIFY(QMetaObject::invokeMethod(
            &journal, [] {}, Qt::BlockingQueuedConnection));
        // Needed before the wait below: if the file had never been made, waiting for it to be gone
        // would succeed at once.
        QVERIFY(QFile::exists(position));
        // The position file goes once the server has confirmed the whole journal, so from here the
        // run can be asked for.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(position), 15000);

        link.doLoadRace(QJsonArray{demoRace});
        QVERIFY(loaded.wait(10000));
        // The same spy has now seen both loads; last() is the second.
        const QJsonArray runs = loaded.last()
                                    .first()
                                    .toJsonObject()
                                    .value("races")
                                    .toObject()
                                    .value(demoRace)
                                    .toObject()
                                    .value("runs")
                                    .toArray();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().toObject().value("runUuid").toString(),
                 QStringLiteral("9d3f5a7e-1c2b-4e6f-8a9b-0c1d2e3f4a5b"));
    }
};

MIVARO_TEST_MAIN(TestRaceControlEndToEnd)
#include "tst_racecontrolendtoend.moc"
