import QtQuick 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Window 2.15
import QtTest 1.15

// The timing page in the main window over the real start-up objects, with the
// race-control server program, controller-sim, scoreboard-sim and a ticket printer
// beside it. One window for the whole case: the steps build on each other as a race
// day does (list, race, runs).
TestCase {
    id: testCase
    name: "TimingStack"
    when: windowShown

    readonly property string dragRace: "5e95d22d-9ccb-512b-91e7-e0f3711937ed"
    readonly property string motoRace: "fa0f2396-2305-5609-80aa-d4c3445d01f5"
    readonly property string sprintRace: "3f4c1d2e-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
    property var window: null

    function initTestCase() {
        mivaroHarness.arm();
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null);
        verify(window !== null);
        window.visibility = Window.Windowed;
        window.width = 1400;
        window.height = 800;
        tryCompare(window, "width", 1400);
        tryCompare(window, "active", true);
    }
    function cleanupTestCase() {
        controllerSim.stop();
        scoreboardSim.stop();
        // The facades outlive the window: what they still emit while it is taken down
        // must not reach its handlers.
        var listeners = ["runEvents", "startWatcher", "serverEvents", "runDocuments", "raceLoading",
                         "scoreboardPresence", "ticketPrinterPresence"];
        for (var i = 0; i < listeners.length; ++i)
            part(listeners[i]).enabled = false;
        // An open message box's own bindings would read its window as it goes.
        part("msg").close();
        window.destroy();
        window = null;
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
    function lane(laneId) {
        var document = currentRunModel.runResults;
        return document && document[laneId] ? document[laneId] : ({});
    }
    function frames(command) {
        return controllerSim.logged("^frame xbee node=1 command=" + command + " ");
    }
    function waitOnline() {
        tryVerify(function () { return part("startButton").enabled; }, 8000, "the main controller did not come online");
        tryCompare(part("finishBeams"), "syncOk", true, 8000);
    }
    function rowOf(raceUuid) {
        var list = part("selectRaceDialog").racesList;
        for (var i = 0; i < list.length; ++i) {
            if (list[i].raceUuid === raceUuid)
                return i;
        }
        return -1;
    }
    // Picks the race in the dialog by a double click on its row, as the operator does.
    function loadRace(raceUuid) {
        var dialog = part("selectRaceDialog");
        if (!dialog.visible) {
            mouseClick(part("selectRaceButton"));
            tryCompare(dialog, "visible", true, 10000);
        }
        var row = rowOf(raceUuid);
        verify(row >= 0, raceUuid);
        var item = dialog.lv.itemAtIndex(row);
        verify(item !== null);
        var loaded = raceLoads.count;
        mouseDoubleClickSequence(findChild(item, "rowArea"));
        tryCompare(dialog, "visible", false, 5000);
        tryVerify(function () { return raceLoads.count > loaded; }, 10000, "the race did not arrive");
        tryVerify(function () { return Object.keys(currentRunModel.runResults.runUuidsByRaceUuids || {}).indexOf(raceUuid) >= 0; },
                  10000, "the run is not for the race");
    }

    SignalSpy {
        id: raceLoads
        target: hostDataExchanger
        signalName: "raceLoaded"
    }
    SignalSpy {
        id: serverErrors
        target: hostDataExchanger
        signalName: "hostError"
    }

    function test_01_raceListFromTheServer() {
        var page = part("tarselForm");
        tryCompare(page, "startup", false, 15000);
        compare(serverErrors.count, 0);
        var dialog = part("selectRaceDialog");
        tryCompare(dialog, "visible", true, 5000);
        compare(dialog.racesList.length, 3);
        verify(rowOf(sprintRace) >= 0);
        var row = rowOf(dragRace);
        verify(row >= 0);
        compare(findChild(dialog.lv.itemAtIndex(row), "raceName").text, "Демо-драг\nФинал сезона");
        verify(rowOf(motoRace) >= 0);
        shot("timingstack-race-list");
    }

    // controller-sim plays the drag installation from here on, online and synchronised.
    function ensureSim() {
        if (controllerSim.logged("^script ") < 0 || !tarselSystem.mainController.isOnline) {
            verify(controllerSim.start("xbee"), "controller-sim did not start");
            controllerSim.script("sync 8000\ntree full 100");
        }
        waitOnline();
        var tree = part("xmasTree");
        if (tree.treePro !== 1) {
            // FULL prepares the start (38, 38, 51): let it end before a step counts frames.
            var prepared = frames(51);
            mouseClick(part("textFull"));
            tryVerify(function () { return frames(51) > prepared; }, 5000, "no start preparation after FULL");
        }
        tryVerify(function () { return tarselSystem.mainController.startKind === "FULL"; }, 3000, "startKind");
    }
    // The lanes' racers as the start watcher gives them: the number into the field, then
    // looked up in the race's registrations.
    function setRacers(leftNum, rightNum) {
        var pairs = [[part("leftRacer"), leftNum, "left"], [part("rightRacer"), rightNum, "right"]];
        for (var i = 0; i < pairs.length; ++i) {
            var selector = pairs[i][0];
            selector.reset();
            if (pairs[i][1] === "")
                continue;
            selector.searchText.text = pairs[i][1];
            selector.searchText.updateRacerCommon(false);
        }
        for (var j = 0; j < pairs.length; ++j) {
            var laneId = pairs[j][2], num = pairs[j][1];
            tryVerify(function () {
                var racer = lane(laneId).racerData;
                return num === "" ? !racer || !racer.num : !!racer && racer.num === num;
            }, 5000, "racer " + num + " not in the " + laneId + " lane");
        }
    }
    // Lines of controller-sim's log from `from` on.
    function logLines(from) {
        return controllerSim.log().split("\n").slice(from);
    }
    function logLength() {
        return controllerSim.log().split("\n").length - 1;
    }
    // A run by the lights on F4, timed by the script; waits for both lanes' finish.
    function runByTheLights(script, leftEt, rightEt) {
        controllerSim.script("run " + script + "\nanswers 5000");
        var starts = frames(24);
        keyClick(Qt.Key_F4);
        tryVerify(function () { return frames(24) > starts; }, 5000, "no start by the lights");
        if (leftEt !== undefined)
            tryVerify(function () { return lane("left").etValue === leftEt; }, 25000, "left lane finish");
        if (rightEt !== undefined)
            tryVerify(function () { return lane("right").etValue === rightEt; }, 25000, "right lane finish");
    }
    function shown(view, valueId) {
        var value = findChild(part(view), valueId);
        verify(value !== null, view + " " + valueId);
        return value.text;
    }

    function test_02_dragRaceLoaded() {
        loadRace(dragRace);
        // The short name: the text before the first line break.
        tryCompare(part("currentRaceName"), "text", "Демо-драг", 5000);
        compare(part("leftResults").visible, true);
        compare(part("rightResults").visible, true);
        compare(part("leftResultsMotoGymkhana").visible, false);
        compare(part("_60ftBeams").visible, true);
        compare(part("_18mBeams").visible, true);
        compare(part("finishLimitBeams").visible, false);
        // One race: no target list; the race is kept for a server failure.
        compare(part("cbTargetRace").visible, false);
        verify(consoleFiles.exists("lastrace.json"));
        compare(serverErrors.count, 0);
        shot("timingstack-drag-race");
    }

    function test_03_dragRunStoredAndJournalled() {
        ensureSim();
        setRacers("101", "102");
        var runUuid = currentRunModel.runResults.runUuidsByRaceUuids[dragRace];
        verify(!!runUuid);
        var logRows = runLogModel.rowCount();
        runByTheLights("450 1800 9000 470 1850 9100", 9000, 9100);
        // The lane values on screen are the script's.
        tryCompare(part("leftResults"), "title", "Левая полоса - WINNER", 5000);
        compare(part("rightResults").title, "Правая полоса");
        var expected = {leftResults: ["00.450", "01.800", "09.000", "09.450"],
                        rightResults: ["00.470", "01.850", "09.100", "09.570"]};
        var ids = ["rtValue", "_60ftValue", "etValue", "etRtValue"];
        for (var view in expected) {
            for (var k = 0; k < ids.length; ++k)
                tryCompare(findChild(part(view), ids[k]), "text", expected[view][k], 5000);
            verify(shown(view, "spdValue") !== "- - -");
            compare(shown(view, "dialInDelta"), "- - -");
        }
        tryVerify(function () { return controllerSim.logged("^winner lane=0$") === 1; }, 5000, "one winner");
        shot("timingstack-drag-finished");

        var stops = frames(37);
        keyClick(Qt.Key_F6);
        tryVerify(function () { return frames(37) > stops; }, 5000, "no stop after F6");
        tryCompare(part("leftRacer").searchText, "activeFocus", true, 3000);
        // One run-log row, one stored run with both lanes and its hits.
        tryVerify(function () { return runLogModel.rowCount() === logRows + 1; }, 5000, "run-log row");
        var runs = [];
        tryVerify(function () {
            runs = consoleFiles.storeRows("SELECT leftResultUuid, rightResultUuid, winner FROM runs WHERE uuid = ? AND raceUuid = ?",
                                          [runUuid, dragRace]);
            return runs.length > 0;
        }, 10000, "the run was not stored");
        compare(runs.length, 1);
        compare(runs[0][2], 0);
        var lanes = [[runs[0][0], "101", 450, 9000], [runs[0][1], "102", 470, 9100]];
        for (var i = 0; i < lanes.length; ++i) {
            var result = consoleFiles.storeRows("SELECT startNum, rt, et FROM drag_result WHERE uuid = ?", [lanes[i][0]]);
            compare(result.length, 1, "lane result " + lanes[i][1]);
            compare(result[0], lanes[i].slice(1));
        }
        var hits = consoleFiles.storeRows("SELECT count(*) FROM hits WHERE runUuid = ?", [runUuid]);
        verify(hits[0][0] >= 8, "hits stored: " + hits[0][0]);
        // Its journal line reached the server, which now keeps the run.
        var atServer = [];
        tryVerify(function () {
            atServer = raceServer.serverRuns(dragRace).filter(function (run) { return run.runUuid === runUuid; });
            return atServer.length > 0;
        }, 15000, "the server does not keep the run");
        compare(atServer.length, 1);
        compare(atServer[0].leftResult.startNum, "101");
        compare(atServer[0].rightResult.et, 9100);
        compare(raceServer.printRequests().length, 0);
        compare(controllerSim.logged("^fail "), 0);
        storedRun = runUuid;
    }

    // The run of test_03, timed and stored here; the run log's checks take it.
    property string storedRun: ""
    // A run another console of the race timed: the server keeps it, this console's store does not.
    readonly property string serverOnlyRun: "9a7b6c5d-4e3f-4a2b-9c1d-0e1f2a3b4c5d"
    function serverLane(resultUuid, regUuid, num, rt, et, state) {
        return {resultUuid: resultUuid, racerUuid: null, carUuid: null, regUuid: regUuid, startNum: num,
                rt: rt, _60ft: null, et: et, _18Mile: null, limitSwitch: null, partialFinish: null,
                dialInDelta: null, dialInTime: 0, etRt: rt + et, spd: null, resultState: state};
    }
    function serverOnlyItem() {
        return {action: "addNewRun", data: {
            raceUuid: dragRace, runUuid: serverOnlyRun, runKind: 0, runName: "Заезд № 90", raceName: "Демо-драг",
            start: "2026-06-21T09:00:00.500", startUTC: "2026-06-21T06:00:00Z", classUuid: "", winner: 1,
            finalBracketData: {},
            left: serverLane("5b1e0c6a-1f2d-4e3c-8b4a-1a2b3c4d5e01", "6a99b1a6-b446-587a-bc2c-751fcbecc221", "115", 480, 9300, 4),
            right: serverLane("5b1e0c6a-1f2d-4e3c-8b4a-1a2b3c4d5e02", "755e8f98-c5d9-5000-b5c4-9374a5bf9de7", "116", 460, 9200, 3)}};
    }

    // The run log's rows built now, by run UUID.
    function logRows() {
        var list = part("runsLogListView");
        list.forceLayout();
        var found = {};
        var children = list.contentItem.children;
        for (var i = 0; i < children.length; ++i) {
            var row = children[i];
            if (row.objectName === "runRowDelegate" && row.runItem)
                found[row.runItem.runUuid] = row;
        }
        return found;
    }
    function logRow(runUuid) {
        var row;
        tryVerify(function () { row = logRows()[runUuid]; return row !== undefined; }, 10000, "no row of run " + runUuid);
        return row;
    }
    // A row's action button, shown as the mouse is over the row.
    function rowButton(row, name) {
        mouseMove(row, row.width / 2, 10);
        tryCompare(findChild(row, "actionButtons"), "visible", true, 3000);
        var button = findChild(row, name);
        verify(button !== null, name);
        return button;
    }
    function storedLane(runUuid, side) {
        return consoleFiles.storeRows("SELECT d.startNum, d.resultState, r.isDeleted FROM runs r JOIN drag_result d ON d.uuid = r." + side
                                      + "ResultUuid WHERE r.uuid = ? AND r.raceUuid = ?", [runUuid, dragRace]);
    }
    function atServer(runUuid) {
        var runs = raceServer.serverRuns(dragRace).filter(function (run) { return run.runUuid === runUuid; });
        return runs.length === 1 ? runs[0] : null;
    }
    // Opens the stored run in the edit window from its row's "4"; the window once the
    // archive run holds it as the store gives it, with its hits and the lanes as listed.
    function openEdit(runItem) {
        mouseClick(rowButton(logRow(runItem.runUuid), "editRunHits"));
        var editWindow = part("editRunLoader").item;
        verify(editWindow !== null);
        tryCompare(editWindow, "visible", true, 5000);
        compare(editWindow.raceFilterValue, dragRace);
        var archive = editWindow.runControl.runDataModel;
        compare(archive, runLogModel.runDataModel);
        tryVerify(function () {
            var document = archive.runResults;
            return document.runUuid === runItem.runUuid && !!document.left && (document.left.hitsList || []).length > 0
                    && document.left.racerData.num === runItem.left.racerData.num
                    && document.right.resultCode === runItem.right.resultCode;
        }, 10000, "the stored run was not opened");
        return editWindow;
    }
    // In the edit window, as the operator does: another racer in the left lane, a state
    // forced on the right one.
    function editLanes(editWindow, leftNum, rightState) {
        var control = editWindow.runControl;
        var field = control.leftRacer.searchText;
        field.text = leftNum;
        field.updateRacerCommon(false);
        var status = findChild(control.rightResults, "racerStatus");
        verify(status !== null);
        status.currentIndex = rightState;
        status.activated(rightState);
        var archive = control.runDataModel;
        tryVerify(function () {
            var document = archive.runResults;
            return document.left.racerData.num === leftNum && document.right.resultCode === rightState;
        }, 5000, "the edit did not reach the archive run");
        compare(control.leftRacer.currentItem.num, leftNum);
    }

    // The run log of the race loaded from the server: a run only the server keeps is not
    // editable; the console's stored run is edited ("Отмена" changes nothing, "Сохранить"
    // replaces the row, the stored run and the server's copy), deleted and restored at the
    // store and the server.
    function test_03b_runLogEditAndDelete() {
        verify(storedRun !== "", "no stored run from the drag run");
        compare(raceServer.uploadJournal(dragRace, [serverOnlyItem()]), 200);
        // The store's and the server's answers to a race load race each other, and the log
        // keeps the first copy of a run both deliver: the console's own run is its stored,
        // editable copy when the store answered first, as it does but on a loaded machine,
        // where the operator loads the race again.
        var serverRow = null;
        var row = null;
        for (var attempt = 0; attempt < 5; ++attempt) {
            loadRace(dragRace);
            serverRow = logRow(serverOnlyRun);
            row = logRow(storedRun);
            if (!row.runItem.notEditable)
                break;
        }
        verify(!row.runItem.notEditable, "the stored run is shown as the server's after five loads");
        compare(part("logFilter").currentIndex, 0);
        compare(serverRow.runItem.notEditable, true);
        compare(findChild(findChild(serverRow, "leftLaneBlock"), "numText").text, "115");
        // The two runs, the console's counted once though the server keeps it too.
        tryCompare(part("runsCount"), "text", "2", 5000);
        var listed = row.runItem;
        compare(listed.left.racerData.num, "101");
        compare(listed.right.racerData.num, "102");
        var rightState = listed.right.resultCode;
        compare(storedLane(storedRun, "right")[0][1], rightState);

        // The server's run: "4" disabled, a click opens nothing.
        var serverEdit = rowButton(serverRow, "editRunHits");
        compare(serverEdit.enabled, false);
        mouseClick(serverEdit);
        verify(!part("editRunLoader").item || !part("editRunLoader").item.visible, "the edit window opened");

        // "Отмена" after a change: the row and the store keep the run.
        var editWindow = openEdit(listed);
        compare(editWindow.runControl.leftRacer.currentItem.num, "101");
        editLanes(editWindow, "114", 5);
        mouseClick(findChild(editWindow.contentItem, "cancelEditButton"));
        tryCompare(editWindow, "visible", false, 3000);
        row = logRow(storedRun);
        compare(row.runItem.left.racerData.num, "101");
        compare(row.runItem.right.resultCode, rightState);
        compare(findChild(findChild(row, "leftLaneBlock"), "numText").text, "101");
        compare(storedLane(storedRun, "left")[0][0], "101");
        compare(storedLane(storedRun, "right")[0][1], rightState);

        // "5", Yes: grey, only under "Удалённые заезды"; the mark at the store and the
        // server. The journal goes in order: with the mark in, the cancelled edit would be too.
        var filter = part("logFilter");
        mouseClick(rowButton(row, "removeRun"));
        var dialog = part("confirmDeleteDialog");
        compare(dialog.message, "Точно удалить?");
        compare(dialog.runUuid, storedRun);
        dialog.click(StandardButton.Yes);
        // Nothing changes before the store has answered.
        compare(row.runItem.isDeleted, 0);
        tryVerify(function () { return logRows()[storedRun] === undefined; }, 5000, "the deleted run is still listed");
        verify(logRows()[serverOnlyRun] !== undefined);
        filter.currentIndex = filter.count - 1;
        compare(filter.currentText, "Удалённые заезды");
        row = logRow(storedRun);
        verify(Qt.colorEqual(row.color, "grey"), String(row.color));
        compare(row.opacity, 0.25);
        compare(Object.keys(logRows()).join(","), storedRun);
        compare(storedLane(storedRun, "left")[0][2], 1);
        var served = null;
        tryVerify(function () { served = atServer(storedRun); return !!served && served.isDeleted === 1; }, 15000,
                  "the server does not hold the mark");
        compare(served.leftResult.startNum, "101");
        compare(served.rightResult.resultState, rightState);

        // Restored from there: back in the list, at the store and at the server.
        mouseClick(rowButton(row, "removeRun"));
        dialog = part("confirmDeleteDialog");
        compare(dialog.message, "Восстановить заезд?");
        dialog.click(StandardButton.Yes);
        tryVerify(function () { return logRows()[storedRun] === undefined; }, 5000, "the restored run is still under the deleted ones");
        filter.currentIndex = 0;
        row = logRow(storedRun);
        compare(row.opacity, 1);
        compare(row.runItem.isDeleted, 0);
        compare(storedLane(storedRun, "left")[0][2], 0);
        tryVerify(function () { served = atServer(storedRun); return !!served && served.isDeleted === 0; }, 15000,
                  "the server does not hold the restore");

        // "Сохранить": the row, the store and the server hold the edited run.
        editWindow = openEdit(row.runItem);
        editLanes(editWindow, "113", 8);
        mouseClick(findChild(editWindow.contentItem, "saveRunButton"));
        tryCompare(editWindow, "visible", false, 3000);
        tryVerify(function () {
            var shown = logRows()[storedRun];
            return !!shown && shown.runItem.left.racerData.num === "113" && shown.runItem.right.resultCode === 8;
        }, 5000, "the row was not replaced");
        row = logRow(storedRun);
        compare(row.runItem.isDeleted, 0);
        compare(findChild(findChild(row, "leftLaneBlock"), "numText").text, "113");
        compare(findChild(findChild(row, "rightLaneBlock"), "numText").text, "102");
        compare(findChild(findChild(row, "rightLaneBlock"), "stateValue").text, "Дисквалификация");
        compare(findChild(findChild(row, "leftLaneBlock"), "resultValue_ET").text, "09.000");
        tryVerify(function () {
            var left = storedLane(storedRun, "left"), right = storedLane(storedRun, "right");
            return left.length === 1 && left[0][0] === "113" && right.length === 1 && right[0][1] === 8;
        }, 10000, "the store does not hold the edit");
        compare(storedLane(storedRun, "right")[0][0], "102");
        compare(consoleFiles.storeRows("SELECT count(*) FROM runs WHERE uuid = ?", [storedRun])[0][0], 1);
        tryVerify(function () {
            served = atServer(storedRun);
            return !!served && served.leftResult.startNum === "113" && served.rightResult.resultState === 8;
        }, 15000, "the server does not hold the edit");
        compare(served.leftResult.regUuid, "caa94cbc-1515-59fe-aa35-e3674bf61080");
        compare(served.rightResult.startNum, "102");
        compare(served.leftResult.et, 9000);
        compare(served.isDeleted, 0);
        verify(atServer(serverOnlyRun) !== null);
        compare(serverErrors.count, 0);
    }

    // Copies on close reach the ticket printer through the server as "printTicket"
    // frames: one frame per close, carrying the copies for the lanes that finished.
    property int printsSoFar: 0
    function test_04_copiesAtTheServer_data() {
        return [
            {tag: "both lanes finished", racers: ["103", "104"], script: "430 1700 8800 440 1750 8900",
             count: 3, copies: 3},
            {tag: "right lane unfinished", racers: ["105", "106"], script: "430 1700 8800 - - -",
             count: 3, copies: 2}
        ];
    }
    function test_04_copiesAtTheServer(data) {
        ensureSim();
        // Announced by its hellos through the server.
        tryVerify(function () { return window.ticketPrint.remotePrinterOnline; }, 15000, "the ticket printer is not online");
        // Every earlier frame was acknowledged: none came again.
        compare(raceServer.printRequests().length, printsSoFar);
        window.applicationSettings.printTicketOnClose = true;
        window.applicationSettings.printCount = data.count;
        setRacers(data.racers[0], data.racers[1]);
        var runUuid = currentRunModel.runResults.runUuidsByRaceUuids[dragRace];
        runByTheLights(data.script, 8800, data.copies === data.count ? 8900 : undefined);
        tryVerify(function () { return currentRunModel.lastFullRunResults.left.finLaneTimestamp > 0; }, 5000);
        keyClick(Qt.Key_F6);
        tryVerify(function () { return raceServer.printRequests().length > printsSoFar; }, 10000, "no print request at the server");
        printsSoFar += 1;
        var frame = raceServer.printRequests()[printsSoFar - 1];
        compare(frame.printCount, data.copies);
        compare(frame.data.runUuid, runUuid);
        compare(frame.data.left.racerData.num, data.racers[0]);
        verify(frame.apiKey === undefined, "the server relays no key");
        window.applicationSettings.printTicketOnClose = false;
        window.applicationSettings.printCount = 1;
    }

    // The swap exchanges the lanes and prepares the start again: 38, 38, 51.
    function test_05_swapPreparesTheStart() {
        ensureSim();
        setRacers("107", "108");
        // Choosing the racers prepared the start too: a cancel sent after them, once at
        // the simulator, shows that those frames are all out.
        var cancels = frames(50);
        tarselSystem.disableStart();
        tryVerify(function () { return frames(50) > cancels; }, 5000, "no cancel");
        var leftItem = part("leftRacer").currentItem, rightItem = part("rightRacer").currentItem;
        verify(!!leftItem && !!leftItem.regUuid && !!rightItem && leftItem.regUuid !== rightItem.regUuid,
               "the racers are not the registered ones");
        var from = logLength();
        mouseClick(part("switchRacers"));
        compare(part("leftRacer").currentItem, rightItem);
        compare(part("rightRacer").currentItem, leftItem);
        compare(part("leftRacer").currentItem.num, "108");
        compare(part("rightRacer").currentItem.num, "107");
        tryVerify(function () { return lane("left").racerData && lane("left").racerData.num === "108"; }, 5000, "lanes not swapped");
        compare(lane("right").racerData.num, "107");
        // FULL tree, both lanes numbered, no dial-in: pro flag 0, handicap 0, p3 keepFS (1);
        // then the automatic start values 600, 11000, 1100.
        var prepare = "7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00 AA 55 00 01 26 00 00 00 00 00 00 01 00 DE AD 42";
        var autoStart = "7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00 AA 55 00 01 33 58 02 F8 2A 00 00 4C 04 DE AD 6A";
        // The selections' own start preparations (one lane numbered, then both) may still
        // be reaching the log: the swap's are the last three frames once they are in.
        var order = [];
        var sent = [];
        tryVerify(function () {
            order = [];
            sent = [];
            var lines = logLines(from);
            for (var i = 0; i < lines.length; ++i) {
                var frame = /^frame xbee node=1 command=(38|51) /.exec(lines[i]);
                if (frame)
                    order.push(frame[1]);
                // The command byte stands at offset 21, after the node at 20.
                var datagram = /^rx 1309 \S+ ((?:[0-9A-F]{2} ){20}01 (26|33) .*)$/.exec(lines[i]);
                if (datagram)
                    sent.push(datagram[1]);
            }
            return order.slice(-3).join(",") === "38,38,51" && sent.slice(-3).join(",") === [prepare, prepare, autoStart].join(",");
        }, 5000, "no 38, 38, 51 after the swap");
        sent = sent.slice(-3);
        compare(sent, [prepare, prepare, autoStart]);
    }

    // A moto gymkhana race: its views and beam rows, its beam parameters in the next
    // pings' command 10 to every node, and a run's values on screen.
    function test_06_motoGymkhanaRace() {
        ensureSim();
        loadRace(motoRace);
        tryCompare(part("currentRaceName"), "text", "Демо-мотоджимхана", 5000);
        compare(part("leftResultsMotoGymkhana").visible, true);
        compare(part("rightResultsMotoGymkhana").visible, true);
        compare(part("leftResults").visible, false);
        compare(part("finishLimitBeams").visible, true);
        compare(part("_60ftBeams").visible, false);
        var from = logLength();
        var nodes = [1, 2, 3, 4, 5, 12];
        tryVerify(function () {
            var text = logLines(from).join("\n");
            return nodes.every(function (node) {
                return new RegExp("^frame xbee node=" + node + " command=10 p1=2000 p2=0 p3=3$", "m").test(text);
            });
        }, 12000, "no command 10 with the moto gymkhana beam parameters");
        var node1 = "7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00 AA 55 00 01 0A D0 07 00 00 00 00 03 00 DE AD 85";
        verify(logLines(from).some(function (line) { return /^rx 1309 \S+ /.test(line) && line.endsWith(" " + node1); }),
               "command 10 bytes for node 1");

        // A run: et is finish - start + |rt|; the left rider touches the stop zone
        // (limit switch, node 2 signal 1) just after both finishes.
        setRacers("1", "2");
        controllerSim.script("run 450 1800 9000 470 1850 9100\nhit 2 1 300\nanswers 5000");
        var starts = frames(24);
        keyClick(Qt.Key_F4);
        tryVerify(function () { return frames(24) > starts; }, 5000, "no start by the lights");
        tryVerify(function () { return lane("left").limitSwitchValue === 1; }, 25000, "no limit switch");
        var expected = {leftResultsMotoGymkhana: ["00.450", "09.450", "FOUL!", "- - -"],
                        rightResultsMotoGymkhana: ["00.470", "09.570", "- - -", "- - -"]};
        var ids = ["rtValue", "etValue", "limitSwitchValue", "partialFinishValue"];
        for (var view in expected) {
            for (var k = 0; k < ids.length; ++k)
                tryCompare(findChild(part(view), ids[k]), "text", expected[view][k], 5000);
        }
        compare(lane("left").finishStatus, "EF");
        compare(lane("right").finishStatus, "OK");
        shot("timingstack-moto-gymkhana");
        var stops = frames(37);
        keyClick(Qt.Key_F6);
        tryVerify(function () { return frames(37) > stops; }, 5000, "no stop after F6");
    }

    // An announced scoreboard: its icon, the reset button, and the reset at the board.
    function test_07_scoreboardThroughTheSimulator() {
        verify(scoreboardSim.start("149:10:77"), "scoreboard-sim did not start");
        var block = part("scoreboardsInfoBlock");
        var icon = null;
        tryVerify(function () {
            for (var id in block.scoreboards) {
                var candidate = block.scoreboards[id];
                if (candidate.caption === "Табло 149")
                    icon = candidate;
            }
            return icon !== null && block.isScoreboardPresent;
        }, 10000, "no scoreboard icon");
        compare(icon.isOnline, true);
        compare(icon.color.toString(), "#008000");
        var reset = part("clearScoreboardButton");
        tryCompare(reset, "enabled", true, 3000);
        compare(reset.opacity, 1);
        // The board has had what the console sends a board it meets.
        tryVerify(function () { return scoreboardSim.logged(" text SCOREBOARD:CLEAR") >= 1; }, 10000, "no first clear");
        var clears = scoreboardSim.logged(" text SCOREBOARD:CLEAR");
        mouseClick(reset);
        tryVerify(function () { return scoreboardSim.logged(" text SCOREBOARD:CLEAR") > clears; }, 5000, "no clear after the reset");
        shot("timingstack-scoreboard");
    }

    // The server goes down: "Ошибка"; the next list request gives the race kept in
    // "lastrace.json" (the moto gymkhana race, loaded last), which loads from the file;
    // back up, the dialog's reload lists the server's races again.
    function test_08_serverDownThenBack() {
        var dialog = part("selectRaceDialog");
        var box = part("msg");
        raceServer.stopServer();
        var errors = serverErrors.count;
        mouseClick(part("selectRaceButton"));
        tryVerify(function () { return serverErrors.count > errors; }, 10000, "no server error");
        compare(box.title, "Ошибка");
        verify(box.text.length > 0);
        box.close();
        compare(dialog.visible, false);

        var requests = raceLoads.count;
        mouseClick(part("selectRaceButton"));
        tryCompare(dialog, "visible", true, 5000);
        compare(dialog.racesList.length, 1);
        compare(dialog.racesList[0].raceUuid, motoRace);
        compare(dialog.racesList[0].isLocalSaved, true);
        shot("timingstack-cached-race");
        loadRace(motoRace);
        compare(raceLoads.count, requests + 1);
        compare(part("leftResultsMotoGymkhana").visible, true);

        verify(raceServer.startServer(), "the race-control server program did not start again");
        mouseClick(part("selectRaceButton"));
        tryCompare(dialog, "visible", true, 5000);
        mouseClick(dialog.reloadRacesListButton);
        tryVerify(function () { return dialog.racesList.length === 3; }, 10000, "the server's list did not come back");
        verify(rowOf(dragRace) >= 0);
        loadRace(dragRace);
        compare(part("leftResults").visible, true);
        box.close();
    }

    // The automatic close stores the finished run once, whether the timer or the
    // operator closes it.
    function test_09_automaticClose_data() {
        return [
            {tag: "by the timer", timeout: "300", racers: ["109", "110"], operatorFirst: false},
            {tag: "operator first", timeout: "60000", racers: ["111", "112"], operatorFirst: true}
        ];
    }
    function test_09_automaticClose(data) {
        ensureSim();
        var settings = window.applicationSettings;
        settings.closeOnFinish = true;
        settings.closeOnFinishTimeout = data.timeout;
        setRacers(data.racers[0], data.racers[1]);
        var runUuid = currentRunModel.runResults.runUuidsByRaceUuids[dragRace];
        var stops = frames(37);
        if (data.operatorFirst) {
            runByTheLights("440 1760 8700 450 1790 8750", 8700, 8750);
            tryCompare(part("closeTimer"), "running", true, 5000);
            keyClick(Qt.Key_F6);
            compare(part("closeTimer").running, false);
        } else {
            // Closed 300 ms after the finish, perhaps before a look at the lanes.
            runByTheLights("440 1760 8700 450 1790 8750");
        }
        tryVerify(function () { return frames(37) > stops; }, 25000, "the run was not closed");
        var atServer = [];
        tryVerify(function () {
            atServer = raceServer.serverRuns(dragRace).filter(function (run) { return run.runUuid === runUuid; });
            return atServer.length > 0;
        }, 15000, "the server does not keep the run");
        compare(atServer.length, 1);
        compare(atServer[0].leftResult.startNum, data.racers[0]);
        compare(atServer[0].leftResult.et, 8700);
        compare(consoleFiles.storeRows("SELECT count(*) FROM runs WHERE uuid = ?", [runUuid])[0][0], 1);
        compare(part("closeTimer").running, false);
        settings.closeOnFinish = false;
        settings.closeOnFinishTimeout = "5000";
    }

    // A start-to-finish sprint race: only the left sprint view (no earlier race showed
    // the right one), no beam rows but start and finish, and its beam parameters.
    function test_10_startToFinishSprint() {
        ensureSim();
        loadRace(sprintRace);
        tryCompare(part("currentRaceName"), "text", "Спринт", 5000);
        compare(part("leftResultsSprint").visible, true);
        compare(part("rightResultsSprint").visible, false);
        compare(part("leftResults").visible, false);
        compare(part("leftResultsMotoGymkhana").visible, false);
        compare(part("finishLimitBeams").visible, false);
        compare(part("_60ftBeams").visible, false);
        var from = logLength();
        var node1 = "7E 00 1D 10 00 00 00 00 00 00 00 FF FF FF FE 00 00 AA 55 00 01 0A A0 0F 00 00 00 00 1E 00 DE AD 92";
        tryVerify(function () {
            var lines = logLines(from);
            return lines.some(function (line) { return /^rx 1309 \S+ /.test(line) && line.endsWith(" " + node1); })
                    && /^frame xbee node=12 command=10 p1=4000 p2=0 p3=30$/m.test(lines.join("\n"));
        }, 12000, "no command 10 with the sprint beam parameters");
        shot("timingstack-sprint");
    }
}
