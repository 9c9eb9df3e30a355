// Benchmarks of the hit path: the timing link's echo against a bare Qt UDP
// echo, a hit's way to the run model's published result, and a hit storm.
// Everything is sent on pid-derived loopback addresses only.
#include "benchrunmodel.h"
#include "benchstats.h"
#include "benchsupport.h"
#include "datafolder.h"
#include "tarseldataexchanger.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr quint16 controllerPort = TarselDataExchanger::ControllerPort;

// The ten hits of a drag run on both lanes: start lights, start beams, 60 ft,
// speed trap and finish, with their offsets from the green light in ms.
struct RunHit
{
    quint8 node;
    quint16 signal;
    int offsetMs;
};
// Listed in the order of time, and no two hits share both node and signal. The offsets go into
// timestamps and are not waited out, so a run of 9.57 s is sent as fast as its answers come.
const RunHit dragRun[] = {{1, 7, 0},    {1, 8, 0},    {1, 0, 450},  {1, 2, 470},  {5, 0, 2250},
                          {5, 2, 2320}, {4, 0, 9200}, {4, 2, 9320}, {2, 0, 9450}, {2, 2, 9570}};
constexpr int hitsPerRun = int(sizeof dragRun / sizeof dragRun[0]);

// Three addresses, as the link, the driver and the bare echo all use the same port and can be told
// apart by address alone.
struct Endpoints
{
    QHostAddress link = MivaroTest::loopbackAddress(1);
    QHostAddress driver = MivaroTest::loopbackAddress(2);
    QHostAddress echo = MivaroTest::loopbackAddress(3);
};

// Must run before the link is created, so that its settings are in the file by then. QSettings
// writes them out when it goes out of scope at the end.
void writeLinkSettings(const QHostAddress &bindAddress)
{
    QDir().mkpath(DataFolder::filePath(QLatin1String(DataFolder::logsFolder)));
    QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
    ini.setValue(QStringLiteral("TimingLink/bindAddress"), bindAddress.toString());
    // No probe at all: nothing but the driver's own address is ever answered.
    ini.setValue(QStringLiteral("TimingLink/probeAddress"), QString());
    ini.setValue(QStringLiteral("TimingLink/probeBroadcast"), false);
}

// Drops whatever is waiting on the driver socket (pings, echoes of earlier phases).
void drain(Bench::DriverSocket &driver)
{
    // A timeout of 0 asks just for what has already arrived; the first negative size ends the
    // loop.
    char buffer[2048];
    while (driver.receive(buffer, sizeof buffer, 0) >= 0) {
    }
}

// One hit sent to the link and its echo awaited; the round trip, or -1 when no echo came.
qint64 linkRoundTrip(Bench::DriverSocket &driver, const Endpoints &at, quint8 node, quint16 signal,
                     qint64 timestampMs)
{
    const QByteArray frame = Bench::xbeeHit(node, signal, timestampMs);
    char buffer[2048];
    const qint64 start = Bench::nowNs();
    driver.sendTo(frame, at.link, controllerPort);
    for (;;) {
        const int size = driver.receive(buffer, sizeof buffer, 1000);
        if (size < 0)
            return -1;
        quint16 echoedSignal = 0;
        qint64 echoedTimestamp = 0;
        // Other datagrams, such as pings or a late echo of an earlier hit, fail this test and are
        // read past. Signal and timestamp together identify the hit, so the caller gives each one
        // a new timestamp.
        if (Bench::readEcho(buffer, size, &echoedSignal, &echoedTimestamp) && echoedSignal == signal &&
            echoedTimestamp == timestampMs)
            return Bench::nowNs() - start;
    }
}

// A lost round trip is counted apart and gives no sample, so -1 never enters the statistics.
void record(qint64 roundTrip, BenchSamples *samples, int *lost)
{
    if (roundTrip < 0)
        ++*lost;
    else
        samples->add(roundTrip);
}

