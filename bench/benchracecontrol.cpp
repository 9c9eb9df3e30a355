// The race-control server's HTTP answers against a bare cpp-httplib handler
// that answers the same bytes: a race load of 500 runs and 200 registrations,
// and a ten-run journal chunk, both through one keep-alive client connection.
#include "benchstats.h"
#include "benchsupport.h"

#include "apikeys.h"
#include "httpfront.h"
#include "raceimportfiles.h"
#include "racestore.h"
#include "requestworker.h"
#include "serverruns.h"

#include <formbody.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <httplib.h>
#include <sqlite3.h>

#include <cstdio>
#include <thread>

namespace {

// Two races keep the measurements apart: journal chunks add their runs to the second one, so the
// loaded race keeps its 500 runs.
const QString raceUuid = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString journalRaceUuid = QStringLiteral("22222222-2222-4222-8222-222222222222");
const char *const benchKey = "bench-key";

QString regUuid(int n)
{
    return RaceFiles::reg(n);
}

// A closed run's journal item as the console uploads it.
QJsonObject journalItem(const QString &race, const QString &runUuid, int n)
{
    // Builds one side's result, 0 for left and 1 for right. The numbers wrap at 200 to match the
    // stored registrations: run 205 refers to registration 5 with start number 105. A default
    // QJsonValue is null, so those keys are present with a null value.
    const auto lane = [n](int side) {
        return QJsonObject{{"resultUuid", QStringLiteral("res-%1-%2").arg(n).arg(side)},
                           {"racerUuid", QStringLiteral("racer-%1").arg(n % 200)},
                           {"carUuid", QStringLiteral("car-%1").arg(n % 200)},
                           {"regUuid", regUuid(n % 200)},
                           {"startNum", QString::number(100 + n % 200)},
                           {"rt", 450 + side},
                           {"_60ft", 1800},
                           {"et", 9000 + n},
                           {"_18Mile", 5800},
                           {"limitSwitch", QJsonValue()},
                           {"partialFinish", QJsonValue()},
                           {"dialInDelta", QJsonValue()},
                           {"dialInTime", 0},
                           {"etRt", 9450},
                           {"spd", 2880},
                           {"resultState", side == 0 ? 3 : 4},
                           {"resultTimestamp", "2026-05-01T07:00:09.950"}};
    };
    // The same item serves two uses: its "data" object fills the store during set-up, and the
    // whole item goes into the uploaded chunks.
    return QJsonObject{{"action", "addNewRun"},
                       {"data", QJsonObject{{"raceUuid", race},
                                            {"runUuid", runUuid},
                                            {"runKind", 1},
                                            {"runName", QStringLiteral("Заезд № %1").arg(n)},
                                            {"raceName", "Гонка"},
                                            {"start", "2026-05-01T10:00:00.500"},
                                            {"startUTC", "2026-05-01T07:00:00Z"},
                                            {"classUuid", ""},
                                            {"winner", 0},
                                            {"finalBracketData", QJsonObject()},
                                            {"left", lane(0)},
                                            {"right", lane(1)}}}};
}

// A status of 0 means that no HTTP answer arrived at all, so a check against 200 covers transport
// failures as well.
struct Answer
{
    int status = 0;
    std::string body;
};

Answer post(httplib::Client &client, const char *path, const QByteArray &body)
{
    // The result is false when the request failed below HTTP, and it must not be dereferenced
    // then.
    const auto result =
        client.Post(path, body.constData(), size_t(body.size()), "application/x-www-form-urlencoded");
    if (!result)
        return Answer();
    return Answer{result->status, result->body};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int samples = quick ? 40 : 400;
    QTemporaryDir data;
    const QString databasePath = data.filePath(QStringLiteral("racecontrol.sqlite"));
    {
        // The set-up store lives in its own scope, so it is gone before the worker opens the same
        // database file.
        RaceStore store(QStringLiteral("bench-setup"));
        QJsonObject registrations;
        for (int n = 0; n < 200; ++n)
            registrations.insert(regUuid(n), RaceFiles::registration(n, QString::number(100 + n)));
        // The conditions run from left to right and stop at the first failure: open, begin a
        // transaction, then write. The registrations come after the race they belong to.
        if (!store.open(databasePath) || !store.begin() ||
            !store.putRace(raceUuid,
                           {{"raceUuid", raceUuid}, {"raceName", "Гонка"}, {"startDate", "2026-05-01"}},
                           "2026-05-01", 1) ||
            !store.replaceRegistrations(raceUuid, registrations) ||
            !store.putRace(journalRaceUuid, {{"raceUuid", journalRaceUuid}, {"raceName", "Журнал"}},
                           "2026-05-02", 1))
            return std::fprintf(stderr, "cannot prepare the store: %s\n", qPrintable(store.lastError())), 1;
        // All 500 runs go into the one transaction begun above, which spares a commit per run.
        // Until commit() succeeds nothing of the set-up is there for the server to read.
        for (int n = 0; n < 500; ++n) {
            const QJsonObject item = journalItem(raceUuid, QStringLiteral("run-%1").arg(n), n);
            if (!store.putRun(raceUuid, QStringLiteral("run-%1").arg(n),
                              ServerRuns::fromJournalRun(item.value("data").toObject(), std::nullopt)))
                return 1;
        }
        if (!store.commit())
            return 1;
    }

    // The key has to be in the environment before the keys are loaded. The request bodies below
    // carry the same key.
    qputenv("RACECONTROL_API_KEYS", benchKey);
    const ApiKeys keys = ApiKeys::load(QString());
    RequestWorker worker(databasePath, keys);
    QString error;
    HttpFront front(worker);
    // Each server gets a loopback address of its own, which lets them all listen on port 8000 at
    // once.
    const QString ours = MivaroTest::loopbackAddress(0).toString();
    const QString bare = MivaroTest::loopbackAddress(1).toString();
    if (!worker.start(&error) || !front.listen(ours, 8000, QString(), QString(), &error))
        return std::fprintf(stderr, "cannot start the server: %s\n", qPrintable(error)), 1;

    // This body is built once and reused, since loading a race can be repeated with the same
    // request.
    const QByteArray loadBody = FormBody::jsonParamBody({{"apiKey", benchKey},
                                                         {"linkId", "6f1d2c1e-7d7e-4c52-9e0b-0a0c3c8f4d11"},
                                                         {"racesList", QJsonArray{raceUuid}},
                                                         {"setActiveRace", true},
                                                         {"src", "tarselApp"},
                                                         {"fullLoad", true}});
    // The counter gives every chunk new run identifiers: the first call makes chunk-0-0 to
    // chunk-0-9, the next chunk-1-0 to chunk-1-9. Sent twice, the same body would name runs the
    // server already has, which is different work from adding them.
    int chunk = 0;
    const auto journalBody = [&chunk] {
        QJsonArray items;
        for (int i = 0; i < 10; ++i)
            items.append(journalItem(journalRaceUuid, QStringLiteral("chunk-%1-%2").arg(chunk).arg(i), i));
        ++chunk;
        return FormBody::jsonParamBody({{"apiKey", benchKey},
                                        {"linkId", ""},
                                        {"raceUuid", journalRaceUuid},
                                        {"logPos", 0},
                                        {"logSize", 9999},
                                        {"logItems", items}});
    };

    httplib::Client ourClient(ours.toStdString(), 8000);
    ourClient.set_keep_alive(true);
    // Without this, small writes may be held back until earlier data is acknowledged, and that
    // delay could outweigh the times measured here. It is set on all clients and on both bare
    // servers.
    ourClient.set_tcp_nodelay(true);
    // One real answer of each kind is taken before the bare server is set up. Its handler refers
    // to these two objects, so they must outlive it.
    const Answer loadAnswer = post(ourClient, "/racecontrol/loadrace.php", loadBody);
    const Answer journalAnswer = post(ourClient, "/journals/process_tarsel_journal.php", journalBody());
    if (loadAnswer.status != 200 || journalAnswer.status != 200)
        return std::fprintf(stderr, "the server did not answer: %d %d\n", loadAnswer.status,
                            journalAnswer.status),
               1;

    // The bare handler reads the body the same way (a form reader stops at 8 KiB) and answers the same bytes.
    httplib::Server bareServer;
    // An idle connection is closed after a second. A client that sat out another measurement then
    // has to reconnect, which the untimed warm-up requests in measure() take care of.
    bareServer.set_keep_alive_timeout(1);
    bareServer.set_tcp_nodelay(true);
    bareServer.Post(".*", [&](const httplib::Request &request, httplib::Response &response,
                              const httplib::ContentReader &reader) {
        std::string body;
        // The reader hands over the body in pieces, and returning true asks for the next one.
        reader([&body](const char *bytes, size_t length) {
            body.append(bytes, length);
            return true;
        });
        const Answer &answer = request.path == "/racecontrol/loadrace.php" ? loadAnswer : journalAnswer;
        response.set_content(answer.body, "application/json; charset=utf-8");
    });
    // Binding happens on this thread, so a port that can't be had is reported before a server
    // thread is started.
    if (!bareServer.bind_to_port(bare.toStdString(), 8000))
        return std::fprintf(stderr, "cannot start the bare server\n"), 1;
    std::thread bareThread([&] { bareServer.listen_after_bind(); });
    httplib::Client bareClient(bare.toStdString(), 8000);
    bareClient.set_keep_alive(true);
    bareClient.set_tcp_nodelay(true);

    // The bare handler once more with what ours adds around its handler: the hop to
    // a worker thread and back, and a fresh answer buffer made there.
    QThread hopThread;
    QObject hopTarget;
    // The object must belong to the other thread, since a blocking queued call to an object of the
    // calling thread would deadlock. Its slots run once the thread's event loop is up.
    hopTarget.moveToThread(&hopThread);
    hopThread.start();
    const QByteArray loadBytes = QByteArray::fromStdString(loadAnswer.body);
    httplib::Server hopServer;
    hopServer.set_keep_alive_timeout(1);
    hopServer.set_tcp_nodelay(true);
    hopServer.Post(".*", [&](const httplib::Request &, httplib::Response &response,
                             const httplib::ContentReader &reader) {
        std::string body;
        reader([&body](const char *bytes, size_t length) {
            body.append(bytes, length);
            return true;
        });
        QByteArray answer;
        // The call returns only after the lambda has run in hopThread, so capturing the local
        // answer by reference holds. Building the array from pointer and length forces a real
        // copy, where a plain assignment would only share the data.
        QMetaObject::invokeMethod(
            &hopTarget, [&] { answer = QByteArray(loadBytes.constData(), loadBytes.size()); },
            Qt::BlockingQueuedConnection);
        response.set_content(answer.constData(), size_t(answer.size()), "application/json; charset=utf-8");
    });
    const QString hop = MivaroTest::loopbackAddress(2).toString();
    if (!hopServer.bind_to_port(hop.toStdString(), 8000))
        return std::fprintf(stderr, "cannot start the hop server\n"), 1;
    std::thread hopServerThread([&] { hopServer.listen_after_bind(); });
    httplib::Client hopClient(hop.toStdString(), 8000);
    hopClient.set_keep_alive(true);
    hopClient.set_tcp_nodelay(true);

    // Times one path on two clients and puts the results into mine and base. Without a client in
    // against, the first side is the race-control server; with one, that client takes its place.
    const auto measure = [&](const char *path, const std::function<QByteArray()> &body, BenchSamples *mine,
                             BenchSamples *base, httplib::Client *against = nullptr) {
        httplib::Client &ourSide = against ? *against : ourClient;
        for (int i = 0; i < 20; ++i) {
            post(ourSide, path, body());
            post(bareClient, path, body());
        }
        // The sides take turns in blocks of ten, and the one that goes first changes with each
        // block, so slow drift of the machine falls on both. With 400 samples there are 40 blocks,
        // which gives each side 400 timings.
        for (int block = 0; block < samples / 10; ++block) {
            for (int pass = 0; pass < 2; ++pass) {
                httplib::Client &client = (block + pass) % 2 == 0 ? ourSide : bareClient;
                BenchSamples *target = (block + pass) % 2 == 0 ? mine : base;
                for (int i = 0; i < 10; ++i) {
                    // The body is built before the clock starts, so making a journal chunk is not
                    // counted as server time.
                    const QByteArray bytes = body();
                    const qint64 start = Bench::nowNs();
                    const Answer answer = post(client, path, bytes);
                    const qint64 end = Bench::nowNs();
                    if (answer.status != 200)
                        std::fprintf(stderr, "%s answered %d\n", path, answer.status);
                    target->add(end - start);
                }
            }
        }
    };
    BenchSamples load, loadBase, journal, journalBase, handled, decoded, hopped, hopBase, qtRuns, cRuns;
    measure(
        "/racecontrol/loadrace.php", [&] { return loadBody; }, &load, &loadBase);
    // Here the hop server stands in for ours. It answers every path with the race load, so it can
    // only be compared on that request.
    measure(
        "/racecontrol/loadrace.php", [&] { return loadBody; }, &hopped, &hopBase, &hopClient);
    // The runs query alone, through QtSql as the store runs it and through the SQLite C API.
    {
        RaceStore reader(QStringLiteral("bench-reader"));
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr;
        // Opening and preparing are done once, ahead of the loop, so the timings on the C side
        // cover only binding, stepping, copying and resetting.
        if (!reader.open(databasePath) ||
            sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT run_json FROM runs WHERE race_uuid = ? ORDER BY rowid", -1,
                               &statement, nullptr) != SQLITE_OK)
            return std::fprintf(stderr, "cannot open the store for reading\n"), 1;
        const QByteArray race = raceUuid.toUtf8();
        for (int i = 0; i < samples; ++i) {
            QList<QByteArray> runs;
            qint64 start = Bench::nowNs();
            reader.runs(raceUuid, &runs);
            qtRuns.add(Bench::nowNs() - start);
            start = Bench::nowNs();
            QList<QByteArray> copies;
            // SQLITE_STATIC makes SQLite use the bytes in place, so race must stay alive and
            // unchanged while the statement is used.
            sqlite3_bind_text(statement, 1, race.constData(), race.size(), SQLITE_STATIC);
            // The column pointer is valid only until the next step, so each row is copied. That
            // also leaves both sides with a list of byte arrays of their own.
            while (sqlite3_step(statement) == SQLITE_ROW)
                copies.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                                         sqlite3_column_bytes(statement, 0)));
            // A statement that has been stepped must be reset before the next round can bind to it
            // again.
            sqlite3_reset(statement);
            cRuns.add(Bench::nowNs() - start);
        }
        // The statement goes first, because sqlite3_close() refuses to close a connection that
        // still has one open.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // Its pieces: the request alone in the store's thread (hop included), and the form decoding alone.
    for (int i = 0; i < samples; ++i) {
        qint64 start = Bench::nowNs();
        // Calling the worker directly leaves out HTTP and the socket, so the gap between this
        // figure and the full request shows what those cost.
        worker.handle(QStringLiteral("/racecontrol/loadrace.php"), loadBody);
        handled.add(Bench::nowNs() - start);
        start = Bench::nowNs();
        FormBody::decode(loadBody);
        decoded.add(Bench::nowNs() - start);
    }
    // The journal is measured last because its chunks write to the database. In a full run our
    // side alone sends 420 chunks here, 20 of them as warm-up.
    measure("/journals/process_tarsel_journal.php", journalBody, &journal, &journalBase);

    // The journal size comes from one more body made here just for its length; it is never sent.
    printBenchNote(
        "7 racecontrol: answer sizes",
        QStringLiteral("race load %1 bytes (500 runs, 200 registrations), journal request %2 bytes")
            .arg(loadAnswer.body.size())
            .arg(journalBody().size()));
    printBenchRow("7 racecontrol: loadrace, 500 runs", load, loadBase, 2.0, 0);
    printBenchRow("  baseline: bare handler, same bytes", loadBase, loadBase, 0, 0);
    // The pieces of the race load are set against the same bare handler as the full request, so
    // their rows can be compared directly. Only the two query rows use the C API as their
    // baseline.
    printBenchRow("  alone: the request in the store thread", handled, loadBase, 0, 0);
    printBenchRow("  alone: form decoding", decoded, loadBase, 0, 0);
    printBenchRow("  bare handler + hop + fresh buffer", hopped, hopBase, 0, 0);
    printBenchRow("  alone: 500 runs read through QtSql", qtRuns, cRuns, 0, 0);
    printBenchRow("  alone: the same through the C API", cRuns, cRuns, 0, 0);
    printBenchRow("7 racecontrol: ten-run journal chunk", journal, journalBase, 0, 0);
    printBenchRow("  baseline: bare handler, same bytes", journalBase, journalBase, 0, 0);

    // stop() makes listen_after_bind() return, and only then can the join finish. A std::thread
    // that is still joinable when destroyed ends the program.
    bareServer.stop();
    bareThread.join();
    hopServer.stop();
    hopServerThread.join();
    // The hop thread ends after its server, since a handler still waiting on the blocking call
    // needs that event loop. wait() is needed because a QThread must not be destroyed while it
    // runs.
    hopThread.quit();
    hopThread.wait();
    front.stop();
    return 0;
}
