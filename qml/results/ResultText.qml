import QtQuick 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// The caption of one row of a lane results view.
Text {
    id: resultText
    objectName: "resultText"

    property bool reversed: false

    Layout.preferredWidth: 50
    width: 50
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: reversed ? Text.AlignRight : Text.AlignLeft
    textFormat: Text.PlainText
    font.pointSize: AppStyle.fontSize
}
