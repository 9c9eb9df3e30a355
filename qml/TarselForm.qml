import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import AppStyle 1.0
import "runslog"
import "timingrules.js" as TimingRules

// The timing page: the current race, the run control and system control panels, the next
// pair (or the final pairs) and, when wide, the run log. It owns the keyboard shortcuts,
// the automatic close, the end of a run and the reaction to the start watcher.
Rectangle {
    id: pageTarsel
    objectName: "pageTarsel"

    property bool startup: true
    property var loadedRaces: []
    property alias startButton: systemControlBlock.startButton
    property alias clearRunButton: systemControlBlock.clearRunButton
    property alias disableStartButton: systemControlBlock.disableStartButton
    property alias stopButton: systemControlBlock.stopButton
    property alias xmasTree: systemControlBlock.xmasTree
    property alias nextLeftRacer: mainNextRacers.nextLeftRacer
    property alias nextRightRacer: mainNextRacers.nextRightRacer
    property alias runsLogBox: runsLogBox
    property alias runsLogContainer: runsLogContainer
    property alias runsLog: runsLog
    property alias closeTimer: closeTimer
    property alias runControl: runControl
    property alias systemControlBlock: systemControlBlock

    readonly property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null
    readonly property var settingsPage: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.applicationSettings : null
    // The run the automatic close was armed for, and the document seen before the latest.
    property string closeTimerRunUuid: ""
    property var previousDocument: ({})

    function loadRacesList() {
        if (serverLink)
            serverLink.loadRacesList(false, selectRaceDialog.hideArchiveRaces);
        else
            startup = false; // start-up has reported the missing server link; nothing would uncover the page

    }

    function closeRun() {
        var nextP = nextFinalPairs.globalNextFinalPair;
        if (typeof scoreboardController !== "undefined" && scoreboardController)
            scoreboardController.runClosed();
        currentRunModel.close();
        currentRunModel.reset();
        runControl.reset();
        runControl.leftResults.reset();
        runControl.rightResults.reset();
        runControl.leftRacer.reset();
        runControl.rightRacer.reset();
        if (runControl.cbRunKind.currentIndex === 2 && nextP) {
            nextP.runUuid = "currentRun";
            currentRunModel.setFinalBracketData(nextP, true);
            nextFinalPairs.currentFinalPairSelected(nextP);
            nextFinalPairs.globalNextFinalPair = null;
            nextFinalPairs.manualNextSelected = false;
            return;
        }
        runControl.leftRacer.searchText.forceActiveFocus();
    }

    function takeIntoNext(selector, num) {
        selector.reset();
        selector.searchText.text = num;
        selector.lastNum = num;
        selector.searchText.updateRacerCommon(false);
        // The next selectors hold the pair as it stands now; the next run's document
        // may not have caught up with the number just taken.
        if (currentRunModel.runKind === 2)
            nextFinalPairs.findAutoPair(mainNextRacers.nextLeftRacer.searchText.text,
                                        mainNextRacers.nextRightRacer.searchText.text);
    }

    function startWatcherUpdated(updateData) {
        if (!updateData)
            return;
        var laneId = updateData.laneId;
        var next = laneId === "left" ? mainNextRacers.nextLeftRacer : mainNextRacers.nextRightRacer;
        var current = laneId === "left" ? runControl.leftRacer : runControl.rightRacer;
        var num = TimingRules.text(updateData.num);
        var steps = TimingRules.watcherSteps(updateData, next.lastNum, currentRunModel.runResults);
        for (var i = 0; i < steps.length; ++i) {
            if (steps[i] === "takeNext") {
                takeIntoNext(next, num);
            } else if (steps[i] === "resetNext") {
                next.reset();
            } else if (steps[i] === "resetCurrent") {
                current.reset();
            } else if (steps[i] === "setCurrent") {
                current.reset();
                current.searchText.text = num;
                current.searchText.updateRacerCommon(false);
            }
        }
    }

    function runResultsUpdated(data) {
        var closeOnFinish = !!settingsPage && !!settingsPage.closeOnFinish;
        var armed = TimingRules.closeTimerRun(previousDocument, data, closeOnFinish);
        previousDocument = data;
        if (armed === "" || closeTimer.running)
            return;
        var interval = TimingRules.closeInterval(settingsPage.closeOnFinishTimeout);
        if (interval.warning !== "")
            console.warn(interval.warning);
        closeTimerRunUuid = armed;
        closeTimer.interval = interval.interval;
        closeTimer.start();
    }

    Component.onCompleted: loadRacesList()

    RowLayout {
        id: tarselFormLayout
        objectName: "tarselFormLayout"
        anchors.fill: parent

        ColumnLayout {
            id: column
            objectName: "column"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 0

            RowLayout {
                id: captionRow
                objectName: "captionRow"
                Layout.fillWidth: true

                Label {
                    id: captionLabel
                    objectName: "captionLabel"
                    text: qsTr("Текущая гонка: ")
                    font.pointSize: AppStyle.fontSize
                }
                Label {
                    id: currentRaceName
                    objectName: "currentRaceName"
                    Layout.fillWidth: true
                    color: "blue"
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    text: TimingRules.text(currentRunModel.currentRace.raceName)
                }
                Button {
                    id: selectRaceButton
                    objectName: "selectRaceButton"
                    text: qsTr("Выбрать")
                    font.pointSize: AppStyle.fontSize
                    onClicked: pageTarsel.loadRacesList()
                }
            }

            RunControl {
                id: runControl
                objectName: "runControl"
                Layout.fillWidth: true
                Layout.preferredHeight: 320
            }

            SystemControlBlock {
                id: systemControlBlock
                objectName: "systemControlBlock"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: isVertical
                applicationSettings: pageTarsel.settingsPage
                property alias runControl: runControl
            }

            Rectangle {
                id: nextRunInfo
                objectName: "nextRunInfo"
                Layout.fillWidth: true
                implicitHeight: mainNextRacers.implicitHeight
                visible: runControl.cbRunKind.currentIndex !== 2
                color: "transparent"

                NextRacers {
                    id: mainNextRacers
                    objectName: "mainNextRacers"
                    anchors.fill: parent
                }
            }

            ColumnLayout {
                id: nextRunFinals
                objectName: "nextRunFinals"
                Layout.fillWidth: true
                visible: runControl.cbRunKind.currentIndex === 2

                Label {
                    id: finalPairsCaption
                    objectName: "finalPairsCaption"
                    Layout.alignment: Qt.AlignHCenter
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    text: qsTr("Список финальных пар, заездов: ") + nextFinalPairs.runsLeft
                }
                NextFinalPairs {
                    id: nextFinalPairs
                    objectName: "nextFinalPairs"
                    Layout.fillWidth: true
                    registrationList: typeof leftRacersListModel !== "undefined" ? leftRacersListModel : null
                    onCurrentFinalPairSelected: runControl.forceFinalBracket(data)
                }
            }

            Item {
                id: columnFiller
                objectName: "columnFiller"
                Layout.fillHeight: true
            }
        }

        GroupBox {
            id: runsLogBox
            objectName: "runsLogBox"
            title: qsTr("Заезды")
            font.pointSize: AppStyle.fontSize
            Layout.preferredWidth: typeof mainWindow !== "undefined" && mainWindow && mainWindow.isNarrow ? 340 : 600
            Layout.fillHeight: true

            Item {
                id: runsLogContainer
                objectName: "runsLogContainer"
                anchors.fill: parent

                RunsLog {
                    id: runsLog
                    objectName: "runsLog"
                    anchors.fill: parent
                }
            }
        }
    }

    // Until the race list (or a server error) arrives the page cannot be used.
    Rectangle {
        id: disabledRect
        objectName: "disabledRect"
        anchors.fill: parent
        color: "grey"
        opacity: 0.75
        visible: pageTarsel.startup

        MouseArea {
            id: disabledArea
            objectName: "disabledArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
        }
    }

    SelectRaceDialog {
        id: selectRaceDialog
        objectName: "selectRaceDialog"
        anchors.fill: parent
    }

    MessageDialog {
        id: msg
        objectName: "msg"
        icon: StandardIcon.Critical
        title: qsTr("Ошибка")
    }

    Timer {
        id: closeTimer
        objectName: "closeTimer"
        repeat: false
        running: false
        interval: TimingRules.defaultCloseInterval
        onTriggered: {
            if (TimingRules.closeTimerFires(pageTarsel.closeTimerRunUuid, currentRunModel.runResults))
                stopButton.clicked();
            pageTarsel.closeTimerRunUuid = "";
        }
    }

    Shortcut {
        id: startShortcut
        objectName: "startShortcut"
        sequence: "F4"
        context: Qt.ApplicationShortcut
        onActivated: startButton.clicked()
    }
    Shortcut {
        id: disableStartShortcut
        objectName: "disableStartShortcut"
        sequence: "F8"
        context: Qt.ApplicationShortcut
        onActivated: disableStartButton.clicked()
    }
    Shortcut {
        id: stopShortcut
        objectName: "stopShortcut"
        sequence: "F6"
        context: Qt.ApplicationShortcut
        onActivated: stopButton.clicked()
    }
    Shortcut {
        id: clearRunShortcut
        objectName: "clearRunShortcut"
        sequence: "F10"
        context: Qt.ApplicationShortcut
        onActivated: clearRunButton.clicked()
    }
    Shortcut {
        id: autoStartShortcut
        objectName: "autoStartShortcut"
        sequence: "Ctrl+F4"
        context: Qt.ApplicationShortcut
        onActivated: {
            closeTimer.stop();
            tarselSystem.doStartByLights(xmasTree.treePro === 0, true, currentRunModel.runResults);
        }
    }

    Connections {
        id: startWatcher
        objectName: "startWatcher"
        target: tarselSystem
        function onStartWatcherUpdated(updateData) {
            pageTarsel.startWatcherUpdated(updateData);
        }
    }
    Connections {
        id: runEvents
        objectName: "runEvents"
        target: currentRunModel
        function onExternalResetRunRequest() {
            clearRunButton.clicked();
        }
        function onRunResultsUpdated(data) {
            pageTarsel.runResultsUpdated(data);
        }
    }
    Connections {
        id: serverEvents
        objectName: "serverEvents"
        target: pageTarsel.serverLink
        ignoreUnknownSignals: true
        function onRacesListLoaded(racesList) {
            pageTarsel.startup = false;
            var races = [];
            var list = racesList || [];
            for (var i = 0; i < list.length; ++i) {
                var race = list[i];
                race.isChecked = false;
                races.push(race);
            }
            pageTarsel.loadedRaces = races;
            selectRaceDialog.racesList = pageTarsel.loadedRaces;
            selectRaceDialog.visible = true;
        }
        function onHostError(errorKind, message) {
            msg.text = TimingRules.text(errorKind);
            msg.detailedText = TimingRules.text(message);
            msg.open();
            if (pageTarsel.startup)
                selectRaceButton.clicked();
            pageTarsel.startup = false;
        }
    }
}
