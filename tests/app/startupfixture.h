#pragma once

#include "loopbacksim.h"
#include "startup.h"
#include "testharness.h"

#include <QtTest>

// What a test of start-up needs: the console's settings on this process's loopback
// addresses (the timing link probes as soon as it exists), and the warnings start-up
// gives in this build: one per part not built yet, and the key kept in memory
// without a secret service (the tests run without a session bus).
namespace StartupFixture {

inline void expectStartupWarnings()
{
    for (const QString &line : Startup::partsLeftOut())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(line));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^API key store: no secret service")));
}

} // namespace StartupFixture
