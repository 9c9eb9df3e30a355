import QtQuick 2.15

// One row of the ticket: the left lane's value, a centred label and the right lane's value.
Item {
    id: ticketRow
    objectName: "ticketRow"

    property string leftText: ""
    property string rightText: ""
    property string label: ""
    property int valueFontSize: 40
    property int labelFontSize: 40
    // Names and cars take half the width each, wrapped.
    property bool halves: false

    height: Math.max(leftValue.height, rightValue.height, centreLabel.height)

    Text {
        id: leftValue
        objectName: "leftValue"
        anchors.left: ticketRow.left
        width: ticketRow.halves ? ticketRow.width / 2 : implicitWidth
        textFormat: Text.PlainText
        text: ticketRow.leftText
        font.pixelSize: ticketRow.valueFontSize
        font.bold: true
        wrapMode: ticketRow.halves ? Text.Wrap : Text.NoWrap
        horizontalAlignment: Text.AlignLeft
    }
    Text {
        id: centreLabel
        objectName: "centreLabel"
        anchors.horizontalCenter: ticketRow.horizontalCenter
        anchors.verticalCenter: ticketRow.verticalCenter
        textFormat: Text.PlainText
        text: ticketRow.label
        visible: text !== ""
        font.pixelSize: ticketRow.labelFontSize
    }
    Text {
        id: rightValue
        objectName: "rightValue"
        anchors.right: ticketRow.right
        width: ticketRow.halves ? ticketRow.width / 2 : implicitWidth
        textFormat: Text.PlainText
        text: ticketRow.rightText
        font.pixelSize: ticketRow.valueFontSize
        font.bold: true
        wrapMode: ticketRow.halves ? Text.Wrap : Text.NoWrap
        horizontalAlignment: Text.AlignRight
    }
}
