import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The first start of two on one data folder: the operator unticks "Скрыть завершенные"
// in the race list of the start-up, and the finished race is listed. The next start
// (tst_again.qml, a new process) lists it at once.
TestCase {
    id: testCase
    name: "RacesListFirstStart"
    when: windowShown

    function initTestCase() {
        mivaroHarness.arm();
    }

    function test_hideBoxUnticked() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        var window = createTemporaryObject(component, null);
        verify(window !== null);
        window.visibility = Window.Windowed;
        window.width = 1400;
        window.height = 900;
        tryCompare(window, "active", true);
        var dialog = findChild(window, "selectRaceDialog");
        tryVerify(function () { return dialog.visible && dialog.lv.count > 0; }, 15000, "no race list");
        waitForRendering(window.contentItem);
        var hide = dialog.hideArchiveBox;
        compare(hide.checked, true);
        verify(!dialog.racesList.some(function (race) { return race.raceUuid === raceFixture.uuids.archiveRace; }));
        mouseClick(hide);
        compare(hide.checked, false);
        tryVerify(function () {
            return dialog.racesList.some(function (race) { return race.raceUuid === raceFixture.uuids.archiveRace; });
        }, 10000, "the finished race");
        // The setting reaches the file about half a second after the change.
        wait(1200);
    }
}
