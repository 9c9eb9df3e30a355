// Every HTTP answer and error of the race-control server, asked as both programs ask.
#include "racecontrolfixture.h"
#include "raceimportfiles.h"

#include <QUrlQuery>

using namespace RaceControlTest;
using namespace RaceFiles;

namespace {

const QString listPath = QStringLiteral("/racecontrol/getraceslist.php");
const QString loadPath = QStringLiteral("/racecontrol/loadrace.php");
const QString pullPath = QStringLiteral("/racecontrol/pullupdates.php");
const QString seekPath = QStringLiteral("/racecontrol/seeklog.php");
const QString pairPath = QStringLiteral("/raceprocessing/getfinalbracketpair.php");
const QString journalPath = QStringLiteral("/journals/process_tarsel_journal.php");
const QString unknownRace = QStringLiteral("99999999-9999-4999-8999-999999999999");

// An undefined key leaves apiKey out of the body, while a key of another JSON type is sent as it
// is. That lets the rows tell a missing key from a wrong one and from one of the wrong type.
QByteArray jsonBody(QJsonObject param, const QJsonValue &key = keyA)
{
    if (!key.isUndefined())
        param.insert(QStringLiteral("apiKey"), key);
    return FormBody::jsonParamBody(param);
}

} // namespace

// Most requests go to one shared server that initTestCase() starts with race A. Tests that count
// races or log lines start a server of their own, so their numbers do not depend on which tests
// ran before.
class TestRaceControlAnswers : public QObject
{
    Q_OBJECT

private:
    // Shared by errors(), formDecoding() and finalPairSuggestions(), the last of which adds race B
    // to it. The other tests construct theirs with the numbers 2, 3 and 4.
    Server server{1};

private slots:
    // Qt Test runs this once before the test functions. Race A has to be known to the server, or
    // the rows that send it together with a bad field or an unknown race could fail for the wrong
    // reason.
    void initTestCase()
    {
        QVERIFY2(server.start(), server.output.constData());
        const CommandResult imported = server.import(file({{race(raceA, "Гонка А", "2026-05-01", 0), {}}}));
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");

        // The field name and "=" take 10 bytes and the value 4194304, so the body is 4194314 bytes
        // long, just past 4 MiB. The content is not JSON either, so 413 also shows that size is
        // judged before parsing.
        QTest::newRow("body over 4 MiB")
            << loadPath << QByteArray("jsonParam=") + QByteArray(4 * 1024 * 1024, 'a') << 413
            << "bodyTooLarge"
            << "";
        QTest::newRow("no jsonParam") << listPath << QByteArray("other=1") << 400 << "badJsonParam"
                                      << "";
        // Decodes to [], which is valid JSON but not an object.
        QTest::newRow("jsonParam an array")
            << listPath << QByteArray("jsonParam=%5B%5D") << 400 << "badJsonParam"
            << "";
        // Decodes to {abc, which is cut off and does not parse.
        QTest::newRow("jsonParam not JSON")
            << listPath << QByteArray("jsonParam=%7Babc") << 400 << "badJsonParam"
            << "";
        QTest::newRow("no key") << listPath << jsonBody({}, QJsonValue::Undefined) << 403 << "accessDenied"
                                << "";
        QTest::newRow("wrong key") << listPath << jsonBody({}, "key-c") << 403 << "accessDenied"
                                   << "";
        QTest::newRow("key a number") << listPath << jsonBody({}, 5) << 403 << "accessDenied"
                                      << "";
        // Together with the next row this fixes the order of the checks: the key comes before the
        // path. A caller with a wrong key gets 403 here and cannot learn from a 404 which paths
        // exist.
        QTest::newRow("unknown path, wrong key")
            << "/racecontrol/nothing.php" << jsonBody({}, "key-c") << 403 << "accessDenied"
            << "";
        QTest::newRow("unknown path") << "/racecontrol/nothing.php" << jsonBody({}) << 404 << "unknownPath"
                                      << "";
        QTest::newRow("hideArchiveRaces a text")
            << listPath << jsonBody({{"hideArchiveRaces", "true"}}) << 400 << "badField"
            << "hideArchiveRaces";
        QTest::newRow("racesList missing") << loadPath << jsonBody({}) << 400 << "badField"
                                           << "racesList";
        // One bad element refuses the whole list, even though the first element is a race the
        // server knows.
        QTest::newRow("racesList holds a number")
            << loadPath << jsonBody({{"racesList", QJsonArray{raceA, 7}}}) << 400 << "badField"
            << "racesList";
        QTest::newRow("raceUuid a number") << pullPath << jsonBody({{"raceUuid", 7}}) << 400 << "badField"
                                           << "raceUuid";
        // A numeric text is not converted: "3" is refused where 3 would be a position.
        QTest::newRow("logPos a text")
            << seekPath << jsonBody({{"raceUuid", raceA}, {"logPos", "3"}}) << 400 << "badField"
            << "logPos";
        QTest::newRow("logPos a fraction")
            << seekPath << jsonBody({{"raceUuid", raceA}, {"logPos", 1.5}}) << 400 << "badField"
            << "logPos";
        // The value is a valid JSON number and has no fraction, so a check for whole numbers alone
        // would let it through. It has to be held against the integer range before any conversion,
        // because converting a double that does not fit is undefined in C++.
        QTest::newRow("logPos beyond any integer")
            << seekPath << jsonBody({{"raceUuid", raceA}, {"logPos", 1e300}}) << 400 << "badField"
            << "logPos";
        QTest::newRow("racer1 a text") << pairPath << jsonBody({{"racer1", "101"}}) << 400 << "badField"
                                       << "racer1";
        // Both numbers are valid by themselves; the fault lies in their relation, 20 being past
        // the size of 10. The answer names logPos, not logSize.
        QTest::newRow("journal logPos over logSize")
            << journalPath
            << jsonBody({{"raceUuid", raceA}, {"logPos", 20}, {"logSize", 10}, {"logItems", QJsonArray()}})
            << 400 << "badField"
            << "logPos";
        QTest::newRow("journal logPos negative")
            << journalPath
            << jsonBody({{"raceUuid", raceA}, {"logPos", -1}, {"logSize", 10}, {"logItems", QJsonArray()}})
            << 400 << "badField"
            << "logPos";
        QTest::newRow("journal logItems an object")
            << journalPath
            << jsonBody({{"raceUuid", raceA}, {"logPos", 0}, {"logSize", 10}, {"logItems", QJsonObject()}})
            << 400 << "badField"
            << "logItems";
        // The known race comes first, so the answer has to name the element that failed and not
        // simply the first one. No partial result for race A is accepted.
        QTest::newRow("loadrace of an unknown race")
            << loadPath << jsonBody({{"racesList", QJsonArray{raceA, unknownRace}}}) << 404 << "unknownRace"
            << unknownRace;
        QTest::newRow("pullupdates of an unknown race")
            << pullPath << jsonBody({{"raceUuid", unknownRace}}) << 404 << "unknownRace" << unknownRace;
        QTest::newRow("seeklog of an unknown race")
            << seekPath << jsonBody({{"raceUuid", unknownRace}, {"logPos", 0}}) << 404 << "unknownRace"
            << unknownRace;
        // No racers are sent, so the unknown race has to be reported even when there is nobody to
        // look up.
        QTest::newRow("final pair of an unknown race")
            << pairPath << jsonBody({{"raceUuid", unknownRace}}) << 404 << "unknownRace" << unknownRace;
        QTest::newRow("journal of an unknown race")
            << journalPath
            << jsonBody(
                   {{"raceUuid", unknownRace}, {"logPos", 0}, {"logSize", 10}, {"logItems", QJsonArray()}})
            << 404 << "unknownRace" << unknownRace;
    }

