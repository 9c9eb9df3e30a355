import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The timing page in the main window over the real start-up objects.
TestCase {
    id: testCase
    name: "TimingPage"
    when: windowShown

    property var window: null
    property bool serverErrorSeen: false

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
        // The server is down: the first window of the process is uncovered by its error
        // (test_aServerDown). With no race cached, the server link asks the down server
        // again for each later window; those errors are not under test, so later windows
        // are uncovered here.
        var page = part("tarselForm");
        if (serverErrorSeen) {
            // The down server's late answers are not under test past the first window.
            part("serverEvents").enabled = false;
            page.startup = false;
        }
        tryCompare(page, "startup", false, 10000);
        serverErrorSeen = true;
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        // The facades outlive the window: what they still emit while it is taken down
        // must not reach its handlers.
        var listeners = ["runEvents", "startWatcher", "serverEvents", "runDocuments", "raceLoading",
                         "scoreboardPresence", "ticketPrinterPresence"];
        for (var i = 0; i < listeners.length; ++i)
            part(listeners[i]).enabled = false;
        // An open message box's own bindings would read its window as it goes.
        var box = part("msg");
        box.close();
        // Let the box finish going before its window does (a loaded machine takes more
        // than one pass of the event loop).
        tryCompare(box, "visible", false, 3000);
        wait(100);
        window = null;
    }

    function test_aServerDown() {
        // Shown with its message; the page was uncovered by it.
        var box = part("msg");
        compare(box.title, "Ошибка");
        verify(box.text.length > 0);
        compare(part("disabledRect").visible, false);
    }

    function test_pageParts() {
        // The timing link outlives the windows: a test before this one may have left
        // the controllers online until the next ping finds them stale.
        tryVerify(function () { return !tarselSystem.mainController.isOnline; }, 12000);
        var page = part("tarselForm");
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
        // Server and operator texts are shown as they are, never as markup.
        compare(part("currentRaceName").textFormat, Text.PlainText);
        compare(findChild(part("leftResults"), "titleLabel").textFormat, Text.PlainText);
        compare(part("finalPairsCaption").textFormat, Text.PlainText);
        shot("timingpage-1400x800");
    }

    // --- with controller-sim ---

    function frames(command) {
        return controllerSim.logged("^frame xbee node=1 command=" + command + " ");
    }
    function startSim(family, script, addressIndex) {
        verify(controllerSim.start(family, addressIndex === undefined ? 2 : addressIndex), "controller-sim did not start");
        if (script)
            controllerSim.script(script);
    }
    function waitOnline() {
        tryVerify(function () { return part("startButton").enabled; }, 8000, "the main controller did not come online");
        tryCompare(part("finishBeams"), "syncOk", true, 8000);
    }
    function lane(laneId) {
        var document = currentRunModel.runResults;
        return document && document[laneId] ? document[laneId] : ({});
    }

    function test_link() {
        startSim("xbee", "");
        var fin = part("finishBeams");
        // Online before the clock is set: yellow centre, black text.
        tryCompare(fin, "isOnline", true, 8000);
        if (!fin.syncOk) {
            compare(findChild(fin, "moduleNameRect").color.toString(), "#ffff00");
            compare(findChild(fin, "moduleNameText").color.toString(), "#000000");
        }
        controllerSim.script("sync 8000");
        tryCompare(fin, "syncOk", true, 8000);
        compare(findChild(fin, "moduleNameRect").color.toString(), "#008000");
        tryCompare(part("offlineCover"), "visible", false, 5000);
        compare(part("startButton").enabled, true);
        compare(part("disableStartButton").enabled, true);
        compare(part("clearRunButton").enabled, true);
        compare(part("activateAutoStartButton").enabled, true);
        shot("timingpage-online");

        // Statuses stop: the lines turn grey again and the start buttons lock.
        controllerSim.script("statuses off");
        tryCompare(fin, "isOnline", false, 12000);
        compare(findChild(fin, "moduleNameRect").color.toString(), "#808080");
        tryCompare(part("startButton"), "enabled", false, 3000);
        compare(part("stopButton").enabled, true);
        compare(part("offlineCover").visible, true);
        controllerSim.stop();
    }

    function test_dragRun() {
        startSim("xbee", "sync 8000\ntree full 100");
        waitOnline();
        var tree = part("xmasTree");
        tree.treePro = 0;
        tryVerify(function () { return tarselSystem.mainController.startKind === "PRO"; }, 3000, "startKind");

        // "FULL": into the settings and the controller, with the start preparation.
        var preparations = frames(38);
        mouseClick(part("textFull"));
        compare(tree.treePro, 1);
        tryVerify(function () { return tarselSystem.mainController.startKind === "FULL"; }, 3000, "startKind");
        tryVerify(function () { return frames(38) > preparations; }, 5000, "no start preparation after FULL");
        mouseClick(part("textFull"));
        compare(tree.treePro, 1);

        // F4 starts by the lights; the controllers play the tree and the run.
        controllerSim.script("run 450 1800 9000 470 1850 9100\nanswers 5000");
        var starts = frames(24);
        keyClick(Qt.Key_F4);
        tryVerify(function () { return frames(24) > starts; }, 5000, "no start by the lights");
        tryVerify(function () { return controllerSim.logged("^answer 11$") >= 1; }, 5000);
        tryVerify(function () { return currentRunModel.runResults.winner === "left"; }, 15000, "winner");
        compare(controllerSim.logged("^lights left=(07|0b|13|23) "), 4);
        tryCompare(part("leftResults"), "title", "Левая полоса - WINNER", 3000);
        compare(part("rightResults").title, "Правая полоса");
        tryVerify(function () { return controllerSim.logged("^winner lane=0$") === 1; }, 5000);
        compare(lane("left").rtValue, 450);
        compare(lane("left").etValue, 9000);
        tryVerify(function () { return lane("right").etValue === 9100; }, 5000, "right lane finish");
        // The copies on close read the finish times of the run's last full document.
        verify(currentRunModel.lastFullRunResults.left.finLaneTimestamp > 0);
        verify(currentRunModel.lastFullRunResults.right.finLaneTimestamp > 0);
        shot("timingpage-drag-finished");

        // F6 closes it: the stop reaches the controllers, the focus goes to the left number.
        var stops = frames(37);
        keyClick(Qt.Key_F6);
        tryVerify(function () { return frames(37) > stops; }, 5000, "no stop after F6");
        tryCompare(part("leftRacer").searchText, "activeFocus", true, 3000);
        tryVerify(function () { return lane("left").isEmpty === true; }, 5000, "the closed run was not reset");
        compare(controllerSim.logged("^winner lane=0$"), 1);
        compare(controllerSim.logged("^fail "), 0);
        controllerSim.stop();
    }

    function test_shortcuts() {
        startSim("xbee", "sync 8000\ntree off");
        waitOnline();
        var tree = part("xmasTree");
        tree.treePro = 0;
        var before = controllerSim.log().split("\n").length;
        keyClick(Qt.Key_F8);
        tryVerify(function () { return frames(50) >= 1; }, 5000, "no cancel after F8");
        keyClick(Qt.Key_F10);
        tryVerify(function () { return frames(37) >= 1; }, 5000, "no stop after F10");
        // Start by the lights with the automatic start engaged.
        keyClick(Qt.Key_F4, Qt.ControlModifier);
        tryVerify(function () { return frames(45) >= 1; }, 5000, "no automatic start after Ctrl+F4");
        // In that order: cancel, stop, automatic start.
        var lines = controllerSim.log().split("\n").slice(before);
        var order = [];
        for (var i = 0; i < lines.length; ++i) {
            var found = /^frame xbee node=1 command=(50|37|45) /.exec(lines[i]);
            if (found && order.indexOf(found[1]) < 0)
                order.push(found[1]);
        }
        compare(order, ["50", "37", "45"]);

        // Tree OFF: F4 sends no start, yet resets and unlocks the run.
        tree.treePro = 2;
        tryVerify(function () { return tarselSystem.mainController.startKind === "OFF"; }, 3000, "startKind");
        currentRunModel.lock();
        var startsBefore = frames(24);
        keyClick(Qt.Key_F4);
        tryVerify(function () { return lane("left").isEmpty === true; }, 5000);
        // The worker sends in the order asked: a stop arriving after it shows that no
        // start went out before.
        var stops = frames(37);
        keyClick(Qt.Key_F10);
        tryVerify(function () { return frames(37) > stops; }, 5000, "no stop after F10");
        compare(frames(24), startsBefore);
        tree.treePro = 0;
        controllerSim.stop();
    }

    // Runs last: a main controller once seen as QVTX stays QVTX for the timing link's life.
    function test_zzQvtx() {
        // On an address of its own, which the console learns from its statuses.
        startSim("qvtx", "sync 8000", 3);
        tryVerify(function () { return tarselSystem.mainController.isQVTX === true; }, 8000, "isQVTX");
        tryVerify(function () { return tarselSystem.mainController.isOnline === true; }, 8000, "isOnline");
        // The tree mode and its start preparation reach no QVTX.
        part("xmasTree").treePro = 1;
        compare(part("startButton").enabled, false);
        compare(part("disableStartButton").enabled, false);
        compare(part("clearRunButton").enabled, false);
        compare(part("activateAutoStartButton").enabled, false);
        compare(part("stopButton").enabled, true);
        currentRunModel.lock();
        keyClick(Qt.Key_F4);
        tryVerify(function () { return lane("left").isEmpty === true; }, 5000);
        keyClick(Qt.Key_F6);
        compare(controllerSim.logged("command=(24|38) "), 0, controllerSim.log());
        controllerSim.stop();
    }

    // --- automatic close, copies, start watcher, race kinds, scoreboards ---

    SignalSpy {
        id: closeClicks
        signalName: "clicked"
    }
    Component {
        id: ticketSpy
        SignalSpy {
            signalName: "ticketPrinted"
        }
    }

    function settings() {
        return window.applicationSettings;
    }
    function finishedDocument(runUuid) {
        return {isFinished: true, runUuid: runUuid, runUuidsByRaceUuids: {"race-a": runUuid},
                left: {isEmpty: false, isInitialState: false}, right: {isEmpty: false, isInitialState: false}};
    }
    function armClose(timeout) {
        settings().closeOnFinish = true;
        settings().closeOnFinishTimeout = timeout;
        closeClicks.target = part("stopButton");
        closeClicks.clear();
        // The run as the operator sees it before and after its finish.
        currentRunModel.updateRunResults({isFinished: false, runUuid: "run-one"});
        currentRunModel.updateRunResults(finishedDocument("run-one"));
    }

    function test_autoClose() {
        armClose("300");
        var timer = part("closeTimer");
        compare(timer.running, true);
        compare(timer.interval, 300);
        // A second finished document does not move the moment of the close.
        currentRunModel.updateRunResults(finishedDocument("run-one"));
        closeClicks.wait(3000);
        compare(closeClicks.count, 1);
        compare(timer.running, false);
        settings().closeOnFinish = false;
    }

    function test_autoCloseOperatorFirst() {
        armClose("300");
        keyClick(Qt.Key_F6);
        compare(closeClicks.count, 1);
        compare(part("closeTimer").running, false);
        settings().closeOnFinish = false;
    }

    function test_autoCloseOff() {
        settings().closeOnFinish = false;
        currentRunModel.updateRunResults({isFinished: false, runUuid: "run-off"});
        currentRunModel.updateRunResults(finishedDocument("run-off"));
        compare(part("closeTimer").running, false);
    }

    function test_autoCloseBadInterval() {
        ignoreWarning(new RegExp("closeOnFinishTimeout \"5 s\" is not a count of milliseconds"));
        armClose("5 s");
        compare(part("closeTimer").interval, 5000);
        compare(settings().closeOnFinishTimeout, "5 s");
        part("closeTimer").stop();
        settings().closeOnFinish = false;
        settings().closeOnFinishTimeout = "5000";
    }

    function test_autoCloseNotTheNextRun() {
        armClose("300");
        // The operator starts the next run (F4 on an offline line is the button's action).
        currentRunModel.updateRunResults({isFinished: false, runUuid: "run-two"});
        tryCompare(part("closeTimer"), "running", false, 3000);
        compare(closeClicks.count, 0);
        // A run saved for no race arms nothing.
        currentRunModel.updateRunResults({isFinished: true, runUuid: "run-three", runUuidsByRaceUuids: {}});
        compare(part("closeTimer").running, false);
        settings().closeOnFinish = false;
    }

    function test_startStopsTheClose() {
        armClose("60000");
        part("startButton").clicked();
        compare(part("closeTimer").running, false);
        armClose("60000");
        part("clearRunButton").clicked();
        compare(part("closeTimer").running, false);
        armClose("60000");
        keyClick(Qt.Key_F4, Qt.ControlModifier);
        compare(part("closeTimer").running, false);
        armClose("60000");
        part("activateAutoStartButton").clicked();
        compare(part("closeTimer").running, false);
        settings().closeOnFinish = false;
    }

    function test_copiesOnClose_data() {
        return [
            {tag: "3 copies, right unfinished", count: 3, left: 1700000000123, right: 0, printed: 2},
            {tag: "1 copy, left unfinished", count: 1, left: 0, right: 1700000000123, printed: 1},
            {tag: "both finished", count: 2, left: 1700000000123, right: 1700000000456, printed: 2},
            {tag: "neither finished", count: 3, left: 0, right: 0, printed: 0}
        ];
    }
    function test_copiesOnClose(data) {
        settings().printTicketOnClose = true;
        settings().printCount = data.count;
        compare(part("cbPrintTicketOnClose").checked, true);
        compare(part("sbPrintCount").value, data.count);
        currentRunModel.updateRunResults({isFull: true, runUuid: "run-print", isFinished: data.printed > 0,
                                          left: {finLaneTimestamp: data.left}, right: {finLaneTimestamp: data.right}});
        // A short document of the same run keeps the full one for the copies.
        currentRunModel.updateRunResults({isFull: false, runUuid: "run-print", left: {}, right: {}});
        var printed = createTemporaryObject(ticketSpy, testCase, {target: window.ticketPrint});
        keyClick(Qt.Key_F6);
        compare(window.ticketPrint.runData.runUuid, "run-print");
        // No ticket printer online and no receipt printer: the system printer gets the copies.
        if (data.printed > 0) {
            printed.wait(3000);
            compare(printed.signalArguments[0][0], "system");
            compare(printed.signalArguments[0][1], data.printed);
        }
        compare(printed.count, data.printed > 0 ? 1 : 0);
        settings().printTicketOnClose = false;
        settings().printCount = 1;
    }

    function test_closeAndPrintOptionsFollowTheSettings() {
        var options = part("cbCloseOnFinish");
        settings().closeOnFinish = true;
        compare(options.checked, true);
        mouseClick(options);
        compare(settings().closeOnFinish, false);
        mouseClick(options);
        compare(settings().closeOnFinish, true);
        settings().closeOnFinish = false;
        compare(options.checked, false);
        compare(part("sbPrintCount").enabled, false);
        mouseClick(part("cbPrintTicketOnClose"));
        compare(settings().printTicketOnClose, true);
        compare(part("sbPrintCount").enabled, true);
        settings().printTicketOnClose = false;
    }

    function test_startWatcher() {
        // The console takes start-watcher texts only from the controllers' address, which
        // it learns from their statuses: wait for this simulator's first one.
        var lastStatus = tarselSystem.mainController.lastUpdateDt;
        startSim("xbee", "");
        tryVerify(function () {
            var controller = tarselSystem.mainController;
            return !!controller.isOnline && controller.lastUpdateDt !== lastStatus;
        }, 8000, "the main controller did not report");
        var next = part("nextLeftRacer");
        var current = part("leftRacer");
        current.reset();
        // Sent again about once a second until the console has learned the simulator's
        // address under load; a repeated "staying" with the same number changes nothing.
        var polls = 0;
        tryVerify(function () {
            if (next.searchText.text === "12")
                return true;
            if (polls++ % 20 === 0)
                controllerSim.script("watcher left:staying:12");
            return false;
        }, 10000, "the first start-watcher text was not taken");
        compare(next.lastNum, "12");
        // Another lane id does nothing.
        controllerSim.script("watcher 1:staying:77");
        controllerSim.script("watcher right:staying:34");
        tryCompare(part("nextRightRacer").searchText, "text", "34", 5000);
        compare(next.searchText.text, "12");
        // Leaving forward: the number becomes the current racer of the untouched lane
        // (the run as an earlier test may have left it, made untouched here).
        currentRunModel.updateRunResults({runUuid: "run-watch", left: {isEmpty: true, isInitialState: true},
                                          right: {isEmpty: true, isInitialState: true}});
        controllerSim.script("watcher left:moving:forward:leaving:12");
        tryCompare(current.searchText, "text", "12", 5000);
        compare(next.searchText.text, "");
        // A lane with hits keeps its racer.
        currentRunModel.updateRunResults({runUuid: "run-watch", left: {isEmpty: false, isInitialState: true}, right: {}});
        controllerSim.script("watcher left:moving:forward:leaving:56");
        controllerSim.script("watcher right:staying:78");
        tryCompare(part("nextRightRacer").searchText, "text", "78", 5000);
        compare(current.searchText.text, "12");
        controllerSim.stop();
    }

    function test_raceKinds() {
        var runControl = part("runControl");
        runControl.switchToRace({races: {"moto": {raceName: "Мотоджимхана<br>этап 1", competitionKind: 1, distanceKind: 3, raceClasses: []}}});
        compare(part("leftResults").visible, false);
        compare(part("leftResultsMotoGymkhana").visible, true);
        compare(part("rightResultsMotoGymkhana").visible, true);
        compare(part("finishLimitBeams").visible, true);
        compare(part("_60ftBeams").visible, false);
        verify(runControl.leftResults === part("leftResultsMotoGymkhana"));
        compare(part("runsLog").distanceKind, 3);
        compare(part("cbTargetRace").visible, false);
        compare(window.isHandicapUsed, false);

        // Start to finish: only the left sprint view, the right one stays as it was.
        runControl.switchToRace({races: {"sprint": {raceName: "Спринт", competitionKind: 1, distanceKind: 2, raceClasses: []}}});
        compare(part("leftResultsSprint").visible, true);
        compare(part("rightResultsSprint").visible, false);
        compare(part("leftResultsMotoGymkhana").visible, false);
        compare(part("finishLimitBeams").visible, false);
        verify(runControl.leftResults === part("leftResultsSprint"));
        verify(runControl.rightResults === part("rightResultsMotoGymkhana"));

        // Two drag races: the target list, handicap from either.
        runControl.switchToRace({races: {
            "a": {raceName: "Кубок<br>1 этап", competitionKind: 0, distanceKind: 0, raceClasses: [{isHandicap: true}]},
            "b": {raceName: "Кубок 2", competitionKind: 0, distanceKind: 0, raceClasses: []}}});
        compare(part("leftResults").visible, true);
        compare(part("rightResults").visible, true);
        compare(part("leftResultsSprint").visible, false);
        compare(part("_18mBeams").visible, true);
        verify(runControl.rightResults === part("rightResults"));
        var targets = part("cbTargetRace");
        compare(targets.visible, true);
        compare(targets.model.length, 3);
        compare(targets.displayText, "Все гонки");
        compare(targets.model[1].raceName, "Кубок");
        compare(window.isHandicapUsed, true);
        window.isHandicapUsed = false;
        // Each kind change made the run model anew; its documents settle before the window goes.
        runDocuments.clear();
        runControl.switchToRace({races: {"a": {raceName: "Кубок", competitionKind: 0, distanceKind: 0}}});
        runDocuments.wait(5000);
        waitForRendering(window.contentItem);
    }

    SignalSpy {
        id: runDocuments
        target: currentRunModel
        signalName: "runResultsUpdated"
    }

    function test_finalSuggestions() {
        var runControl = part("runControl");
        var runUuid = currentRunModel.runResults.runUuid;
        var classes = part("cbFinalBracketClass");
        var pair = {className: "Pro", roundCaption: "1/4", raceName: "Кубок"};
        runControl.showFinalSuggestion({runUuid: runUuid, requestTs: 5, suggestions: [pair]});
        compare(classes.wrong, false);
        compare(classes.currentIndex, 0);
        compare(classes.displayText, "Pro - 1/4");
        runControl.showFinalSuggestion({runUuid: runUuid, requestTs: 6, suggestions: [pair, pair]});
        compare(classes.wrong, true);
        compare(classes.currentIndex, -1);
        compare(classes.cv, null);
        compare(classes.displayText, "");
        runControl.reset();
        compare(classes.model.length, 0);
        // A suggestion for another run leaves this one's choice alone.
        runControl.forceFinalBracket(pair);
        runControl.showFinalSuggestion({runUuid: "another", requestTs: 7, suggestions: []});
        compare(classes.wrong, false);
        compare(classes.displayText, "Pro - 1/4");
    }

    function test_swapRacers() {
        var left = part("leftRacer");
        var right = part("rightRacer");
        left.searchText.text = "12";
        right.searchText.text = "34";
        left.currentItem = {regUuid: "reg-12", num: "12"};
        right.currentItem = null;
        mouseClick(part("switchRacers"));
        compare(left.searchText.text, "34");
        compare(right.searchText.text, "12");
        compare(left.currentItem, null);
        compare(right.currentItem.regUuid, "reg-12");
        left.reset();
        right.reset();
    }

    function test_scoreboardIcons() {
        var block = part("scoreboardsInfoBlock");
        var reset = part("clearScoreboardButton");
        var before = block.children.length;
        block.showScoreboardState({scoreboardId: "152:3:77", scoreboardType: 152, connected: false});
        compare(block.children.length, before + 1);
        var icon = block.scoreboards["152:3:77"];
        compare(icon.isOnline, true);
        compare(icon.color.toString(), "#008000");
        compare(icon.caption, "Табло 152");
        compare(reset.enabled, block.isScoreboardPresent);
        block.showScoreboardState({scoreboardId: "152:3:77", scoreboardType: 152, connected: true});
        compare(block.children.length, before + 1);
        compare(block.isScoreboardPresent, true);
        compare(reset.enabled, true);
        compare(reset.opacity, 1);
        ignoreWarning("scoreboard state without a scoreboard id ignored");
        block.showScoreboardState({connected: true});
        // The printer icon: no receipt printer manager yet, so hidden.
        compare(part("remotePrinter").visible, false);
    }

    function test_coveredPage() {
        var page = part("tarselForm");
        // A late answer of the down server would uncover the page by itself.
        part("serverEvents").enabled = false;
        page.startup = true;
        compare(part("disabledRect").visible, true);
        closeClicks.target = part("stopButton");
        closeClicks.clear();
        // Clicks are swallowed by the cover; the shortcuts still act.
        mouseClick(part("stopButton"));
        compare(closeClicks.count, 0);
        keyClick(Qt.Key_F6);
        compare(closeClicks.count, 1);
        page.startup = false;
        mouseClick(part("stopButton"));
        compare(closeClicks.count, 2);
    }

    function test_runKindAndName() {
        var kinds = part("cbRunKind");
        compare(kinds.model, ["Тренировка", "Квалификация", "Финал"]);
        kinds.currentIndex = 2;
        kinds.activated(2);
        tryVerify(function () { return currentRunModel.runResults.runKindIndex === 2; }, 5000, "run kind");
        tryVerify(function () { return nextRunModel.runKind === 2; }, 5000, "next run kind");
        compare(part("cbFinalBracketClass").visible, true);
        compare(part("cbTargetRace").visible, false);
        compare(part("nextRunFinals").visible, true);
        compare(part("nextRunInfo").visible, false);
        // A final without a class is marked red until one is chosen or the kind changes.
        part("runControl").reset();
        compare(part("cbFinalBracketClass").wrong, true);
        compare(part("runRow").color.toString(), "#ff0000");
        kinds.currentIndex = 0;
        kinds.activated(0);
        compare(part("cbFinalBracketClass").wrong, false);
        tryVerify(function () { return currentRunModel.runResults.runKindIndex === 0; }, 5000, "run kind back");

        var name = part("runName");
        name.forceActiveFocus();
        name.selectAll();
        keyClick(Qt.Key_Q);
        tryVerify(function () { return currentRunModel.runResults.runName === "q"; }, 5000, "run name");
    }
}

