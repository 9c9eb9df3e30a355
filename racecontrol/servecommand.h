#pragma once

#include <QStringList>

// The program's commands: `serve`, `import` and `add-key`. Each returns the exit
// code: 0 done, 2 with the reason on standard error for a bad option, file,
// address or port, or a store that cannot be opened.
namespace RaceControlCommands {

int run(const QStringList &arguments);

} // namespace RaceControlCommands