    // Runs once for each row of errors_data(). The named column is compared for badField, where it
    // is a field name, and for unknownRace, where it is a race UUID; in the other rows it is empty
    // and not looked at.
    void errors()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, named);
        const HttpAnswer answer = server.postBody(path, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.json.value("status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.json.value("code").toString(), code);
        // The wording is left free; clients and tests go by the code.
        QVERIFY(!answer.json.value("message").toString().isEmpty());
        if (code == QLatin1String("badField"))
            QCOMPARE(answer.json.value("field").toString(), named);
        if (code == QLatin1String("unknownRace"))
            QCOMPARE(answer.json.value("raceUuid").toString(), named);
        // The key never comes back in an answer.
        QVERIFY(!answer.body.contains("key-"));
    }

    // The form is decoded as an HTML form: a QUrlQuery body, which leaves "+" as it
    // is, loses it; the programs' fully encoded body keeps it.
    void formDecoding_data()
    {
        QTest::addColumn<bool>("encoded");
        QTest::addColumn<QJsonValue>("runUuid");
        QTest::addColumn<QJsonValue>("requestTs");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("echoedRunUuid");

        // The plus sign reaches the server unescaped and a form decoder reads it as a space, so
        // "a+b" comes back as "a b".
        QTest::newRow("QUrlQuery loses +")
            << false << QJsonValue("a+b") << QJsonValue(1) << 200 << QJsonValue("a b");
        QTest::newRow("encoded keeps +")
            << true << QJsonValue("a+b") << QJsonValue(1) << 200 << QJsonValue("a+b");
        // The percent sign itself is escaped, so one round of decoding gives back the text %41.
        // Decoding twice would turn it into "A".
        QTest::newRow("encoded keeps %41")
            << true << QJsonValue("%41") << QJsonValue(1) << 200 << QJsonValue("%41");
        QTest::newRow("encoded non-ASCII")
            << true << QJsonValue("Ёлка №5 – ü") << QJsonValue(1) << 200 << QJsonValue("Ёлка №5 – ü");
        // The exponent's plus sign becomes a space, which leaves "1.5e 20" in the text. That is no
        // longer JSON, so the whole request is refused instead of one field being altered.
        QTest::newRow("QUrlQuery breaks 1.5e+20")
            << false << QJsonValue("r") << QJsonValue(1.5e20) << 400 << QJsonValue();
        QTest::newRow("encoded 1.5e+20")
            << true << QJsonValue("r") << QJsonValue(1.5e20) << 200 << QJsonValue("r");
    }

    void formDecoding()
    {
        QFETCH(bool, encoded);
        QFETCH(QJsonValue, runUuid);
        QFETCH(QJsonValue, requestTs);
        QFETCH(int, status);
        QFETCH(QJsonValue, echoedRunUuid);
        // Race A has no finals, so nothing can be suggested, yet the answer is still 200 and
        // echoes runUuid and requestTs. The echo is what makes the decoded values visible to the
        // test.
        const QJsonObject param{{"apiKey", keyB},
                                {"racesList", QJsonArray{raceA}},
                                {"runUuid", runUuid},
                                {"requestTs", requestTs},
                                {"racer1", QJsonObject{{"startNum", "1"}}}};
        QByteArray body;
        if (encoded) {
            body = FormBody::jsonParamBody(param);
        } else {
            QUrlQuery query;
            // addQueryItem() does not treat "+" as special, and FullyEncoded leaves it as it is
            // too. Replacing this with the fixture's encoder would make the two branches test the
            // same thing.
            query.addQueryItem(QStringLiteral("jsonParam"),
                               QString::fromUtf8(QJsonDocument(param).toJson(QJsonDocument::Compact)));
            body = query.toString(QUrl::FullyEncoded).toUtf8();
        }
        const HttpAnswer answer = server.postBody(pairPath, body);
        QCOMPARE(answer.status, status);
        // A refused request has no echoed values to compare.
        if (status != 200)
            return;
        QCOMPARE(answer.json.value("code").toString(), QStringLiteral("finalBracketPair"));
        QCOMPARE(answer.json.value("runUuid"), echoedRunUuid);
        QCOMPARE(answer.json.value("requestTs"), requestTs);
    }

    // Dates and UUIDs both rise in the order of import, so the expected answer is the reverse of
    // either order and cannot come about by leaving the races as they were stored.
    void racesListNewestFirst()
    {
        Server own(2);
        QVERIFY(own.start());
        const QString raceC = QStringLiteral("33333333-3333-4333-8333-333333333333");
        QCOMPARE(own.import(file({{race(raceA, "Весна", "2026-04-01", 2), {}},
                                  {race(raceB, "Лето", "2026-07-01", 1), {}},
                                  {race(raceC, "Осень", "2026-09-30", 0), {}}}))
                     .exitCode,
                 0);
        const HttpAnswer all = own.post(listPath, {});
        QCOMPARE(all.status, 200);
        QCOMPARE(all.json.value("code").toString(), QStringLiteral("racesList"));
        const QJsonArray items = all.json.value("racesList").toArray();
        QCOMPARE(items.size(), 3);
        // The whole object is compared, so an extra field in the list, such as the race's classes,
        // fails the test as well as a missing one.
        QCOMPARE(
            items.at(0).toObject(),
            QJsonObject(
                {{"raceUuid", raceC}, {"raceName", "Осень"}, {"startDate", "2026-09-30"}, {"raceState", 0}}));
        QCOMPARE(items.at(1).toObject().value("raceUuid").toString(), raceB);
        QCOMPARE(items.at(2).toObject().value("raceState").toInt(), 2);

        const QJsonArray current =
            own.post(listPath, {{"hideArchiveRaces", true}}).json.value("racesList").toArray();
        // The spring race, with raceState 2, is the one left out. States 0 and 1 stay, and the
        // order by date is kept: C, then B.
        QCOMPARE(current.size(), 2);
        QCOMPARE(current.at(1).toObject().value("raceUuid").toString(), raceB);
    }

    // The server is already running when the demo file is imported into its data folder, so the
    // list below also shows that a running server takes up an import made by another process.
    void loadRaceOfTheDemo()
    {
        Server own(3);
        QVERIFY(own.start());
        const CommandResult imported =
            runCommand({"import", "--data", own.dataFolder(), QStringLiteral(DEMO_RACE_FILE)});
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.errors));
        const QJsonArray list = own.post(listPath, {}).json.value("racesList").toArray();
        QCOMPARE(list.size(), 2);
        // The UUIDs are taken from the list and not written here, so the demo file may change them
        // freely. Its counts are fixed below.
        QStringList uuids;
        for (const QJsonValue &item : list)
            uuids << item.toObject().value("raceUuid").toString();

        const HttpAnswer loaded = own.post(loadPath, {{"racesList", QJsonArray::fromStringList(uuids)},
                                                      {"setActiveRace", true},
                                                      {"src", "tarselApp"},
                                                      {"fullLoad", true}});
        QCOMPARE(loaded.status, 200);
        QCOMPARE(loaded.json.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(loaded.json.value("code").toString(), QStringLiteral("raceLoaded"));
        const QJsonObject races = loaded.json.value("races").toObject();
        QCOMPARE(races.size(), 2);
        int dragRegistrations = 0;
        int motoRegistrations = 0;
        for (const QString &uuid : uuids) {
            const QJsonObject raceObject = races.value(uuid).toObject();
            QCOMPARE(raceObject.value("raceUuid").toString(), uuid);
            // Has to come before the size check: toArray() on a missing value gives an empty
            // array, so a size of 0 alone would also pass if the race had no entry under runs.
            QVERIFY(loaded.json.value("runs").toObject().value(uuid).isArray());
            QCOMPARE(loaded.json.value("runs").toObject().value(uuid).toArray().size(), 0);
            const int registrations = loaded.json.value("regItems").toObject().value(uuid).toObject().size();
            // Kind 0 is the race that must have a handicap class and finals; the other race goes
            // to the else branch and is checked by its distanceKind.
            if (raceObject.value("competitionKind").toInt() == 0) {
                dragRegistrations = registrations;
                bool handicap = false;
                for (const QJsonValue &cls : raceObject.value("raceClasses").toArray())
                    handicap = handicap || cls.toObject().value("isHandicap").toBool();
                QVERIFY(handicap);
                int pairs = 0;
                // Iterating a QJsonObject gives its values, so the class UUIDs are not needed. The
                // pairs are summed over all classes, and their split between classes is left open.
                for (const QJsonValue &cls :
                     raceObject.value("pendingFinals").toObject().value(uuid).toObject())
                    pairs += cls.toObject().value("pairs").toArray().size();
                QCOMPARE(pairs, 8);
            } else {
                QCOMPARE(raceObject.value("distanceKind").toInt(), 3);
                motoRegistrations = registrations;
            }
        }
        // Both counters start at 0, so these two checks also prove that each branch ran: the two
        // races have to be one of each kind.
        QCOMPARE(dragRegistrations, 16);
        QVERIFY(motoRegistrations > 0);
    }

    // 60 lines: 50, then 10, then "noUpdates" with the position echoed, which ends
    // the client's chain of seeklog requests.
    void seekChainEnds()
    {
        Server own(4);
        QVERIFY(own.start());
        // Both lists hold the same 30 regUuids, with start numbers 1 to 30 in the first and 101 to
        // 130 in the second. Comparing them by regUuid therefore gives 30 changes.
        QList<QJsonObject> first;
        QList<QJsonObject> renumbered;
        for (int n = 1; n <= 30; ++n) {
            first << registration(n, QString::number(n));
            renumbered << registration(n, QString::number(100 + n));
        }
        // The first import creates the race and leaves no lines in the log. The second adds 30
        // updateRegItem lines, and the third, with no registrations, adds 30 removeRegItem lines,
        // 60 in all. Another order of imports would change every number below.
        QCOMPARE(own.import(file({{race(raceA, "Гонка", "2026-05-01", 1), first}})).exitCode, 0);
        QCOMPARE(own.import(file({{race(raceA, "Гонка", "2026-05-01", 1), renumbered}})).exitCode, 0);
        QCOMPARE(own.import(file({{race(raceA, "Гонка", "2026-05-01", 1), {}}})).exitCode, 0);

        // pullupdates is asked without a position and answers from the start of the log. The
        // logPos it returns is the position after the last line sent, so it can be passed on to
        // seeklog unchanged.
        const HttpAnswer pulled = own.post(pullPath, {{"raceUuid", raceA}});
        QCOMPARE(pulled.json.value("code").toString(), QStringLiteral("logUpdates"));
        QCOMPARE(pulled.json.value("raceUuid").toString(), raceA);
        QCOMPARE(pulled.json.value("logPos").toInt(), 50);
        const QJsonArray lines = pulled.json.value("updateLines").toArray();
        QCOMPARE(lines.size(), 50);
        // An update carries the changed field alone. Names and car are the same in both imports,
        // so updData holds just startNum, from "1" to "101".
        QCOMPARE(lines.first().toObject(),
                 QJsonObject({{"action", "updateRegItem"},
                              {"data", QJsonObject{{"regUuid", reg(1)},
                                                   {"updData", QJsonObject{{"startNum", "101"}}}}}}));
        // The first 50 lines are 30 updates and 20 removals, so the last of them is a removal.
        QCOMPARE(lines.last().toObject().value("action").toString(), QStringLiteral("removeRegItem"));

        // Continues from 50, so the remaining 10 lines bring the position to 60.
        const HttpAnswer next =
            own.post(seekPath, {{"raceUuid", raceA}, {"logPos", pulled.json.value("logPos")}});
        QCOMPARE(next.json.value("code").toString(), QStringLiteral("logUpdates"));
        QCOMPARE(next.json.value("logPos").toInt(), 60);
        QCOMPARE(next.json.value("updateLines").toArray().size(), 10);

        const HttpAnswer end = own.post(seekPath, {{"raceUuid", raceA}, {"logPos", 60}});
        QCOMPARE(end.json,
                 QJsonObject({{"status", "ok"}, {"code", "noUpdates"}, {"raceUuid", raceA}, {"logPos", 60}}));
        // Reading does not use up the log: going back to 0 gives the same first 50 lines.
        QCOMPARE(own.post(seekPath, {{"raceUuid", raceA}, {"logPos", 0}}).json.value("updateLines"),
                 pulled.json.value("updateLines"));
    }

    void finalPairSuggestions_data()
    {
        QTest::addColumn<QJsonObject>("racer1");
        QTest::addColumn<QJsonObject>("racer2");
        QTest::addColumn<bool>("byList");
        QTest::addColumn<QList<int>>("pairIndexes");

        // Asks by both start number and regUuid, as for a racer already found in the
        // registrations.
        const auto asked = [](int n, const QString &num) {
            return QJsonObject{{"startNum", num}, {"regUuid", reg(n)}};
        };
        // The empty regUuid leaves the start number as the one way to find the racer.
        const auto byNumber = [](const QString &num) {
            return QJsonObject{{"startNum", num}, {"regUuid", ""}};
        };
        // The expected indexes refer to the pairs that finalPairSuggestions() imports: 0 is racers
        // 1 and 2, 1 is 3 and 4, 2 is 5 and 6, 3 is 6 and 5, and 4 is racer 7 alone. Change the
        // two together.
        QTest::newRow("in order") << asked(1, "101") << asked(2, "102") << false << QList<int>{0};
        QTest::newRow("crossed") << asked(2, "102") << asked(1, "101") << false << QList<int>{0};
        QTest::newRow("by start numbers") << byNumber("104") << byNumber("103") << false << QList<int>{1};
        // Each racer has a pair, but not with the other, so one match out of two is not enough.
        QTest::newRow("none") << asked(1, "101") << asked(3, "103") << false << QList<int>{};
        // Pairs 2 and 3 hold the same two racers on opposite sides. Since sides do not matter,
        // both are suggested, in order of pairIndex.
        QTest::newRow("two pairs") << asked(5, "105") << asked(6, "106") << false << QList<int>{2, 3};
        QTest::newRow("from the races list") << asked(1, "101") << asked(2, "102") << true << QList<int>{0};
        // An empty start number without a regUuid counts as no second racer, which matches a pair
        // that has just one.
        QTest::newRow("a lone racer of a bye")
            << asked(7, "107") << QJsonObject{{"startNum", ""}} << false << QList<int>{4};
        // With both sides empty nothing is suggested, not even the pair with one racer.
        QTest::newRow("no racers") << QJsonObject() << QJsonObject() << false << QList<int>{};
    }

    void finalPairSuggestions()
    {
        QFETCH(QJsonObject, racer1);
        QFETCH(QJsonObject, racer2);
        QFETCH(bool, byList);
        QFETCH(QList<int>, pairIndexes);
        // This function runs once per row, but a static is initialised on the first call, so the
        // shared server gets race B once. Its value is kept, and a failed import therefore fails
        // every row and not just the first.
        static const bool imported = [this] {
            QList<QJsonObject> regs;
            // Start number, UUID and surname all follow from n: racer 5 has number 105, reg(5) and
            // the surname Петров5. The checks at the end rely on this.
            for (int n = 1; n <= 7; ++n)
                regs << registration(n, QString::number(100 + n), QStringLiteral("Петров%1").arg(n), "Пётр");
            const QJsonArray pairs{pair(raceB, 0, 0, {pairRacer(1, "101"), pairRacer(2, "102")}),
                                   pair(raceB, 0, 1, {pairRacer(3, "103"), pairRacer(4, "104")}),
                                   pair(raceB, 0, 2, {pairRacer(5, "105"), pairRacer(6, "106")}),
                                   pair(raceB, 0, 3, {pairRacer(6, "106"), pairRacer(5, "105")}),
                                   pair(raceB, 0, 4, {pairRacer(7, "107")})};
            return server
                       .import(file(
                           {{race(raceB, "Финалы<br>этап 2", "2026-06-01", 1, pendingFinals(raceB, pairs)),
                             regs}}))
                       .exitCode == 0;
        }();
        QVERIFY(imported);
        // requestTs is beyond the range of a 32-bit int, so it is compared as a double; toInt()
        // could not return it.
        QJsonObject param{{"racer1", racer1},
                          {"racer2", racer2},
                          {"requestTs", 1750000000123.0},
                          {"runUuid", "nextRunUuid"}};
        if (byList) {
            param.insert("raceUuid", "");
            // An unknown race in the list is passed over here, while a single unknown raceUuid is
            // answered with 404. Race A has no finals, so the suggestion has to come from the last
            // entry.
            param.insert("racesList", QJsonArray{unknownRace, raceA, raceB});
        } else {
            param.insert("raceUuid", raceB);
        }
        const HttpAnswer answer = server.post(pairPath, param);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json.value("code").toString(), QStringLiteral("finalBracketPair"));
        QCOMPARE(answer.json.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
        QCOMPARE(answer.json.value("requestTs").toDouble(), 1750000000123.0);
        const QJsonArray suggestions = answer.json.value("suggestions").toArray();
        QList<int> found;
        for (const QJsonValue &suggestion : suggestions)
            found << suggestion.toObject().value("pairIndex").toInt();
        // Compares order as well as content, so {3, 2} would fail where {2, 3} is expected.
        QCOMPARE(found, pairIndexes);
        // Has to come before first(), which must not be called on an empty array.
        if (pairIndexes.isEmpty())
            return;
        const QJsonObject first = suggestions.first().toObject();
        QCOMPARE(first.value("raceUuid").toString(), raceB);
        QCOMPARE(first.value("classUuid").toString(), classA);
        QCOMPARE(first.value("className").toString(), QStringLiteral("Стрит"));
        QCOMPARE(first.value("roundCaption").toString(), QStringLiteral("1/4 финала"));
        // The imported name is "Финалы<br>этап 2"; the answer keeps the part before the line break
        // tag.
        QCOMPARE(first.value("raceName").toString(), QStringLiteral("Финалы"));
        QCOMPARE(first.value("breakOutET").toInt(), 9000);
        QCOMPARE(first.value("runUuid").toString(), QStringLiteral("nextRunUuid"));
        QCOMPARE(first.value("requestTs").toDouble(), 1750000000123.0);
        const QJsonArray regData = first.value("regData").toArray();
        // There are two entries even for a pair of one racer, so a client can index both sides
        // without checking the size.
        QCOMPARE(regData.size(), 2);
        // The number is read from the answer's own racers, so the check does not depend on which
        // side a racer was asked for. Number 101 leads to reg(1) and the name "Петров1 Пётр".
        const int leftNumber =
            first.value("racers").toArray().at(0).toObject().value("startNum").toString().toInt();
        const QJsonObject left = regData.at(0).toObject();
        QCOMPARE(left.value("num").toString(), QString::number(leftNumber));
        QCOMPARE(left.value("regUuid").toString(), reg(leftNumber - 100));
        QCOMPARE(left.value("name").toString(), QStringLiteral("Петров%1 Пётр").arg(leftNumber - 100));
        QCOMPARE(left.value("carModel").toString(), QStringLiteral("Lada Vesta"));
        QCOMPARE(left.value("raceUuid").toString(), raceB);
        // registration() sets arrivedToRace to true and passedToRace to false, so the two flags
        // differ and a mix-up between them would show.
        QCOMPARE(left.value("isPresent").toBool(), true);
        QCOMPARE(left.value("isAccepted").toBool(), false);
        // The missing racer of pair 4 is an empty object, not null and not a copy of the first.
        if (first.value("racers").toArray().size() < 2)
            QCOMPARE(regData.at(1).toObject(), QJsonObject());
    }
};

// Q_OBJECT is used in a .cpp file, so the generated .moc has to be included after the class;
// without it the class's meta-object would be undefined at link time.
MIVARO_TEST_MAIN(TestRaceControlAnswers)
#include "tst_racecontrolanswers.moc"
