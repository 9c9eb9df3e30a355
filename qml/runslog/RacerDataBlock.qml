import QtQuick 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0
import "../settings/settingsrules.js" as SettingsRules

// One lane of one run in the run log: the racer caption and the results the race kind
// shows, mirrored for the right lane.
Item {
    id: racerDataBlock
    objectName: "racerDataBlock"

    property var racerData: null
    property bool rightLane: false
    property int raceKind: 0
    property int distanceKind: 0

    readonly property var racer: racerData && racerData.racerData ? racerData.racerData : null

    function value(key) {
        return racerData ? SettingsRules.plainText(racerData[key]) : "";
    }
    function rowVisible(row) {
        return SettingsRules.resultRowVisible(row, raceKind, distanceKind);
    }
    function stateText(name) {
        switch (name) {
        case "notStarted": return qsTr("Не стартовал");
        case "notFinished": return qsTr("Не финишировал");
        case "finished": return qsTr("Финишировал");
        case "win": return qsTr("Победа");
        case "loose": return qsTr("Поражение");
        case "foulStart": return qsTr("Фальстарт");
        case "breakOut": return qsTr("Брейк-аут");
        case "wrongStart": return qsTr("Наруш. проц. старта");
        case "disqual": return qsTr("Дисквалификация");
        case "techFail": return qsTr("Тех. сход");
        }
        return "";
    }

    implicitHeight: blockColumn.height + 4

    Column {
        id: blockColumn
        objectName: "blockColumn"
        x: 2
        y: 2
        width: racerDataBlock.width - 4

        Row {
            id: caption
            objectName: "caption"
            width: blockColumn.width
            height: 30
            layoutDirection: racerDataBlock.rightLane ? Qt.RightToLeft : Qt.LeftToRight
            Rectangle {
                id: numBox
                objectName: "numBox"
                width: 40
                height: caption.height
                radius: 2
                color: "mediumaquamarine"
                Text {
                    id: numText
                    objectName: "numText"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    text: racerDataBlock.racer ? SettingsRules.plainText(racerDataBlock.racer.num) : ""
                }
            }
            Rectangle {
                id: nameBox
                objectName: "nameBox"
                width: caption.width - numBox.width
                height: caption.height
                radius: 2
                color: "aquamarine"
                Text {
                    id: nameText
                    objectName: "nameText"
                    anchors.fill: parent
                    anchors.margins: 2
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: racerDataBlock.racer ? SettingsRules.plainText(racerDataBlock.racer.name) : ""
                }
            }
        }

        Item {
            id: resultsGap
            objectName: "resultsGap"
            width: 1
            height: 5
        }

        GridLayout {
            id: resultsGrid
            objectName: "resultsGrid"
            x: 1
            width: blockColumn.width - 2
            columns: 2
            layoutDirection: racerDataBlock.rightLane ? Qt.RightToLeft : Qt.LeftToRight
            columnSpacing: 2
            rowSpacing: 0

            Repeater {
                id: resultPairs
                objectName: "resultPairs"
                model: [
                    {label: "RT", key: "rt"},
                    {label: "60FT", key: "_60ft"},
                    {label: "1/8 Mile", key: "_18Mile"},
                    {label: "ET", key: "et"},
                    {label: "DELTA", key: "dialInDelta"},
                    {label: "ET+RT", key: "etRt"},
                    {label: "SPD", key: "spd"},
                    {label: "LIM SW", key: "limitSwitch"},
                    {label: "PART FIN", key: "partialFinish"}
                ]
                delegate: LogResultLabel {
                    objectName: "resultLabel_" + modelData.label
                    rightLane: racerDataBlock.rightLane
                    text: modelData.label
                    visible: racerDataBlock.rowVisible(modelData.label)
                    Layout.row: index
                    Layout.column: 0
                }
            }
            Repeater {
                id: resultValues
                objectName: "resultValues"
                model: resultPairs.model
                delegate: LogResultsValue {
                    objectName: "resultValue_" + modelData.label
                    text: racerDataBlock.value(modelData.key)
                    visible: racerDataBlock.rowVisible(modelData.label)
                    Layout.row: index
                    Layout.column: 1
                }
            }
            LogResultLabel {
                id: stateLabel
                objectName: "stateLabel"
                rightLane: racerDataBlock.rightLane
                text: qsTr("Статус")
                Layout.row: 9
                Layout.column: 0
            }
            LogResultsValue {
                id: stateValue
                objectName: "stateValue"
                text: racerDataBlock.stateText(racerDataBlock.racerData ? racerDataBlock.racerData.resultString : "")
                Layout.row: 9
                Layout.column: 1
            }
        }
    }
}
