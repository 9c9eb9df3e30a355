import QtQuick 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Window 2.15
import QtTest 1.15

// The run log screen over the real run log: runs as the store loads them, shown, filtered,
// searched, printed and deleted through the store.
TestCase {
    id: testCase
    name: "RunLogScreen"
    when: windowShown

    property var window: null
    readonly property int missing: -2147483648
    readonly property string raceUuid: "5d0c6f0e-6a52-4a4e-9d39-1f4b5e2a7c10"

    function initTestCase() {
        mivaroHarness.arm();
    }
    function init() {
        runLogFeed.clear();
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        window = createTemporaryObject(component, null);
        verify(window !== null);
        // No server answers here: its errors would open the timing page's message and race
        // dialogs over these screens, which take the keys and the focus.
        findChild(window, "serverEvents").enabled = false;
        findChild(window, "tarselForm").startup = false;
        window.visibility = Window.Windowed;
        window.width = 1400;
        window.height = 800;
        // Keys go to the active window; the earlier tests' windows and dialogs may have been.
        window.requestActivate();
        tryCompare(window, "active", true);
        waitForRendering(window.contentItem);
        runLogFeed.load([
            storedRun("run-practice", "2024-05-01T10:00:00.000", 0, "Тренировка 1", 0,
                      lane("12", "Иван", 2, "finished", 9876), lane("7", "Пётр", 3, "win", 9500)),
            storedRun("run-qualifying", "2024-05-01T10:01:00.000", 1, "Квалификация 1", 0,
                      lane("21", "Анна", 5, "foulStart", missing), lane("8", "Олег", 9, "techFail", missing)),
            storedRun("run-final", "2024-05-01T10:02:00.000", 2, "Финал 1", 0,
                      lane("33", "Мария", 4, "loose", 10100), lane("12", "Иван", 3, "win", 9900)),
            storedRun("run-deleted", "2024-05-01T10:03:00.000", 0, "Тренировка 2", 1,
                      lane("44", "Глеб", 2, "finished", 9999), lane("45", "Лев", 1, "notFinished", missing))
        ]);
        filter().currentIndex = 0;
    }
    function cleanup() {
        window = null;
        runLogFeed.clear();
    }
    function part(name) {
        var found = findChild(window, name);
        verify(found !== null, name);
        return found;
    }
    function filter() {
        return part("logFilter");
    }

    // A lane and a run in the form the store loads them.
    function lane(num, name, code, state, et) {
        return {id: 1, resultUuid: num + state, racerData: {num: num, name: name, regUuid: "", racerUuid: ""},
                rtValue: 412, etValue: et, _60ftValue: missing, _18MileValue: missing, etRtValue: missing,
                spdValue: 2315, limitSwitchValue: 0, partialFinishValue: 1, dialInTime: 0,
                resultCode: code, resultString: state};
    }
    function storedRun(uuid, started, kind, runName, deleted, left, right) {
        return {id: 1, runUuid: uuid, raceUuid: raceUuid, runName: runName, runKindIndex: kind, startedDt: started,
                startedAt: "", isDeleted: deleted, winnerIndex: 1, finalBracketData: {roundIndex: -1},
                left: left, right: right};
    }

    // The rows the list shows now, by run UUID.
    function rows() {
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
    function shownUuids() {
        return Object.keys(rows()).sort();
    }
    function waitShown(expected, timeout) {
        tryVerify(function () { return shownUuids().join(",") === expected; }, timeout,
                  "shown: " + shownUuids().join(",") + ", wanted: " + expected);
    }

    function test_kinds_data() {
        return [
            {tag: "all", index: 0, shown: ["run-final", "run-practice", "run-qualifying"], count: 4},
            {tag: "practice", index: 1, shown: ["run-practice"], count: 2},
            {tag: "qualifying", index: 2, shown: ["run-qualifying"], count: 1},
            {tag: "final", index: 3, shown: ["run-final"], count: 1},
            {tag: "deleted", index: 4, shown: ["run-deleted"], count: 0}
        ];
    }
    // Each entry shows its kind's runs. The count is of the kind's runs, deleted ones too
    // (the next run's number follows it), and 0 for the deleted entry.
    function test_kinds(data) {
        filter().currentIndex = data.index;
        waitShown(data.shown.join(","), 3000);
        compare(part("runsCount").text, String(data.count));
    }

    function test_rowLooks_data() {
        return [
            {tag: "practice", index: 1, run: "run-practice", colour: "transparent", opacity: 1},
            {tag: "qualifying", index: 2, run: "run-qualifying", colour: "aqua", opacity: 1},
            {tag: "final", index: 3, run: "run-final", colour: "deepskyblue", opacity: 1},
            {tag: "deleted", index: 4, run: "run-deleted", colour: "grey", opacity: 0.25}
        ];
    }
    function test_rowLooks(data) {
        filter().currentIndex = data.index;
        tryVerify(function () { return rows()[data.run] !== undefined; }, 3000);
        var row = rows()[data.run];
        verify(Qt.colorEqual(row.color, data.colour), String(row.color));
        compare(row.opacity, data.opacity);
    }

    function test_search_data() {
        return [
            {tag: "start number", text: "12", shown: ["run-final", "run-practice"]},
            {tag: "name", text: "Анна", shown: ["run-qualifying"]},
            {tag: "nobody", text: "999", shown: []}
        ];
    }
    // Escape in the field empties it and every run of the kind is back.
    function test_search(data) {
        var field = part("searchLogText");
        tryVerify(function () { field.forceActiveFocus(); return field.activeFocus; }, 3000, "field focused");
        field.text = data.text;
        waitShown(data.shown.join(","), 3000);
        keyClick(Qt.Key_Escape);
        compare(field.text, "");
        waitShown("run-final,run-practice,run-qualifying", 3000);
    }

    function test_rowsPerKind_data() {
        return [
            {tag: "drag", raceKind: 0, distanceKind: 0,
             shown: ["RT", "60FT", "1/8 Mile", "ET", "DELTA", "ET+RT", "SPD"]},
            {tag: "sprint", raceKind: 1, distanceKind: 1, shown: ["RT", "ET", "ET+RT"]},
            {tag: "moto gymkhana", raceKind: 1, distanceKind: 3, shown: ["RT", "ET", "LIM SW", "PART FIN"]}
        ];
    }
    function test_rowsPerKind(data) {
        var screen = part("runsLog");
        screen.raceKind = data.raceKind;
        screen.distanceKind = data.distanceKind;
        filter().currentIndex = 1;
        tryVerify(function () { return rows()["run-practice"] !== undefined; }, 3000);
        var row = rows()["run-practice"];
        var labels = ["RT", "60FT", "1/8 Mile", "ET", "DELTA", "ET+RT", "SPD", "LIM SW", "PART FIN"];
        var blocks = [findChild(row, "leftLaneBlock"), findChild(row, "rightLaneBlock")];
        for (var b = 0; b < blocks.length; ++b) {
            for (var i = 0; i < labels.length; ++i) {
                var label = findChild(blocks[b], "resultLabel_" + labels[i]);
                var value = findChild(blocks[b], "resultValue_" + labels[i]);
                var expected = data.shown.indexOf(labels[i]) >= 0;
                compare(label.visible, expected, labels[i]);
                compare(value.visible, expected, labels[i]);
            }
            verify(findChild(blocks[b], "stateLabel").visible);
        }
        // The run log's own texts of the stored values.
        compare(findChild(blocks[0], "resultValue_RT").text, "00.412");
        compare(findChild(blocks[0], "resultValue_ET").text, "09.876");
        compare(findChild(blocks[0], "resultValue_60FT").text, "- - -");
        compare(findChild(blocks[0], "stateValue").text, "Финишировал");
        compare(findChild(blocks[1], "stateValue").text, "Победа");
        screen.raceKind = 0;
        screen.distanceKind = 0;
    }

    function test_stateTexts_data() {
        return [
            {tag: "foul start", run: "run-qualifying", index: 2, left: "Фальстарт", right: "Тех. сход"},
            {tag: "loose and win", run: "run-final", index: 3, left: "Поражение", right: "Победа"},
            {tag: "not finished", run: "run-deleted", index: 4, left: "Финишировал", right: "Не финишировал"}
        ];
    }
    function test_stateTexts(data) {
        filter().currentIndex = data.index;
        tryVerify(function () { return rows()[data.run] !== undefined; }, 3000);
        var row = rows()[data.run];
        compare(findChild(findChild(row, "leftLaneBlock"), "stateValue").text, data.left);
        compare(findChild(findChild(row, "rightLaneBlock"), "stateValue").text, data.right);
        compare(findChild(findChild(row, "leftLaneBlock"), "numText").text, rows()[data.run].runItem.left.racerData.num);
    }

    // "5", Yes: nothing changes until the store has answered; then the run is grey and
    // listed only under the deleted runs, from where it is restored.
    function test_deleteAndRestoreThroughTheStore() {
        filter().currentIndex = 3;
        tryVerify(function () { return rows()["run-final"] !== undefined; }, 3000);
        var row = rows()["run-final"];
        var button = findChild(row, "removeRun");
        button.clicked();
        var dialog = part("confirmDeleteDialog");
        compare(dialog.message, "Точно удалить?");
        compare(dialog.doRecover, false);
        compare(dialog.runUuid, "run-final");
        dialog.click(StandardButton.Yes);
        compare(row.runItem.isDeleted, 0);
        waitShown("", 5000);
        filter().currentIndex = 4;
        waitShown("run-deleted,run-final", 3000);
        row = rows()["run-final"];
        verify(Qt.colorEqual(row.color, "grey"));
        compare(row.opacity, 0.25);

        findChild(row, "removeRun").clicked();
        dialog = part("confirmDeleteDialog");
        compare(dialog.message, "Восстановить заезд?");
        compare(dialog.doRecover, true);
        dialog.click(StandardButton.Yes);
        waitShown("run-deleted", 5000);
        filter().currentIndex = 3;
        waitShown("run-final", 3000);
        verify(Qt.colorEqual(rows()["run-final"].color, "deepskyblue"));
    }

    // "No" leaves the run as it is.
    function test_deleteDeclined() {
        filter().currentIndex = 1;
        tryVerify(function () { return rows()["run-practice"] !== undefined; }, 3000);
        findChild(rows()["run-practice"], "removeRun").clicked();
        part("confirmDeleteDialog").click(StandardButton.No);
        wait(200);
        compare(shownUuids().join(","), "run-practice");
        compare(rows()["run-practice"].runItem.isDeleted, 0);
    }

    Component {
        id: printedSpy
        SignalSpy {
            signalName: "ticketPrinted"
        }
    }

    // "1" prints one copy of the row's run; its race name is the ticket's race.
    function test_printFromARow() {
        var spy = createTemporaryObject(printedSpy, testCase, {target: window.ticketPrint});
        filter().currentIndex = 2;
        tryVerify(function () { return rows()["run-qualifying"] !== undefined; }, 3000);
        findChild(rows()["run-qualifying"], "printRun").clicked();
        tryCompare(spy, "count", 1, 5000);
        compare(spy.signalArguments[0][1], 1);
        compare(spy.signalArguments[0][2].runUuid, "run-qualifying");
        compare(spy.signalArguments[0][2].currentRaceNames.length, 1);
    }

    // "2" shows a run without start numbers on the boards (a text board and a picture
    // board of scoreboard-sim): the flag it adds makes them take it, without it they do not.
    function test_showOnTheScoreboards() {
        runLogFeed.load([storedRun("run-unnumbered", "2024-05-01T10:04:00.000", 0, "Тренировка 3", 0,
                                   lane("", "", 2, "finished", 9100), lane("", "", 2, "finished", 9200))]);
        tryVerify(function () {
            return scoreboardSim.count("117:1:0 text SCOREBOARD:CLEAR") > 0
                && scoreboardSim.count("0:1:0 text SCOREBOARD:CLEAR") > 0;
        }, 15000, "both boards known");
        var texts = "117:1:0 text SCOREBOARD:(?!BRIGHT|CLEAR)";
        var pages = "0:1:0 upload page";
        var textsBefore = scoreboardSim.count(texts);
        var pagesBefore = scoreboardSim.count(pages);
        filter().currentIndex = 1;
        tryVerify(function () { return rows()["run-unnumbered"] !== undefined; }, 3000);
        var row = rows()["run-unnumbered"];
        scoreboardController.showResults(row.runItem);
        findChild(row, "showToScoreboard").clicked();
        tryVerify(function () { return scoreboardSim.count(texts) > textsBefore && scoreboardSim.count(pages) > pagesBefore; },
                  10000, "the run on both boards");
        wait(1000);
        compare(scoreboardSim.count(texts), textsBefore + 1);
        compare(scoreboardSim.count(pages), pagesBefore + 1);
        compare(row.runItem.forceScoreboardUpdate, undefined);
    }

    function shot(item, name) {
        verify(screens.saveShot(item, name), name);
    }
    // Shows page `index` of a swipe view and waits until it has slid into place.
    function showPage(view, index) {
        view.currentIndex = index;
        tryVerify(function () { return Math.abs(view.contentItem.contentX - index * view.width) < 1; }, 5000,
                  "page " + index + " in place");
        waitForRendering(window.contentItem);
    }

    // Screenshots of the run log with its runs and of the edit window, kept with the build.
    function test_screenshots() {
        var list = part("runsLogListView");
        tryCompare(list, "count", 3, 3000);
        waitForRendering(window.contentItem);
        shot(part("tarselForm"), "runs-log");
        filter().currentIndex = 4;
        waitForRendering(window.contentItem);
        shot(part("runsLog"), "runs-log-deleted");
        filter().currentIndex = 1;
        tryVerify(function () { return rows()["run-practice"] !== undefined; }, 3000);
        // The run log's runs here were never stored: the archive run says so and edits the row as it is.
        ignoreWarning("DragRunModel: run run-practice is not in the run store, it stays as opened");
        findChild(rows()["run-practice"], "editRunHits").clicked();
        var editWindow = part("editRunLoader").item;
        verify(editWindow !== null);
        tryCompare(editWindow, "visible", true);
        waitForRendering(editWindow.contentItem);
        shot(editWindow.contentItem, "edit-run");
        editWindow.close();
    }

    // The closed or reloaded run comes into view.
    function test_scrollsToTheLastRun() {
        var list = part("runsLogListView");
        tryCompare(list, "count", 3, 3000);
        compare(list.currentIndex, list.count - 1);
    }
}
