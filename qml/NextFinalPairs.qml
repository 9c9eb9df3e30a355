import QtQuick 2.15
import QtQuick.Layouts 1.15

// The pending final bracket pairs. For now only the members the timing page uses.
ColumnLayout {
    id: nextFinalPairs
    objectName: "nextFinalPairs"

    property var registrationList: null
    property int runsLeft: 0
    property var globalNextFinalPair: null
    property bool manualNextSelected: false
    signal currentFinalPairSelected(var data)

    function findAutoPair(leftNum, rightNum) {
    }
}
