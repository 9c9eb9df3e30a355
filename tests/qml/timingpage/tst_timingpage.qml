import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The timing page in the main window over the real start-up objects.
TestCase {
    id: testCase
    name: "TimingPage"
    when: windowShown

    property var window: null

    function initTestCase() {
        mivaroHarness.arm();
    }

    function openMainWindow() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        var created = createTemporaryObject(component, null);
        verify(created !== null);
        created.visibility = Window.Windowed;
        created.width = 1400;
        created.height = 800;
        tryCompare(created, "width", 1400);
        tryCompare(created, "active", true);
        return created;
    }
    function part(name) {
        var found = findChild(window, name);
        verify(found !== null, name);
        return found;
    }
    function shot(name) {
        var item = part("tarselForm");
        var done = false;
        item.grabToImage(function (result) {
            result.saveToFile(artifactsFolder + "/" + name + ".png");
            done = true;
        });
        tryVerify(function () { return done; }, 5000);
    }

    function init() {
        window = openMainWindow();
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        window = null;
    }

    function test_pageParts() {
        var page = part("tarselForm");
        // This build has no server link: the page is usable at once.
        compare(page.startup, false);
        compare(part("disabledRect").visible, false);
        compare(part("startButton").text, "СТАРТ (F4)");
        compare(part("disableStartButton").text, "ОТМЕНА СТАРТА (F8)");
        compare(part("stopButton").text, "ЗАКРЫТЬ (F6)");
        compare(part("clearRunButton").text, "РЕСТАРТ (F10)");
        compare(part("clearScoreboardButton").text, "СБРОС ТАБЛО");
        compare(part("activateAutoStartButton").text, "АВТОСТАРТ");
        // Offline main controller: only the close button works; the scoreboard reset
        // waits for a scoreboard.
        compare(part("startButton").enabled, false);
        compare(part("disableStartButton").enabled, false);
        compare(part("clearRunButton").enabled, false);
        compare(part("activateAutoStartButton").enabled, false);
        compare(part("stopButton").enabled, true);
        compare(part("clearScoreboardButton").enabled, false);
        compare(part("clearScoreboardButton").opacity, 0);
        compare(part("offlineCover").visible, true);
        // Drag views and beam rows at start.
        compare(part("leftResults").visible, true);
        compare(part("rightResults").visible, true);
        compare(part("leftResultsSprint").visible, false);
        compare(part("finishLimitBeams").visible, false);
        compare(part("_60ftBeams").visible, true);
        compare(part("leftResults").title, "Левая полоса");
        compare(part("rightResults").title, "Правая полоса");
        compare(part("preStage").moduleName, "PRE-STAGE");
        compare(part("_18mBeams").moduleName, "1/8 Mile");
        compare(part("cbRunKind").currentIndex, 0);
        compare(part("cbTargetRace").visible, false);
        compare(part("cbFinalBracketClass").visible, false);
        compare(part("ticketControl").visible, true);
        shot("timingpage-1400x800");
    }
}
