import QtQuick 2.15
import AppStyle 1.0

// A result label of one lane in the run log, on the lane's side.
Text {
    id: logResultLabel
    objectName: "logResultLabel"

    property bool rightLane: false

    width: 40
    textFormat: Text.PlainText
    font.pointSize: AppStyle.fontSize
    horizontalAlignment: rightLane ? Text.AlignRight : Text.AlignLeft
}
