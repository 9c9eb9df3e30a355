// Scoreboards: a run document to the page on every board, against the same thread
// hops with empty slots and a datagram of the page's size; a page queued behind an
// unanswered one, from the answer to its send; and a stream of documents that
// every board must end on. The boards are plain sockets on a thread of their own
// that answer every command at once (unless told to hold an answer).
#include "benchstats.h"
#include "benchsupport.h"
#include "datafolder.h"
#include "scoreboardcommandbuilder.h"
#include "scoreboardcontroller.h"
#include "udpdatagramchannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Length of the fixed array in Boards, so no count given to Boards may exceed it.
constexpr int MaxBoards = 8;

// The number shows in both lanes, so different numbers give different documents: 100 gives start
// number 100 with etValue 7100 on the left and 101 with 8100 on the right. documentStream relies
// on this to recognise the last document.
QJsonObject runDocument(int number)
{
    const auto lane = [](int num, int et) {
        return QJsonObject{{"racerData", QJsonObject{{"num", QString::number(num)}, {"name", "Racer"}}},
                           {"rtValue", 512},
                           {"etValue", et},
                           {"spdValue", 1585},
                           {"finishStatus", "OK"}};
    };
    return {{"left", lane(number, 7000 + number)}, {"right", lane(number + 1, 8000 + number)}};
}

// Builds the page in this process, without the controller. documentToPage sends it as the
// baseline's datagram, and documentStream compares it byte for byte with what the boards received,
// so the builder's settings must match those the controller uses.
QByteArray page117(const QJsonObject &document)
{
    ScoreboardCommandBuilder builder;
    builder.nodeId = 1;
    return builder.resultsCommand(document, 117, 0, 1, false);
}

// The socket calls expect network byte order, while toIPv4Address() returns the address in host
// order, hence the conversion of both port and address.
sockaddr_in socketAddress(const QHostAddress &address, quint16 port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address.toIPv4Address());
    return in;
}

// N text boards of type 117, each a plain socket on its own loopback address.
class Boards
{
public:
    // Shared between the benchmark's thread and the thread in serve(). The atomics cross freely,
    // lastPage needs lastMutex, and held and holding belong to serve() alone. The socket is set
    // before that thread starts.
    struct Board
    {
        int fd = -1;
        std::atomic<int> pages{0};
        std::atomic<qint64> lastPageNs{0};
        std::atomic<qint64> lastCommandNs{0};
        std::atomic<int> commands{0};
        // One shot: serve() resets it when it takes the next page, so each setting holds back one
        // answer.
        std::atomic<bool> holdNextPage{false};
        std::atomic<bool> releaseHeld{false};
        // Stamped by serve() just before the late answer goes out, so the time it takes to notice
        // releaseHeld is not counted.
        std::atomic<qint64> releasedNs{0};
        std::mutex lastMutex;
        QByteArray lastPage;
        sockaddr_in held{};
        bool holding = false;
    };

    // The boards share port 7000 and differ by address: board 0 is loopback address 4, board 7 is
    // address 11. Hops uses the same mapping to reach them.
    Boards(int count, const QHostAddress &console) : count(count), console(console)
    {
        for (int k = 0; k < count; ++k) {
            Board &board = boards[k];
            board.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in in = socketAddress(MivaroTest::loopbackAddress(quint32(4 + k)), 7000);
            ::bind(board.fd, reinterpret_cast<sockaddr *>(&in), sizeof in);
        }
        // Started last, because serve() reads the sockets without a lock.
        thread = QThread::create([this] { serve(); });
        thread->start();
    }
    // The thread must have ended before the sockets it polls are closed. Its poll times out after
    // 1 ms, so it sees the flag soon even when no datagram comes.
    ~Boards()
    {
        stopping = true;
        thread->wait();
        delete thread;
        for (int k = 0; k < count; ++k)
            ::close(boards[k].fd);
    }

    // Each announcement leaves through the board's own socket, so its sender address is the one
    // the board listens on. Board 2 sends "SCOREBOARD:117:1:2:7000". It is sent once, so the
    // controller must already be there to receive it.
    void announce()
    {
        for (int k = 0; k < count; ++k) {
            const QByteArray text = "SCOREBOARD:117:1:" + QByteArray::number(k) + ":7000";
            sockaddr_in to = socketAddress(console, ScoreboardController::ScoreboardPort);
            ::sendto(boards[k].fd, text.constData(), size_t(text.size()), 0,
                     reinterpret_cast<sockaddr *>(&to), sizeof to);
        }
    }
    int pagesAt(int k) { return boards[k].pages.load(); }
    // Counts every page datagram, a repeated one included. Callers take the total before sending
    // and wait until it has grown by the number of boards.
    int totalPages()
    {
        int total = 0;
        for (int k = 0; k < count; ++k)
            total += boards[k].pages.load();
        return total;
    }
    // The latest arrival over the boards, so a sample ends when the slowest board has its page.
    qint64 lastPageNs()
    {
        qint64 latest = 0;
        for (int k = 0; k < count; ++k)
            latest = std::max(latest, boards[k].lastPageNs.load());
        return latest;
    }
    QByteArray lastPage(int k)
    {
        std::lock_guard<std::mutex> lock(boards[k].lastMutex);
        return boards[k].lastPage;
    }

