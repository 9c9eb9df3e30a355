import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0
import "runslog"

// The timing page. For now it holds only the run log box at its right side.
Item {
    id: pageTarsel
    objectName: "pageTarsel"

    property alias runsLogBox: runsLogBox
    property alias runsLogContainer: runsLogContainer
    property alias runsLog: runsLog

    GroupBox {
        id: runsLogBox
        objectName: "runsLogBox"
        title: qsTr("Заезды")
        font.pointSize: AppStyle.fontSize
        width: mainWindow.isNarrow ? 340 : 600
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right

        Item {
            id: runsLogContainer
            objectName: "runsLogContainer"
            anchors.fill: parent

            RunsLog {
                id: runsLog
                objectName: "runsLog"
                anchors.fill: parent
            }
        }
    }
}
