import QtQuick 2.15
import AppStyle 1.0
import "../timingrules.js" as TimingRules

// A timing line of the start: the left, centre and right controllers each have a link
// of their own; a beam square is yellow while its controller is not synchronised.
Rectangle {
    id: moduleBlock
    objectName: "moduleBlock"

    property string moduleName: "FIN"
    property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    property bool isNarrow: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isNarrow : false
    property bool isOnlineLeft: false
    property bool isOnlineRight: false
    property bool isOnlineCenter: false
    property bool syncOkLeft: false
    property bool syncOkRight: false
    property bool syncOkCenter: false
    property bool leftBeam: false
    property bool rightBeam: false
    property int mainRSSI: -1
    property int localRSSI: -1

    function displayRSSI() {
        return TimingRules.rssiText(mainRSSI, localRSSI);
    }

    function beamColour(online, synchronised, beam) {
        if (!online)
            return "grey";
        if (!synchronised)
            return "yellow";
        return beam ? "green" : "red";
    }

    readonly property bool small: isVertical || isNarrow
    readonly property real fontSize: small ? AppStyle.timingLineFontSizeSmall : AppStyle.timingLineFontSize

    width: small ? AppStyle.smallTimingLineWidth : AppStyle.bigTimingLineWidth
    height: small ? AppStyle.smallTimingLineHeight : AppStyle.bigTimingLineHeight
    border.color: "black"
    color: "transparent"

    Row {
        id: lineRow
        objectName: "lineRow"
        anchors.fill: parent

        Rectangle {
            id: leftBeamRect
            objectName: "leftBeamRect"
            width: height
            height: lineRow.height
            color: moduleBlock.beamColour(moduleBlock.isOnlineLeft, moduleBlock.syncOkLeft, moduleBlock.leftBeam)
            Text {
                id: leftBeamText
                objectName: "leftBeamText"
                anchors.centerIn: parent
                text: "L"
                color: moduleBlock.isOnlineLeft && !moduleBlock.syncOkLeft ? "black" : "white"
                font.pointSize: moduleBlock.fontSize
            }
        }
        Rectangle {
            id: moduleNameRect
            objectName: "moduleNameRect"
            width: lineRow.width - leftBeamRect.width - rightBeamRect.width
            height: lineRow.height
            color: !moduleBlock.isOnlineCenter ? "grey" : (moduleBlock.syncOkCenter ? "green" : "yellow")
            Text {
                id: moduleNameText
                objectName: "moduleNameText"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: moduleBlock.moduleName + moduleBlock.displayRSSI()
                color: moduleBlock.isOnlineCenter && !moduleBlock.syncOkCenter ? "black" : "white"
                font.pointSize: moduleBlock.fontSize
            }
        }
        Rectangle {
            id: rightBeamRect
            objectName: "rightBeamRect"
            width: height
            height: lineRow.height
            color: moduleBlock.beamColour(moduleBlock.isOnlineRight, moduleBlock.syncOkRight, moduleBlock.rightBeam)
            Text {
                id: rightBeamText
                objectName: "rightBeamText"
                anchors.centerIn: parent
                text: "R"
                color: moduleBlock.isOnlineRight && !moduleBlock.syncOkRight ? "black" : "white"
                font.pointSize: moduleBlock.fontSize
            }
        }
    }
}
