/*
 * Builds one race file in memory, imports it into a race control server and lets the QML tests
 * drive the console that works against that server. Fixed identifiers from uuid() tie the parts
 * together: the same keys stand in the imported file, in the map given to QML and in the SQL the
 * tests may run. Names in the file carry image markup pointing at a local listener, so a screen
 * that loads it is noticed by a connection count. The listener therefore has to be listening
 * before the file is built, and the settings are completed before the start-up objects are
 * created.
 */
#include "controllersimlink.h"
#include "quicktestharness.h"
#include "racecontrolfixture.h"
#include "screenstartup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <memory>

namespace {

// Fills the first group with the kind and the last with the decimal number padded to 12 digits:
// uuid('e', 12) gives eeeeeeee-0000-4000-8000-000000000012. The kind should be a hexadecimal digit
// to keep the text a valid UUID.
QString uuid(char kind, int n)
{
    return QStringLiteral("%1%1%1%1%1%1%1%1-0000-4000-8000-%2")
        .arg(QLatin1Char(kind))
        .arg(n, 12, 10, QLatin1Char('0'));
}

const QString dragRace = uuid('d', 1);
const QString finalRace = uuid('f', 1);
const QString archiveRace = uuid('a', 1);
const QString sprintRace = uuid('b', 1);
// The kind 'c' is shared with the two classes below; only the numbers 1, 11 and 12 keep the keys
// apart.
const QString motoRace = uuid('c', 1);
const QString streetClass = uuid('c', 11);
const QString handicapClass = uuid('c', 12);
// The racer registered in both races: his drag registration comes first in his row.
const QString twoRaceDragReg = uuid('e', 12);
// A registration belongs to one race, so the same racer needs a second key here, while regItem()
// gives him the same racer and car keys in both races through racer number 12.
const QString twoRaceFinalReg = uuid('e', 912);

// Every race gets the same two class keys. The second class is a handicap class only when
// competitionKind is 0, so the sprint and moto gymkhana races have none.
QJsonObject raceObject(const QString &raceUuid, const QString &name, int state, int competitionKind,
                       int distanceKind, const QJsonObject &pendingFinals = {})
{
    return QJsonObject{
        {"raceUuid", raceUuid},
        {"raceName", name},
        {"startDate", "2026-06-20"},
        {"raceState", state},
        {"raceLocation", "Трасса"},
        {"competitionKind", competitionKind},
        {"distanceKind", distanceKind},
        {"raceClasses",
         QJsonArray{QJsonObject{{"classUuid", streetClass}, {"className", "Стрит"}, {"isHandicap", false}},
                    QJsonObject{{"classUuid", handicapClass},
                                {"className", "Гандикап"},
                                {"isHandicap", competitionKind == 0}}}},
        {"pendingFinals", pendingFinals}};
}

// The racer number alone decides the racer key, the car key and the licence, so calling this twice
// with one number describes the same person and car. The start number doubles as the car model.
QJsonObject regItem(const QString &regUuid, const QString &num, int racer, const QString &lastName)
{
    return QJsonObject{
        {"regUuid", regUuid},
        {"startNum", num},
        {"classesList", QJsonArray{"Стрит"}},
        {"racer", QJsonObject{{"racerUuid", uuid('9', racer)},
                              {"lastName", lastName},
                              {"firstName", "Пилот"},
                              {"city", "Тверь"},
                              {"country", "Россия"},
                              {"licenseNum", QStringLiteral("L-%1").arg(racer)}}},
        {"car", QJsonObject{{"carUuid", uuid('8', racer)}, {"carBrand", "Lada"}, {"carModel", num}}},
        {"arrivedToRace", true},
        {"passedToRace", true}};
}

// The round index is written twice, beside the pair data and inside it, and both must agree. The
// race key is fixed, so these entries fit only the final race.
QJsonObject pairEntry(int roundIndex, const QString &roundCaption, const QString &classUuid, int pairIndex,
                      const QJsonArray &racers)
{
    return QJsonObject{{"roundIndex", roundIndex},
                       {"roundCaption", roundCaption},
                       {"finalPairData", QJsonObject{{"raceUuid", finalRace},
                                                     {"classUuid", classUuid},
                                                     {"roundIndex", roundIndex},
                                                     {"pairIndex", pairIndex},
                                                     {"pairCaption", ""},
                                                     {"racers", racers},
                                                     {"breakOutET", 0}}}};
}

// Works only where the registration's key number equals its start number, as for 501 to 505.
// Number 12 in the final has key number 912, so his reference is written out by hand.
QJsonObject racerRef(int n)
{
    return QJsonObject{{"regUuid", uuid('e', n)}, {"startNum", QString::number(n)}};
}

// The races of these tests: a drag race with a handicap class (numbers 1, 12, 1A, 21 and
// twenty from 300), a final with pairs in two rounds and a one-racer pair, the racer of
// number 12 in both; a finished, a sprint and a moto gymkhana race. `markup` is an
// address where the test listens: it stands in a race name, a round caption and a name.
QJsonObject raceFile(const QString &markup)
{
    // A view that treats the text as rich text would fetch this image and so connect to the
    // listener; one that shows it as plain text makes no connection.
    const QString img = QStringLiteral("<img src=\"%1\">").arg(markup);
    QJsonObject dragRegs;
    const auto addDrag = [&dragRegs](const QString &regUuid, const QString &num, int racer,
                                     const QString &name) {
        dragRegs.insert(regUuid, regItem(regUuid, num, racer, name));
    };
    addDrag(uuid('e', 1), "1", 1, "Первов");
    addDrag(twoRaceDragReg, "12", 12, "Двоев");
    addDrag(uuid('e', 101), "1A", 101, "Буквин");
    addDrag(uuid('e', 21), "21", 21, "Разметкин " + img);
    for (int n = 300; n < 320; ++n)
        addDrag(uuid('e', n), QString::number(n), n, QStringLiteral("Гонщик%1").arg(n));

    QJsonObject finalRegs;
    finalRegs.insert(twoRaceFinalReg, regItem(twoRaceFinalReg, "12", 12, "Двоев"));
    for (int n = 501; n <= 505; ++n)
        finalRegs.insert(uuid('e', n),
                         regItem(uuid('e', n), QString::number(n), n, QStringLiteral("Финалист%1").arg(n)));

    // Keyed by race, then by class, although it is stored inside the race's own object. Pair
    // indexes restart in each round: the street class has (0,0), (0,1) and (1,0), and racer 501
    // stands in both rounds.
    const QJsonObject pending{
        {finalRace,
         QJsonObject{
             {streetClass,
              QJsonObject{
                  {"className", "Стрит"},
                  {"pairs",
                   QJsonArray{
                       pairEntry(0, "1/2 " + img, streetClass, 0, QJsonArray{racerRef(501), racerRef(502)}),
                       pairEntry(0, "1/2 " + img, streetClass, 1,
                                 QJsonArray{QJsonObject{{"regUuid", twoRaceFinalReg}, {"startNum", "12"}}}),
                       pairEntry(1, "Финал", streetClass, 0, QJsonArray{racerRef(501), racerRef(503)})}}}},
             {handicapClass,
              QJsonObject{{"className", "Гандикап"},
                          {"pairs", QJsonArray{pairEntry(0, "Финал", handicapClass, 0,
                                                         QJsonArray{racerRef(504), racerRef(505)})}}}}}}};

    // Only the drag and final races have registrations; the other three have no entry under
    // regItems at all, rather than an empty one. Sprint and moto gymkhana differ by distanceKind,
    // 0 against 3.
    return QJsonObject{
        {"races", QJsonObject{{dragRace, raceObject(dragRace, "Драг " + img + "<br>Трасса", 1, 0, 0)},
                              {finalRace, raceObject(finalRace, "Финал сезона", 1, 0, 0, pending)},
                              {archiveRace, raceObject(archiveRace, "Прошлый сезон", 2, 0, 0)},
                              {sprintRace, raceObject(sprintRace, "Спринт", 1, 1, 0)},
                              {motoRace, raceObject(motoRace, "Мотоджимхана", 1, 1, 3)}}},
        {"regItems", QJsonObject{{dragRace, dragRegs}, {finalRace, finalRegs}}}};
}

} // namespace

