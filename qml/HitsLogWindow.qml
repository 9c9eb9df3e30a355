import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import AppStyle 1.0

// The sensor hits of both lanes of a run, in a window of its own beside the main one.
Window {
    id: hitsLogWindow
    objectName: "hitsLogWindow"

    property var srcRunData: null
    property var runModel: null
    property alias leftHitLog: leftHitLog
    property alias rightHitLog: rightHitLog

    title: qsTr("Срабатывания датчиков")
    width: 640
    height: 480
    visible: false

    // Only a full run document carries the hits; a short one leaves the lists as they are.
    onSrcRunDataChanged: {
        if (!srcRunData || !srcRunData.isFull)
            return;
        leftHitLog.hitsLogModel.srcData = srcRunData.left && srcRunData.left.hitsList ? srcRunData.left.hitsList : [];
        rightHitLog.hitsLogModel.srcData = srcRunData.right && srcRunData.right.hitsList ? srcRunData.right.hitsList : [];
    }

    RowLayout {
        id: lanesRow
        objectName: "lanesRow"
        anchors.fill: parent
        spacing: 0

        GroupBox {
            id: leftLaneBox
            objectName: "leftLaneBox"
            Layout.preferredWidth: hitsLogWindow.width / 2
            Layout.fillHeight: true
            font.pointSize: AppStyle.fontSize
            title: qsTr("Левая полоса")

            HitsLog {
                id: leftHitLog
                objectName: "leftHitLog"
                anchors.fill: parent
                laneName: "left"
                runModel: hitsLogWindow.runModel
            }
        }
        GroupBox {
            id: rightLaneBox
            objectName: "rightLaneBox"
            Layout.preferredWidth: hitsLogWindow.width / 2
            Layout.fillHeight: true
            font.pointSize: AppStyle.fontSize
            label: Label {
                id: rightLaneTitle
                objectName: "rightLaneTitle"
                width: rightLaneBox.availableWidth
                x: rightLaneBox.leftPadding
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                text: qsTr("Правая полоса")
                font: rightLaneBox.font
            }

            HitsLog {
                id: rightHitLog
                objectName: "rightHitLog"
                anchors.fill: parent
                laneName: "right"
                runModel: hitsLogWindow.runModel
            }
        }
    }
}