    const int count;
    Board boards[MaxBoards];

private:
    // Each pass handles due releases first, then takes at most one datagram per board. Whatever is
    // left in a socket makes the next poll return at once. The 1 ms timeout bounds how long a
    // release or the stop flag goes unnoticed.
    void serve()
    {
        std::vector<pollfd> fds(static_cast<size_t>(count));
        char buffer[2048];
        while (!stopping) {
            for (int k = 0; k < count; ++k)
                fds[size_t(k)] = {boards[k].fd, POLLIN, 0};
            ::poll(fds.data(), nfds_t(count), 1);
            for (int k = 0; k < count; ++k) {
                Board &board = boards[k];
                // The order of the test matters: releaseHeld is consumed only while an answer is
                // being held, so a release that comes early stays set until there is something to
                // release.
                if (board.holding && board.releaseHeld.exchange(false)) {
                    board.releasedNs = Bench::nowNs();
                    answer(board, board.held);
                    board.holding = false;
                }
                if (!(fds[size_t(k)].revents & POLLIN))
                    continue;
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t size = ::recvfrom(board.fd, buffer, sizeof buffer, 0,
                                                reinterpret_cast<sockaddr *>(&from), &length);
                if (size <= 0)
                    continue;
                // Taken before the copy and the lock, so that the board's own work does not count
                // as delivery time.
                const qint64 now = Bench::nowNs();
                const QByteArray datagram(buffer, int(size));
                // The time is stored before the counter rises, here and for pages below. A waiter
                // that sees the new count therefore also sees the time that belongs to it.
                board.lastCommandNs = now;
                ++board.commands;
                if (datagram.startsWith("SCOREBOARD:TEXTOUT")) {
                    {
                        std::lock_guard<std::mutex> lock(board.lastMutex);
                        board.lastPage = datagram;
                    }
                    board.lastPageNs = now;
                    ++board.pages;
                    // The page is already counted, so the benchmark knows it arrived although its
                    // sender gets no answer yet. Other commands that come during the hold are
                    // still answered.
                    if (board.holdNextPage.exchange(false)) {
                        board.held = from;
                        board.holding = true;
                        continue;
                    }
                }
                answer(board, from);
            }
        }
    }
    void answer(Board &board, sockaddr_in to)
    {
        // The size less one leaves out the terminating zero: 14 bytes are sent.
        static const char ack[] = "SCOREBOARD:ACK";
        ::sendto(board.fd, ack, sizeof ack - 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

    QHostAddress console;
    QThread *thread = nullptr;
    std::atomic<bool> stopping{false};
};

// The registry and its boards, every board announced and past its first commands.
struct Scoreboards
{
    QHostAddress console = MivaroTest::loopbackAddress(1);
    std::unique_ptr<ScoreboardController> registry;
    // Declared after the registry and so destroyed before it: the boards stop answering while the
    // controller still exists.
    std::unique_ptr<Boards> boards;

    explicit Scoreboards(int count)
    {
        // Written and synced before the controller is created, so that the address is in the
        // settings file by then. The file lies under the temporary home that main() sets.
        QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
        ini.setValue(QStringLiteral("ScoreboardLink/bindAddress"), console.toString());
        ini.sync();
        registry = std::make_unique<ScoreboardController>();
        boards = std::make_unique<Boards>(count, console);
        QThread::msleep(100);
        boards->announce();
        // Brightness and clear taken by every board.
        MivaroTest::waitUntil(
            [this, count] {
                for (int k = 0; k < count; ++k) {
                    if (boards->boards[k].commands.load() < 2)
                        return false;
                }
                return true;
            },
            5000);
    }
    // Queued, so the call returns before the document is handled, and the time measured from
    // before it includes this hop. The method is found by name at run time.
    void show(const QJsonObject &document)
    {
        QMetaObject::invokeMethod(registry.get(), "showResults", Qt::QueuedConnection,
                                  Q_ARG(QJsonObject, document));
    }
};

// The baseline's hops: the registry's thread fans out to a worker per board, each
// answers with a signal back, and the registry's thread writes a datagram of the
// page's size through the product's channel.
class HopWorker : public QObject
{
    Q_OBJECT
public:
    // Travels back with the data, so that the relay can look up the board's address.
    int index = 0;
signals:
    void done(QByteArray data, int index);
public slots:
    void work(QByteArray data) { emit done(data, index); }
};

class HopRelay : public QObject
{
    Q_OBJECT
public:
    QVector<HopWorker *> workers;
    UdpDatagramChannel *channel = nullptr;
    QVector<QHostAddress> addresses;
public slots:
    void fanOut(QByteArray data)
    {
        for (HopWorker *worker : qAsConst(workers))
            QMetaObject::invokeMethod(worker, "work", Qt::QueuedConnection, Q_ARG(QByteArray, data));
    }
    // Runs in the relay's thread through the queued connection, so the channel is used from one
    // thread although several workers answer.
    void send(QByteArray data, int index)
    {
        channel->writeDatagram(data.constData(), data.size(), addresses.at(index), 7000);
    }
};

// Threads like the product's: the relay's and one per board.
struct Hops
{
    QThread relayThread;
    QVector<QThread *> workerThreads;
    HopRelay *relay = new HopRelay;
    QVector<HopWorker *> workers;

    Hops(int count, const QHostAddress &from)
    {
        relay->channel = new UdpDatagramChannel("baseline");
        relay->channel->bind(from, 4310, 65536);
        // As a child of the relay the channel moves to the relay's thread with it, and is deleted
        // with it.
        relay->channel->setParent(relay);
        for (int k = 0; k < count; ++k) {
            auto *thread = new QThread;
            auto *worker = new HopWorker;
            worker->index = k;
            worker->moveToThread(thread);
            QObject::connect(worker, &HopWorker::done, relay, &HopRelay::send, Qt::QueuedConnection);
            thread->start();
            workerThreads.append(thread);
            workers.append(worker);
            relay->workers.append(worker);
            relay->addresses.append(MivaroTest::loopbackAddress(quint32(4 + k)));
        }
        // Moved once the lists of workers and addresses are complete. They have no lock, and from
        // here on the relay's thread reads them.
        relay->moveToThread(&relayThread);
        relayThread.start();
    }
    // Each worker is deleted after its thread has ended, when no slot of it can still run. The
    // relay outlives them all, as it receives their signals.
    ~Hops()
    {
        for (int k = 0; k < workers.size(); ++k) {
            workerThreads[k]->quit();
            workerThreads[k]->wait();
            delete workers[k];
            delete workerThreads[k];
        }
        // Its socket belongs to its thread: deleted there.
        HopRelay *doomed = relay;
        // Has to come before quit(): the blocking call waits for the relay's event loop to run it,
        // and would wait for ever on a loop that had ended.
        QMetaObject::invokeMethod(
            relay, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
        relayThread.quit();
        relayThread.wait();
    }
};

// The first 20 rounds warm up and are not recorded. Document numbers run from 100 to at most 899,
// so the start numbers keep three digits and the page's length hardly depends on the sample.
void documentToPage(int count, int samples)
{
    Scoreboards scoreboards(count);
    Boards &boards = *scoreboards.boards;
    BenchSamples product, baseline;
    const QByteArray sizedPage = page117(runDocument(500));
    {
        Hops hops(count, scoreboards.console);
        for (int sample = 0; sample < samples + 20; ++sample) {
            const bool measured = sample >= 20;
            // Alternating, so that both see the same machine.
            {
                const int before = boards.totalPages();
                const qint64 start = Bench::nowNs();
                scoreboards.show(runDocument(100 + sample % 800));
                MivaroTest::waitUntil([&] { return boards.totalPages() >= before + count; }, 5000);
                // Uses the arrival time stamped by the board, not the moment the wait returns, so
                // the waiting interval does not enter the figure.
                if (measured)
                    product.add(boards.lastPageNs() - start);
            }
            // A board counts a page before it answers it. The pause leaves time for that answer
            // before the other side's turn.
            QThread::msleep(2);
            {
                const int before = boards.totalPages();
                const qint64 start = Bench::nowNs();
                QMetaObject::invokeMethod(hops.relay, "fanOut", Qt::QueuedConnection,
                                          Q_ARG(QByteArray, sizedPage));
                MivaroTest::waitUntil([&] { return boards.totalPages() >= before + count; }, 5000);
                if (measured)
                    baseline.add(boards.lastPageNs() - start);
            }
            QThread::msleep(2);
        }
    }
    const QByteArray figure =
        QByteArray("9 document to page, ") + QByteArray::number(count) + (count == 1 ? " board" : " boards");
    printBenchRow(figure.constData(), product, baseline, 2.0, 0);
    printBenchRow("  baseline: same hops, empty slots", baseline, baseline, 0, 0);
}

// Each sample holds the answer to one page, queues a second page behind it, releases the answer
// and times the next command. The release comes 30 ms or more later, shifted by 3.7 ms a sample:
// 30.0, 33.7, 37.4, then 31.1 ms. A hundred samples thus cover the 10 ms tick in steps of 0.1 ms.
void pageBehindAnUnansweredOne(int samples)
{
    Scoreboards scoreboards(1);
    Boards::Board &board = scoreboards.boards->boards[0];
    BenchSamples afterAnswer, tick;
    for (int sample = 0; sample < samples; ++sample) {
        // Set before the document is shown, or the page could be answered before the hold applies.
        board.holdNextPage = true;
        const int pages = board.pages.load();
        scoreboards.show(runDocument(100 + sample % 800));
        MivaroTest::waitUntil([&] { return board.pages.load() > pages; }, 5000);
        // The next page waits behind the unanswered one.
        const int commands = board.commands.load();
        scoreboards.show(runDocument(2000 + sample % 800));
        // The answer comes at every phase of the controller's 10 ms tick.
        QThread::usleep(ulong(30000 + (sample * 3700) % 10000));
        board.releaseHeld = true;
        MivaroTest::waitUntil([&] { return board.commands.load() > commands; }, 5000);
        // Both times are stamped in the boards' thread, so neither this thread's waiting nor its
        // wake-up is included.
        afterAnswer.add(board.lastCommandNs.load() - board.releasedNs.load());
        tick.add(10 * 1000 * 1000);
        // Waits for the second page too. Arriving later, it could be taken for the next sample's
        // page and use up its hold.
        MivaroTest::waitUntil([&] { return board.pages.load() >= pages + 2; }, 5000);
        QThread::msleep(5);
    }
    printBenchRow("9 queued page, answer to its send", afterAnswer, tick, 1.0, 1.0);
    printBenchNote("  baseline: one wait tick", QStringLiteral("10 ms"));
}

void documentStream(int seconds)
{
    Scoreboards scoreboards(MaxBoards);
    Boards &boards = *scoreboards.boards;
    const int documents = seconds * 50;
    const qint64 start = Bench::nowNs();
    for (int k = 0; k < documents; ++k) {
        scoreboards.show(runDocument(100 + k));
        // Due times count from the start, not from the previous document, so a late one does not
        // delay the rest: the first slot ends at 20 ms, the fiftieth at 1 s.
        const qint64 due = start + qint64(k + 1) * 20 * 1000 * 1000;
        while (Bench::nowNs() < due)
            QThread::usleep(500);
    }
    // With 10 seconds there are 500 documents, numbered 100 to 599, so this is the page of 599.
    const QByteArray last = page117(runDocument(100 + documents - 1));
    const qint64 sent = Bench::nowNs();
    MivaroTest::waitUntil(
        [&] {
            for (int k = 0; k < MaxBoards; ++k) {
                if (boards.lastPage(k) != last)
                    return false;
            }
            return true;
        },
        10000);
    const qint64 settled = Bench::nowNs() - sent;
    int onLast = 0, fewest = INT_MAX, most = 0;
    // Checked again board by board, as the wait above may have ended by its 10 s limit. A board
    // may get fewer pages than there were documents; what counts is the page it ends on.
    for (int k = 0; k < MaxBoards; ++k) {
        onLast += boards.lastPage(k) == last;
        fewest = std::min(fewest, boards.pagesAt(k));
        most = std::max(most, boards.pagesAt(k));
    }
    printBenchNote("9 50 documents/s for 10 s, 8 boards",
                   QStringLiteral("%1 documents in %2 s: %3 of 8 boards ended on the last (%4 ms after it), "
                                  "%5 to %6 pages a board")
                       .arg(documents)
                       .arg(seconds)
                       .arg(onLast)
                       .arg(settled / 1000000)
                       .arg(fewest)
                       .arg(most));
}

} // namespace

int main(int argc, char **argv)
{
    // A home of its own, so that the benchmark never touches the user's data folder.
    QTemporaryDir home;
    // Set before any settings path is worked out, because each Scoreboards writes its settings
    // file through DataFolder.
    qputenv("HOME", home.path().toUtf8());
    qputenv("MIVARO_LOOPBACK_ONLY", "1");
    QDir().mkpath(home.path() + QStringLiteral("/Documents/Mivaro"));
    QCoreApplication app(argc, argv);
    // A debug line per repeat and acknowledgement would flood the table.
    QLoggingCategory::setFilterRules(QStringLiteral("mivaro.scoreboard.debug=false"));
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    // The parts run one after another, and each closes its boards on return, so the next can bind
    // the same addresses and port.
    documentToPage(1, quick ? 50 : 500);
    documentToPage(MaxBoards, quick ? 50 : 500);
    pageBehindAnUnansweredOne(quick ? 10 : 100);
    documentStream(quick ? 2 : 10);
    return 0;
}

#include "benchscoreboards.moc"
