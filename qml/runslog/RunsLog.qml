import QtQuick 2.15

// The run log screen: shown inside the timing page, or on its own tab when narrow.
Item {
    id: runsLogScreen
    objectName: "runsLogScreen"
}
