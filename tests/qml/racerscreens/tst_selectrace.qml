import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The race selection dialog with stand-ins for the run models, the run log and the server
// link: what each way of loading hands them, in order, and how the rows look.
TestCase {
    id: testCase
    name: "SelectRaceDialog"
    when: windowShown
    width: 800
    height: 600

    QtObject {
        id: fakeBackEnd
        objectName: "fakeBackEnd"
        property var calls: []
        function loadRaceFromDb(races) {
            calls.push("loadRaceFromDb " + races.map(function (r) { return r.raceUuid; }).join(","));
        }
        function setRacesList(races) {
            calls.push("setRacesList " + races.length);
        }
        function clearAll() {
            calls.push("clearAll");
        }
        function doLoadRace(uuids) {
            calls.push("doLoadRace " + uuids.join(","));
        }
        function loadRacesList(fresh, hideArchive) {
            calls.push("loadRacesList " + fresh + " " + hideArchive);
        }
    }

    // Items are put into a window of their own: the pointer reaches them there.
    Component {
        id: hostWindow
        Window {
            width: 800
            height: 600
            visible: true
        }
    }
    property var host: null

    function initTestCase() {
        mivaroHarness.arm();
    }
    function init() {
        openHost();
    }
    function openHost() {
        host = createTemporaryObject(hostWindow, null);
        verify(host !== null);
        tryCompare(host, "active", true);
    }
    function part(item, name) {
        var found = findChild(item, name);
        verify(found !== null, name);
        return found;
    }
    function races() {
        return [
            {raceUuid: "a", raceName: "Drag <b>Cup</b><br>Day 1", startDate: "2026-05-01", raceState: 0, isLocalSaved: false, isChecked: false},
            {raceUuid: "b", raceName: "Sprint", startDate: "2026-05-02", raceState: 1, isLocalSaved: false, isChecked: false},
            {raceUuid: "c", raceName: "Cached", startDate: "2026-05-03", raceState: 2, isLocalSaved: true, isChecked: false}
        ];
    }
    function makeDialog() {
        var component = Qt.createComponent("qrc:/SelectRaceDialog.qml");
        compare(component.status, Component.Ready, component.errorString());
        var dialog = createTemporaryObject(component, host.contentItem, {
            width: 800, height: 600, visible: true, serverLink: fakeBackEnd, runModel: fakeBackEnd,
            nextModel: fakeBackEnd, logModel: fakeBackEnd, runsLogScreen: null
        });
        verify(dialog !== null);
        dialog.racesList = races();
        fakeBackEnd.calls = [];
        tryCompare(dialog.lv, "count", 3);
        return dialog;
    }
    function row(dialog, index) {
        dialog.lv.forceLayout();
        var item = dialog.lv.itemAtIndex(index);
        verify(item !== null, "row " + index);
        return item;
    }

    function test_rows() {
        var dialog = makeDialog();
        var first = row(dialog, 0);
        compare(part(first, "raceName").text, "Drag <b>Cup</b>\nDay 1");
        compare(part(first, "raceName").textFormat, Text.PlainText);
        compare(part(first, "raceState").text, "Не начата");
        compare(part(row(dialog, 2), "raceState").text, "Завершена");
        // The current row is marked; a race from the local cache stays red even when current.
        compare(first.color.toString(), "#66cdaa");
        compare(row(dialog, 1).color.toString(), "#00000000");
        dialog.lv.currentIndex = 2;
        compare(row(dialog, 2).color.toString(), "#ff0000");
        compare(first.color.toString(), "#00000000");
    }

    function test_loadCurrentWhenNoneChecked() {
        var dialog = makeDialog();
        var r = row(dialog, 1);
        var a = part(r, "rowArea");
        mouseClick(part(row(dialog, 1), "rowArea"));
        compare(dialog.lv.currentIndex, 1);
        mouseClick(dialog.loadButton);
        compare(fakeBackEnd.calls, ["loadRaceFromDb b", "setRacesList 1", "clearAll", "doLoadRace b"]);
        verify(!dialog.visible);
    }

    function test_loadChecked() {
        var dialog = makeDialog();
        mouseClick(part(row(dialog, 2), "useInRace"));
        mouseClick(part(row(dialog, 0), "useInRace"));
        verify(dialog.racesList[0].isChecked);
        verify(dialog.racesList[2].isChecked);
        mouseClick(part(row(dialog, 1), "rowArea"));
        mouseClick(dialog.loadButton);
        // List order, and the highlighted unchecked row is left out.
        compare(fakeBackEnd.calls, ["loadRaceFromDb a,c", "setRacesList 2", "clearAll", "doLoadRace a,c"]);
    }

    function test_doubleClickLoadsThatRace() {
        var dialog = makeDialog();
        mouseClick(part(row(dialog, 0), "useInRace"));
        mouseDoubleClickSequence(part(row(dialog, 1), "rowArea"));
        compare(fakeBackEnd.calls, ["loadRaceFromDb b", "setRacesList 1", "clearAll", "doLoadRace b"]);
        verify(!dialog.visible);
    }

    function test_refresh() {
        var dialog = makeDialog();
        verify(dialog.hideArchiveRaces);
        mouseClick(dialog.reloadRacesListButton);
        mouseClick(dialog.hideArchiveBox);
        compare(fakeBackEnd.calls, ["loadRacesList true true", "loadRacesList true false"]);
        verify(!dialog.hideArchiveRaces);
        mouseClick(dialog.hideArchiveBox);
    }
}
