/*
 * Turns SIGTERM and SIGINT into a byte on a socket pair that the event loop reads, so that the
 * real work runs outside the signal handler. The constructor makes the pair and installs the
 * handler; listen() adds the notifier later, once an application object exists. A byte written in
 * between waits in the socket and wakes the notifier when the loop runs.
 */
#include "terminationsignals.h"

#include "applog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};
volatile std::sig_atomic_t terminationRequested = 0;

extern "C" void terminationSignal(int)
{
    // Only async-signal-safe work here: the loop reads the byte and acts.
    terminationRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qCWarning(lcApp) << "start-up: no socket pair for SIGTERM and SIGINT; they end the program at once";
        return;
    }
    struct sigaction action = {};
    action.sa_handler = terminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    m_installed = true;
}

void TerminationSignals::listen(std::function<void()> onSignal)
{
    if (!m_installed)
        return;
    if (!onSignal)
        onSignal = [] { QCoreApplication::quit(); };
    m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [onSignal] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        onSignal();
    });
}

bool TerminationSignals::requested()
{
    return terminationRequested != 0;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    // The default actions return before the sockets close, so a later signal no longer writes to
    // them.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    m_notifier.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}