qint64 bareRoundTrip(Bench::DriverSocket &driver, const Endpoints &at, const QByteArray &frame)
{
    char buffer[2048];
    const qint64 start = Bench::nowNs();
    driver.sendTo(frame, at.echo, controllerPort);
    for (;;) {
        const int size = driver.receive(buffer, sizeof buffer, 1000);
        if (size < 0)
            return -1;
        // A bare echo returns the frame unchanged, so the whole content is compared and nothing is
        // parsed. The size is tested first, which keeps memcmp within both buffers.
        if (size == frame.size() && std::memcmp(buffer, frame.constData(), size_t(size)) == 0)
            return Bench::nowNs() - start;
    }
}

// Holds the sockets and the link that all phases share. setUp() must succeed first, and
// roundTrips() must come before hitToResult(), which prints rows against the bare echo samples
// gathered there. The members are destroyed from the bottom up, so the link goes before the echo
// and the driver socket.
class HitPathBench
{
public:
    bool setUp()
    {
        writeLinkSettings(m_at.link);
        if (!m_driver.bind(m_at.driver, controllerPort)) {
            std::fprintf(stderr, "cannot bind the driver socket on %s\n", qPrintable(m_at.driver.toString()));
            return false;
        }
        m_echo = std::make_unique<Bench::BareEcho>(m_at.echo, controllerPort);
        if (!m_echo->waitBound()) {
            std::fprintf(stderr, "cannot bind the bare echo on %s\n", qPrintable(m_at.echo.toString()));
            return false;
        }
        m_link = std::make_unique<TarselDataExchanger>();
        // A synchronised main controller status makes the link learn where the controllers are.
        int statuses = 0;
        QObject::connect(m_link.get(), &TarselDataExchanger::mainControllerUpdated, &m_mainThread,
                         [&statuses](const QJsonObject &) { ++statuses; });
        const QByteArray status = Bench::xbeeReceivePacket(1, 3, 1u << 6, 0, 0);
        const bool learned = MivaroTest::waitUntil(
            [&] {
                // Sent again at each check, since a UDP datagram that arrives before the link
                // listens is lost. The wait ends once the link has reported a status, or fails
                // after 5000 ms.
                m_driver.sendTo(status, m_at.link, controllerPort);
                return statuses > 0;
            },
            5000);
        if (!learned)
            std::fprintf(stderr, "the timing link did not answer on %s\n", qPrintable(m_at.link.toString()));
        drain(m_driver);
        return learned;
    }

    // Round trips to the link and to the bare echo, in alternating blocks so that
    // both see the same state of the machine.
    void roundTrips(int blocks, int perBlock)
    {
        // Raised by one before each hit to the link, so that no two hits of this phase carry the
        // same timestamp.
        qint64 timestamp = QDateTime::currentMSecsSinceEpoch();
        const QByteArray &bareFrame = m_bareFrame;
        // 200 unrecorded round trips each way let threads, caches and sockets settle before the
        // first sample.
        for (int warmUp = 0; warmUp < 200; ++warmUp) {
            linkRoundTrip(m_driver, m_at, 1, 0, ++timestamp);
            bareRoundTrip(m_driver, m_at, bareFrame);
        }
        int lost = 0;
        for (int block = 0; block < blocks; ++block) {
            for (int i = 0; i < perBlock; ++i) {
                record(bareRoundTrip(m_driver, m_at, bareFrame), &m_bare, &lost);
            }
            for (int i = 0; i < perBlock; ++i) {
                const RunHit &hit = dragRun[i % hitsPerRun];
                record(linkRoundTrip(m_driver, m_at, hit.node, hit.signal, ++timestamp), &m_linkRoundTrips,
                       &lost);
            }
        }
        printBenchRow("1 hit round trip (timing link)", m_linkRoundTrips, m_bare, 1.25, 0);
        printBenchRow("  baseline: bare Qt UDP echo", m_bare, m_bare, 0, 0);
        if (lost > 0)
            printBenchNote("  round trips without an answer", QString::number(lost));
    }

