import QtQuick 2.15

// One lamp column of the start-light tree: pre-stage, stage, three ambers, green, red.
// Lamp k is lit while element k of ledLights is true (a QVTX main controller sends 0/1).
Rectangle {
    id: lightsPanel
    objectName: "lightsPanel"

    property var ledLights: []

    function lit(index) {
        return !!ledLights && index < ledLights.length && !!ledLights[index];
    }

    readonly property color unlitColour: "#101010"

    width: 120
    height: 600
    color: "#000000"

    Column {
        id: lamps
        objectName: "lamps"
        anchors.horizontalCenter: lightsPanel.horizontalCenter

        Repeater {
            id: stageLamps
            objectName: "stageLamps"
            model: 2
            delegate: Row {
                id: bulbRow
                objectName: "bulbRow" + index
                height: 60
                spacing: 4
                property color lampColour: lightsPanel.lit(index) ? "white" : lightsPanel.unlitColour
                Repeater {
                    model: 2
                    delegate: Rectangle {
                        anchors.verticalCenter: bulbRow.verticalCenter
                        width: 50
                        height: 50
                        radius: 25
                        color: bulbRow.lampColour
                        border.color: "grey"
                    }
                }
            }
        }
        Item {
            width: 1
            height: 10
        }
        Repeater {
            id: bigLamps
            objectName: "bigLamps"
            model: ["yellow", "yellow", "yellow", "green", "red"]
            delegate: Item {
                height: 90
                width: 120
                Rectangle {
                    objectName: "lamp" + (index + 2)
                    anchors.centerIn: parent
                    width: 70
                    height: 70
                    radius: 35
                    color: lightsPanel.lit(index + 2) ? modelData : lightsPanel.unlitColour
                    border.color: "grey"
                }
            }
        }
    }
}
