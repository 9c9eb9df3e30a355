// `racecontrol import`: the file checked whole, races replaced in one
// transaction, the changes as update lines, pushed by a running server.
#include "racecontrolfixture.h"
#include "raceimportfiles.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace RaceControlTest;
using namespace RaceFiles;

namespace {

// Pads the number with zeros to twelve digits, so row 7 gives a UUID ending in 000000000007. The
// import refuses a race key that is not a UUID, and tests on the shared server stay apart by using
// different numbers.
QString raceOfRow(int row)
{
    return QStringLiteral("55555555-5555-4555-8555-%1").arg(row, 12, 10, QLatin1Char('0'));
}

// Takes the registration by value and returns the changed copy, so calls can be nested and the
// caller's object stays as it was. The inner object has to be put back after the insert, because
// value() hands out a copy. An item without a racer gains one that holds just this key.
QJsonObject withRacer(QJsonObject item, const char *key, const QJsonValue &value)
{
    QJsonObject racer = item.value("racer").toObject();
    racer.insert(QLatin1String(key), value);
    item.insert("racer", racer);
    return item;
}

// The shape shared by the update lines in these tables: what to do, and the data to do it with.
QJsonObject line(const char *action, const QJsonObject &data)
{
    return QJsonObject{{"action", QLatin1String(action)}, {"data", data}};
}

// Changes to a registration already on the client: updData names the changed keys alone, under the
// client's flat names such as racerFullName, not nested as in the file.
QJsonObject update(int n, const QJsonObject &updData)
{
    return line("updateRegItem", {{"regUuid", reg(n)}, {"updData", updData}});
}

} // namespace

// The table tests and the push test share one running server whose database is not emptied between
// them, so they rely on race numbers that do not overlap: 0 to 17 for the changes, 80 to 82 for
// the pushes, 90 to 92 for the bad files. The tests that kill an import or load the demo file take
// a data folder of their own.
class TestRaceControlImport : public QObject
{
    Q_OBJECT

private:
    Server server{1};

