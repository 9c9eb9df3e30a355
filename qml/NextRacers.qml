import QtQuick 2.15
import QtQuick.Layouts 1.15

// The next pair of racers. For now only its two selectors, bound to the next run.
RowLayout {
    id: nextRacers
    objectName: "nextRacers"

    property var runDataModel: nextRunModel
    property alias nextLeftRacer: nextLeftRacer
    property alias nextRightRacer: nextRightRacer

    RacerSelector {
        id: nextLeftRacer
        objectName: "nextLeftRacer"
        mId: "nextLeft"
        otherRacerSelector: nextRightRacer
    }
    RacerSelector {
        id: nextRightRacer
        objectName: "nextRightRacer"
        mId: "nextRight"
        otherRacerSelector: nextLeftRacer
        layoutDirection: Qt.RightToLeft
    }
}
