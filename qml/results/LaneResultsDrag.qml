import QtQuick 2.15
import QtQuick.Layouts 1.15

// A drag run lane: reaction, 60 ft, 1/8 mile, elapsed times and speed.
LaneResultsView {
    id: laneResultsDrag
    objectName: "laneResultsDrag"
    rowSpacing: 0
    readonly property bool handicapUsed: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isHandicapUsed : false

    ResultText {
        id: rtValueCaption
        objectName: "rtValueCaption"
        reversed: laneResultsDrag.reversed
        text: "RT"
    }
    ResultValue {
        id: rtValue
        objectName: "rtValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("rtValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("rt")
    }

    ResultText {
        id: _60ftValueCaption
        objectName: "_60ftValueCaption"
        reversed: laneResultsDrag.reversed
        text: "60 FT"
    }
    ResultValue {
        id: _60ftValue
        objectName: "_60ftValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("_60ftValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("_60ft")
    }

    ResultText {
        id: _18MileValueCaption
        objectName: "_18MileValueCaption"
        reversed: laneResultsDrag.reversed
        text: "1/8 Mile"
    }
    ResultValue {
        id: _18MileValue
        objectName: "_18MileValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("_18MileValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("_18Mile")
    }

    ResultText {
        id: etValueCaption
        objectName: "etValueCaption"
        reversed: laneResultsDrag.reversed
        text: "ET"
    }
    ResultValue {
        id: etValue
        objectName: "etValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("etValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("et")
    }

    ResultText {
        id: dialInDeltaCaption
        objectName: "dialInDeltaCaption"
        reversed: laneResultsDrag.reversed
        text: "DIAL-IN DELTA"
        visible: laneResultsDrag.handicapUsed
    }
    ResultValue {
        id: dialInDelta
        objectName: "dialInDelta"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("dialInDelta")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.dataModel && laneResultsDrag.dataModel.dialInTime > 0 ? laneResultsDrag.valueText("dialInDelta") : "- - -"
        visible: laneResultsDrag.handicapUsed
    }

    ResultText {
        id: etRtValueCaption
        objectName: "etRtValueCaption"
        reversed: laneResultsDrag.reversed
        text: "ET+RT"
    }
    ResultValue {
        id: etRtValue
        objectName: "etRtValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("etRtValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("etRt")
    }

    ResultText {
        id: spdValueCaption
        objectName: "spdValueCaption"
        reversed: laneResultsDrag.reversed
        text: "SPD"
    }
    ResultValue {
        id: spdValue
        objectName: "spdValue"
        Layout.fillWidth: true
        mId: laneResultsDrag.cellId("spdValue")
        reversed: laneResultsDrag.reversed
        runDataModel: laneResultsDrag.runDataModel
        text: laneResultsDrag.valueText("spd")
    }
}
