import QtQuick 2.15
import QtQuick.Layouts 1.15

// A moto gymkhana run lane: reaction and elapsed times, limit switch and partial finish.
LaneResultsView {
    id: laneResultsMotoGymkhana
    objectName: "laneResultsMotoGymkhana"

    ResultText {
        id: rtValueCaption
        objectName: "rtValueCaption"
        reversed: laneResultsMotoGymkhana.reversed
        text: "RT"
    }
    ResultValue {
        id: rtValue
        objectName: "rtValue"
        Layout.fillWidth: true
        mId: laneResultsMotoGymkhana.cellId("rtValue")
        reversed: laneResultsMotoGymkhana.reversed
        runDataModel: laneResultsMotoGymkhana.runDataModel
        text: laneResultsMotoGymkhana.valueText("rt")
    }

    ResultText {
        id: etValueCaption
        objectName: "etValueCaption"
        reversed: laneResultsMotoGymkhana.reversed
        text: "ET"
    }
    ResultValue {
        id: etValue
        objectName: "etValue"
        Layout.fillWidth: true
        mId: laneResultsMotoGymkhana.cellId("etValue")
        reversed: laneResultsMotoGymkhana.reversed
        runDataModel: laneResultsMotoGymkhana.runDataModel
        text: laneResultsMotoGymkhana.valueText("et")
    }

    ResultText {
        id: limitSwitchValueCaption
        objectName: "limitSwitchValueCaption"
        reversed: laneResultsMotoGymkhana.reversed
        text: "Limit Switch"
    }
    ResultValue {
        id: limitSwitchValue
        objectName: "limitSwitchValue"
        Layout.fillWidth: true
        mId: laneResultsMotoGymkhana.cellId("limitSwitchValue")
        reversed: laneResultsMotoGymkhana.reversed
        runDataModel: laneResultsMotoGymkhana.runDataModel
        text: laneResultsMotoGymkhana.valueText("limitSwitch")
    }

    ResultText {
        id: partialFinishValueCaption
        objectName: "partialFinishValueCaption"
        reversed: laneResultsMotoGymkhana.reversed
        text: "Partial Finish"
    }
    ResultValue {
        id: partialFinishValue
        objectName: "partialFinishValue"
        Layout.fillWidth: true
        mId: laneResultsMotoGymkhana.cellId("partialFinishValue")
        reversed: laneResultsMotoGymkhana.reversed
        runDataModel: laneResultsMotoGymkhana.runDataModel
        text: laneResultsMotoGymkhana.valueText("partialFinish")
    }
}
