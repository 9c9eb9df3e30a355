import QtQuick 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// A result value of one lane in the run log.
Text {
    id: logResultsValue
    objectName: "logResultsValue"

    Layout.fillWidth: true
    textFormat: Text.PlainText
    font.pointSize: AppStyle.fontSize
    horizontalAlignment: Text.AlignHCenter
}
