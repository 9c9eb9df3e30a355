import QtQuick 2.15
import QtQuick.Layouts 1.15

// The six lane results views, a left and a right one per race kind; leftResults and
// rightResults are the pair in force.
RowLayout {
    id: resultsBlock
    objectName: "resultsBlock"

    property var leftResults: leftDrag
    property var rightResults: rightDrag
    property string leftTitle: ""
    property string rightTitle: ""
    property var leftDocument: null
    property var rightDocument: null
    property var runDataModel: null
    property alias leftDrag: leftResults
    property alias rightDrag: rightResults
    property alias leftSprint: leftResultsSprint
    property alias rightSprint: rightResultsSprint
    property alias leftMotoGymkhana: leftResultsMotoGymkhana
    property alias rightMotoGymkhana: rightResultsMotoGymkhana

    LaneResultsDrag {
        id: leftResults
        objectName: "leftResults"
        resId: "left"
        title: resultsBlock.leftTitle
        dataModel: resultsBlock.leftDocument
        runDataModel: resultsBlock.runDataModel
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
    LaneResultsDrag {
        id: rightResults
        objectName: "rightResults"
        resId: "right"
        reversed: true
        title: resultsBlock.rightTitle
        dataModel: resultsBlock.rightDocument
        runDataModel: resultsBlock.runDataModel
        titleAlign: Qt.AlignRight
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
    LaneResultsSprint {
        id: leftResultsSprint
        objectName: "leftResultsSprint"
        resId: "left"
        visible: false
        title: resultsBlock.leftTitle
        dataModel: resultsBlock.leftDocument
        runDataModel: resultsBlock.runDataModel
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
    LaneResultsSprint {
        id: rightResultsSprint
        objectName: "rightResultsSprint"
        resId: "right"
        reversed: true
        visible: false
        title: resultsBlock.rightTitle
        dataModel: resultsBlock.rightDocument
        runDataModel: resultsBlock.runDataModel
        titleAlign: Qt.AlignRight
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
    LaneResultsMotoGymkhana {
        id: leftResultsMotoGymkhana
        objectName: "leftResultsMotoGymkhana"
        resId: "left"
        visible: false
        title: resultsBlock.leftTitle
        dataModel: resultsBlock.leftDocument
        runDataModel: resultsBlock.runDataModel
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
    LaneResultsMotoGymkhana {
        id: rightResultsMotoGymkhana
        objectName: "rightResultsMotoGymkhana"
        resId: "right"
        reversed: true
        visible: false
        title: resultsBlock.rightTitle
        dataModel: resultsBlock.rightDocument
        runDataModel: resultsBlock.runDataModel
        titleAlign: Qt.AlignRight
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
    }
}
