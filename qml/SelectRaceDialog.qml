import QtQuick 2.15

// The race selection panel. For now it only holds the race list it is given.
Rectangle {
    id: selectRaceDialog
    objectName: "selectRaceDialog"

    property var racesList: []
    property bool hideArchiveRaces: false

    color: "white"
    visible: false

    MouseArea {
        id: selectRaceArea
        objectName: "selectRaceArea"
        anchors.fill: parent
    }
}
