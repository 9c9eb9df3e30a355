import QtQuick 2.15
import QtQuick.Layouts 1.15

// A sprint run lane: reaction time and the two lap times.
LaneResultsView {
    id: laneResultsSprint
    objectName: "laneResultsSprint"

    ResultText {
        id: rtValueCaption
        objectName: "rtValueCaption"
        reversed: laneResultsSprint.reversed
        text: "RT"
    }
    ResultValue {
        id: rtValue
        objectName: "rtValue"
        Layout.fillWidth: true
        mId: laneResultsSprint.cellId("rtValue")
        reversed: laneResultsSprint.reversed
        runDataModel: laneResultsSprint.runDataModel
        text: laneResultsSprint.valueText("rt")
    }

    ResultText {
        id: etValueCaption
        objectName: "etValueCaption"
        reversed: laneResultsSprint.reversed
        text: "Lap time CLR"
    }
    ResultValue {
        id: etValue
        objectName: "etValue"
        Layout.fillWidth: true
        mId: laneResultsSprint.cellId("etValue")
        reversed: laneResultsSprint.reversed
        runDataModel: laneResultsSprint.runDataModel
        text: laneResultsSprint.valueText("et")
    }

    ResultText {
        id: etRtValueCaption
        objectName: "etRtValueCaption"
        reversed: laneResultsSprint.reversed
        text: "Lap time DRT"
    }
    ResultValue {
        id: etRtValue
        objectName: "etRtValue"
        Layout.fillWidth: true
        mId: laneResultsSprint.cellId("etRtValue")
        reversed: laneResultsSprint.reversed
        runDataModel: laneResultsSprint.runDataModel
        text: laneResultsSprint.valueText("etRt")
    }
}
