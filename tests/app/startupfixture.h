#pragma once

#include "loopbacksim.h"
#include "startup.h"
#include "testharness.h"

#include <QtTest>

// What a test of start-up needs: the console's settings on this process's loopback
// addresses (the timing link probes as soon as it exists), and the one warning
// start-up gives here: the key kept in memory without a secret service (the tests
// run without a session bus).
namespace StartupFixture {

inline void expectStartupWarnings()
{
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^API key store: no secret service")));
}

} // namespace StartupFixture
