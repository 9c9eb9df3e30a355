import QtQuick 2.15

// The run log screen: shown inside the timing page, or on its own tab when narrow.
// For now it holds only the kinds of the loaded race.
Item {
    id: runsLogScreen
    objectName: "runsLogScreen"

    property int raceKind: 0
    property int distanceKind: 0
}
