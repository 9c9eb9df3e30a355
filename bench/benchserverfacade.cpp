// The server link as the start-up wires it, and the journal. A run document that
// the current run publishes (a racer put in a lane) to its "current_run_updated"
// frame at a WebSocket server on loopback, against a bare QWebSocket on a thread of
// its own sending the same frame text; and a journal backlog of 1,000 actions
// uploaded in its 100 chunks until both files are deleted, against a bare
// QNetworkAccessManager posting the same 100 bodies one after the other.
#include "benchstats.h"
#include "benchsupport.h"
#include "hostdataexchanger.h"
#include "hostrequest.h"
#include "journalformat.h"
#include "journalprocessor.h"
#include "runmodelinterface.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebSocket>

#include <cstdio>

namespace {

// The run document, the subscription check and the names of the journal's two files all use this
// id, so the action sent last in each journal round belongs to the files written by hand just
// before it.
const QString race = QStringLiteral("3c1f0a52-7e4b-4d2a-9b6c-1a2b3c4d5e6f");

// The slots are called through invokeMethod and run on the thread this object was moved to, which
// alone touches the socket, the manager and the list of bodies, so there is no lock. open() has to
// come first, because the other slots use its two pointers unchecked; close() comes last.
class BareClient : public QObject
{
    Q_OBJECT

signals:
    void replied();

public slots:
    void open(const QUrl &url)
    {
        // Made in the slot and not in a constructor, so the socket and the manager below belong to
        // the thread that uses them.
        socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        socket->open(url);
        manager = new QNetworkAccessManager(this);
        // The manager reports each finished request here, and the next one is posted only then, so
        // one request is in flight at a time. 100 bodies give 100 calls of this handler and a
        // single replied(), after the last.
        connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            reply->readAll();
            // The reply is the sender of the running signal, so its deletion is left to the event
            // loop.
            reply->deleteLater();
            if (!bodies.isEmpty())
                postNext();
            else
                emit replied();
        });
    }
    void send(const QString &frame) { socket->sendTextMessage(frame); }
    // Posts the bodies one after the other, each once the last was answered.
    void postAll(const QUrl &url, const QVector<QByteArray> &all)
    {
        target = url;
        // The list shares its data with the argument until takeFirst() detaches it, so the
        // caller's bodies stay whole for the next round. It must hold at least one body, because
        // postNext() takes one without asking.
        bodies = all;
        postNext();
    }
    void close()
    {
        // abort() drops the connection without a closing handshake, so nothing has to be waited
        // for. Deleting the two children here also takes them out of the parent's list, and the
        // destructor won't delete them again.
        socket->abort();
        delete socket;
        delete manager;
    }

private:
    void postNext()
    {
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(HostRequest::contentType));
        manager->post(request, bodies.takeFirst());
    }

    QWebSocket *socket = nullptr;
    QNetworkAccessManager *manager = nullptr;
    QUrl target;
    QVector<QByteArray> bodies;
};

// The default argument __builtin_LINE() is evaluated where wait() is called, so the message names
// the step that hung and not this function. Callers leave main with 1 on false, because a step
// that never ended has no time to report.
bool wait(const std::function<bool()> &done, int ms = 10000, int line = __builtin_LINE())
{
    if (MivaroTest::waitUntil(done, ms))
        return true;
    std::fprintf(stderr, "server facade bench: the step of line %d did not finish in time\n", line);
    return false;
}

