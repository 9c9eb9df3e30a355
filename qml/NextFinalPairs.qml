import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// The pending pairs of the loaded races' final brackets: one tab per race, one per class
// inside it, the pairs by round. A pair goes into the current run ("В заезд") or is marked
// as the next run ("Сл. заезд"); without a mark the next pair is found from the next
// racers' numbers.
ColumnLayout {
    id: nextFinalPairs
    objectName: "nextFinalPairs"

    property bool manualNextSelected: false
    property var globalNextFinalPair: null
    property var registrationList: null
    property int runsLeft: 0
    property var finalPairsLinks: null
    property var raceItems: ({})
    // Counts the registration lookups: the rows read a pair's registrations again.
    property int lookups: 0
    signal currentFinalPairSelected(var data)

    readonly property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null

    function text(value) {
        return value === undefined || value === null ? "" : String(value);
    }
    function comparePair(p1, p2) {
        if (!p1 || !p2)
            return -1;
        return p1.raceUuid === p2.raceUuid && p1.classUuid === p2.classUuid && p1.roundIndex === p2.roundIndex
                && p1.pairIndex === p2.pairIndex ? 0 : -1;
    }
    function racerOf(pair, i) {
        var racers = pair && Array.isArray(pair.racers) ? pair.racers : [];
        return racers[i] && typeof racers[i] === "object" ? racers[i] : null;
    }
    function startNumOf(pair, i) {
        var racer = racerOf(pair, i);
        return racer ? text(racer.startNum) : "";
    }
    function hasRacers(pair) {
        return racerOf(pair, 0) !== null || racerOf(pair, 1) !== null;
    }
    // A missing racer has no registration: {} (the lookup would make one up); one the
    // list does not know keeps the pair's own UUID and number.
    function registrationOf(pair, i) {
        var racer = racerOf(pair, i);
        var uuid = racer ? text(racer.regUuid) : "";
        if (uuid === "")
            return {};
        var item = registrationList.getItemByUuid(uuid);
        if (item && item.regUuid === uuid)
            return item;
        return {regUuid: uuid, num: text(racer.startNum)};
    }
    function lookUpRegistrations(pair) {
        if (!registrationList)
            return;
        pair.regData = [registrationOf(pair, 0), registrationOf(pair, 1)];
        lookups += 1;
    }

    function setNextPair(pair) {
        if (comparePair(globalNextFinalPair, pair) === 0) {
            globalNextFinalPair = null;
            manualNextSelected = false;
            return;
        }
        lookUpRegistrations(pair);
        globalNextFinalPair = pair;
        manualNextSelected = true;
    }
    function putIntoRun(pair) {
        var document = currentRunModel.runResults || ({});
        pair.runUuid = document.runUuid;
        lookUpRegistrations(pair);
        globalNextFinalPair = null;
        manualNextSelected = false;
        currentRunModel.setFinalBracketData(pair, true);
        currentFinalPairSelected(pair);
    }

    function findAutoPair(leftNum, rightNum) {
        if (manualNextSelected !== false)
            return;
        var found = [];
        var links = finalPairsLinks || [];
        for (var i = 0; i < links.length; ++i) {
            var ln = startNumOf(links[i], 0);
            var rn = startNumOf(links[i], 1);
            if ((ln === leftNum && rn === rightNum) || (ln === rightNum && rn === leftNum))
                found.push(links[i]);
        }
        if (found.length === 1)
            globalNextFinalPair = found[0];
    }

    function classPages(page) {
        var pages = [];
        for (var i = 0; i < page.tabsClasses.count; ++i)
            pages.push({tab: page.tabsClasses.itemAt(i), content: page.svRounds.itemAt(i)});
        return pages;
    }
    function removeAt(bar, view, index) {
        var tab = bar.takeItem(index);
        var content = view.takeItem(index);
        if (tab)
            tab.destroy();
        if (content)
            content.destroy();
    }

    function fillClassPairs(uiBlock, classUuid, className, data) {
        if (!data || data.length === 0)
            return;
        var pages = classPages(uiBlock);
        var found = null;
        for (var i = 0; i < pages.length; ++i) {
            if (pages[i].tab.uuid === classUuid)
                found = pages[i];
        }
        if (!found) {
            var tab = tabButton.createObject(uiBlock.tabsClasses, {uuid: classUuid, titleCaption: text(className)});
            var content = classFinals.createObject(uiBlock.svRounds);
            uiBlock.tabsClasses.addItem(tab);
            uiBlock.svRounds.addItem(content);
            found = {tab: tab, content: content};
        }
        var pairs = [];
        for (var p = 0; p < data.length; ++p) {
            var pair = data[p].finalPairData;
            // The run's class selector and caption name the class and the round.
            if (pair.className === undefined)
                pair.className = text(className);
            if (pair.roundCaption === undefined)
                pair.roundCaption = text(data[p].roundCaption);
            pairs.push(pair);
            finalPairsLinks.push(pair);
        }
        var rounds = found.content.srcModel;
        rounds.push({roundCaption: text(data[0].roundCaption), roundIndex: data[0].roundIndex, pairs: pairs});
        found.content.srcModel = rounds;
        found.tab.touched = true;
    }

    function updateFinalPairs(races, removeUntouched) {
        races = races && typeof races === "object" ? races : {};
        finalPairsLinks = [];
        var total = 0;
        var uuid;
        for (uuid in raceItems)
            raceItems[uuid].touched = false;
        var raceUuids = Object.keys(races).sort();
        for (var r = 0; r < raceUuids.length; ++r) {
            var raceUuid = raceUuids[r];
            var race = races[raceUuid] && typeof races[raceUuid] === "object" ? races[raceUuid] : {};
            var entry = raceItems[raceUuid];
            if (!entry) {
                var tab = tabButton.createObject(tabBar, {uuid: raceUuid});
                var page = finalPairsContent.createObject(swipeView);
                tabBar.addItem(tab);
                swipeView.addItem(page);
                entry = {raceUuid: raceUuid, tabButton: tab, svContent: page, touched: false};
                raceItems[raceUuid] = entry;
            }
            entry.tabButton.titleCaption = text(race.raceName).split("<br>")[0];
            var pending = race.pendingFinals && typeof race.pendingFinals === "object" ? race.pendingFinals[raceUuid] : null;
            pending = pending && typeof pending === "object" ? pending : {};
            var raceCount = 0;
            var raceTouched = false;
            var pages = classPages(entry.svContent);
            for (var c = 0; c < pages.length; ++c) {
                pages[c].tab.touched = false;
                pages[c].content.srcModel = [];
            }
            var classUuids = Object.keys(pending).sort();
            for (var k = 0; k < classUuids.length; ++k) {
                var classData = pending[classUuids[k]] && typeof pending[classUuids[k]] === "object" ? pending[classUuids[k]] : {};
                var pairs = Array.isArray(classData.pairs) ? classData.pairs : [];
                var round = [];
                for (var p = 0; p < pairs.length; ++p) {
                    if (!pairs[p] || typeof pairs[p].finalPairData !== "object" || pairs[p].finalPairData === null)
                        continue;
                    if (round.length > 0 && round[0].roundIndex !== pairs[p].roundIndex) {
                        fillClassPairs(entry.svContent, classUuids[k], classData.className, round);
                        round = [];
                    }
                    round.push(pairs[p]);
                }
                fillClassPairs(entry.svContent, classUuids[k], classData.className, round);
                var classCount = pairs.length;
                pages = classPages(entry.svContent);
                for (c = 0; c < pages.length; ++c) {
                    if (pages[c].tab.uuid === classUuids[k])
                        pages[c].tab.runsLeft = classCount;
                }
                raceCount += classCount;
                raceTouched = true;
            }
            entry.tabButton.runsLeft = raceCount;
            total += raceCount;
            for (c = entry.svContent.tabsClasses.count - 1; c >= 0; --c) {
                if (!entry.svContent.tabsClasses.itemAt(c).touched)
                    removeAt(entry.svContent.tabsClasses, entry.svContent.svRounds, c);
            }
            pages = classPages(entry.svContent);
            for (c = 0; c < pages.length; ++c)
                pages[c].content.shownRounds = pages[c].content.srcModel;
            entry.touched = raceTouched;
        }
        for (uuid in raceItems) {
            var item = raceItems[uuid];
            if (item.touched || !(removeUntouched || raceUuids.indexOf(uuid) !== -1))
                continue;
            for (var t = 0; t < tabBar.count; ++t) {
                if (tabBar.itemAt(t) === item.tabButton) {
                    removeAt(tabBar, swipeView, t);
                    break;
                }
            }
            delete raceItems[uuid];
        }
        // Over every race still shown: a remote update carries only some of them.
        total = 0;
        for (uuid in raceItems)
            total += raceItems[uuid].tabButton.runsLeft;
        runsLeft = total;
    }

    TabBar {
        id: tabBar
        objectName: "tabBar"
        Layout.fillWidth: true
        visible: count > 1
        currentIndex: swipeView.currentIndex
        onCurrentIndexChanged: swipeView.currentIndex = currentIndex
    }
    SwipeView {
        id: swipeView
        objectName: "swipeView"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: 300
        interactive: false
        clip: true
        currentIndex: tabBar.currentIndex
    }

    property Component tabButton: Component {
        TabButton {
            id: raceTab
            objectName: "raceTab"
            property bool touched: false
            property string uuid: ""
            property string titleCaption: ""
            property int runsLeft: 0
            text: titleCaption + ",  " + qsTr("заездов: ") + runsLeft
            font.pointSize: AppStyle.fontSize
            font.capitalization: Font.MixedCase
        }
    }
    property Component finalPairsContent: Component {
        ColumnLayout {
            id: racePage
            objectName: "racePage"
            property alias tabsClasses: tabsClasses
            property alias svRounds: svRounds
            TabBar {
                id: tabsClasses
                objectName: "tabsClasses"
                Layout.fillWidth: true
            }
            SwipeView {
                id: svRounds
                objectName: "svRounds"
                Layout.fillWidth: true
                Layout.fillHeight: true
                interactive: false
                clip: true
                currentIndex: tabsClasses.currentIndex
            }
        }
    }
    property Component classFinals: Component {
        ListView {
            id: runsList
            objectName: "runsList"
            property var srcModel: []
            property var shownRounds: []
            property int currentRound: -1
            property int currentPair: -1
            clip: true
            spacing: 4
            model: shownRounds.length
            delegate: GroupBox {
                id: roundBox
                objectName: "roundBox"
                readonly property var round: runsList.shownRounds[index] || ({})
                width: runsList.width
                title: nextFinalPairs.text(round.roundCaption)
                label: Label {
                    id: roundTitle
                    objectName: "roundTitle"
                    x: roundBox.leftPadding
                    width: roundBox.availableWidth
                    text: roundBox.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: AppStyle.fontSize
                }
                // Every pair of the round at once: the round's box is as tall as its pairs.
                Column {
                    id: lv
                    objectName: "lv"
                    width: roundBox.availableWidth
                    spacing: 4
                    Repeater {
                        id: pairsRepeater
                        objectName: "pairsRepeater"
                        model: Array.isArray(roundBox.round.pairs) ? roundBox.round.pairs.length : 0
                        delegate: FinalPairRow {
                            width: lv.width
                            pair: roundBox.round.pairs[index]
                            rowNumber: index + 1
                            pairsScreen: nextFinalPairs
                            pairsList: runsList
                        }
                    }
                }
            }
        }
    }

    Connections {
        id: pairUpdates
        objectName: "pairUpdates"
        target: nextFinalPairs.serverLink
        ignoreUnknownSignals: true
        function onRaceLoaded(lrace) {
            nextFinalPairs.updateFinalPairs(lrace ? lrace.races : null, true);
        }
        function onUpdateRaceFromRemote(updList, raceUuid) {
            var lines = Array.isArray(updList) ? updList : [];
            for (var i = 0; i < lines.length; ++i) {
                var line = lines[i];
                if (line && line.action === "updateFinalPairs" && line.data)
                    nextFinalPairs.updateFinalPairs(line.data.races, false);
            }
        }
    }
}