    // Sends no log position, so the lines written for the race so far come back in their order. An
    // answer without the field reads as an empty array, the same as a race with no lines.
    QJsonArray linesOf(const QString &raceUuid)
    {
        return server.post("/racecontrol/pullupdates.php", {{"raceUuid", raceUuid}})
            .json.value("updateLines")
            .toArray();
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), server.output.constData()); }

    // A row holds a race and its registrations before and after, and the exact lines the second
    // import has to write. Changes that cannot be told as an updateRegItem are expected as an
    // addRegItem with the whole registration.
    void changesBecomeLines_data()
    {
        QTest::addColumn<QJsonObject>("raceBefore");
        QTest::addColumn<QList<QJsonObject>>("before");
        QTest::addColumn<QJsonObject>("raceAfter");
        QTest::addColumn<QList<QJsonObject>>("after");
        QTest::addColumn<QJsonArray>("lines");

        // Counts the rows added so far. It has to grow inside add(), after the row's arguments are
        // built, so that they all name one race.
        int row = 0;
        auto add = [&row](const char *name, const QJsonObject &raceBefore, const QList<QJsonObject> &before,
                          const QJsonObject &raceAfter, const QList<QJsonObject> &after,
                          const QJsonArray &lines) {
            QTest::newRow(name) << raceBefore << before << raceAfter << after << lines;
            ++row;
        };
        // Reads the counter at the moment of the call. Both calls in one add() therefore give the
        // same race, number 0 in the first row and 1 in the second; with different races the
        // second import would have nothing to compare with.
        const auto plain = [&row] { return race(raceOfRow(row), "Гонка", "2026-05-01", 1); };
        const QJsonObject one = registration(1, "7");

        add("nothing changed", plain(), {one}, plain(), {one}, {});
        add("start number", plain(), {one}, plain(), {registration(1, "8")},
            {update(1, {{"startNum", "8"}})});
        // Changes values in the registration, its racer and its car at once; the row expects them
        // gathered in a single line rather than one line per key.
        QJsonObject many = withRacer(withRacer(withRacer(one, "city", "Казань"), "country", "Беларусь"),
                                     "licenseNum", "L-99");
        many.insert("car", QJsonObject{{"carUuid", "car-2"}, {"carBrand", "Toyota"}, {"carModel", "Supra"}});
        // The flags are written here as a text and as a number, yet the expected line has false
        // and true: the update carries booleans whatever form the file used.
        many.insert("arrivedToRace", "0");
        many.insert("passedToRace", 1);
        add("several keys", plain(), {one}, plain(), {many},
            {update(1, {{"racerLicense", "L-99"},
                        {"carBrandAndModel", "Toyota Supra"},
                        {"carUuid", "car-2"},
                        {"country", "Беларусь"},
                        {"city", "Казань"},
                        {"passedToRace", true},
                        {"arrivedToRace", false}})});
        // The full name is the surname, a blank and the first name, here "Петров" and "Иван"
        // giving "Петров Иван".
        add("two-word name", plain(), {one}, plain(), {registration(1, "7", "Петров", "Иван")},
            {update(1, {{"racerFullName", "Петров Иван"}})});
        // With an empty first name the expected text is the surname alone, without a blank at its
        // end.
        add("name without a first name", plain(), {one}, plain(), {registration(1, "7", "Петров", "")},
            {update(1, {{"racerFullName", "Петров"}})});
        // The surname has two words, so the joined name would be "Ван Дер Берг". Three words are
        // not sent as a racerFullName, and the whole registration goes out instead.
        const QJsonObject threeWords = registration(1, "7", "Ван Дер", "Берг");
        add("three-word name", plain(), {one}, plain(), {threeWords}, {line("addRegItem", threeWords)});
        // The registration keeps its regUuid but belongs to somebody else now, which no key of
        // updData expresses here, so it is sent whole.
        const QJsonObject otherRacer = withRacer(one, "racerUuid", "another-racer");
        add("another racer", plain(), {one}, plain(), {otherRacer}, {line("addRegItem", otherRacer)});
        QJsonObject classes = one;
        // A changed class list travels whole under classesListNames, in the file's order, not as
        // classes added or taken away.
        classes.insert("classesList", QJsonArray{"Стрит", "Про"});
        add("classes", plain(), {one}, plain(), {classes},
            {update(1, {{"classesListNames", QJsonArray{"Стрит", "Про"}}})});
        // One "noET" in the list is enough to turn the update into a whole registration, although
        // the other class is the same as in the row above.
        QJsonObject noEt = one;
        noEt.insert("classesList", QJsonArray{"Стрит", "noET"});
        add("classes the client drops", plain(), {one}, plain(), {noEt}, {line("addRegItem", noEt)});
        // The nested car is emptied and its values are given as flat keys. No line is expected, so
        // the comparison must look at what the car is, not at how it is written. The flat values
        // have to stay equal to the car that registration() builds.
        QJsonObject flatCar = one;
        flatCar.insert("car", QJsonObject());
        flatCar.insert("carBrandAndModel", "Lada Vesta");
        flatCar.insert("carUuid", "car-1");
        add("the same car written flat", plain(), {one}, plain(), {flatCar}, {});
        // A difference in a key outside the update lines must not produce a line, or clients would
        // be sent a change they have no use for.
        QJsonObject unread = one;
        unread.insert("birthDate", "1990-01-01");
        add("a key the client does not read", plain(), {one}, plain(), {unread}, {});
        const QJsonObject second = registration(2, "9");
        add("new registration", plain(), {one}, plain(), {one, second}, {line("addRegItem", second)});
        // Has neither racer nor car, so reading those must not fail, and the line must repeat the
        // item as it is, without empty objects filled in.
        QJsonObject bare{{"regUuid", reg(3)}, {"startNum", "3"}};
        add("registration without racer or car", plain(), {one}, plain(), {one, bare},
            {line("addRegItem", bare)});
        // The second registration stays the same and gets no line; the removed one is named by its
        // regUuid alone.
        add("removed registration", plain(), {one, second}, plain(), {second},
            {line("removeRegItem", {{"regUuid", reg(1)}})});
        // Two fields change together and give one updateRace line that carries the complete race
        // object, not the two fields. The markup in the name must come through unchanged.
        QJsonObject renamed = plain();
        renamed.insert("raceName", "Гонка<br>перенесена");
        renamed.insert("raceLocation", "Казань");
        add("race renamed", plain(), {}, renamed, {}, {line("updateRace", renamed)});
        {
            // Kept in a variable because the race UUID also goes into the pairs and into the
            // expected line, before add() moves the counter on.
            const QString r = raceOfRow(row);
            const QJsonObject pending =
                pendingFinals(r, {pair(r, 0, 0, {pairRacer(1, "7"), pairRacer(2, "9")})});
            const QJsonObject before = race(r, "Гонка", "2026-05-01", 1, pending);
            const QJsonObject after = race(r, "Гонка", "2026-05-01", 1, pendingFinals(r, {}));
            // When the pending finals are the sole difference, the line is updateFinalPairs and
            // not updateRace. Its entry, keyed by the race UUID, has just the race name and the
            // new finals, here with no pairs left.
            const QJsonObject entry{{"raceName", "Гонка"}, {"pendingFinals", pendingFinals(r, {})}};
            add("pairs changed", before, {}, after, {},
                {line("updateFinalPairs", {{"races", QJsonObject{{r, entry}}}})});
        }
        // A name or city update reaches every registration of the racer on a client.
        QJsonObject twin = registration(2, "7");
        // Gives the second registration the first one's racer, so one person is registered twice
        // in the race.
        twin = withRacer(twin, "racerUuid", racer(1));
        const QJsonObject oneInKazan = withRacer(one, "city", "Казань");
        // One of the two registrations gets the new city. An update line would change the twin on
        // the clients too, so the changed registration is sent whole and the twin stays as it was.
        add("city of a racer's registration alone", plain(), {one, twin}, plain(), {oneInKazan, twin},
            {line("addRegItem", oneInKazan)});
        // Now both registrations agree on the new city, so reaching all of them does no harm and
        // two short updates are enough.
        add("city of all a racer's registrations", plain(), {one, twin}, plain(),
            {oneInKazan, withRacer(twin, "city", "Казань")},
            {update(1, {{"city", "Казань"}}), update(2, {{"city", "Казань"}})});
    }

    // Imports the state before, then the state after, and compares the race's log with the
    // expected lines. The first import meets an unknown race and writes no line, which is why the
    // log afterwards holds those of the second alone.
    void changesBecomeLines()
    {
        QFETCH(QJsonObject, raceBefore);
        QFETCH(QList<QJsonObject>, before);
        QFETCH(QJsonObject, raceAfter);
        QFETCH(QList<QJsonObject>, after);
        QFETCH(QJsonArray, lines);
        const QString raceUuid = raceBefore.value("raceUuid").toString();
        // Every row has racers of its own: the server weighs a racer's registrations in all races.
        const auto own = [&](QJsonObject item) {
            // A registration without a racer must stay bare; inserting a racerUuid here would
            // create the racer that its row is meant to lack.
            if (!item.value("racer").toObject().contains("racerUuid"))
                return item;
            QJsonObject racer = item.value("racer").toObject();
            // Adds the race UUID as a suffix, so "another-racer" becomes a different racer in each
            // row. Registrations that shared a racer within a row still share one, as the twin
            // rows need.
            racer.insert("racerUuid", racer.value("racerUuid").toString() + QLatin1Char('-') + raceUuid);
            item.insert("racer", racer);
            return item;
        };
        for (QJsonObject &item : before)
            item = own(item);
        for (QJsonObject &item : after)
            item = own(item);
        // The addRegItem lines repeat a registration and need the same suffix as the imported
        // items. The other actions name no racer and are left alone. The changed object is written
        // back because toObject() returns a copy.
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            QJsonObject updateLine = it->toObject();
            if (updateLine.value("action") == QJsonValue("addRegItem"))
                updateLine.insert("data", own(updateLine.value("data").toObject()));
            *it = updateLine;
        }
        const CommandResult first = server.import(file({{raceBefore, before}}));
        QVERIFY2(first.exitCode == 0, qPrintable(first.errors));
        // Compares the whole output, so a line written for a race imported for the first time
        // fails here, before the second import could hide it.
        QCOMPARE(first.output, QStringLiteral("importing 1 race(s)\nimported 1 race(s), 0 update line(s)\n"));
        const CommandResult second = server.import(file({{raceAfter, after}}));
        QVERIFY2(second.exitCode == 0, qPrintable(second.errors));
        QVERIFY(second.output.contains(QStringLiteral("%1 update line(s)").arg(lines.size())));
        // Compares arrays, so the order of the lines counts as well as their content.
        QCOMPARE(linesOf(raceUuid), lines);
        // The race load holds what the file said.
        const QJsonObject loaded =
            server.post("/racecontrol/loadrace.php", {{"racesList", QJsonArray{raceUuid}}}).json;
        // The race has to come back key for key as the file gave it; of the registrations just the
        // number is compared.
        QCOMPARE(loaded.value("races").toObject().value(raceUuid).toObject(), raceAfter);
        QCOMPARE(loaded.value("regItems").toObject().value(raceUuid).toObject().size(), after.size());
    }

    // Each row pairs the raw bytes of a file with the words its error must contain. The fault sits
    // in the second race or beside it where the file still has races, so an import that stored
    // races while reading would leave traces of the sound one.
    void badFileChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");

        const QString good = raceOfRow(90);
        // Builds a sound file of two races and lets the row spoil it. Both parts are taken out,
        // changed by reference and put back, since editing what value() returns would not reach
        // the document. The first race carries a new name, so storing it would show.
        const auto with =
            [&](const std::function<void(QJsonObject & races, QJsonObject & regItems)> &change) {
                QJsonObject document =
                    file({{race(good, "Новое имя", "2026-05-01", 1), {registration(1, "1")}},
                          {race(raceOfRow(91), "Вторая", "2026-05-02", 0), {registration(2, "2")}}});
                QJsonObject races = document.value("races").toObject();
                QJsonObject regItems = document.value("regItems").toObject();
                change(races, regItems);
                document.insert("races", races);
                document.insert("regItems", regItems);
                return QJsonDocument(document).toJson();
            };
        // Replaces one key of the second race. The nested object is taken out and put back level
        // by level.
        const auto raceField = [&](const char *key, const QJsonValue &value) {
            return with([=](QJsonObject &races, QJsonObject &) {
                QJsonObject second = races.value(raceOfRow(91)).toObject();
                second.insert(QLatin1String(key), value);
                races.insert(raceOfRow(91), second);
            });
        };
        // The same for a key of the second race's registration, which lies one level deeper: race,
        // then regUuid.
        const auto regField = [&](const char *key, const QJsonValue &value) {
            return with([=](QJsonObject &, QJsonObject &regItems) {
                QJsonObject items = regItems.value(raceOfRow(91)).toObject();
                QJsonObject item = items.value(reg(2)).toObject();
                item.insert(QLatin1String(key), value);
                items.insert(reg(2), item);
                regItems.insert(raceOfRow(91), items);
            });
        };
        // The errors begin with the path to the faulty object, so the rows check that the right
        // race or registration is named and not just that something failed.
        const QString second = QStringLiteral("races/%1: ").arg(raceOfRow(91));
        const QString secondReg = QStringLiteral("regItems/%1/%2: ").arg(raceOfRow(91), reg(2));
        QTest::newRow("not JSON") << QByteArray("{\"races\": ") << "not JSON";
        QTest::newRow("an array") << QByteArray("[]") << "not a JSON object";
        QTest::newRow("races an array") << QByteArray("{\"races\": []}") << "\"races\" is not an object";
        // Copies a sound race under a bad key. Its raceUuid then differs from the key as well, but
        // the fault expected is the one about the key itself.
        QTest::newRow("key not a UUID") << with([](QJsonObject &races, QJsonObject &) {
            races.insert("race-1", races.value(races.keys().first()));
        }) << "races/race-1: the key is not a UUID";
        // The other race's UUID is well formed, so the mismatch with the key is the one thing
        // wrong.
        QTest::newRow("raceUuid differs")
            << raceField("raceUuid", good) << second + "\"raceUuid\" differs from its key";
        // A default QJsonValue is null, so the key is present but holds no date.
        QTest::newRow("no start date")
            << raceField("startDate", QJsonValue()) << second + "\"startDate\" is not a yyyy-MM-dd date";
        QTest::newRow("start date as shown")
            << raceField("startDate", "02.05.2026") << second + "\"startDate\" is not a yyyy-MM-dd date";
        // The digits fit the pattern, but February has no 30th day: the calendar is checked, not
        // just the form.
        QTest::newRow("no such day") << raceField("startDate", "2026-02-30")
                                     << second + "\"startDate\" is not a yyyy-MM-dd date";
        QTest::newRow("race state 5")
            << raceField("raceState", 5) << second + "\"raceState\" is not 0, 1 or 2";
        QTest::newRow("race name a number")
            << raceField("raceName", 5) << second + "\"raceName\" is not a text";
        QTest::newRow("pending finals an array")
            << raceField("pendingFinals", QJsonArray()) << second + "\"pendingFinals\" is not an object";
        // An entry under regItems is refused when its race is not in the file, even if it holds no
        // registrations.
        QTest::newRow("registrations of no race") << with([](QJsonObject &, QJsonObject &regItems) {
            regItems.insert(raceOfRow(92), QJsonObject());
        }) << QStringLiteral("regItems/%1: no such race in \"races\"").arg(raceOfRow(92));
        QTest::newRow("regUuid differs")
            << regField("regUuid", reg(3)) << secondReg + "\"regUuid\" differs from its key";
        // The number 7 is not taken for the text "7"; start numbers are texts throughout.
        QTest::newRow("start number a number")
            << regField("startNum", 7) << secondReg + "\"startNum\" is not a text";
        QTest::newRow("classes hold a number")
            << regField("classesList", QJsonArray{"Стрит", 3})
            << secondReg + "\"classesList\" holds a value that is not a text";
        QTest::newRow("racer a text")
            << regField("racer", "Иванов") << secondReg + "\"racer\" is not an object";
    }

    // Takes a picture of the race load and the race list, runs the faulty import, and expects both
    // unchanged, with no update line written.
    void badFileChangesNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        const QString good = raceOfRow(90);
        // Being static, this import runs once for all rows, and its outcome is checked again in
        // each of them. The race has the old name, whereas the sound race in the bad files has the
        // new one.
        static const bool imported =
            server.import(file({{race(good, "Старое имя", "2026-05-01", 1), {registration(1, "100")}}}))
                .exitCode == 0;
        QVERIFY(imported);
        const QJsonObject before =
            server.post("/racecontrol/loadrace.php", {{"racesList", QJsonArray{good}}}).json;
        const QJsonArray listBefore =
            server.post("/racecontrol/getraceslist.php", {}).json.value("racesList").toArray();

        // Written as raw bytes because some rows are not JSON objects at all and could not pass
        // through the helper that builds files from them.
        const QString path = server.dataFolder() + QStringLiteral("/bad.json");
        QFile badFile(path);
        QVERIFY(badFile.open(QIODevice::WriteOnly));
        badFile.write(bytes);
        // Closing flushes the bytes to disk; the command is another process and would otherwise
        // read a short file.
        badFile.close();
        const CommandResult result = runCommand({"import", "--data", server.dataFolder(), path});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.errors.contains(fault), qPrintable(result.errors));
        QVERIFY(result.errors.contains(QStringLiteral("nothing imported")));
        QCOMPARE(server.post("/racecontrol/loadrace.php", {{"racesList", QJsonArray{good}}}).json, before);
        QCOMPARE(server.post("/racecontrol/getraceslist.php", {}).json.value("racesList").toArray(),
                 listBefore);
        // The baseline race was new when imported and so has no lines; any line here would come
        // from the refused file.
        QCOMPARE(linesOf(good), QJsonArray());
    }

    // The import is one transaction: killed while it writes, it leaves the race
    // whole or absent, and the file usable.
    void killedImportLeavesItWholeOrAbsent()
    {
        // Used for its data folder alone: the server is not started, so the killed command is the
        // one writer.
        Server own(2);
        const QString raceUuid = raceOfRow(95);
        // Twenty thousand registrations keep the import writing long enough for the kill to have a
        // chance of landing in the middle.
        QList<QJsonObject> regs;
        for (int n = 1; n <= 20000; ++n)
            regs << registration(n, QString::number(n));
        const QString path = writeJsonFile(own.dataFolder() + QStringLiteral("/big.json"),
                                           file({{race(raceUuid, "Большая", "2026-05-01", 1), regs}}));
        QProcess import;
        QByteArray said;
        QObject::connect(&import, &QProcess::readyReadStandardOutput,
                         [&] { said += import.readAllStandardOutput(); });
        import.start(program, {"import", "--data", own.dataFolder(), path});
        // The command says "importing" before it says "imported", so the kill comes after the work
        // has been announced. If the process has already ended, the wait ends too, and the checks
        // below hold for a finished import as well.
        QTRY_VERIFY_WITH_TIMEOUT(said.contains("importing") || import.state() == QProcess::NotRunning, 30000);
        import.kill();
        // The process must be gone before the database is opened, or it could still hold the file.
        QVERIFY(import.waitForFinished(10000));

        int stored = -1;
        {
            // The inner block ends the life of the connection and its query before
            // removeDatabase(), which Qt requires. Opening the file also lets SQLite roll back
            // whatever the killed process left half done.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(own.databasePath());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("PRAGMA integrity_check") && query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(query.exec("SELECT COUNT(*) FROM registrations") && query.next());
            stored = query.value(0).toInt();
            QVERIFY(query.exec("SELECT COUNT(*) FROM races") && query.next());
            // Registrations and race must agree: none of either, or all registrations with their
            // one race. A race without its registrations would mean the two were committed apart.
            QCOMPARE(query.value(0).toInt(), stored == 0 ? 0 : 1);
        }
        QSqlDatabase::removeDatabase("check");
        QVERIFY2(stored == 0 || stored == 20000, qPrintable(QString::number(stored)));
        // The same import runs to its end afterwards.
        QCOMPARE(runCommand({"import", "--data", own.dataFolder(), path}).exitCode, 0);
    }

    // A running server pushes the import's lines, and then the whole registration
    // list of every race the timing program follows.
    void runningServerPushesBothFrames()
    {
        const QString followed = raceOfRow(80);
        const QString other = raceOfRow(81);
        // Imported before any client connects, so both races are known and later imports count as
        // changes to them.
        QCOMPARE(server
                     .import(file({{race(followed, "Первая", "2026-05-01", 1), {registration(1, "1")}},
                                   {race(other, "Вторая", "2026-05-01", 1), {registration(2, "2")}}}))
                     .exitCode,
                 0);
        WsClient timing;
        QVERIFY(timing.open(server.wsUrl()));
        timing.send(timingHello(keyA, {followed, other}));
        WsClient elsewhere;
        QVERIFY(elsewhere.open(server.wsUrl()));
        // Follows race 82, which none of the imports contain, and uses the other key.
        elsewhere.send(timingHello(keyB, {raceOfRow(82)}));
        // A frame only sent once the hello is taken proves the subscription stands.
        WsClient printer;
        QVERIFY(printer.open(server.wsUrl()));
        printer.send(printerHello(keyA));
        // The ticket printer frame reaches the timing client because the printer says hello with
        // the same key.
        QVERIFY(!timing.waitFor("tarselTicketPrinter").isEmpty());

        // Changes registration 1 from "1" to "11" and adds registration 3; the other race is not
        // in this file.
        QCOMPARE(server
                     .import(file({{race(followed, "Первая", "2026-05-01", 1),
                                    {registration(1, "11"), registration(3, "3")}}}))
                     .exitCode,
                 0);
        const QJsonObject first = timing.waitFor("backend_journal_updated");
        // Each update line comes in a frame of its own, wrapped with its race UUID, and in the
        // order of the log: the change first, then the addition.
        QCOMPARE(first, QJsonObject({{"action", "backend_journal_updated"},
                                     {"raceUuid", followed},
                                     {"data", update(1, {{"startNum", "11"}})}}));
        const QJsonObject second = timing.waitFor("backend_journal_updated");
        QCOMPARE(second.value("data").toObject(), line("addRegItem", registration(3, "3")));
        const QJsonObject regItems = timing.waitFor("update_reg_items");
        const QJsonObject races = regItems.value("races").toObject();
        // The list frame covers both followed races, although the import touched one, and gives
        // the stored state after the import.
        QCOMPARE(races.size(), 2);
        QCOMPARE(races.value(followed).toObject().value("regItems").toObject(),
                 QJsonObject({{reg(1), registration(1, "11")}, {reg(3), registration(3, "3")}}));
        QCOMPARE(races.value(other).toObject().value("regItems").toObject(),
                 QJsonObject({{reg(2), registration(2, "2")}}));

        // A journal that finishes a pair is pushed too, without a registration list after it.
        const QJsonObject pending = pendingFinals(other, {pair(other, 0, 0, {pairRacer(2, "2")})});
        QCOMPARE(
            server.import(file({{race(other, "Вторая", "2026-05-01", 1, pending), {registration(2, "2")}}}))
                .exitCode,
            0);
        QCOMPARE(
            timing.waitFor("backend_journal_updated").value("data").toObject().value("action").toString(),
            QStringLiteral("updateFinalPairs"));
        // Names the same race, class, round 0 and pair 0 as the pending pair, with run kind 2. It
        // has no lane results, and that is enough to finish the pair.
        const QJsonObject final{{"action", "addNewRun"},
                                {"data", QJsonObject{{"runUuid", "final-1"},
                                                     {"runKind", 2},
                                                     {"start", "2026-05-01T12:00:00.000"},
                                                     {"finalBracketData", QJsonObject{{"raceUuid", other},
                                                                                      {"classUuid", classA},
                                                                                      {"roundIndex", 0},
                                                                                      {"pairIndex", 0}}}}}};
        QCOMPARE(
            server
                .post("/journals/process_tarsel_journal.php",
                      {{"raceUuid", other}, {"logPos", 0}, {"logSize", 100}, {"logItems", QJsonArray{final}}})
                .status,
            200);
        const QJsonObject finished = timing.waitFor("backend_journal_updated");
        QCOMPARE(finished.value("raceUuid").toString(), other);
        QCOMPARE(finished.value("data").toObject().value("action").toString(),
                 QStringLiteral("updateFinalPairs"));
        // A later line marks that the pushes of the journal are done: no registration list came with them.
        QCOMPARE(server
                     .import(file({{race(followed, "Первая<br>переименована", "2026-05-01", 1),
                                    {registration(1, "11"), registration(3, "3")}}}))
                     .exitCode,
                 0);
        QCOMPARE(
            timing.waitFor("backend_journal_updated").value("data").toObject().value("action").toString(),
            QStringLiteral("updateRace"));
        // Nothing may be left unread, neither a frame sent twice nor a registration list following
        // the journal.
        QCOMPARE(timing.messages, QStringList());
        QCOMPARE(elsewhere.messages, QStringList());
    }

    void demoRaceImports()
    {
        // An empty data folder makes both demo races new, hence no update lines the first time.
        Server own(3);
        const CommandResult result =
            runCommand({"import", "--data", own.dataFolder(), QStringLiteral(DEMO_RACE_FILE)});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(result.output,
                 QStringLiteral("importing 2 race(s)\nimported 2 race(s), 0 update line(s)\n"));
        // Imported again, it changes nothing and writes no line.
        const CommandResult again =
            runCommand({"import", "--data", own.dataFolder(), QStringLiteral(DEMO_RACE_FILE)});
        // The races are reported as imported again, since the output counts those in the file and
        // not those changed; the zero lines show that nothing differed.
        QCOMPARE(again.output, result.output);
    }
};

MIVARO_TEST_MAIN(TestRaceControlImport)
#include "tst_racecontrolimport.moc"
