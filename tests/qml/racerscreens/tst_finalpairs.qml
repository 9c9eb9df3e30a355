import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The final pairs screen alone, fed race documents and a stand-in registration list:
// tabs made and removed by loads and remote updates, the automatic pair, the lookups.
TestCase {
    id: testCase
    name: "FinalPairs"
    when: windowShown

    QtObject {
        id: fakeRegistrations
        objectName: "fakeRegistrations"
        property var asked: []
        // As the real view does for a UUID it does not know: a made-up registration.
        function getItemByUuid(uuid) {
            asked.push(uuid);
            if (uuid === "reg-1")
                return {regUuid: "reg-1", num: "1", name: "Первов", carModel: "Vesta"};
            return {regUuid: "made-up-" + asked.length, num: "", name: ""};
        }
    }
    Component {
        id: hostWindow
        Window {
            width: 1000
            height: 600
            visible: true
        }
    }
    property var host: null
    property var screen: null

    function initTestCase() {
        mivaroHarness.arm();
    }
    function init() {
        host = createTemporaryObject(hostWindow, null);
        tryCompare(host, "active", true);
        var component = Qt.createComponent("qrc:/NextFinalPairs.qml");
        compare(component.status, Component.Ready, component.errorString());
        screen = createTemporaryObject(component, host.contentItem,
                                       {width: 1000, height: 600, registrationList: fakeRegistrations});
        verify(screen !== null);
        fakeRegistrations.asked = [];
    }
    function part(item, name) {
        var found = findChild(item, name);
        verify(found !== null, name);
        return found;
    }

    function pair(race, klass, round, index, nums) {
        var racers = [];
        for (var i = 0; i < nums.length; ++i)
            racers.push(nums[i] === null ? null : {regUuid: nums[i] === "" ? "" : "reg-" + nums[i], startNum: nums[i]});
        return {roundIndex: round, roundCaption: "Круг " + round,
                finalPairData: {raceUuid: race, classUuid: klass, roundIndex: round, pairIndex: index,
                                pairCaption: "", racers: racers}};
    }
    // Race "A" with two classes (pairs in two rounds), race "B" with one pair.
    function races() {
        return {
            A: {raceName: "Гонка A<br>город", pendingFinals: {A: {
                k1: {className: "Класс 1", pairs: [pair("A", "k1", 0, 0, ["1", "2"]), pair("A", "k1", 0, 1, ["3", "4"]),
                                                   pair("A", "k1", 1, 0, ["1", "3"])]},
                k2: {className: "Класс 2", pairs: [pair("A", "k2", 0, 0, ["5", "6"])]}}}},
            B: {raceName: "Гонка B", pendingFinals: {B: {k3: {className: "Класс 3", pairs: [pair("B", "k3", 0, 0, ["7", "8"])]}}}}
        };
    }
    function tabTexts(bar) {
        var texts = [];
        for (var i = 0; i < bar.count; ++i)
            texts.push(bar.itemAt(i).text);
        return texts;
    }

    function test_tabs() {
        screen.updateFinalPairs(races(), true);
        var bar = part(screen, "tabBar");
        compare(tabTexts(bar), ["Гонка A,  заездов: 4", "Гонка B,  заездов: 1"]);
        verify(bar.visible);
        compare(screen.runsLeft, 5);
        compare(screen.finalPairsLinks.length, 5);
        var classes = screen.raceItems.A.svContent.tabsClasses;
        compare(tabTexts(classes), ["Класс 1,  заездов: 3", "Класс 2,  заездов: 1"]);
        compare(screen.raceItems.A.svContent.svRounds.itemAt(0).shownRounds.length, 2);

        // A remote update carrying A with one class left: its other class goes, B stays.
        var update = races();
        delete update.B;
        update.A.pendingFinals.A.k1.pairs = [];
        screen.updateFinalPairs(update, false);
        compare(tabTexts(bar), ["Гонка A,  заездов: 1", "Гонка B,  заездов: 1"]);
        compare(tabTexts(screen.raceItems.A.svContent.tabsClasses), ["Класс 2,  заездов: 1"]);
        // A carried race without pending finals loses its tab.
        screen.updateFinalPairs({A: {raceName: "Гонка A", pendingFinals: {}}}, false);
        compare(tabTexts(bar), ["Гонка B,  заездов: 1"]);
        verify(!bar.visible);
        compare(screen.runsLeft, 1);
        // A loaded race replaces everything not in it.
        screen.updateFinalPairs({C: {raceName: "Гонка C", pendingFinals: {C: {k9: {className: "К", pairs: [pair("C", "k9", 0, 0, ["9", ""])]}}}}}, true);
        compare(tabTexts(bar), ["Гонка C,  заездов: 1"]);
        compare(screen.raceItems.B, undefined);
    }

    function test_findAutoPair_data() {
        return [
            {tag: "as listed", left: "3", right: "4", pairIndex: 1},
            {tag: "lanes swapped", left: "4", right: "3", pairIndex: 1},
            {tag: "the same two twice", left: "1", right: "2", pairIndex: -1, twice: true},
            {tag: "no such pair", left: "1", right: "4", pairIndex: -1},
            {tag: "a number, not a text", left: 3, right: 4, pairIndex: -1},
            {tag: "marked by the operator", left: "3", right: "4", pairIndex: -1, manual: true}
        ];
    }
    function test_findAutoPair(data) {
        var list = races();
        if (data.twice)
            list.A.pendingFinals.A.k2.pairs.push(pair("A", "k2", 0, 1, ["2", "1"]));
        screen.updateFinalPairs(list, true);
        screen.manualNextSelected = !!data.manual;
        screen.findAutoPair(data.left, data.right);
        if (data.pairIndex < 0) {
            compare(screen.globalNextFinalPair, null);
        } else {
            compare(screen.globalNextFinalPair.classUuid, "k1");
            compare(screen.globalNextFinalPair.pairIndex, data.pairIndex);
        }
    }

    function test_lookups() {
        screen.updateFinalPairs({C: {raceName: "C", pendingFinals: {C: {k: {className: "К", pairs: [
            pair("C", "k", 0, 0, ["1", "77"]), pair("C", "k", 0, 1, ["1", ""]), pair("C", "k", 0, 2, [null, null])]}}}}}, true);
        var links = screen.finalPairsLinks;
        // A racer the list does not know keeps the pair's own UUID and number.
        screen.setNextPair(links[0]);
        compare(links[0].regData[0].name, "Первов");
        compare(links[0].regData[1], {regUuid: "reg-77", num: "77"});
        compare(screen.manualNextSelected, true);
        // A missing racer has no registration: nothing is made up for him.
        screen.setNextPair(links[1]);
        compare(links[1].regData[1], {});
        compare(fakeRegistrations.asked, ["reg-1", "reg-77", "reg-1"]);
        // The marked pair clicked again: unmarked, automatic finding back on.
        screen.setNextPair(links[1]);
        compare(screen.globalNextFinalPair, null);
        compare(screen.manualNextSelected, false);
        compare(links[0].className, "К");
        compare(links[0].roundCaption, "Круг 0");
    }

    function test_rowWithoutRacersHasNoButtons() {
        screen.updateFinalPairs({C: {raceName: "C", pendingFinals: {C: {k: {className: "К", pairs: [
            pair("C", "k", 0, 0, [null, null]), pair("C", "k", 0, 1, ["1", "2"])]}}}}}, true);
        waitForRendering(screen);
        var rows = [];
        var lv = findChild(screen, "lv");
        verify(lv !== null);
        for (var i = 0; i < lv.children.length; ++i) {
            if (lv.children[i].objectName === "pairRowItem")
                rows.push(lv.children[i]);
        }
        compare(rows.length, 2);
        for (var r = 0; r < rows.length; ++r) {
            var row = rows[r];
            mouseMove(row, 5, row.height / 2);
            var hasRacers = r === 1;
            tryVerify(function () { return row.hovered; });
            compare(part(row, "btn").visible, hasRacers);
            compare(part(row, "btn2").visible, hasRacers);
            compare(part(row, "pairCaption").text, "Заезд " + (r + 1));
        }
    }
}