    // Measures each hit alone: it is sent, its result and its durable write are awaited, and the
    // stamps in the trace cut the time into pieces. Link, model and main thread take their stamps
    // in their own threads.
    void hitToResult(int runs)
    {
        HitTrace trace;
        QFile::remove(DataFolder::filePath(QLatin1String(DataFolder::lastRunFile)));
        auto model = std::make_unique<BenchRunModel>(&trace);
        int results = 0;
        // Qt calls receivers in the order of connection, so the stamp is taken before the hit is
        // queued to the model. The direct connection keeps it in the emitting thread, at the
        // moment of the signal.
        QObject::connect(
            m_link.get(), &TarselDataExchanger::laneHitReceived, m_link.get(),
            [&trace] { trace.linkEmitted = Bench::nowNs(); }, Qt::DirectConnection);
        QObject::connect(m_link.get(), &TarselDataExchanger::laneHitReceived, model.get(),
                         qOverload<int, int, qlonglong, bool>(&BenchRunModel::processHitLane));
        QObject::connect(
            model.get(), &DragRunModel::runResultsUpdated, model.get(),
            [&trace] { trace.resultEmitted = Bench::nowNs(); }, Qt::DirectConnection);
        // The main thread's receiver. Once the run model has its GUI-thread facade, the
        // result is taken from the facade's runResultsUpdated instead (the facade then
        // owns the model and wires the link's hits to it); the timing points stay.
        QObject::connect(model.get(), &DragRunModel::runResultsUpdated, &m_mainThread, [&] {
            trace.resultArrived = Bench::nowNs();
            ++results;
        });

        // The document of an empty run, loaded back to start every run afresh.
        QJsonObject emptyRun;
        // Blocking, so that emptyRun is filled before it is used. This requires the model to live
        // in another thread; in the same one the call would deadlock.
        QMetaObject::invokeMethod(
            model.get(), [&] { emptyRun = model->runResultsJson(true); }, Qt::BlockingQueuedConnection);

        BenchSamples toDocument, toDurable, linkReceive, hopToModel, processing, files, hopToMain,
            bareAfterIdle, durableAfterHit;
        const QString lastRunPath = DataFolder::filePath(QLatin1String(DataFolder::lastRunFile));
        BenchRunModel::Pieces pieces;
        // An hour ahead of the clock, then 20 s further for each run. The last hit of a run lies
        // 9570 ms after its start, so the timestamps of two runs are at least 10430 ms apart.
        qint64 runStart = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
        int lost = 0;
        for (int run = 0; run < runs; ++run) {
            // Loading the empty run publishes a result too. It is awaited here, or it could be
            // counted as the answer to the first hit.
            const int resetAnswer = results + 1;
            QMetaObject::invokeMethod(model.get(), "loadRunJson", Qt::QueuedConnection,
                                      Q_ARG(QJsonObject, emptyRun), Q_ARG(bool, false));
            MivaroTest::waitUntil([&] { return results >= resetAnswer; }, 5000);
            runStart += 20000;
            for (const RunHit &hit : dragRun) {
                // Cleared before the send: a hitProcessed left from the previous hit would meet
                // its half of the wait below too early.
                trace.clear();
                const int resultsBefore = results;
                const qint64 sent = Bench::nowNs();
                m_driver.sendTo(Bench::xbeeHit(hit.node, hit.signal, runStart + hit.offsetMs), m_at.link,
                                controllerPort);
                // Two threads finish the hit, in no fixed order: the main thread gets the document
                // while the model's thread completes its work. The differences below need the
                // stamps of both.
                if (!MivaroTest::waitUntil([&] { return results > resultsBefore && trace.hitProcessed != 0; },
                                           5000)) {
                    ++lost;
                    continue;
                }
                // The stamps form a chain. With sent at 0, linkEmitted 40, modelEntered 60,
                // resultEmitted 200, resultArrived 230 and hitProcessed 900, the pieces up to the
                // document are 40, 20, 140 and 30, which make 230; the files take 700, and 40 + 20
                // + 140 + 700 make the 900 to durable.
                toDocument.add(trace.resultArrived - sent);
                toDurable.add(trace.hitProcessed - sent);
                linkReceive.add(trace.linkEmitted - sent);
                hopToModel.add(trace.modelEntered - trace.linkEmitted);
                processing.add(trace.resultEmitted - trace.modelEntered);
                files.add(trace.hitProcessed - trace.resultEmitted);
                hopToMain.add(trace.resultArrived - trace.resultEmitted);
                // The floor of the hit's durable write: the bytes it wrote, written again the
                // plain way by the same thread right after it.
                QMetaObject::invokeMethod(
                    model.get(),
                    [&] {
                        // Read in the model's thread, which also wrote this file for the hit, so
                        // the two do not overlap.
                        QFile written(lastRunPath);
                        if (written.open(QIODevice::ReadOnly))
                            durableAfterHit.add(model->durableWrite(written.readAll()));
                    },
                    Qt::BlockingQueuedConnection);
                // The link's echo of the hit was not read above; it is dropped now, before the
                // bare round trip uses the same socket.
                drain(m_driver);
                // The bare echo after the same idle time as the hit just took: a floor
                // in which the threads wake up as the hit path's do.
                std::this_thread::sleep_for(std::chrono::nanoseconds(
                    std::max(trace.resultArrived.load(), trace.hitProcessed.load()) - sent));
                record(bareRoundTrip(m_driver, m_at, m_bareFrame), &bareAfterIdle, &lost);
            }
            // The pieces one by one, every tenth run, on the whole run's document.
            if (run % 10 == 0)
                QMetaObject::invokeMethod(
                    model.get(), [&] { model->measurePieces(20, &pieces); }, Qt::BlockingQueuedConnection);
        }
        // This also removes the stamping lambda, whose context is the link and which refers to the
        // local trace: it must go before the trace does.
        QObject::disconnect(m_link.get(), &TarselDataExchanger::laneHitReceived, nullptr, nullptr);
        model.reset();

        // Each row gets its samples and the samples it is set against. Steps of the path are set
        // against the bare echo; the durable write is set against the same bytes written again,
        // since a network round trip says little about the disk.
        printBenchRow("2a hit to document in the main thread", toDocument, m_bare, 10, 30);
        printBenchRow("  same, against bare echo after idle", toDocument, bareAfterIdle, 0, 0);
        printBenchRow("  baseline: bare echo after idle", bareAfterIdle, m_bare, 0, 0);
        printBenchRow("  link: receive, echo, emit", linkReceive, m_bare, 0, 0);
        printBenchRow("  thread hop link -> run model", hopToModel, m_bare, 0, 0);
        printBenchRow("  route, calculate, build document", processing, m_bare, 0, 0);
        printBenchRow("  thread hop run model -> main", hopToMain, m_bare, 0, 0);
        printBenchRow("2b hit made durable (lastrun.json, log)", files, durableAfterHit, 1.3, 0);
        printBenchRow("  baseline: same bytes, write+sync+rename", durableAfterHit, durableAfterHit, 0, 0);
        printBenchRow("  alone: lastrun.json, document given", pieces.lastRunFileGiven, pieces.durableWrite,
                      0, 0);
        printBenchRow("  alone: write+sync+rename", pieces.durableWrite, pieces.durableWrite, 0, 0);
        printBenchRow("  hit path: sent to durable", toDurable, m_bare, 0, 0);
        printBenchRow("  alone: run document (full)", pieces.document, m_bare, 0, 0);
        printBenchRow("  alone: document to indented JSON", pieces.serialise, m_bare, 0, 0);
        printBenchRow("  alone: lastrun.json (build+write)", pieces.lastRunFile, m_bare, 0, 0);
        printBenchRow("  alone: daily log line", pieces.dailyLog, m_bare, 0, 0);
        printBenchRow("  alone: same bytes, plain write", pieces.plainWrite, m_bare, 0, 0);
        printBenchRow("  alone: fdatasync of those bytes", pieces.syncedWrite, m_bare, 0, 0);
        if (lost > 0)
            printBenchNote("  hits without a result", QString::number(lost));
    }

