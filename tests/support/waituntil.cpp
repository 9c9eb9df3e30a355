/*
 * Tests a condition between rounds of this thread's event loop; the condition comes before the
 * clock, so one that already holds succeeds even with a zero timeout.
 */
#include "waituntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace MivaroTest {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    // The wait below sleeps until some event arrives, so without this tick an idle thread would
    // never notice the timeout.
    wake.start(std::min(timeoutMs, 20));
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return true;
}

} // namespace MivaroTest
