import QtQuick 2.15
import Qt.labs.settings 1.1

// The start-light tree: the main controller's lamps of both lanes and the tree mode
// (PRO, FULL, OFF), kept in the settings and handed to the timing link.
Item {
    id: xmasTree
    objectName: "xmasTree"

    property bool isOnline: false
    property int treePro: 0
    property alias leftLights: leftLightsInner
    property alias rightLights: rightLightsInner
    readonly property var treeModes: ["PRO", "FULL", "OFF"]
    property bool systemConnected: !!tarselSystem.mainController.isOnline

    readonly property var lights: tarselSystem.mainController.lights || ({})

    // The controller gets the mode and the start parameters again on every change and
    // after every reconnection.
    function setTreeMode() {
        var controller = tarselSystem.mainController;
        controller.startKind = treeModes[treePro];
        tarselSystem.mainController = controller;
        tarselSystem.prepareStart(currentRunModel.runResults);
    }

    onTreeProChanged: setTreeMode()
    onSystemConnectedChanged: {
        if (systemConnected)
            setTreeMode();
    }

    width: 400
    height: 600

    Settings {
        id: xmasTreeSettings
        objectName: "xmasTreeSettings"
        category: "XmasTreeSettings"
        fileName: dataLocation + "/settings.ini"
        property alias treePro: xmasTree.treePro
    }

    Rectangle {
        id: treeBody
        objectName: "treeBody"
        width: 390
        height: 600
        color: "transparent"
        anchors.top: xmasTree.top
        anchors.horizontalCenter: xmasTree.horizontalCenter
        transformOrigin: Item.Top
        scale: xmasTree.height / 600

        Row {
            id: treeRow
            objectName: "treeRow"
            anchors.fill: parent

            LightsPanel {
                id: leftLightsInner
                objectName: "leftLightsInner"
                color: "#202020"
                ledLights: xmasTree.lights.left || []
            }
            Rectangle {
                id: midPanel
                objectName: "midPanel"
                width: 150
                height: 600
                color: tarselSystem.mainController.autoStartEngaged ? "green" : "#101010"

                Column {
                    id: midColumn
                    objectName: "midColumn"
                    anchors.fill: parent

                    Text {
                        width: midColumn.width
                        height: 60
                        text: "PRE-STAGE"
                        color: "white"
                        font.pixelSize: 30
                        fontSizeMode: Text.HorizontalFit
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    Text {
                        width: midColumn.width
                        height: 60
                        text: "STAGE"
                        color: "white"
                        font.pixelSize: 30
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    Item {
                        width: 1
                        height: 40
                    }
                    TreeModeLabel {
                        id: textPro
                        objectName: "textPro"
                        text: "PRO"
                        selected: xmasTree.treePro === 0
                        selectedColour: "mediumaquamarine"
                        selectedTextColour: "black"
                        onPressed: xmasTree.treePro = 0
                    }
                    TreeModeLabel {
                        id: textFull
                        objectName: "textFull"
                        text: "FULL"
                        selected: xmasTree.treePro === 1
                        selectedColour: "mediumaquamarine"
                        selectedTextColour: "black"
                        onPressed: xmasTree.treePro = 1
                    }
                    TreeModeLabel {
                        id: textOff
                        objectName: "textOff"
                        text: "OFF"
                        selected: xmasTree.treePro === 2
                        selectedColour: "red"
                        selectedTextColour: "white"
                        onPressed: xmasTree.treePro = 2
                    }
                }
            }
            LightsPanel {
                id: rightLightsInner
                objectName: "rightLightsInner"
                color: "#000000"
                ledLights: xmasTree.lights.right || []
            }
        }

        // Inert while the main controller is offline: the mode cannot change then.
        Rectangle {
            id: offlineCover
            objectName: "offlineCover"
            anchors.fill: parent
            color: "grey"
            opacity: 0.9
            visible: !xmasTree.systemConnected

            MouseArea {
                id: offlineCoverArea
                objectName: "offlineCoverArea"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.AllButtons
            }
        }
    }
}
