import QtQuick 2.15
import AppStyle 1.0
import "../timingrules.js" as TimingRules

// One timing line: the link, clock synchronisation and both beams of one controller.
Rectangle {
    id: moduleBlock
    objectName: "moduleBlock"

    property string moduleName: "FIN"
    property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    property bool isNarrow: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isNarrow : false
    property bool isOnline: false
    property bool syncOk: false
    property bool leftBeam: false
    property bool rightBeam: false
    property int mainRSSI: -1
    property int localRSSI: -1

    function displayRSSI() {
        return TimingRules.rssiText(mainRSSI, localRSSI);
    }

    readonly property bool small: isVertical || isNarrow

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
            color: !moduleBlock.isOnline ? "grey" : (moduleBlock.leftBeam ? "green" : "red")
            Text {
                anchors.centerIn: parent
                text: "L"
                color: "white"
                font.pointSize: moduleBlock.small ? AppStyle.timingLineFontSizeSmall : AppStyle.timingLineFontSize
            }
        }
        Rectangle {
            id: moduleNameRect
            objectName: "moduleNameRect"
            width: lineRow.width - leftBeamRect.width - rightBeamRect.width
            height: lineRow.height
            color: !moduleBlock.isOnline ? "grey" : (moduleBlock.syncOk ? "green" : "yellow")
            Text {
                id: moduleNameText
                objectName: "moduleNameText"
                anchors.centerIn: parent
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: moduleBlock.moduleName + moduleBlock.displayRSSI()
                color: moduleBlock.isOnline && !moduleBlock.syncOk ? "black" : "white"
                font.pointSize: moduleBlock.small ? AppStyle.timingLineFontSizeSmall : AppStyle.timingLineFontSize
            }
        }
        Rectangle {
            id: rightBeamRect
            objectName: "rightBeamRect"
            width: height
            height: lineRow.height
            color: !moduleBlock.isOnline ? "grey" : (moduleBlock.rightBeam ? "green" : "red")
            Text {
                anchors.centerIn: parent
                text: "R"
                color: "white"
                font.pointSize: moduleBlock.small ? AppStyle.timingLineFontSizeSmall : AppStyle.timingLineFontSize
            }
        }
    }
}
