#pragma once

#include <functional>

namespace MivaroTest {

// Runs the event loop of this thread until `done` holds or `timeoutMs` passes;
// false on the timeout. It sleeps until an event comes (a timer wakes it now and
// then for conditions that other threads change), so that waiting takes no core
// from the threads being measured or fuzzed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

} // namespace MivaroTest
