// The server link: a live run publication from the queued updateCurrentRun to its
// two "current_run_updated" frames at a WebSocket server on loopback, and a request
// from the queued makeHostRequest to hostReplyReceived in the main thread. Each
// baseline is the same traffic made by bare Qt sockets on a thread of their own:
// the same two frame texts sent on one QWebSocket, the same body posted with a
// plain QNetworkAccessManager.
#include "benchstats.h"
#include "benchsupport.h"
#include "hostdataexchanger.h"
#include "hostrequest.h"
#include "socketframes.h"
#include "testracecontrolserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebSocket>

#include <cstdio>

namespace {

// Bare sockets in their own thread, created there.
class BareClient : public QObject
{
    Q_OBJECT

signals:
    void replied();

public slots:
    // Must run before the other slots, which use both pointers unchecked. Running on the bare
    // thread, it gives the socket and the manager to that thread.
    void open(const QUrl &url)
    {
        socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        socket->open(url);
        manager = new QNetworkAccessManager(this);
        // Every finished request gives one replied(), which suits a loop that posts the next body
        // only after counting the last answer.
        connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
            reply->readAll();
            reply->deleteLater();
            emit replied();
        });
    }
    // Both frames go out in one slot call, so the baseline pays for one hop between threads, as
    // the single updateCurrentRun call does.
    void sendTwo(const QString &first, const QString &second)
    {
        socket->sendTextMessage(first);
        socket->sendTextMessage(second);
    }
    void post(const QUrl &url, const QByteArray &body)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(HostRequest::contentType));
        manager->post(request, body);
    }
    void close()
    {
        socket->abort();
        delete socket;
        delete manager;
    }

private:
    QWebSocket *socket = nullptr;
    QNetworkAccessManager *manager = nullptr;
};

// A file that can't be opened or parsed gives an empty object and no error here.
QJsonObject runDocument()
{
    QFile file(MivaroTest::testDataPath(QStringLiteral("server/run_two_races.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool wait(const std::function<bool()> &done)
{
    if (MivaroTest::waitUntil(done, 10000))
        return true;
    std::fprintf(stderr, "server link bench: a step did not finish within 10 s\n");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Comes before the application and the link are made, so that a path taken from the home
    // folder can't reach the user's real settings.
    qputenv("HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Documents/Mivaro"));
    QCoreApplication app(argc, argv);
    // The link's debug lines would be timed with it.
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.*.debug=false"));
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int samples = quick ? 200 : 2000;

    TestRaceControlServer server;
    if (!server.listen(MivaroTest::loopbackAddress(1), 8000))
        return 1;
    // Destroying the temporary QSettings writes the file, so the address is stored before the link
    // below is constructed.
    QSettings(home.path() + QStringLiteral("/Documents/Mivaro/settings.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("ProcessingSettings/processingServerAddress"), server.httpAddress());

    HostDataExchanger worker;
    int linkReplies = 0;
    QObject context;
    // The context object makes the lambda run in the main thread, where the wait reads the
    // counter. A sample therefore ends when the reply is back in this thread, not when the link's
    // thread has it.
    QObject::connect(&worker, &HostDataExchanger::hostReplyReceived, &context,
                     [&linkReplies] { ++linkReplies; });
    QMetaObject::invokeMethod(&worker, "setApiKey", Q_ARG(QString, QStringLiteral("bench")));

    QThread bareThread;
    BareClient bare;
    int bareReplies = 0;
    // Queued to this thread, so that the wait wakes when a reply is in, as for the link.
    QObject::connect(&bare, &BareClient::replied, &context, [&bareReplies] { ++bareReplies; });
    bare.moveToThread(&bareThread);
    bareThread.start();
    QMetaObject::invokeMethod(
        &bare, "open",
        Q_ARG(QUrl, QUrl(QStringLiteral("ws://%1:3709").arg(MivaroTest::loopbackAddress(1).toString()))));
    // The bare client sends nothing when it opens, so a frame at this point comes from the link
    // and shows that its socket is in use, not merely connected.
    if (!wait([&server] { return server.webSocketConnections == 2 && !server.frames.isEmpty(); }))
        return 1;

    const QJsonObject run = runDocument();
    // Made with the same key and link id as the worker's, so both sides send the same content. The
    // texts are ready before any clock starts, so the baseline holds no JSON work. The document
    // has to give two frames, since both are taken by index below.
    const QVector<QJsonObject> frames =
        SocketFrames::currentRunUpdates(run, QStringLiteral("bench"), worker.getLinkId());
    const QString first = QString::fromUtf8(SocketFrames::text(frames.at(0)));
    const QString second = QString::fromUtf8(SocketFrames::text(frames.at(1)));
    const QUrl requestUrl(server.httpAddress() + QLatin1String(HostRequest::racesListPath));
    const QByteArray body = HostRequest::body(QJsonObject(), QStringLiteral("bench"), worker.getLinkId());

    BenchSamples publication, publicationBase, request, requestBase;
    // Blocks of ten alternate between link and bare socket, and passes 0 to 19 are thrown away as
    // warm-up. With --quick, passes 20 to 219 give each side 100 samples.
    for (int i = 0; i < samples + 20; ++i) {
        const bool measured = (i / 10) % 2 == 0;
        server.frames.clear();
        const qint64 t0 = Bench::nowNs();
        if (measured)
            QMetaObject::invokeMethod(&worker, "updateCurrentRun", Q_ARG(QJsonObject, run));
        else
            QMetaObject::invokeMethod(&bare, "sendTwo", Q_ARG(QString, first), Q_ARG(QString, second));
        // Waits for both frames, so a sample ends with the second. The list was cleared before the
        // clock started, and a third frame arriving with them would leave the test for exactly two
        // unmet.
        if (!wait([&server] { return server.frames.size() == 2; }))
            return 1;
        if (i >= 20)
            (measured ? publication : publicationBase).add(Bench::nowNs() - t0);
    }
    // Half as many passes as above, after the same warm-up: 1,020 in a full run, of which 500 a
    // side are counted.
    for (int i = 0; i < samples / 2 + 20; ++i) {
        const bool measured = (i / 10) % 2 == 0;
        server.requests.clear();
        const qint64 t0 = Bench::nowNs();
        if (measured) {
            // The count is read before the call is posted, so the wait is for this request's reply
            // and not for an earlier one.
            const int before = linkReplies;
            QMetaObject::invokeMethod(&worker, "makeHostRequest",
                                      Q_ARG(QString, QLatin1String(HostRequest::racesListPath)),
                                      Q_ARG(QJsonObject, QJsonObject()));
            if (!wait([&linkReplies, before] { return linkReplies == before + 1; }))
                return 1;
        } else {
            const int before = bareReplies;
            QMetaObject::invokeMethod(&bare, "post", Q_ARG(QUrl, requestUrl), Q_ARG(QByteArray, body));
            if (!wait([&bareReplies, before] { return bareReplies == before + 1; }))
                return 1;
        }
        if (i >= 20)
            (measured ? request : requestBase).add(Bench::nowNs() - t0);
    }
    printBenchRow("live run publication, two frames", publication, publicationBase, 0, 0);
    printBenchRow("HTTP request to reply", request, requestBase, 0, 0);

    // The sockets must be deleted on the thread that made them, so this call blocks until that is
    // done and only then is the thread told to quit. In the other order it would wait forever.
    QMetaObject::invokeMethod(&bare, "close", Qt::BlockingQueuedConnection);
    bareThread.quit();
    bareThread.wait();
    return 0;
}

#include "benchserverlink.moc"