// Where the names' markup points: counts every connection made to it.
class MarkupListener : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int requests READ requests NOTIFY requestsChanged)
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    bool listen(const QHostAddress &address)
    {
        // Connected before listening starts. One newConnection signal may stand for several
        // waiting sockets, so the loop runs until none is left. Each socket is dropped without a
        // reply, and counts even if it sent nothing.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->deleteLater();
                ++m_requests;
                emit requestsChanged();
            }
        });
        // Port 0 lets the system pick a free port, so url() is usable only after this has
        // succeeded.
        return m_server.listen(address, 0);
    }
    QString url() const
    {
        return QStringLiteral("http://%1:%2/x")
            .arg(m_server.serverAddress().toString())
            .arg(m_server.serverPort());
    }
    int requests() const { return m_requests; }

signals:
    void requestsChanged();

private:
    QTcpServer m_server;
    int m_requests = 0;
};

// What the tests read besides the screens: the race fixture's keys and rows of the
// console's and the server's SQLite files.
class RaceFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap uuids READ uuids CONSTANT)
    Q_PROPERTY(QString consoleDatabase READ consoleDatabase CONSTANT)
    Q_PROPERTY(QString serverDatabase READ serverDatabase CONSTANT)

public:
    void setServer(RaceControlTest::Server *server, const QString &markupUrl)
    {
        // Borrowed, not owned: the setup destroys the server in cleanupTestCase(), and
        // addRegistration() must not be called after that.
        m_server = server;
        m_markupUrl = markupUrl;
        m_serverDatabase = server->databasePath();
    }
    // The race file with one more registration (number "0") in the drag race, imported
    // into the running server, which pushes it to the console as update lines.
    Q_INVOKABLE bool addRegistration()
    {
        // Built with the same markup address as the first import, so the new registration is the
        // only difference between the two files.
        QJsonObject file = raceFile(m_markupUrl);
        QJsonObject regItems = file.value("regItems").toObject();
        QJsonObject dragRegs = regItems.value(dragRace).toObject();
        dragRegs.insert(uuid('e', 2000), regItem(uuid('e', 2000), "0", 2000, "Нулев"));
        // QJsonObject values are copies, so the changed registrations have to be put back into
        // regItems, and regItems back into the file, or the import would carry no change.
        regItems.insert(dragRace, dragRegs);
        file.insert("regItems", regItems);
        return m_server && m_server->import(file).exitCode == 0;
    }

    QVariantMap uuids() const
    {
        return {{"dragRace", dragRace},
                {"finalRace", finalRace},
                {"archiveRace", archiveRace},
                {"sprintRace", sprintRace},
                {"motoRace", motoRace},
                {"twoRaceDragReg", twoRaceDragReg},
                {"twoRaceFinalReg", twoRaceFinalReg},
                {"reg21", uuid('e', 21)},
                {"reg501", uuid('e', 501)},
                {"streetClass", streetClass},
                {"handicapClass", handicapClass}};
    }
    QString consoleDatabase() const
    {
        return MivaroTest::dataFolder() + QStringLiteral("/tarseldatabase.sqlite");
    }
    QString serverDatabase() const { return m_serverDatabase; }

    // Rows of a query as maps of column name to value; a read-only connection of its own.
    Q_INVOKABLE QVariantList rows(const QString &path, const QString &sql) const
    {
        QVariantList result;
        // A fresh name per call keeps this connection from replacing another one in the process.
        const QString name = QUuid::createUuid().toString();
        {
            // The inner block makes the database handle and the query go out of scope before
            // removeDatabase(), which otherwise warns that the connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // The program owning the file may hold a lock while it writes; SQLite then retries for
            // up to 5 seconds before the query fails.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            // A failed open or a failed query returns an empty list, just as a query without rows
            // does.
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(sql)) {
                    while (query.next()) {
                        QVariantMap row;
                        const QSqlRecord record = query.record();
                        for (int i = 0; i < record.count(); ++i)
                            row.insert(record.fieldName(i), record.value(i));
                        result.append(row);
                    }
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

private:
    RaceControlTest::Server *m_server = nullptr;
    QString m_markupUrl;
    QString m_serverDatabase;
};

// The racer, final pair and race selection screens in the main window over the real
// start-up objects: the timing link and controller-sim on this process's own loopback
// addresses, `racecontrol serve` on a third with the race fixture imported.
class RacerSelectSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Goes first because it writes the settings file that the two keys at the end are added
        // to.
        m_startUp.prepare();
        if (!m_markup.listen(MivaroTest::loopbackAddress(4)))
            qFatal("the markup listener cannot listen");
        m_server = std::make_unique<RaceControlTest::Server>(3);
        m_fixture.setServer(m_server.get(), m_markup.url());
        // Imported before the server starts, so the races are already in its database when the
        // console first connects.
        const RaceControlTest::CommandResult imported = m_server->import(raceFile(m_markup.url()));
        if (imported.exitCode != 0)
            qFatal("the race fixture was not imported: %s", qPrintable(imported.errors));
        if (!m_server->start())
            qFatal("racecontrol serve did not start");
        // The destructor writes the values out when this method returns, ahead of
        // qmlEngineAvailable(), where publish() creates the start-up objects.
        QSettings ini(MivaroTest::dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), m_server->httpBase());
        // Without a secret service the key is read from the file's old place.
        ini.setValue(QStringLiteral("ProcessingSettings/processingServerApiKey"), RaceControlTest::keyA);
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_startUp.publish(engine);
        // The context holds plain pointers to members, so ownership stays with this setup, which
        // has to outlive the engine's use of them.
        engine->rootContext()->setContextProperty(QStringLiteral("controllerSim"), &m_sim);
        engine->rootContext()->setContextProperty(QStringLiteral("markupListener"), &m_markup);
        engine->rootContext()->setContextProperty(QStringLiteral("raceFixture"), &m_fixture);
    }
    void cleanupTestCase()
    {
        // The simulator and the console's objects go before the server, so the console is never
        // left running against a server that has gone.
        m_sim.stop();
        m_startUp.reset();
        m_server.reset();
    }

private:
    ControllerSimLink m_sim;
    MarkupListener m_markup;
    std::unique_ptr<RaceControlTest::Server> m_server;
    RaceFixture m_fixture;
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_racerselect, RacerSelectSetup)
#include "tst_racerselect.moc"
