import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import AppStyle 1.0
import "../settings/settingsrules.js" as SettingsRules

// The run log: the loaded races' runs with both lanes, filtered by kind and racer, each
// printed, shown on the scoreboards, edited, deleted or restored from its row.
Rectangle {
    id: runsLog
    objectName: "runsLog"
    color: "transparent"
    anchors.fill: parent

    property int raceKind: 0
    property int distanceKind: 0
    property alias logFilter: logFilter
    property alias editRunLoader: editRunLoader

    readonly property var model: typeof runLogModel !== "undefined" ? runLogModel : null
    readonly property var scoreboards: typeof scoreboardController !== "undefined" ? scoreboardController : null
    readonly property var ticketPrint: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.ticketPrint : null

    // The edit window with its own run control panel, made when a run is first edited.
    Loader {
        id: editRunLoader
        objectName: "editRunLoader"
        active: false
        sourceComponent: EditRunWindow {
            id: editRunWindow
            objectName: "editRunWindow"
        }
    }

    function editRun(runItem) {
        if (!model || !model.runDataModel)
            return;
        editRunLoader.active = true;
        var window = editRunLoader.item;
        window.runControl.runDataModel = model.runDataModel;
        window.raceFilterValue = runItem.raceUuid;
        model.runDataModel.setRunData(runItem);
        window.show();
    }

    function printRun(runItem) {
        if (!ticketPrint)
            return;
        runItem.currentRaceNames = [runItem.raceName];
        ticketPrint.runData = runItem;
        ticketPrint.doPrintTicket();
    }

    function showOnScoreboards(runItem) {
        if (!scoreboards)
            return;
        var copy = {};
        for (var key in runItem)
            copy[key] = runItem[key];
        copy.forceScoreboardUpdate = true;
        scoreboards.showResults(copy);
    }

    // "5" of a row: delete it, or restore it when it is deleted, once the operator confirms.
    function askDelete(runItem, rowIndex) {
        confirmDeleteLoader.active = true;
        var dialog = confirmDeleteLoader.item;
        var recover = SettingsRules.isDeleted(runItem);
        dialog.doRecover = recover;
        dialog.message = recover ? qsTr("Восстановить заезд?") : qsTr("Точно удалить?");
        dialog.open();
        dialog.runIndex = rowIndex;
        dialog.runUuid = runItem ? runItem.runUuid : "";
        return dialog;
    }

    Column {
        id: header
        objectName: "header"
        anchors.left: runsLog.left
        anchors.right: runsLog.right
        anchors.top: runsLog.top

        Row {
            id: filterRow
            objectName: "filterRow"
            anchors.horizontalCenter: header.horizontalCenter
            spacing: 4
            TextField {
                id: searchLogText
                objectName: "searchLogText"
                placeholderText: qsTr("№ / Имя")
                width: 80
                selectByMouse: true
                font.pointSize: AppStyle.fontSize
                onTextChanged: {
                    if (runsLog.model)
                        runsLog.model.setSearchFilterText(text);
                }
                Keys.onEscapePressed: text = ""
            }
            ComboBox {
                id: logFilter
                objectName: "logFilter"
                flat: true
                width: 180
                font.pointSize: AppStyle.fontSize
                model: [qsTr("Все заезды"), qsTr("Тренировка"), qsTr("Квалификация"), qsTr("Финал"), qsTr("Удалённые заезды")]
                onCurrentIndexChanged: {
                    if (runsLog.model)
                        runsLog.model.setRunKindFilter(SettingsRules.runKindFilter(currentIndex));
                }
            }
        }
        Row {
            id: countRow
            objectName: "countRow"
            anchors.horizontalCenter: header.horizontalCenter
            Text {
                id: countLabel
                objectName: "countLabel"
                text: qsTr("Заездов: ")
                font.pointSize: AppStyle.fontSize
            }
            Text {
                id: runsCount
                objectName: "runsCount"
                textFormat: Text.PlainText
                text: runsLog.model ? runsLog.model.uniqRunsCount : 0
                font.pointSize: AppStyle.fontSize
            }
        }
    }

    ListView {
        id: runsLogListView
        objectName: "runsLogListView"
        anchors.left: runsLog.left
        anchors.right: runsLog.right
        anchors.top: header.bottom
        anchors.bottom: runsLog.bottom
        model: runsLog.model
        clip: true
        spacing: 5
        ScrollBar.vertical: ScrollBar {
            id: runsLogScrollBar
            objectName: "runsLogScrollBar"
        }

        property int selectedIndex: -1

        Connections {
            id: scrollConnections
            objectName: "scrollConnections"
            target: runsLog.model
            function onScrollToBottom() {
                runsLogListView.currentIndex = runsLogListView.count - 1;
                runsLogListView.positionViewAtEnd();
            }
        }

        // The desktop's fallback dialog is heavy and tears down noisily; it is made on first use.
        Loader {
            id: confirmDeleteLoader
            objectName: "confirmDeleteLoader"
            active: false
            sourceComponent: MessageDialog {
                id: confirmDeleteDialog
                objectName: "confirmDeleteDialog"
                property int runIndex: -1
                property string runUuid: ""
                property string message: ""
                property bool doRecover: false
                text: message
                standardButtons: StandardButton.Yes | StandardButton.No
                onYes: {
                    if (runsLog.model)
                        runsLog.model.markRunDeleted(runUuid, runIndex, doRecover);
                }
            }
        }

        delegate: Rectangle {
            id: runRowDelegate
            objectName: "runRowDelegate"
            property var runItem: model.item
            width: runsLogListView.width
            height: rowColumn.height
            radius: 3
            border.color: "black"
            color: SettingsRules.runColor(runItem)
            opacity: runItem && runItem.isDeleted === 1 ? 0.25 : 1

            MouseArea {
                id: delegateMouseArea
                objectName: "delegateMouseArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    runsLogListView.selectedIndex = index;
                    mouse.accepted = false;
                }
            }

            Column {
                id: rowColumn
                objectName: "rowColumn"
                width: runRowDelegate.width
                Row {
                    id: titleRow
                    objectName: "titleRow"
                    width: rowColumn.width
                    Text {
                        id: runNameText
                        objectName: "runNameText"
                        width: titleRow.width / 2 - 5
                        leftPadding: 5
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: AppStyle.fontSize
                        text: runRowDelegate.runItem ? SettingsRules.plainText(runRowDelegate.runItem.runName) : ""
                    }
                    Text {
                        id: raceNameText
                        objectName: "raceNameText"
                        width: titleRow.width / 2 - startedAtText.width
                        color: "blue"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: AppStyle.fontSize
                        text: runRowDelegate.runItem ? SettingsRules.plainText(runRowDelegate.runItem.raceName) : ""
                    }
                    Text {
                        id: startedAtText
                        objectName: "startedAtText"
                        rightPadding: 5
                        horizontalAlignment: Text.AlignRight
                        textFormat: Text.PlainText
                        font.pointSize: AppStyle.fontSize
                        text: runRowDelegate.runItem ? SettingsRules.plainText(runRowDelegate.runItem.startedAt) : ""
                    }
                }
                Row {
                    id: lanesRow
                    objectName: "lanesRow"
                    width: rowColumn.width
                    RacerDataBlock {
                        id: leftLaneBlock
                        objectName: "leftLaneBlock"
                        width: lanesRow.width / 2
                        height: implicitHeight
                        racerData: runRowDelegate.runItem ? runRowDelegate.runItem.left : null
                        raceKind: runsLog.raceKind
                        distanceKind: runsLog.distanceKind
                    }
                    RacerDataBlock {
                        id: rightLaneBlock
                        objectName: "rightLaneBlock"
                        width: lanesRow.width / 2
                        height: implicitHeight
                        racerData: runRowDelegate.runItem ? runRowDelegate.runItem.right : null
                        rightLane: true
                        raceKind: runsLog.raceKind
                        distanceKind: runsLog.distanceKind
                    }
                }
            }

            Grid {
                id: actionButtons
                objectName: "actionButtons"
                columns: 2
                columnSpacing: 4
                anchors.horizontalCenter: runRowDelegate.horizontalCenter
                anchors.top: runRowDelegate.top
                anchors.topMargin: 50
                z: 1
                visible: delegateMouseArea.containsMouse
                         || (Qt.platform.os === "android" && runsLogListView.selectedIndex === index)
                Button {
                    id: printRun
                    objectName: "printRun"
                    text: "1"
                    font.family: "MivaroIcons"
                    font.pointSize: AppStyle.iconButtonFontSize
                    onClicked: runsLog.printRun(runRowDelegate.runItem)
                }
                Button {
                    id: showToScoreboard
                    objectName: "showToScoreboard"
                    text: "2"
                    font.family: "MivaroIcons"
                    font.pointSize: AppStyle.iconButtonFontSize
                    onClicked: runsLog.showOnScoreboards(runRowDelegate.runItem)
                }
                Button {
                    id: editRunHits
                    objectName: "editRunHits"
                    text: "4"
                    font.family: "MivaroIcons"
                    font.pointSize: AppStyle.iconButtonFontSize
                    enabled: !(runRowDelegate.runItem && runRowDelegate.runItem.notEditable)
                    onClicked: runsLog.editRun(runRowDelegate.runItem)
                }
                Button {
                    id: removeRun
                    objectName: "removeRun"
                    text: "5"
                    font.family: "MivaroIcons"
                    font.pointSize: AppStyle.iconButtonFontSize
                    onClicked: runsLog.askDelete(runRowDelegate.runItem, index)
                }
            }
        }
    }
}
