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

extern "C" void terminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the loop reads the byte and quits.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

// SIGTERM and SIGINT quit the event loop (exit code 0), as closing the window does.
class TerminationSignals
{
public:
    TerminationSignals()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
            qCWarning(lcApp)
                << "start-up: no socket pair for SIGTERM and SIGINT; they end the program at once";
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
            QCoreApplication::quit();
        });
        struct sigaction action = {};
        action.sa_handler = terminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }

    ~TerminationSignals()
    {
        if (!m_notifier)
            return;
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        m_notifier.reset();
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

namespace MivaroProgram {

int run(int argc, char **argv, const Options &options)
{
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
    StartUp::prepareProcess();

    QGuiApplication app(argc, argv);
    TerminationSignals terminationSignals;
    int exitCode = 0;
    {
        StartUp startUp(options.startUp);
        if (options.runEventLoop)
            exitCode = QGuiApplication::exec();
    }
    return exitCode;
}

} // namespace MivaroProgram
