import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The race selection dialog, the racer selectors, the next pair and the final pairs in
// the main window, over the real start-up objects, controller-sim and the race-control
// server program with the race fixture.
TestCase {
    id: testCase
    name: "RacerSelect"
    when: windowShown

    property var window: null
    // Registrations added to the drag race by a test (the server keeps them).
    property int addedRegistrations: 0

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
        created.height = 900;
        tryCompare(created, "width", 1400);
        tryCompare(created, "active", true);
        return created;
    }
    function part(name, within) {
        var found = findChild(within ? within : window, name);
        verify(found !== null, name);
        return found;
    }
    // Every item under `item` named `name`.
    function allNamed(item, name, found) {
        found = found || [];
        if (!item)
            return found;
        if (item.objectName === name)
            found.push(item);
        var kids = item.children || [];
        var seenContent = false;
        for (var i = 0; i < kids.length; ++i) {
            if (kids[i] === item.contentItem)
                seenContent = true;
            allNamed(kids[i], name, found);
        }
        if (item.contentItem && item.contentItem !== item && !seenContent && item.contentItem.parent !== item)
            allNamed(item.contentItem, name, found);
        return found;
    }
    function shot(name, item) {
        var done = false;
        (item ? item : part("tarselForm")).grabToImage(function (result) {
            result.saveToFile(artifactsFolder + "/" + name + ".png");
            done = true;
        });
        tryVerify(function () { return done; }, 5000);
    }

    function init() {
        // Each test starts from an empty run in both run models.
        currentRunModel.reset();
        nextRunModel.reset();
        // The list views outlive the windows, with the last window's filters.
        var views = [leftRacersListModel, rightRacersListModel, leftNextRacersListModel,
                     rightNextRacersListModel, leftArchiveRacersListModel, rightArchiveRacersListModel];
        for (var v = 0; v < views.length; ++v)
            views[v].setSearchText("");
        window = openMainWindow();
        tryCompare(part("tarselForm"), "startup", false, 15000);
        var dialog = part("selectRaceDialog");
        tryVerify(function () { return dialog.visible && dialog.lv.count > 0; }, 15000, "no race list");
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        var listeners = ["runEvents", "startWatcher", "serverEvents", "runDocuments", "raceLoading",
                         "scoreboardPresence", "ticketPrinterPresence", "pairUpdates"];
        for (var i = 0; i < listeners.length; ++i)
            part(listeners[i]).enabled = false;
        part("msg").close();
        controllerSim.stop();
        window = null;
        // Nothing of the names' markup was ever fetched.
        compare(markupListener.requests, 0);
    }

    function raceRow(raceUuid) {
        var dialog = part("selectRaceDialog");
        for (var i = 0; i < dialog.racesList.length; ++i) {
            if (dialog.racesList[i].raceUuid === raceUuid)
                return i;
        }
        return -1;
    }
    // The checked races loaded through the dialog; waits for their registrations.
    function loadRaces(uuids, rows) {
        var dialog = part("selectRaceDialog");
        for (var i = 0; i < dialog.racesList.length; ++i)
            dialog.racesList[i].isChecked = uuids.indexOf(dialog.racesList[i].raceUuid) !== -1;
        mouseClick(dialog.loadButton);
        tryCompare(dialog, "visible", false);
        tryVerify(function () { return leftRacersListModel.rowCount() === rows; }, 15000, "registrations");
        waitForRendering(window.contentItem);
    }
    function loadDragAndFinal() {
        loadRaces([raceFixture.uuids.dragRace, raceFixture.uuids.finalRace], 29 + addedRegistrations);
    }

    function frames(command) {
        return controllerSim.logged("^frame xbee node=1 command=" + command + " ");
    }
    function lastFrame(command) {
        var lines = controllerSim.log().split("\n").filter(function (line) {
            return line.indexOf("frame xbee node=1 command=" + command + " ") === 0;
        });
        var last = lines.length > 0 ? lines[lines.length - 1] : "";
        var m = /p1=(\d+) p2=(\d+) p3=(\d+)/.exec(last);
        return m ? {p1: Number(m[1]), p2: Number(m[2]), p3: Number(m[3])} : null;
    }
    function startSim() {
        verify(controllerSim.start("xbee", 2), "controller-sim did not start");
        controllerSim.script("sync 8000");
        tryVerify(function () { return part("startButton").enabled; }, 10000, "the main controller did not come online");
    }
    function lane(model, laneId) {
        var document = model.runResults;
        return document && document[laneId] ? document[laneId] : ({});
    }
    function racer(model, laneId) {
        var data = lane(model, laneId).racerData;
        return data ? data : ({});
    }
    function typeInto(field, text) {
        field.forceActiveFocus();
        tryVerify(function () { return field.activeFocus; });
        for (var i = 0; i < text.length; ++i)
            keyClick(text[i]);
    }
    function listRowOf(selector, num) {
        var rows = allNamed(selector.combobox.popup.contentItem, "listRowContent");
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].item && rows[i].item.num === num)
                return rows[i];
        }
        return null;
    }
    function pick(selector, num) {
        selector.combobox.popup.open();
        tryCompare(selector.combobox.popup, "opened", true);
        var list = selector.combobox.popup.contentItem;
        var row = null;
        tryVerify(function () {
            row = listRowOf(selector, num);
            if (!row && list.contentY + list.height < list.contentHeight)
                list.contentY += list.height / 2;
            return row !== null;
        }, 5000, "no list row " + num);
        waitForRendering(list);
        mouseClick(row);
        tryCompare(selector.combobox.popup, "visible", false);
    }

    // --- 1: the race selection dialog ---

    function test_1_dialog() {
        var dialog = part("selectRaceDialog");
        var hide = dialog.hideArchiveBox;
        if (!hide.checked)
            mouseClick(hide);
        tryVerify(function () { return raceRow(raceFixture.uuids.archiveRace) === -1 && dialog.lv.count === 4; }, 10000);
        shot("racerselect-dialog");
        // A checked race loads alone.
        loadRaces([raceFixture.uuids.sprintRace], 0);
        tryCompare(currentRunModel.currentRace, "raceName", "Спринт", 5000);
        compare(part("currentRaceName").text, "Спринт");
        tryCompare(part("leftResultsSprint"), "visible", true, 5000);
        compare(part("leftResults").visible, false);

        // A double click on a row loads that race.
        part("selectRaceButton").clicked();
        tryVerify(function () { return dialog.visible && raceRow(raceFixture.uuids.dragRace) !== -1; }, 10000);
        var rows = allNamed(dialog.lv, "raceRow");
        var dragRow = null;
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].modelData.raceUuid === raceFixture.uuids.dragRace)
                dragRow = rows[i];
        }
        verify(dragRow !== null);
        mouseDoubleClickSequence(dragRow);
        tryCompare(dialog, "visible", false, 5000);
        tryVerify(function () { return leftRacersListModel.rowCount() === 24; }, 15000, "drag registrations");
        // The race name is text: its markup is shown as it stands, up to the line break.
        var dragName = "Драг <img src=\"" + markupListener.url + "\">";
        tryCompare(currentRunModel.currentRace, "raceName", dragName, 5000);
        compare(part("currentRaceName").text, dragName);
        tryCompare(part("leftResults"), "visible", true, 5000);

        // Unticked, the finished race is listed, and stays so for the next window.
        part("selectRaceButton").clicked();
        tryVerify(function () { return dialog.visible && dialog.lv.count === 4; }, 10000);
        mouseClick(hide);
        compare(hide.checked, false);
        tryVerify(function () { return raceRow(raceFixture.uuids.archiveRace) !== -1; }, 10000, "finished race");
        cleanup();
        // The setting reaches the file about half a second after the change.
        wait(1200);
        init();
        dialog = part("selectRaceDialog");
        compare(dialog.hideArchiveBox.checked, false);
        tryVerify(function () { return raceRow(raceFixture.uuids.archiveRace) !== -1; }, 10000, "finished race after a restart");
        mouseClick(dialog.hideArchiveBox);
    }

    // --- 2: the number field ---

    function test_2_numberSearch() {
        loadDragAndFinal();
        startSim();
        var left = part("leftRacer");
        var right = part("rightRacer");
        var popup = left.combobox.popup;
        // A list arriving picks nobody.
        compare(left.combobox.currentIndex, -1);
        compare(part("nextLeftRacer").combobox.currentIndex, -1);
        verify(!racer(currentRunModel, "left").regUuid);
        typeInto(left.searchText, "1");
        tryCompare(popup, "opened", true);
        compare(leftRacersListModel.rowCount(), 3);
        var nums = [];
        for (var i = 0; i < 3; ++i)
            nums.push(leftRacersListModel.get(i).num);
        compare(nums.sort(), ["1", "12", "1A"]);
        // The list leaves the focus in the field.
        verify(left.searchText.activeFocus);
        shot("racerselect-search-1");

        // Twenty matches open nothing; fewer do.
        keyClick(Qt.Key_Escape);
        tryCompare(popup, "visible", false);
        compare(left.searchText.text, "");
        typeInto(left.searchText, "3");
        compare(leftRacersListModel.rowCount(), 20);
        wait(100);
        compare(popup.visible, false);
        keyClick("1");
        compare(leftRacersListModel.rowCount(), 10);
        tryCompare(popup, "opened", true);
        keyClick(Qt.Key_Escape);
        tryCompare(popup, "visible", false);

        // Enter on a registered number: the field empties, the lane holds the registration,
        // and the controllers get the start preparation.
        var preparations = frames(38);
        var prepared = frames(51);
        typeInto(left.searchText, "12");
        keyClick(Qt.Key_Return);
        compare(left.searchText.text, "");
        compare(left.currentItem.regUuid, raceFixture.uuids.twoRaceDragReg);
        compare(findChild(left, "nameText").text, "Двоев Пилот");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.twoRaceDragReg; }, 5000, "left regUuid twoRaceDragReg");
        verify(right.searchText.activeFocus);
        tryVerify(function () { return frames(38) >= preparations + 2 && frames(51) >= prepared + 1; }, 8000,
                  "no start preparation");
        wait(500);
        compare(frames(38), preparations + 2);
        compare(frames(51), prepared + 1);
        // One lane only: the single-lane bit of the preparation's third parameter.
        verify((lastFrame(38).p3 & 0x8000) !== 0, "bit 15 of p3");
        // The first racer of a practice run names it.
        tryVerify(function () { return /^Заезд № \d+$/.test(currentRunModel.runResults.runName); }, 5000,
                  "automatic run name");

        // A number nobody has stays a number; Enter and the focus move that follows it
        // confirm it once (one start preparation: two frames).
        preparations = frames(38);
        typeInto(right.searchText, "999");
        keyClick(Qt.Key_Return);
        compare(right.searchText.text, "999");
        verify(part("startButton").activeFocus);
        tryVerify(function () { return frames(38) >= preparations + 2; }, 8000, "no start preparation for 999");
        wait(500);
        compare(frames(38), preparations + 2);
        tryVerify(function () { return racer(currentRunModel, "right").num === "999"; }, 5000, "right num 999");
        verify(!racer(currentRunModel, "right").regUuid);

        // The left racer's number typed on the right takes him out of the left lane.
        right.searchText.forceActiveFocus();
        right.searchText.selectAll();
        typeInto(right.searchText, "12");
        keyClick(Qt.Key_Return);
        tryVerify(function () { return racer(currentRunModel, "right").regUuid === raceFixture.uuids.twoRaceDragReg; }, 5000, "right regUuid twoRaceDragReg");
        tryVerify(function () { return !racer(currentRunModel, "left").regUuid && !racer(currentRunModel, "left").num; },
                  5000, "the left lane still holds him");
        shot("racerselect-numbers");
    }

    // --- 3: dial-ins and the clear button ---

    function test_3_dialInAndClear() {
        loadDragAndFinal();
        startSim();
        var left = part("leftRacer");
        var right = part("rightRacer");
        tryVerify(function () { return left.dialInText.visible; }, 5000, "handicap race: DIAL-IN shown");
        typeInto(left.searchText, "300");
        keyClick(Qt.Key_Return);
        typeInto(right.searchText, "301");
        keyClick(Qt.Key_Return);
        tryVerify(function () { return racer(currentRunModel, "right").num === "301"; }, 5000, "right num 301");
        var dialIns = [[left.dialInText, "8.5"], [right.dialInText, "8,2"]];
        for (var i = 0; i < dialIns.length; ++i) {
            var field = dialIns[i][0];
            field.forceActiveFocus();
            tryVerify(function () { return field.activeFocus; });
            keyClick(Qt.Key_Delete);
            field.cursorPosition = 0;
            var typed = dialIns[i][1];
            for (var k = 0; k < typed.length; ++k)
                keyClick(typed[k] === "." ? Qt.Key_Period : typed[k] === "," ? Qt.Key_Comma : typed[k]);
            keyClick(Qt.Key_Return);
        }
        tryVerify(function () { return lane(currentRunModel, "left").dialInTime === 8500; }, 5000, "left dialInTime 8500");
        tryVerify(function () { return lane(currentRunModel, "right").dialInTime === 8200; }, 5000, "right dialInTime 8200");
        verify(part("startButton").activeFocus);
        // The handicap start: no PRO tree, the difference of the dial-ins.
        tryVerify(function () { var f = lastFrame(38); return f && f.p1 === 0 && f.p2 === 300; }, 8000,
                  "the handicap start preparation");
        shot("racerselect-dialins");

        // Clearing the left lane: an empty number and "00.000", sent as a start preparation.
        var preparations = frames(38);
        mouseClick(left.btnClear);
        compare(left.searchText.text, "");
        compare(left.dialInText.text, "00.000");
        compare(left.currentItem.regUuid, undefined);
        tryVerify(function () { return !racer(currentRunModel, "left").num; }, 5000);
        tryVerify(function () { return !(lane(currentRunModel, "left").dialInTime > 0); }, 5000, "left dialInTime 0");
        tryVerify(function () { return frames(38) > preparations; }, 8000, "no start preparation after clear");
    }

    // --- 4: the next pair ---

    function test_4_nextPair() {
        loadDragAndFinal();
        var left = part("nextLeftRacer");
        var right = part("nextRightRacer");
        typeInto(left.searchText, "21");
        keyClick(Qt.Key_Return);
        compare(left.currentItem.regUuid, raceFixture.uuids.reg21);
        verify(right.searchText.activeFocus);
        // One racer in both lanes: the other selector is cleared.
        pick(right, "21");
        compare(right.currentItem.regUuid, raceFixture.uuids.reg21);
        compare(left.currentItem.regUuid, undefined);
        verify(part("startButton").activeFocus);

        // "0" swaps what the two show and calls nobody.
        typeInto(left.searchText, "300");
        keyClick(Qt.Key_Return);
        compare(left.currentItem.num, "300");
        var before = JSON.stringify(nextRunModel.runResults);
        var preparations = frames(38);
        mouseClick(part("switchNextRacers"));
        compare(left.currentItem.num, "21");
        compare(right.currentItem.num, "300");
        wait(300);
        compare(JSON.stringify(nextRunModel.runResults), before);
        compare(frames(38), preparations);
    }

    // --- 5: the mends of the selection index ---

    function finalKind() {
        var kind = part("cbRunKind");
        kind.currentIndex = 2;
        kind.activated(2);
        tryCompare(part("nextRunFinals"), "visible", true);
        tryVerify(function () { return part("nextFinalPairs").runsLeft > 0; }, 5000, "no final pairs");
        waitForRendering(window.contentItem);
    }
    function pairRow(leftNum, rightNum) {
        var rows = allNamed(part("nextFinalPairs"), "pairRowItem");
        for (var i = 0; i < rows.length; ++i) {
            if (part("leftNum", rows[i]).text === leftNum && part("rightNum", rows[i]).text === rightNum)
                return rows[i];
        }
        return null;
    }
    function waitPairRow(leftNum, rightNum) {
        var row = null;
        tryVerify(function () { row = pairRow(leftNum, rightNum); return row !== null && row.visible && row.width > 0; },
                  5000, "no pair row " + leftNum + " - " + rightNum);
        return row;
    }
    // Hovers the pair's row and clicks one of its buttons ("btn" next run, "btn2" into the run).
    function clickPair(leftNum, rightNum, button) {
        var row = waitPairRow(leftNum, rightNum);
        var target = part(button, row);
        // The class pages slide: the pointer goes to the row again until the row stands
        // still and its buttons show.
        // A busy machine may skip frames of the slide, so the row must stand still for
        // several samples in a row, not two.
        var last = null;
        var stillSamples = 0;
        tryVerify(function () {
            var at = row.mapToItem(null, 0, 0);
            stillSamples = last !== null && at.x === last.x && at.y === last.y ? stillSamples + 1 : 0;
            last = at;
            mouseMove(row, 5 + (row.width / 3) * Math.random(), row.height / 2);
            return stillSamples >= 4 && target.visible;
        }, 10000, "no " + button + " on " + leftNum + " - " + rightNum);
        waitForRendering(row);
        mouseClick(target);
        return row;
    }
    function classTab(caption) {
        var tabs = allNamed(part("nextFinalPairs"), "raceTab");
        for (var i = 0; i < tabs.length; ++i) {
            if (tabs[i].titleCaption === caption && tabs[i].uuid !== raceFixture.uuids.finalRace)
                return tabs[i];
        }
        return null;
    }

    function test_5a_skipOnlyBeforeAnIndexChange() {
        loadDragAndFinal();
        var left = part("leftRacer");
        typeInto(left.searchText, "12");
        keyClick(Qt.Key_Return);
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.twoRaceDragReg; },
                  5000, "the drag registration");
        finalKind();
        // His final registration is not his row's first: the row stays, no index change.
        var row = left.combobox.currentIndex;
        clickPair("12", "", "btn2");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.twoRaceFinalReg; },
                  5000, "the pair's registration");
        compare(left.combobox.currentIndex, row);
        compare(left.combobox.skipIndexChange, false);
        // The operator's next pick reaches the run.
        pick(left, "21");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.reg21; }, 5000,
                  "the pick did not reach the run");
    }

    function test_5b_rowFollowsTheRacer() {
        loadDragAndFinal();
        var left = part("leftRacer");
        pick(left, "21");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.reg21; }, 5000);
        var row = left.combobox.currentIndex;
        verify(row >= 0);
        // A registration numbered "0" comes in above him from the server.
        verify(raceFixture.addRegistration());
        addedRegistrations += 1;
        tryVerify(function () { return leftRacersListModel.rowCount() === 30; }, 15000, "the new registration");
        compare(left.combobox.currentIndex, row + 1);
        compare(left.currentItem.regUuid, raceFixture.uuids.reg21);
        left.combobox.popup.open();
        tryCompare(left.combobox.popup, "opened", true);
        left.combobox.popup.close();
        tryCompare(left.combobox.popup, "visible", false);
        compare(left.currentItem.regUuid, raceFixture.uuids.reg21);
        compare(part("numText", left.combobox.contentItem).text, "21");
        compare(part("nameText", left.combobox.contentItem).text, "Разметкин <img src=\"" + markupListener.url + "\"> Пилот");
        compare(part("nameText", left.combobox.contentItem).textFormat, Text.PlainText);
        wait(300);
        compare(racer(currentRunModel, "left").regUuid, raceFixture.uuids.reg21);
    }

    // --- 6: the final pairs ---

    function closeWithF6() {
        var runUuid = currentRunModel.runResults.runUuid;
        keyClick(Qt.Key_F6);
        tryVerify(function () {
            return raceFixture.rows(raceFixture.consoleDatabase, "SELECT id FROM runs WHERE uuid = '" + runUuid + "'").length > 0;
        }, 10000, "the run was not stored");
        // The close and the reset behind it each number the run: the new run is the one
        // that stays.
        var last = "";
        var polls = 0;
        tryVerify(function () {
            var now = currentRunModel.runResults.runUuid;
            polls = now === last ? polls + 1 : 0;
            last = now;
            return now !== runUuid && polls >= 3;
        }, 10000, "the run was not closed");
        return runUuid;
    }

    function test_6_finalPairs() {
        loadDragAndFinal();
        finalKind();
        var screen = part("nextFinalPairs");
        var img = "<img src=\"" + markupListener.url + "\">";
        // One race with pending pairs: its tab bar is hidden; the class tabs count their pairs.
        compare(part("tabBar", screen).visible, false);
        compare(part("finalPairsCaption").text, "Список финальных пар, заездов: 4");
        compare(classTab("Стрит").text, "Стрит,  заездов: 3");
        compare(classTab("Гандикап").text, "Гандикап,  заездов: 1");
        var titles = allNamed(screen, "roundTitle").map(function (t) { return t.textFormat === Text.PlainText ? t.text : "rich"; });
        verify(titles.indexOf("1/2 " + img) !== -1, titles.join(" | "));
        // Names wait for the registration lookup.
        var row = waitPairRow("501", "502");
        compare(part("leftName", row).text, "");
        compare(part("pairCaption", row).text, "Заезд 1");
        shot("racerselect-finals");

        // "В заезд": the pair becomes the run's racers and its class.
        clickPair("501", "502", "btn2");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.reg501
                                       && racer(currentRunModel, "right").num === "502"; }, 5000, "the pair's racers");
        compare(part("leftName", row).text, "Финалист501 Пилот");
        compare(part("cbFinalBracketClass").displayText, "Стрит - 1/2 " + img);

        // "Сл. заезд" marks the pair, again unmarks it.
        mouseClick(classTab("Гандикап"));
        var next = clickPair("504", "505", "btn");
        compare(screen.globalNextFinalPair.classUuid, raceFixture.uuids.handicapClass);
        compare(screen.manualNextSelected, true);
        compare(part("highlight", next).color.toString(), "#008000");
        verify(part("highlight", next).visible);
        clickPair("504", "505", "btn");
        compare(screen.globalNextFinalPair, null);
        compare(screen.manualNextSelected, false);
        clickPair("504", "505", "btn");
        verify(screen.globalNextFinalPair !== null);

        // F6: the marked pair goes into the new run; the closed run's journal reaches the
        // server, whose pending pairs come back without the pair that ran.
        closeWithF6();
        tryVerify(function () { return racer(currentRunModel, "left").num === "504"
                                       && racer(currentRunModel, "right").num === "505"; }, 5000, "the next pair");
        compare(screen.globalNextFinalPair, null);
        tryVerify(function () { return pairRow("501", "502") === null; }, 20000, "the pair that ran is still listed");
        tryCompare(part("finalPairsCaption"), "text", "Список финальных пар, заездов: 3", 5000);
        compare(classTab("Стрит").text, "Стрит,  заездов: 2");

        // The class whose last pair ran loses its tab.
        closeWithF6();
        tryVerify(function () { return classTab("Гандикап") === null; }, 20000, "the emptied class keeps its tab");
        tryCompare(part("finalPairsCaption"), "text", "Список финальных пар, заездов: 2", 5000);

        // The one-racer pair: its empty lane is stored without a registration.
        mouseClick(classTab("Стрит"));
        clickPair("12", "", "btn2");
        tryVerify(function () { return racer(currentRunModel, "left").regUuid === raceFixture.uuids.twoRaceFinalReg; }, 5000,
                  "the one-racer pair's racer");
        compare(racer(currentRunModel, "right").regUuid, undefined);
        var runUuid = closeWithF6();
        var stored = [];
        tryVerify(function () {
            stored = raceFixture.rows(raceFixture.consoleDatabase,
                                      "SELECT d.regUuid AS regUuid, d.startNum AS startNum FROM runs r JOIN drag_result d "
                                      + "ON d.uuid = r.rightResultUuid WHERE r.uuid = '" + runUuid + "'");
            return stored.length > 0;
        }, 10000, "the run was not stored");
        for (var i = 0; i < stored.length; ++i)
            verify(!stored[i].regUuid, "a registration was made up: " + stored[i].regUuid);
    }

    // --- 7, 8: a played drag run in the lane views and the hits log ---

    function timeText(ms) {
        var text = (ms / 1000).toFixed(3);
        return ms < 10000 ? "0" + text : text;
    }
    function hitRow(list, sensor) {
        for (var i = 0; i < list.count; ++i) {
            var row = list.itemAtIndex(i);
            if (row && part("sensorText", row).text === sensor)
                return row;
        }
        return null;
    }

    function test_7_playedRun() {
        loadRaces([raceFixture.uuids.dragRace], 24 + addedRegistrations);
        verify(controllerSim.start("xbee", 2), "controller-sim did not start");
        controllerSim.script("sync 8000\ntree full 100");
        tryVerify(function () { return part("startButton").enabled; }, 10000, "the main controller did not come online");
        tryCompare(part("finishBeams"), "syncOk", true, 10000);
        typeInto(part("leftRacer").searchText, "300");
        keyClick(Qt.Key_Return);
        typeInto(part("rightRacer").searchText, "301");
        keyClick(Qt.Key_Return);
        tryVerify(function () { return racer(currentRunModel, "right").num === "301"; }, 5000);

        controllerSim.script("run 450 1800 9000 470 1850 9100\nanswers 5000");
        keyClick(Qt.Key_F4);
        tryVerify(function () { return currentRunModel.runResults.winner === "left"
                                       && lane(currentRunModel, "right").etValue === 9100; }, 20000, "the run");
        var leftView = part("leftResults");
        var rightView = part("rightResults");
        var played = lane(currentRunModel, "left");
        // The run document's time texts: two digits of seconds, three of milliseconds.
        tryCompare(part("rtValue", leftView), "text", "00.450", 3000);
        compare(part("etValue", leftView).text, "09.000");
        compare(part("etRtValue", leftView).text, "09.450");
        var sixtyFeet = part("_60ftValue", leftView);
        compare(sixtyFeet.text, timeText(played._60ftValue));
        var leftStatus = part("racerStatus", leftView);
        var rightStatus = part("racerStatus", rightView);
        compare(leftStatus.displayText, "Победа");
        compare(part("statusText", leftStatus).color.toString(), "#008000");
        // The losing lane keeps its finish; a loss is the operator's to set.
        compare(rightStatus.displayText, "Финишировал");
        rightStatus.currentIndex = 4;
        rightStatus.activated(4);
        tryCompare(rightStatus, "displayText", "Поражение", 5000);
        compare(part("statusText", rightStatus).color.toString(), "#ffa500");
        tryVerify(function () { return lane(currentRunModel, "right").resultCode === 4; }, 5000, "the forced loss");
        shot("racerselect-played-run");

        // The 60 ft value taken out: shown empty, its hit unmarked in the hits log.
        var hitsLog = part("runHitsLog");
        hitsLog.show();
        tryVerify(function () { return hitsLog.visible && hitsLog.leftHitLog.count > 0; }, 5000);
        var mark = part("removeMark", sixtyFeet);
        tryVerify(function () { mouseMove(sixtyFeet, 5, sixtyFeet.height / 2); return mark.visible; }, 3000);
        mouseMove(mark, mark.width / 2, mark.height / 2);
        mouseClick(mark);
        tryCompare(sixtyFeet, "text", "- - -", 5000);
        var row = null;
        tryVerify(function () { row = hitRow(hitsLog.leftHitLog, "60 футов"); return row !== null && !part("usedMark", row).visible; },
                  5000, "the 60 ft hit keeps its mark");
        save(hitsLog.contentItem, "racerselect-hitslog");
        // Its "6" feeds it again.
        var refeed = part("refeedButton", row);
        tryVerify(function () { mouseMove(row, 5, row.height / 2); return refeed.visible; }, 3000);
        mouseClick(refeed);
        tryCompare(sixtyFeet, "text", timeText(played._60ftValue), 5000);
        tryVerify(function () { row = hitRow(hitsLog.leftHitLog, "60 футов"); return row !== null && part("usedMark", row).visible; },
                  5000, "the 60 ft hit was not marked again");
        hitsLog.close();

        // A disqualification forced on the right lane: red, and stored.
        rightStatus.currentIndex = 8;
        rightStatus.activated(8);
        tryCompare(rightStatus, "displayText", "Дисквалификация", 5000);
        compare(part("statusText", rightStatus).color.toString(), "#ff0000");
        tryVerify(function () { return lane(currentRunModel, "right").resultCode === 8; }, 5000, "the forced state");
        // A narrow window: the lane's state in its short text, the same state; and back.
        window.width = 480;
        tryVerify(function () { return rightStatus.width < 200; }, 5000, "the state box did not narrow");
        tryCompare(rightStatus, "displayText", "ДИС.", 5000);
        compare(part("statusText", rightStatus).color.toString(), "#ff0000");
        shot("racerselect-narrow-run");
        window.width = 1400;
        tryCompare(rightStatus, "displayText", "Дисквалификация", 5000);
        compare(lane(currentRunModel, "right").resultCode, 8);

        var runUuid = closeWithF6();
        var results = [];
        tryVerify(function () {
            results = raceFixture.rows(raceFixture.consoleDatabase,
                                       "SELECT d.resultState AS state, d._60ft AS sixtyFeet, r.leftResultUuid = d.uuid AS isLeft "
                                       + "FROM runs r JOIN drag_result d ON d.uuid IN (r.leftResultUuid, r.rightResultUuid) "
                                       + "WHERE r.uuid = '" + runUuid + "'");
            return results.length === 2;
        }, 10000, "the run was not stored");
        for (var i = 0; i < results.length; ++i) {
            if (results[i].isLeft)
                compare(results[i].sixtyFeet, played._60ftValue);
            else
                compare(results[i].state, 8);
        }
        var hits = raceFixture.rows(raceFixture.consoleDatabase,
                                    "SELECT isUsed FROM hits WHERE runUuid = '" + runUuid + "' AND nodeId = 5");
        verify(hits.length > 0, "no 60 ft hits stored");
        for (var h = 0; h < hits.length; ++h)
            compare(hits[h].isUsed, 1);
    }

    function save(item, name) {
        shot(name, item);
    }
}
