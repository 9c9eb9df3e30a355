#pragma once

#include "testharness.h"

class QObject;

namespace MivaroTest {

// Runs the tst_*.qml files of sourceDir as quick_test_main_with_setup does, with
// the environment of prepareEnvironment() and the strict message handler: a QML
// warning or TypeError that no TestCase announced with ignoreWarning fails the run.
// The runner starts its log (replacing message handlers) only when a TestCase
// runs, so each TestCase begins with
//     function initTestCase() { mivaroHarness.arm() }
// which puts the strict handler in front; a run where no TestCase armed it fails.
// setup gets the usual slots (applicationAvailable, qmlEngineAvailable(QQmlEngine*),
// cleanupTestCase) when it has them.
int runQuickTests(int argc, char **argv, const char *name, const char *sourceDir, QObject *setup);

} // namespace MivaroTest

#define MIVARO_QUICK_TEST_MAIN_WITH_SETUP(name, SetupClass)                                                  \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        MivaroTest::prepareEnvironment();                                                                    \
        SetupClass setup;                                                                                    \
        return MivaroTest::runQuickTests(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                  \
    }
