import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// One pending final pair: left number, left racer, "Сл. заезд", the pair's caption,
// "В заезд", right racer, right number. The buttons show under the pointer (on a touch
// screen: on the current row) when the pair has a racer.
Item {
    id: pairRowItem
    objectName: "pairRowItem"

    property var pair: null
    property int rowNumber: 0
    property var pairsScreen: null
    property var pairsList: null

    readonly property bool isAndroid: Qt.platform.os === "android"
    readonly property bool isCurrent: !!pair && !!pairsList && pairsList.currentRound === pair.roundIndex
                                      && pairsList.currentPair === pair.pairIndex
    readonly property bool isNext: !!pairsScreen && pairsScreen.comparePair(pairsScreen.globalNextFinalPair, pair) === 0
    readonly property bool hovered: hoverArea.containsMouse
    readonly property bool showButtons: (isAndroid ? isCurrent : hovered) && !!pairsScreen && pairsScreen.hasRacers(pair)

    function registration(i) {
        // Read again after every lookup: the lookup fills the pair's registrations in place.
        var lookups = pairsScreen ? pairsScreen.lookups : 0;
        var regData = pair && Array.isArray(pair.regData) && lookups >= 0 ? pair.regData : [];
        return regData[i] && typeof regData[i] === "object" ? regData[i] : {};
    }
    function field(i, key) {
        var value = registration(i)[key];
        return value === undefined || value === null ? "" : String(value);
    }

    implicitHeight: pairItem.implicitHeight + 8

    Rectangle {
        id: highlight
        objectName: "highlight"
        anchors.fill: parent
        color: pairRowItem.isNext ? "green" : "grey"
        opacity: pairRowItem.isNext ? 0.35 : 0.25
        visible: pairRowItem.isNext || (pairRowItem.isAndroid ? pairRowItem.isCurrent : pairRowItem.hovered)
    }

    RowLayout {
        id: pairItem
        objectName: "pairItem"
        anchors.fill: parent
        anchors.margins: 4
        property bool isCurrent: pairRowItem.isCurrent

        Text {
            id: leftNum
            objectName: "leftNum"
            Layout.preferredWidth: 40
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            font.bold: true
            text: pairRowItem.pairsScreen ? pairRowItem.pairsScreen.startNumOf(pairRowItem.pair, 0) : ""
        }
        ColumnLayout {
            id: leftRacer
            objectName: "leftRacer"
            Layout.minimumWidth: 220
            Layout.fillWidth: true
            spacing: 0
            Text {
                id: leftName
                objectName: "leftName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: pairRowItem.field(0, "name")
            }
            Text {
                id: leftCar
                objectName: "leftCar"
                Layout.fillWidth: true
                elide: Text.ElideRight
                color: "blue"
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: pairRowItem.field(0, "carModel")
            }
        }
        Button {
            id: btn
            objectName: "btn"
            text: qsTr("Сл. заезд")
            font.pointSize: AppStyle.fontSize
            visible: pairRowItem.showButtons
            onClicked: pairRowItem.pairsScreen.setNextPair(pairRowItem.pair)
        }
        Text {
            id: pairCaption
            objectName: "pairCaption"
            Layout.preferredWidth: 100
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            text: {
                var caption = pairRowItem.pair && pairRowItem.pair.pairCaption ? String(pairRowItem.pair.pairCaption) : "";
                return caption !== "" ? caption : qsTr("Заезд ") + pairRowItem.rowNumber;
            }
        }
        Button {
            id: btn2
            objectName: "btn2"
            text: qsTr("В заезд")
            font.pointSize: AppStyle.fontSize
            visible: pairRowItem.showButtons
            onClicked: pairRowItem.pairsScreen.putIntoRun(pairRowItem.pair)
        }
        ColumnLayout {
            id: rightRacer
            objectName: "rightRacer"
            Layout.minimumWidth: 220
            Layout.fillWidth: true
            spacing: 0
            Text {
                id: rightName
                objectName: "rightName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: pairRowItem.field(1, "name")
            }
            Text {
                id: rightCar
                objectName: "rightCar"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                elide: Text.ElideRight
                color: "blue"
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: pairRowItem.field(1, "carModel")
            }
        }
        Text {
            id: rightNum
            objectName: "rightNum"
            Layout.preferredWidth: 40
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            font.bold: true
            text: pairRowItem.pairsScreen ? pairRowItem.pairsScreen.startNumOf(pairRowItem.pair, 1) : ""
        }
    }

    // Hover for the buttons; a press makes the row current (or not) and goes on to them.
    MouseArea {
        id: hoverArea
        objectName: "hoverArea"
        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            mouse.accepted = false;
            if (!pairRowItem.pairsList || !pairRowItem.pair)
                return;
            if (pairRowItem.isCurrent) {
                pairRowItem.pairsList.currentRound = -1;
                pairRowItem.pairsList.currentPair = -1;
            } else {
                pairRowItem.pairsList.currentRound = pairRowItem.pair.roundIndex;
                pairRowItem.pairsList.currentPair = pairRowItem.pair.pairIndex;
            }
        }
    }
}
