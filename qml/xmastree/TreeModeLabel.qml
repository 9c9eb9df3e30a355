import QtQuick 2.15

// One mode label of the start-light tree; the current mode has a background.
Rectangle {
    id: treeModeLabel
    objectName: "treeModeLabel"

    property alias text: modeText.text
    property bool selected: false
    property color selectedColour: "mediumaquamarine"
    property color selectedTextColour: "black"
    signal pressed

    width: 150
    height: 60
    color: selected ? selectedColour : "transparent"

    Text {
        id: modeText
        objectName: "modeText"
        anchors.centerIn: parent
        color: treeModeLabel.selected ? treeModeLabel.selectedTextColour : "white"
        font.pixelSize: 40
    }
    MouseArea {
        id: modeArea
        objectName: "modeArea"
        anchors.fill: parent
        onPressed: treeModeLabel.pressed()
    }
}
