import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Qt.labs.settings 1.1
import AppStyle 1.0

// The page on which the operator picks the race or races the console works on. Several
// checked races load together, so that they share qualification results.
Rectangle {
    id: selectRaceDialog
    objectName: "selectRaceDialog"

    property var racesList: null
    property var raceStates: [qsTr("Не начата"), qsTr("Сейчас идет"), qsTr("Завершена")]
    property alias hideArchiveRaces: hideArchiveRaces.checked
    property alias hideArchiveBox: hideArchiveRaces
    property alias loadButton: loadButton
    property alias reloadRacesListButton: reloadRacesListButton
    property alias lv: lv
    // The back-end objects the dialog calls; the program's own unless a holder sets others.
    property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null
    property var runModel: typeof currentRunModel !== "undefined" ? currentRunModel : null
    property var nextModel: typeof nextRunModel !== "undefined" ? nextRunModel : null
    property var logModel: typeof runLogModel !== "undefined" ? runLogModel : null
    property var runsLogScreen: typeof tarselForm !== "undefined" && tarselForm ? tarselForm.runsLog : null

    // A race text as plain text: the server's "<br>" is a line break.
    function plainText(value) {
        if (value === undefined || value === null)
            return "";
        return String(value).replace(/<br\s*\/?>/gi, "\n");
    }
    function refreshList() {
        if (serverLink)
            serverLink.loadRacesList(true, hideArchiveRaces.checked);
    }
    function loadRaces(races, raceUuids) {
        if (runModel)
            runModel.loadRaceFromDb(races);
        if (nextModel)
            nextModel.setRacesList(races);
        if (logModel)
            logModel.clearAll();
        if (runsLogScreen && runsLogScreen.logFilter)
            runsLogScreen.logFilter.currentIndex = 0;
        if (serverLink)
            serverLink.doLoadRace(raceUuids);
        visible = false;
    }
    // The checked races in list order; with none checked, the highlighted row alone.
    function loadSelected() {
        var list = racesList || [];
        var checked = [];
        for (var i = 0; i < list.length; ++i) {
            if (list[i].isChecked)
                checked.push(list[i]);
        }
        if (checked.length === 0 && lv.currentIndex >= 0 && lv.currentIndex < list.length)
            checked.push(list[lv.currentIndex]);
        var uuids = [];
        for (var j = 0; j < checked.length; ++j)
            uuids.push(checked[j].raceUuid);
        loadRaces(checked, uuids);
    }
    function loadRow(row) {
        var list = racesList || [];
        if (row < 0 || row >= list.length)
            return;
        loadRaces([list[row]], [list[row].raceUuid]);
    }

    color: "white"
    visible: false

    // Keeps clicks from reaching the page under the dialog.
    MouseArea {
        id: selectRaceArea
        objectName: "selectRaceArea"
        anchors.fill: parent
    }

    ColumnLayout {
        id: dialogColumn
        objectName: "dialogColumn"
        anchors.fill: parent

        Text {
            id: hintText
            objectName: "hintText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            text: qsTr("Выберете гонку для синхронизации.\nОтметьте несколько гонок, если требуется использовать общие результаты квалификации для разных гонок.")
        }
        RowLayout {
            id: buttonsRow
            objectName: "buttonsRow"
            Layout.alignment: Qt.AlignHCenter

            CheckBox {
                id: hideArchiveRaces
                objectName: "hideArchiveRaces"
                checked: true
                font.pointSize: AppStyle.fontSize
                text: qsTr("Скрыть завершенные")
                onClicked: selectRaceDialog.refreshList()

                Settings {
                    id: racesListSettings
                    objectName: "racesListSettings"
                    category: "RacesList"
                    fileName: dataLocation + "/settings.ini"
                    property alias hideArchiveRaces: hideArchiveRaces.checked
                }
            }
            TarselButton {
                id: loadButton
                objectName: "loadButton"
                text: qsTr("Загрузить")
                onClicked: selectRaceDialog.loadSelected()
            }
            TarselButton {
                id: reloadRacesListButton
                objectName: "reloadRacesListButton"
                text: qsTr("Обновить")
                onClicked: selectRaceDialog.refreshList()
            }
        }
        ListView {
            id: lv
            objectName: "lv"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: selectRaceDialog.racesList
            delegate: Rectangle {
                id: raceRow
                objectName: "raceRow"

                required property int index
                required property var modelData

                width: ListView.view ? ListView.view.width : 0
                height: rowLayout.implicitHeight
                color: modelData.isLocalSaved ? "red"
                                              : (index === lv.currentIndex ? "mediumaquamarine" : "transparent")

                RowLayout {
                    id: rowLayout
                    objectName: "rowLayout"
                    anchors.fill: parent

                    CheckBox {
                        id: useInRace
                        objectName: "useInRace"
                        checked: raceRow.modelData.isChecked === true
                        onClicked: {
                            lv.currentIndex = raceRow.index;
                            selectRaceDialog.racesList[raceRow.index].isChecked = checked;
                        }
                    }
                    Item {
                        id: rowTexts
                        objectName: "rowTexts"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        implicitHeight: textsRow.implicitHeight

                        RowLayout {
                            id: textsRow
                            objectName: "textsRow"
                            anchors.fill: parent

                            Text {
                                id: raceName
                                objectName: "raceName"
                                Layout.fillWidth: true
                                color: "black"
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pointSize: AppStyle.fontSize
                                text: selectRaceDialog.plainText(raceRow.modelData.raceName)
                            }
                            Text {
                                id: startDate
                                objectName: "startDate"
                                color: "black"
                                textFormat: Text.PlainText
                                font.pointSize: AppStyle.fontSize
                                text: selectRaceDialog.plainText(raceRow.modelData.startDate)
                            }
                            Text {
                                id: raceState
                                objectName: "raceState"
                                Layout.preferredWidth: 100
                                color: "black"
                                textFormat: Text.PlainText
                                font.pointSize: AppStyle.fontSize
                                text: {
                                    var s = selectRaceDialog.raceStates[raceRow.modelData.raceState];
                                    return s !== undefined ? s : "";
                                }
                            }
                        }
                        MouseArea {
                            id: rowArea
                            objectName: "rowArea"
                            anchors.fill: parent
                            onClicked: lv.currentIndex = raceRow.index
                            onDoubleClicked: selectRaceDialog.loadRow(raceRow.index)
                        }
                    }
                }
            }
        }
    }
}