    struct StormOutcome
    {
        int sent = 0;
        int echoed = 0;
        int inDocument = 0;
        bool aborted = false;
        bool held() const { return !aborted && echoed == sent && inDocument == sent; }
    };

    // `rate` hits a second for `seconds`; with a run model, every hit must also
    // reach the published run document, at most a second behind the driver.
    StormOutcome storm(int rate, int seconds, bool withModel)
    {
        StormOutcome outcome;
        const int total = rate * seconds;
        QFile::remove(DataFolder::filePath(QLatin1String(DataFolder::lastRunFile)));
        HitTrace trace;
        std::unique_ptr<BenchRunModel> model;
        int inDocument = 0;
        if (withModel) {
            model = std::make_unique<BenchRunModel>(&trace);
            QObject::connect(m_link.get(), &TarselDataExchanger::laneHitReceived, model.get(),
                             qOverload<int, int, qlonglong, bool>(&BenchRunModel::processHitLane));
            QObject::connect(model.get(), &DragRunModel::runResultsUpdated, &m_mainThread,
                             [&inDocument](const QJsonObject &document) {
                                 const auto hits = [&document](const char *lane) {
                                     return document.value(QLatin1String(lane))
                                         .toObject()
                                         .value(QStringLiteral("hitsList"))
                                         .toArray()
                                         .size();
                                 };
                                 inDocument = hits("left") + hits("right");
                             });
        }
        drain(m_driver);

        const qint64 base = QDateTime::currentMSecsSinceEpoch() + 7200 * 1000;
        // One flag for each hit, found by its timestamp: hit i is sent with base + i, so an echo
        // of base + 7 sets flag 7.
        std::vector<std::atomic<bool>> echoed(static_cast<size_t>(total));
        std::atomic<int> echoCount{0};
        std::atomic<int> sentCount{0};
        std::atomic<bool> stop{false};
        std::thread receiver([&] {
            char buffer[2048];
            while (!stop) {
                // The short timeout lets the thread see stop within about 50 ms when nothing
                // arrives.
                const int size = m_driver.receive(buffer, sizeof buffer, 50);
                quint16 signal = 0;
                qint64 timestamp = 0;
                if (size < 0 || !Bench::readEcho(buffer, size, &signal, &timestamp))
                    continue;
                const qint64 index = timestamp - base;
                // The range test drops echoes that are not of this storm; exchange() returns the
                // old flag, so an echo received twice counts once.
                if (index >= 0 && index < total && !echoed[size_t(index)].exchange(true))
                    ++echoCount;
            }
        });
        std::thread sender([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < total && !stop; ++i) {
                // Due times are counted from the start, so a late wake-up does not shift the hits
                // after it: at 2000/s hit 3 is due at 1500 microseconds. The product needs 64
                // bits, as i * 1000000 leaves the range of a 32-bit int from i = 2148.
                std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(i) * 1000000 / rate));
                const RunHit &hit = dragRun[i % hitsPerRun];
                m_driver.sendTo(Bench::xbeeHit(hit.node, hit.signal, base + i), m_at.link, controllerPort);
                ++sentCount;
            }
        });

        // Falling more than a second behind is not holding the rate.
        const auto behind = [&] {
            // rate is also one second's worth of hits: at 2000/s, 5000 sent and 2900 echoed is
            // 2100 behind, and the storm gives up.
            return sentCount - echoCount > rate || (withModel && sentCount - inDocument > rate);
        };
        MivaroTest::waitUntil([&] { return sentCount == total || behind(); }, seconds * 1000 + 5000);
        if (behind())
            outcome.aborted = true;
        else
            MivaroTest::waitUntil([&] { return echoCount == total && (!withModel || inDocument == total); },
                                  1000);
        // Both threads use this function's locals, so they are joined before the final counts are
        // read and before anything goes out of scope.
        stop = true;
        sender.join();
        receiver.join();
        if (model) {
            QObject::disconnect(m_link.get(), &TarselDataExchanger::laneHitReceived, model.get(), nullptr);
            model.reset();
        }
        outcome.sent = sentCount;
        outcome.echoed = echoCount;
        // Without a model the document count is set to the number sent, so that held() judges by
        // the echoes alone.
        outcome.inDocument = withModel ? inDocument : outcome.sent;
        outcome.aborted = outcome.aborted || !outcome.held();
        drain(m_driver);
        return outcome;
    }

    void storms(int seconds)
    {
        const auto describe = [seconds](int rate, const StormOutcome &outcome, bool withModel) {
            QString text = QStringLiteral("%1/s for %2 s: sent %3, echoed %4")
                               .arg(rate)
                               .arg(seconds)
                               .arg(outcome.sent)
                               .arg(outcome.echoed);
            if (withModel)
                text += QStringLiteral(", in the run document %1").arg(outcome.inDocument);
            return text + (outcome.held() ? QStringLiteral(" - held") : QStringLiteral(" - NOT held"));
        };
        printBenchNote("3 hit storm, timing link alone", describe(2000, storm(2000, seconds, false), false));
        const StormOutcome full = storm(2000, seconds, true);
        printBenchNote("3 hit storm, link + run model", describe(2000, full, true));
        if (full.held()) {
            printBenchNote("3 largest storm rate held (link + model)", QStringLiteral(">= 2000/s"));
            return;
        }
        // Halving down to a rate that holds, then two steps of bisection back up.
        int failing = 2000;
        int holding = 0;
        // Tries 1000, 500, 250, 125, 62 and 31, and stops at the first that holds; failing keeps
        // the rate tried just before it.
        for (int rate = 1000; rate >= 25; rate /= 2) {
            const StormOutcome outcome = storm(rate, seconds, true);
            printBenchNote("  storm, link + run model", describe(rate, outcome, true));
            if (outcome.held()) {
                holding = rate;
                break;
            }
            failing = rate;
        }
        // If 500 held and 1000 did not, the first step tries 750; if that holds, the second tries
        // 875, otherwise 625. With nothing held there is no lower bound and the search is left
        // out.
        for (int step = 0; step < 2 && holding > 0; ++step) {
            const int rate = (holding + failing) / 2;
            const StormOutcome outcome = storm(rate, seconds, true);
            printBenchNote("  storm, link + run model", describe(rate, outcome, true));
            (outcome.held() ? holding : failing) = rate;
        }
        printBenchNote("3 largest storm rate held (link + model)",
                       holding > 0 ? QStringLiteral("%1/s (%2/s did not hold)").arg(holding).arg(failing)
                                   : QStringLiteral("below 25/s"));
    }

