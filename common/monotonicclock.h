#pragma once

#include <QtGlobal>

// Milliseconds since the first call, on a clock that never jumps: what the links
// time their online rules and refreshes on.
namespace MonotonicClock {

qint64 nowMs();

} // namespace MonotonicClock
