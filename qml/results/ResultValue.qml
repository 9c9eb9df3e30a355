import QtQuick 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// One value of a lane result; the mark beside it, shown under the pointer, removes that
// value from the run.
MouseArea {
    id: rl
    objectName: "rl"

    property string mId: ""
    property bool reversed: false
    property string text: "- - -"
    property var runDataModel: null
    property alias removeMark: removeMark
    property alias valueText: valueText

    hoverEnabled: true
    implicitHeight: valueText.implicitHeight
    implicitWidth: valueText.implicitWidth + removeMark.width

    RowLayout {
        id: valueRow
        objectName: "valueRow"
        anchors.fill: parent
        spacing: 0
        layoutDirection: rl.reversed ? Qt.RightToLeft : Qt.LeftToRight

        Text {
            id: valueText
            objectName: "valueText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            text: rl.text
        }
        Rectangle {
            id: removeMark
            objectName: "removeMark"
            Layout.preferredHeight: valueText.implicitHeight
            Layout.preferredWidth: valueText.implicitHeight * 2
            visible: rl.containsMouse
            color: removeArea.containsMouse ? "mediumaquamarine" : "transparent"

            Text {
                id: removeIcon
                objectName: "removeIcon"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                font.family: "MivaroIcons"
                font.pointSize: AppStyle.iconButtonFontSize
                text: "3"
            }
            MouseArea {
                id: removeArea
                objectName: "removeArea"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    if (rl.runDataModel)
                        rl.runDataModel.removeResult(rl.mId);
                }
            }
        }
    }
}
