import QtQuick 2.15
import "tarselsystem"

// The eight timing lines of the system control panel, from the timing link's states.
Column {
    id: timingLines
    objectName: "timingLines"

    property alias preStage: preStage
    property alias stage: stage
    property alias start: start
    property alias _60ftBeams: _60ftBeams
    property alias _18mBeams: _18mBeams
    property alias speedTrapBeams: speedTrapBeams
    property alias finishBeams: finishBeams
    property alias finishLimitBeams: finishLimitBeams

    readonly property var startLeft: tarselSystem.startLeftController
    readonly property var startCenter: tarselSystem.startCenterController
    readonly property var startRight: tarselSystem.startRightController

    // A missing signal strength is 0, a missing flag false.
    function rssi(controller, key) {
        return controller && typeof controller[key] === "number" ? controller[key] : 0;
    }
    function flag(controller, key) {
        return !!controller && !!controller[key];
    }
    function beam(lane, line) {
        var beams = tarselSystem.mainController.beams;
        return !!beams && !!beams[lane] && !!beams[lane][line];
    }

    TimingLineStart {
        id: preStage
        objectName: "preStage"
        moduleName: "PRE-STAGE"
        isOnlineLeft: timingLines.flag(timingLines.startLeft, "isOnline")
        syncOkLeft: timingLines.flag(timingLines.startLeft, "syncState")
        isOnlineCenter: timingLines.flag(timingLines.startCenter, "isOnline")
        syncOkCenter: timingLines.flag(timingLines.startCenter, "syncState")
        isOnlineRight: timingLines.flag(timingLines.startRight, "isOnline")
        syncOkRight: timingLines.flag(timingLines.startRight, "syncState")
        leftBeam: timingLines.beam("left", "preStage")
        rightBeam: timingLines.beam("right", "preStage")
    }
    TimingLineStart {
        id: stage
        objectName: "stage"
        moduleName: "STAGE"
        isOnlineLeft: preStage.isOnlineLeft
        syncOkLeft: preStage.syncOkLeft
        isOnlineCenter: preStage.isOnlineCenter
        syncOkCenter: preStage.syncOkCenter
        isOnlineRight: preStage.isOnlineRight
        syncOkRight: preStage.syncOkRight
        leftBeam: timingLines.beam("left", "stage")
        rightBeam: timingLines.beam("right", "stage")
    }
    TimingLineStart {
        id: start
        objectName: "start"
        moduleName: "START"
        isOnlineLeft: preStage.isOnlineLeft
        syncOkLeft: preStage.syncOkLeft
        isOnlineCenter: preStage.isOnlineCenter
        syncOkCenter: preStage.syncOkCenter
        isOnlineRight: preStage.isOnlineRight
        syncOkRight: preStage.syncOkRight
        leftBeam: timingLines.beam("left", "start")
        rightBeam: timingLines.beam("right", "start")
    }
    ControllerLine {
        id: _60ftBeams
        objectName: "_60ftBeams"
        moduleName: "60ft"
        controller: tarselSystem._60ftController
    }
    ControllerLine {
        id: _18mBeams
        objectName: "_18mBeams"
        moduleName: "1/8 Mile"
        controller: tarselSystem._18MileController
    }
    ControllerLine {
        id: speedTrapBeams
        objectName: "speedTrapBeams"
        moduleName: "SPEED"
        controller: tarselSystem.speedController
    }
    ControllerLine {
        id: finishBeams
        objectName: "finishBeams"
        moduleName: "FIN"
        controller: tarselSystem.finishController
    }
    ControllerLine {
        id: finishLimitBeams
        objectName: "finishLimitBeams"
        moduleName: "LIM_SW"
        controller: tarselSystem.finishController
        leftBeamKey: "leftStageBeam"
        rightBeamKey: "rightStageBeam"
        visible: false
    }
}
