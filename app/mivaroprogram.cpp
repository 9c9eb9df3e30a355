#include "mivaroprogram.h"

#include "applog.h"
#include "datafolder.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void terminationSignal(int)
{
    // Only async-signal-safe work here: the loop reads the byte and quits.
    terminationRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

// SIGTERM and SIGINT end the program as closing the window does (exit code 0). The
// handler goes in first of all, so that a signal during start-up is not lost; the
// loop hears of it once the application object exists.
class TerminationSignals
{
public:
    TerminationSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
            qCWarning(lcApp)
                << "start-up: no socket pair for SIGTERM and SIGINT; they end the program at once";
            return;
        }
        struct sigaction action = {};
        action.sa_handler = terminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        m_installed = true;
    }

    // Once the application object exists.
    void listen()
    {
        if (!m_installed)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
            QCoreApplication::quit();
        });
    }

    static bool requested() { return terminationRequested != 0; }

    ~TerminationSignals()
    {
        if (!m_installed)
            return;
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        m_notifier.reset();
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }

private:
    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

namespace MivaroProgram {

int run(int argc, char **argv, const Options &options)
{
    TerminationSignals terminationSignals;
    // A new account may have no documents folder yet: make it with its parents.
    const QString dataFolder = DataFolder::path();
    if (!QDir().mkpath(dataFolder)) {
        qCCritical(lcApp).noquote() << "start-up: cannot create the data folder" << dataFolder;
        return 1;
    }
    QLockFile lock(DataFolder::filePath(QLatin1String(DataFolder::lockFile)));
    if (!lock.tryLock(0)) {
        // Another instance runs: leave at once, silently.
        if (lock.error() == QLockFile::LockFailedError)
            return 0;
        qCCritical(lcApp).noquote() << "start-up: cannot take the lock file"
                                    << DataFolder::filePath(QLatin1String(DataFolder::lockFile));
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    Startup::prepareProcess();

    QGuiApplication app(argc, argv);
    terminationSignals.listen();
    int exitCode = 0;
    {
        Startup startup(options.startup);
        // A signal while start-up waited for the key store ended only that wait.
        if (options.runEventLoop && !TerminationSignals::requested())
            exitCode = QGuiApplication::exec();
    }
    return exitCode;
}

} // namespace MivaroProgram
