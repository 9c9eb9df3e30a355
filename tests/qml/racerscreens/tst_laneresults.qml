import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// A lane's values, its remove marks and its result state, and the hits log of a run, each
// built alone with a stand-in run model that records the calls.
TestCase {
    id: testCase
    name: "LaneResults"
    when: windowShown
    width: 800
    height: 600

    QtObject {
        id: fakeRunModel
        objectName: "fakeRunModel"
        property var calls: []
        function removeResult(id) {
            calls.push("removeResult " + id);
        }
        function forceResultState(id, index) {
            calls.push("forceResultState " + id + " " + index);
        }
        function forceHitProcess(lane, row) {
            calls.push("forceHitProcess " + lane + " " + row);
        }
    }

    function init() {
        fakeRunModel.calls = [];
        openHost();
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
    function openHost() {
        host = createTemporaryObject(hostWindow, null);
        verify(host !== null);
        tryCompare(host, "active", true);
    }
    function make(url, properties) {
        var component = Qt.createComponent(url);
        compare(component.status, Component.Ready, component.errorString());
        var item = createTemporaryObject(component, host.contentItem, properties || {});
        verify(item !== null, url);
        return item;
    }
    function part(item, name) {
        var found = findChild(item, name);
        verify(found !== null, name);
        return found;
    }
    function save(item, name) {
        var done = false;
        item.grabToImage(function (result) {
            result.saveToFile(artifactsFolder + "/" + name + ".png");
            done = true;
        });
        tryVerify(function () { return done; }, 5000, name);
    }

    readonly property var playedLane: ({
        rt: "0.412", _60ft: "1.500", _18Mile: "5.010", et: "7.803", etRt: "8.215", spd: "140.2",
        dialInDelta: "0.100", dialInTime: null, resultCode: 3
    })

    function test_dragValues() {
        var view = make("qrc:/results/LaneResultsDrag.qml",
                        {resId: "left", dataModel: playedLane, runDataModel: fakeRunModel, width: 400, height: 400});
        compare(part(view, "rtValue").text, "0.412");
        compare(part(view, "_60ftValue").text, "1.500");
        compare(part(view, "etValue").text, "7.803");
        compare(part(view, "etRtValue").text, "8.215");
        compare(part(view, "_60ftValue").mId, "left:_60ftValue");
        // No dial-in set: the delta shows nothing, whatever the document holds.
        compare(part(view, "dialInDelta").text, "- - -");
        var status = part(view, "racerStatus");
        compare(status.displayText, "Победа");
        compare(part(status, "statusText").color.toString(), "#008000");
        save(view, "laneresults-drag");

        view.dataModel = {et: "", resultCode: 4};
        compare(part(view, "rtValue").text, "- - -");
        compare(part(view, "etValue").text, "- - -");
        compare(status.displayText, "Поражение");
        compare(part(status, "statusText").color.toString(), "#ffa500");

        view.dataModel = null;
        compare(part(view, "spdValue").text, "- - -");
        compare(status.displayText, "Не стартовал");
        compare(part(status, "statusText").color.toString(), "#ff0000");
        compare(fakeRunModel.calls, []);
    }

    function test_kindRows_data() {
        return [
            {tag: "sprint", url: "qrc:/results/LaneResultsSprint.qml",
             rows: {rtValue: "0.412", etValue: "7.803", etRtValue: "8.215"}},
            {tag: "moto gymkhana", url: "qrc:/results/LaneResultsMotoGymkhana.qml",
             rows: {rtValue: "0.412", etValue: "7.803", limitSwitchValue: "Да", partialFinishValue: "- - -"}}
        ];
    }
    function test_kindRows(data) {
        var lane = {rt: "0.412", et: "7.803", etRt: "8.215", limitSwitch: "Да", resultCode: 2};
        var view = make(data.url, {resId: "right", reversed: true, dataModel: lane, width: 400, height: 300});
        for (var name in data.rows)
            compare(part(view, name).text, data.rows[name], name);
        compare(part(view, "rtValue").mId, "right:rtValue");
        compare(part(view, "racerStatus").displayText, "Финишировал");
        save(view, "laneresults-" + data.tag.replace(" ", "-"));
    }

    function test_removeMark() {
        var view = make("qrc:/results/LaneResultsDrag.qml",
                        {resId: "left", dataModel: playedLane, runDataModel: fakeRunModel, width: 400, height: 400});
        var cell = part(view, "_60ftValue");
        var mark = part(cell, "removeMark");
        verify(!mark.visible);
        mouseMove(cell, 5, cell.height / 2);
        tryVerify(function () { return mark.visible; });
        mouseMove(mark, mark.width / 2, mark.height / 2);
        tryVerify(function () { return mark.color.toString() === "#66cdaa"; });
        mouseClick(mark);
        compare(fakeRunModel.calls, ["removeResult left:_60ftValue"]);
        mouseMove(view, 1, view.height - 1);
        tryVerify(function () { return !mark.visible; });
    }

    function test_forcedState() {
        var view = make("qrc:/results/LaneResultsDrag.qml",
                        {resId: "left", dataModel: playedLane, runDataModel: fakeRunModel, width: 400, height: 400});
        var status = part(view, "racerStatus");
        status.currentIndex = 8;
        status.activated(8);
        compare(fakeRunModel.calls, ["forceResultState left 8"]);
        compare(status.displayText, "Дисквалификация");
        compare(part(status, "statusText").color.toString(), "#ff0000");
        // Narrower than 200: the short texts, the same state; and back.
        view.width = 150;
        tryCompare(status, "displayText", "ДИС.");
        view.width = 400;
        tryCompare(status, "displayText", "Дисквалификация");
        // reset() shows state 0 and sends nothing.
        view.reset();
        compare(status.displayText, "Не стартовал");
        compare(fakeRunModel.calls.length, 1);
    }

    function test_unknownCode() {
        var view = make("qrc:/results/LaneResultsDrag.qml", {resId: "left", dataModel: {resultCode: 12}, width: 400});
        compare(part(view, "racerStatus").displayText, "");
        view.dataModel = {resultCode: 1};
        compare(part(view, "racerStatus").displayText, "Не финишировал");
    }

    function test_hitsLog() {
        var window = make("qrc:/HitsLogWindow.qml", {runModel: fakeRunModel});
        compare(window.title, "Срабатывания датчиков");
        var hits = [{nodeId: 1, signalId: 0, hitTimestamp: 1000, isUsed: true},
                    {nodeId: 1, signalId: 0, hitTimestamp: 2000, isUsed: false}];
        // A short document carries no hits and leaves the lists as they are.
        window.srcRunData = {isFull: false, left: {hitsList: hits}, right: {hitsList: []}};
        compare(window.leftHitLog.count, 0);
        window.srcRunData = {isFull: true, left: {hitsList: hits}, right: {hitsList: [hits[0]]}};
        compare(window.leftHitLog.count, 2);
        compare(window.rightHitLog.count, 1);
        window.srcRunData = {isFull: false, left: {hitsList: []}, right: {hitsList: []}};
        compare(window.leftHitLog.count, 2);

        window.show();
        tryVerify(function () { return window.visible; });
        var list = window.leftHitLog;
        tryVerify(function () { return list.height > 0 && list.itemAtIndex(1) !== null; });
        var row = list.itemAtIndex(1);
        compare(part(row, "sensorText").text, "Старт");
        verify(part(list.itemAtIndex(0), "usedMark").visible);
        verify(!part(row, "usedMark").visible);
        var button = part(row, "refeedButton");
        verify(!button.visible);
        mouseMove(row, 5, row.height / 2);
        tryVerify(function () { return button.visible; });
        mouseClick(button);
        compare(fakeRunModel.calls, ["forceHitProcess left 1"]);
        save(window.contentItem, "hitslog");

        // With no run model bound the button does nothing.
        window.runModel = null;
        mouseClick(button);
        compare(fakeRunModel.calls.length, 1);
        window.close();
    }
}
