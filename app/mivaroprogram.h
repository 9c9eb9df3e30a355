#pragma once

#include "startup.h"

// The timing program from its first line to its exit code: the data folder and the
// single-instance lock, the process-wide preparations, the application object, the
// start-up objects with the screens and the event loop. SIGTERM and SIGINT end the loop as closing
// the window does.
namespace MivaroProgram {

struct Options
{
    Startup::Options startup{true};
    // false: return 0 once everything is created and the main window loaded,
    // without running the event loop.
    bool runEventLoop = true;
};

// 0 when another instance holds the lock, 1 when the data folder or the lock
// cannot be made, else what the event loop returns (-1 without a main window).
int run(int argc, char **argv, const Options &options = {});

} // namespace MivaroProgram
