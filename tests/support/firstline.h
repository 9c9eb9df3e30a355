#pragma once

#include <QByteArray>
#include <QProcess>

namespace MivaroTest {

// Waits for a just started helper program to come up and print its first line, and
// tells whether that line is `expected` (the simulators say "ready" once they listen).
inline bool startedAndSaid(QProcess &process, const QByteArray &expected, int startMs = 5000,
                           int lineMs = 10000)
{
    if (!process.waitForStarted(startMs))
        return false;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(lineMs))
            return false;
    }
    return process.readLine().trimmed() == expected;
}

} // namespace MivaroTest
