import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import HitsLogModel 0.1
import AppStyle 1.0

// The hits of one lane; a row's button feeds that stored hit into the run again.
ListView {
    id: hitsLog
    objectName: "hitsLog"

    property var runModel: null
    property string laneName: "left"
    property alias hitsLogModel: hitsLogModel

    clip: true
    model: HitsLogModel {
        id: hitsLogModel
        objectName: "hitsLogModel"
    }
    delegate: MouseArea {
        id: mouseArea
        objectName: "mouseArea"

        required property int index
        required property string sensor
        required property string timestamp
        required property bool use_it

        width: ListView.view ? ListView.view.width : 0
        height: hitRow.implicitHeight
        hoverEnabled: true
        propagateComposedEvents: true
        onPressed: mouse.accepted = false

        RowLayout {
            id: hitRow
            objectName: "hitRow"
            anchors.fill: parent

            Text {
                id: sensorText
                objectName: "sensorText"
                Layout.preferredWidth: 80
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: mouseArea.sensor
            }
            Text {
                id: timestampText
                objectName: "timestampText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                font.pointSize: AppStyle.fontSize
                text: mouseArea.timestamp
            }
            Button {
                id: refeedButton
                objectName: "refeedButton"
                visible: mouseArea.containsMouse
                font.family: "MivaroIcons"
                font.pointSize: AppStyle.iconButtonFontSize
                text: "6"
                onClicked: {
                    if (hitsLog.runModel)
                        hitsLog.runModel.forceHitProcess(hitsLog.laneName, mouseArea.index);
                }
            }
            Text {
                id: usedMark
                objectName: "usedMark"
                Layout.preferredWidth: 30
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                font.family: "MivaroIcons"
                font.pointSize: AppStyle.iconButtonFontSize
                visible: mouseArea.use_it
                text: "6"
            }
        }
    }
}
