#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// SIGTERM and SIGINT turned into a call on the loop's thread. The handler goes in when
// this is created, first of all in a program, so that a signal during start-up is not
// lost; the loop hears of it once the application object exists and listen() was called.
// One per process.
class TerminationSignals
{
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Once the application object exists: `onSignal` runs on its loop at each signal
    // (by default the loop quits with 0, as closing the window does).
    void listen(std::function<void()> onSignal = {});

    // Whether a signal arrived.
    static bool requested();

private:
    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
