/*
 * Keeps one process-wide timer, started by a static initialiser on the first call.
 */
#include "monotonicclock.h"

#include <QElapsedTimer>

namespace MonotonicClock {

qint64 nowMs()
{
    static QElapsedTimer clock;
    static const bool started = (clock.start(), true);
    Q_UNUSED(started)
    return clock.elapsed();
}

} // namespace MonotonicClock
