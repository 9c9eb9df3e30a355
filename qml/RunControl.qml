import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0
import "results"
import "timingrules.js" as TimingRules

// The panel of one run: its row, the two racer selectors with the swap button and the
// lane results views of the race kind in force. A loaded race switches the whole console
// to its competition kind.
Rectangle {
    id: runControl
    objectName: "runControl"

    property var runDataModel: currentRunModel
    property var raceFilter: ""
    property alias leftResults: resultsBlock.leftResults
    property alias rightResults: resultsBlock.rightResults
    property alias leftRacer: leftRacer
    property alias rightRacer: rightRacer
    property alias cbRunKind: runRow.cbRunKind
    property alias cbFinalBracketClass: runRow.cbFinalBracketClass
    property alias cbTargetRace: runRow.cbTargetRace
    property alias runRow: runRow

    readonly property var document: runDataModel ? runDataModel.runResults : ({})
    readonly property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    readonly property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null

    function reset() {
        cbFinalBracketClass.model = [];
        if (cbRunKind.currentIndex === 2)
            cbFinalBracketClass.wrong = true;
    }

    function forceFinalBracket(data) {
        cbFinalBracketClass.model = [data];
        cbFinalBracketClass.wrong = false;
        cbFinalBracketClass.currentIndex = 0;
    }

    function winnerTitle(laneId) {
        var winner = document.winner;
        if (laneId === "left")
            return qsTr("Левая полоса") + (winner === "left" ? " - WINNER" : "");
        return (winner === "right" ? "WINNER - " : "") + qsTr("Правая полоса");
    }

    function swapRacers() {
        var item = leftRacer.currentItem;
        leftRacer.currentItem = rightRacer.currentItem;
        rightRacer.currentItem = item;
        var num = leftRacer.searchText.text;
        leftRacer.searchText.text = rightRacer.searchText.text;
        rightRacer.searchText.text = num;
        var dialIn = leftRacer.dialInText.text;
        leftRacer.dialInText.text = rightRacer.dialInText.text;
        rightRacer.dialInText.text = dialIn;
        runDataModel.switchRacers();
    }

    // A run opened from the archive, or set from outside, shows its racers in the selectors.
    function showRacersOf(json) {
        if (!json || !(json.isArchive || json.skipPairRequest || json.forceNumbers))
            return;
        var selectors = [[leftRacer, "left"], [rightRacer, "right"]];
        var i;
        for (i = 0; i < selectors.length; ++i) {
            var laneDocument = TimingRules.lane(json, selectors[i][1]);
            var racer = laneDocument.racerData || ({});
            var current = selectors[i][0].currentItem;
            if (!current || current.regUuid !== racer.regUuid)
                selectors[i][0].setCurrentUuid(laneDocument, json.skipPairRequest);
        }
        for (i = 0; i < selectors.length; ++i) {
            var item = selectors[i][0].currentItem;
            if (!item || item.regUuid === null || item.regUuid === undefined)
                selectors[i][0].searchText.text = TimingRules.laneNum(json, selectors[i][1]);
        }
        leftRacer.setDialInTime(TimingRules.lane(json, "left").dialInTime);
        rightRacer.setDialInTime(TimingRules.lane(json, "right").dialInTime);
    }

    function showFinalSuggestion(data) {
        if (!data || typeof data !== "object")
            return;
        var suggestions = Array.isArray(data.suggestions) ? data.suggestions : [];
        var ownRun = TimingRules.text(document.runUuid) === TimingRules.text(data.runUuid);
        if (suggestions.length !== 1) {
            if (ownRun) {
                cbFinalBracketClass.model = suggestions;
                cbFinalBracketClass.wrong = true;
                cbFinalBracketClass.currentIndex = -1;
                runDataModel.setFinalBracketData({requestTs: data.requestTs});
            }
            if (data.runUuid === "nextRunUuid")
                nextRunModel.setFinalBracketData({requestTs: data.requestTs});
            return;
        }
        var suggestion = suggestions[0];
        suggestion.requestTs = data.requestTs;
        if (ownRun) {
            cbFinalBracketClass.model = suggestions;
            cbFinalBracketClass.wrong = false;
            cbFinalBracketClass.currentIndex = 0;
            runDataModel.setFinalBracketData(suggestion);
        }
        if (data.runUuid === "nextRunUuid")
            nextRunModel.setFinalBracketData(suggestion);
    }

    function switchToRace(race) {
        var kinds = TimingRules.raceTargets(race, qsTr("Все гонки"));
        cbTargetRace.model = kinds.targets;
        cbTargetRace.currentIndex = 0;
        if (typeof mainWindow !== "undefined" && mainWindow)
            mainWindow.isHandicapUsed = kinds.handicap;

        var views = TimingRules.viewsFor(kinds.competitionKind, kinds.distanceKind);
        var state = typeof systemControlBlock !== "undefined" && systemControlBlock ? systemControlBlock.systemState : null;
        var items = {
            leftResults: resultsBlock.leftDrag, rightResults: resultsBlock.rightDrag,
            leftResultsSprint: resultsBlock.leftSprint, rightResultsSprint: resultsBlock.rightSprint,
            leftResultsMotoGymkhana: resultsBlock.leftMotoGymkhana,
            rightResultsMotoGymkhana: resultsBlock.rightMotoGymkhana,
            _60ftBeams: state ? state._60ftBeams : null, _18mBeams: state ? state._18mBeams : null,
            speedTrapBeams: state ? state.speedTrapBeams : null,
            finishLimitBeams: state ? state.finishLimitBeams : null
        };
        for (var name in views.visible) {
            if (items[name])
                items[name].visible = views.visible[name];
        }
        if (views.leftView !== "")
            resultsBlock.leftResults = items[views.leftView];
        if (views.rightView !== "")
            resultsBlock.rightResults = items[views.rightView];

        tarselSystem.selectCompetitionKind(kinds.competitionKind, kinds.distanceKind);
        currentRunModel.setRunProcessor(kinds.competitionKind, kinds.distanceKind);
        if (typeof runLogModel !== "undefined" && runLogModel && runLogModel.runDataModel)
            runLogModel.runDataModel.setRunProcessor(kinds.competitionKind, kinds.distanceKind);
        if (typeof tarselForm !== "undefined" && tarselForm && tarselForm.runsLog) {
            tarselForm.runsLog.raceKind = kinds.competitionKind;
            tarselForm.runsLog.distanceKind = kinds.distanceKind;
        }
    }

    color: "transparent"
    implicitHeight: panelColumn.implicitHeight

    HitsLogWindow {
        id: runHitsLog
        objectName: "runHitsLog"
        runModel: runControl.runDataModel
        srcRunData: runControl.runDataModel ? runControl.runDataModel.runResults : null
    }

    ColumnLayout {
        id: panelColumn
        objectName: "panelColumn"
        anchors.fill: parent
        spacing: 0

        RunRow {
            id: runRow
            objectName: "runRow"
            Layout.fillWidth: true
            runDataModel: runControl.runDataModel
            onHitsRequested: runHitsLog.show()
        }

        RowLayout {
            id: racersSelector
            objectName: "racersSelector"
            Layout.fillWidth: true

            RacerSelector {
                id: leftRacer
                objectName: "leftRacer"
                mId: "left"
                model: typeof leftRacersListModel !== "undefined" ? leftRacersListModel : null
                otherRacerSelector: rightRacer
                nextTabItem: rightRacer.searchText
                nextDialInItem: rightRacer.dialInText
                raceFilter: runControl.raceFilter
                extOnActivated: function () {
                    rightRacer.searchText.forceActiveFocus();
                }
                // Equal halves of the row beside the swap button.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
            IconButton {
                id: switchRacers
                objectName: "switchRacers"
                text: "0"
                Layout.preferredWidth: runControl.isVertical ? 32 : 64
                onClicked: runControl.swapRacers()
            }
            RacerSelector {
                id: rightRacer
                objectName: "rightRacer"
                mId: "right"
                model: typeof rightRacersListModel !== "undefined" ? rightRacersListModel : null
                otherRacerSelector: leftRacer
                nextTabItem: leftRacer.searchText
                nextDialInItem: leftRacer.dialInText
                layoutDirection: Qt.RightToLeft
                raceFilter: runControl.raceFilter
                extOnActivated: function () {
                    if (typeof startButton !== "undefined" && startButton)
                        startButton.forceActiveFocus();
                }
                // Equal halves of the row beside the swap button.
                Layout.fillWidth: true
                Layout.preferredWidth: 1
            }
        }

        Text {
            id: startedAtText
            objectName: "startedAtText"
            Layout.alignment: Qt.AlignHCenter
            font.pointSize: AppStyle.fontSize
            textFormat: Text.PlainText
            text: TimingRules.text(runControl.document.startedAt)
        }

        LaneResultsBlock {
            id: resultsBlock
            objectName: "resultsBlock"
            runDataModel: runControl.runDataModel
            Layout.fillWidth: true
            Layout.fillHeight: true
            leftTitle: runControl.winnerTitle("left")
            rightTitle: runControl.winnerTitle("right")
            leftDocument: runControl.document.left ? runControl.document.left : null
            rightDocument: runControl.document.right ? runControl.document.right : null
        }
    }

    Connections {
        id: numberEntered
        objectName: "numberEntered"
        target: leftRacer.searchText
        function onAccepted() {
            rightRacer.searchText.forceActiveFocus();
        }
    }
    Connections {
        id: rightNumberEntered
        objectName: "rightNumberEntered"
        target: rightRacer.searchText
        function onAccepted() {
            if (typeof startButton !== "undefined" && startButton)
                startButton.forceActiveFocus();
        }
    }
    Connections {
        id: runDocuments
        objectName: "runDocuments"
        target: runControl.runDataModel
        function onRunResultsUpdated(json) {
            runControl.showRacersOf(json);
        }
    }
    Connections {
        id: raceLoading
        objectName: "raceLoading"
        target: runControl.serverLink
        ignoreUnknownSignals: true
        function onFinalBracketData(data) {
            runControl.showFinalSuggestion(data);
        }
        function onRaceLoaded(race) {
            runControl.switchToRace(race);
        }
    }
}