private:
    Endpoints m_at;
    Bench::DriverSocket m_driver;
    std::unique_ptr<Bench::BareEcho> m_echo;
    std::unique_ptr<TarselDataExchanger> m_link;
    QObject m_mainThread; // context of the main thread's receivers
    BenchSamples m_bare;
    BenchSamples m_linkRoundTrips;
    const QByteArray m_bareFrame = Bench::xbeeHit(1, 0, QDateTime::currentMSecsSinceEpoch());
};

} // namespace

int main(int argc, char **argv)
{
    // A home of its own, so that the benchmark never touches the user's data folder.
    QTemporaryDir home;
    // Set before the application object and before the benchmark asks for the data folder, so that
    // its paths land in the temporary home, which is removed at the end.
    qputenv("HOME", home.path().toUtf8());
    qputenv("MIVARO_LOOPBACK_ONLY", "1");
    QDir().mkpath(home.path() + QStringLiteral("/Documents"));
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--header"))) {
        printBenchHeader();
        return 0;
    }
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    // "--only 2" runs one benchmark (the round trips always run: they give the baseline).
    const int only = arguments.indexOf(QStringLiteral("--only")) >= 0
                         ? arguments.value(arguments.indexOf(QStringLiteral("--only")) + 1).toInt()
                         : 0;
    // The link's own debug lines (pings before a controller reports) are not the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    HitPathBench bench;
    if (!bench.setUp())
        return 1;
    bench.roundTrips(quick ? 20 : 500, 10);
    // only is 0 when --only is absent, and both phases run; with 1 neither condition holds and the
    // round trips are all that is measured.
    if (only == 0 || only == 2)
        bench.hitToResult(quick ? 20 : 200);
    if (only == 0 || only == 3)
        bench.storms(quick ? 2 : 10);
    return 0;
}