// A journal run of a closed run, about as long as the run log writes one.
QJsonObject journalAction(int n)
{
    // One lane's result, side 0 for the left and 1 for the right: action 7 gets "result-7-0" and
    // "result-7-1". The times agree with each other, etRt 10212 being rt 412 plus et 9800.
    const auto lane = [n](int side) {
        return QJsonObject{{"resultUuid", QStringLiteral("result-%1-%2").arg(n).arg(side)},
                           {"racerUuid", "racer"},
                           {"carUuid", "car"},
                           {"regUuid", "reg"},
                           {"startNum", QString::number(n % 90)},
                           {"rt", 412},
                           {"_60ft", 1850},
                           {"et", 9800},
                           {"_18Mile", 6100},
                           {"limitSwitch", QJsonValue::Null},
                           {"partialFinish", QJsonValue::Null},
                           {"dialInDelta", QJsonValue::Null},
                           {"dialInTime", 0},
                           {"etRt", 10212},
                           {"spd", 1452},
                           {"resultState", 3}};
    };
    return QJsonObject{{"action", "addNewRun"},
                       {"data", QJsonObject{{"raceUuid", race},
                                            {"runUuid", QStringLiteral("run-%1").arg(n)},
                                            {"runKind", 0},
                                            {"runName", QStringLiteral("Заезд %1").arg(n)},
                                            {"raceName", "Кубок"},
                                            {"start", "2026-06-13T12:00:00.000"},
                                            {"startUTC", "2026-06-13T09:00:00Z"},
                                            {"winner", 0},
                                            {"left", lane(0)},
                                            {"right", lane(1)}}}};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application and the classes under test exist, so that paths derived from the
    // home folder lead into the temporary one. That folder is declared first and so is removed
    // after everything else in main is destroyed.
    qputenv("HOME", home.path().toUtf8());
    const QString dataFolder = home.path() + QStringLiteral("/Documents/Mivaro");
    QDir().mkpath(dataFolder + QStringLiteral("/logs"));
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.*.debug=false"));
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int samples = quick ? 200 : 2000;
    const int backlogs = quick ? 2 : 6;
    // postAll() is called across threads with this type, and a queued call can copy only arguments
    // whose type is registered. Without this line the call would be refused and the first bare
    // round would time out.
    qRegisterMetaType<QVector<QByteArray>>();

    TestRaceControlServer server;
    if (!server.listen(MivaroTest::loopbackAddress(2), 8000))
        return 1;
    // The temporary QSettings is destroyed at the end of the statement, which writes the value to
    // the file. The address is therefore on disk before the link is constructed.
    QSettings(dataFolder + QStringLiteral("/settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), server.httpAddress());

    RunModelInterface currentRun(false);
    HostDataExchanger worker;
    // As the start-up wires them.
    QObject::connect(&currentRun, &RunModelInterface::runResultsUpdated, &worker,
                     &HostDataExchanger::updateCurrentRun);
    QMetaObject::invokeMethod(&worker, "setApiKey", Q_ARG(QString, QStringLiteral("bench")));
    const QJsonObject races{
        {"races", QJsonObject{{race, QJsonObject{{"raceUuid", race}, {"raceName", "Кубок"}}}}}};
    // The facade and the link get the same list, which holds the one race.
    currentRun.raceLoaded(races);
    QMetaObject::invokeMethod(&worker, "racesLoaded", Q_ARG(QJsonObject, races));

    QThread bareThread;
    BareClient bare;
    QObject context;
    int bareReplies = 0;
    // The context object lives in the main thread while the signal is emitted on the bare one, so
    // the lambda is queued and the plain counter is touched by the main thread only.
    QObject::connect(&bare, &BareClient::replied, &context, [&bareReplies] { ++bareReplies; });
    bare.moveToThread(&bareThread);
    bareThread.start();
    QMetaObject::invokeMethod(
        &bare, "open",
        Q_ARG(QUrl, QUrl(QStringLiteral("ws://%1:3709").arg(MivaroTest::loopbackAddress(2).toString()))));
    // A hello of the link names the race; the bare socket is open too.
    const auto subscribed = [&server] {
        for (const TestRaceControlServer::Frame &frame : qAsConst(server.frames)) {
            // Only a frame whose raceUuid is an array of exactly this race counts. A frame without
            // the key gives an undefined value, which is unequal to it.
            if (frame.json().value(QLatin1String("raceUuid")) == QJsonValue(QJsonArray{race}))
                return true;
        }
        return false;
    };
    // Two sockets are the link's and the bare one. Starting earlier would put connecting and
    // subscribing into the first samples.
    if (!wait([&] { return server.openWebSockets() == 2 && subscribed(); }))
        return 1;

    BenchSamples publication, publicationBase, fromFacade;
    QString lastFrame;
    qint64 publishedAt = 0;
    // Connected after the link: stamped as the facade's signal goes out to it.
    QObject::connect(&currentRun, &RunModelInterface::runResultsUpdated, &context,
                     [&publishedAt] { publishedAt = Bench::nowNs(); });
    // Link and bare socket take turns in blocks of ten, so slow drifts of the machine fall on
    // both. The first twenty passes, one block of each, only warm up: with --quick, 220 passes
    // leave 100 samples a side.
    for (int i = 0; i < samples + 20; ++i) {
        const bool measured = (i / 10) % 2 == 0 || lastFrame.isEmpty();
        // Emptied before the clock starts, because the wait below takes any frame in the list as
        // the answer to this pass.
        server.frames.clear();
        const qint64 t0 = Bench::nowNs();
        if (measured)
            currentRun.updateRegisteredRacer(QStringLiteral("left"),
                                             QJsonObject{{"num", QString::number(i % 90 + 1)},
                                                         {"name", QStringLiteral("Гонщик %1").arg(i)}});
        else
            QMetaObject::invokeMethod(&bare, "send", Q_ARG(QString, lastFrame));
        if (!wait([&server] { return !server.frames.isEmpty(); }))
            return 1;
        // Kept as the text of the next bare block: passes 10 to 19 send again what the link sent
        // in pass 9.
        if (measured)
            lastFrame = server.frames.first().text;
        const qint64 t1 = Bench::nowNs();
        if (i >= 20) {
            (measured ? publication : publicationBase).add(t1 - t0);
            // The part of the same sample that follows the facade's signal, leaving out the
            // facade's own work on the document before it.
            if (measured)
                fromFacade.add(t1 - publishedAt);
        }
    }

    // The journal backlog.
    JournalProcessor journal;
    QMetaObject::invokeMethod(&journal, "setServerAddress", Q_ARG(QString, server.httpAddress()));
    QMetaObject::invokeMethod(&journal, "raceLoaded", Q_ARG(QJsonObject, (QJsonObject{{"apiKey", "bench"}})));
    const QString journalPath =
        JournalProcessor::journalsPath() + QLatin1Char('/') + race + QStringLiteral(".tlog");
    const QString positionPath =
        JournalProcessor::journalsPath() + QLatin1Char('/') + race + QStringLiteral(".slog");
    QByteArray backlog;
    // Actions 1 to 999 are encoded once and written to disk in each measured round; number 1000
    // comes through the slot and completes the backlog.
    for (int n = 1; n < 1000; ++n)
        backlog += JournalFormat::actionLine(journalAction(n));
    BenchSamples upload, uploadBase;
    QVector<QByteArray> bodies;
    // Even rounds go through the journal, odd ones through the bare manager. The order matters,
    // because a bare round posts the bodies that the round before it collected.
    for (int round = 0; round < 2 * backlogs; ++round) {
        const bool measured = round % 2 == 0;
        server.requests.clear();
        qint64 t0 = 0;
        if (measured) {
            QFile file(journalPath);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(backlog);
            file.close();
            QFile position(positionPath);
            position.open(QIODevice::WriteOnly | QIODevice::Truncate);
            // logSize is the exact byte count of the journal just written, so the two files agree
            // before the processor is called.
            position.write("{\"logSize\":" + QByteArray::number(backlog.size()) + "}");
            position.close();
            t0 = Bench::nowNs();
            // The thousandth action starts a pass at once.
            QMetaObject::invokeMethod(&journal, "journalAction", Q_ARG(QString, race),
                                      Q_ARG(QJsonObject, journalAction(1000)));
            // The deletion of both files marks the end of the upload, so the time covers that
            // cleanup and not just the last answer.
            if (!wait([&] { return !QFile::exists(positionPath) && !QFile::exists(journalPath); }, 60000))
                return 1;
            // The baseline repeats these bodies one for one, so with another number of requests
            // the two sides would no longer match the row's label; the bench stops instead of
            // printing it.
            if (server.requests.size() != 100) {
                std::fprintf(stderr, "journal bench: %d uploads, not 100\n", int(server.requests.size()));
                return 1;
            }
            bodies.clear();
            for (const TestRaceControlServer::Request &request : qAsConst(server.requests))
                bodies.append(request.body);
        } else {
            const int before = bareReplies;
            t0 = Bench::nowNs();
            QMetaObject::invokeMethod(
                &bare, "postAll",
                Q_ARG(QUrl, QUrl(server.httpAddress() + QLatin1String(JournalFormat::uploadPath))),
                Q_ARG(QVector<QByteArray>, bodies));
            // One more reply is enough for the whole list, as replied() comes only after the last
            // body.
            if (!wait([&] { return bareReplies == before + 1; }, 60000))
                return 1;
        }
        (measured ? upload : uploadBase).add(Bench::nowNs() - t0);
    }
    printBenchRow("run published to its frame", publication, publicationBase, 3.0, 0);
    printBenchRow("  from the facade's signal", fromFacade, publicationBase, 3.0, 0);
    printBenchRow("journal backlog of 1,000 actions", upload, uploadBase, 0, 0);

    // Blocks until the sockets are deleted on their own thread, which must still be running its
    // event loop for this. After quit() the call would never return, and without it the sockets
    // would be destroyed from the main thread.
    QMetaObject::invokeMethod(&bare, "close", Qt::BlockingQueuedConnection);
    bareThread.quit();
    bareThread.wait();
    return 0;
}

#include "benchserverfacade.moc"
