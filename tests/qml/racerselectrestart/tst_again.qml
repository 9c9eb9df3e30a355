import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The start after tst_first.qml, a new process on its data folder: the box stays
// unticked and the first race list, asked for at start, already holds the finished race.
TestCase {
    id: testCase
    name: "RacesListStartedAgain"
    when: windowShown

    function initTestCase() {
        mivaroHarness.arm();
    }

    function test_finishedRaceInTheFirstList() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        var window = createTemporaryObject(component, null);
        verify(window !== null);
        window.visibility = Window.Windowed;
        var dialog = findChild(window, "selectRaceDialog");
        compare(dialog.hideArchiveBox.checked, false);
        tryVerify(function () { return dialog.visible && dialog.lv.count > 0; }, 15000, "no race list");
        verify(dialog.racesList.some(function (race) { return race.raceUuid === raceFixture.uuids.archiveRace; }),
               JSON.stringify(dialog.racesList));
        compare(dialog.hideArchiveBox.checked, false);
    }
}
