import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0

// One lane of a run. For now only the title, the lane's document and reset().
GroupBox {
    id: laneResultsView
    objectName: "laneResultsView"

    property string resId: ""
    property bool reversed: false
    property var dataModel: null

    function reset() {
    }

    font.pointSize: AppStyle.fontSize
    label: Label {
        id: titleLabel
        objectName: "titleLabel"
        width: laneResultsView.availableWidth
        textFormat: Text.PlainText
        text: laneResultsView.title
        horizontalAlignment: laneResultsView.reversed ? Text.AlignRight : Text.AlignLeft
        font: laneResultsView.font
    }
}
