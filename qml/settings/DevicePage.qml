import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0
import com.pelnar.bluetooth 1.0

// One receipt printer: connect it as the printer, or print a test on it.
Rectangle {
    id: devicePage
    objectName: "devicePage"

    property var btManager: null
    property var btDevice: null
    readonly property bool connected: !!btDevice && btDevice.isConnected

    function exitPage() {
        focus = false;
        if (parent)
            parent.forceActiveFocus();
        visible = false;
        destroy();
    }

    anchors.fill: parent
    color: "#d7d7d7"

    Keys.onReleased: {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true;
            exitPage();
        }
    }

    MouseArea {
        id: blocker
        objectName: "blocker"
        anchors.fill: parent
        onWheel: wheel.accepted = true
    }

    Column {
        id: pageColumn
        objectName: "pageColumn"
        width: devicePage.width

        DeviceLine {
            id: deviceRow
            objectName: "deviceRow"
            width: pageColumn.width
            device: devicePage.btDevice
            withClasses: false
        }
        Rectangle {
            id: connectRow
            objectName: "connectRow"
            width: pageColumn.width
            height: 50
            color: "white"
            Text {
                id: connectText
                objectName: "connectText"
                anchors.left: connectRow.left
                anchors.leftMargin: 16
                anchors.verticalCenter: connectRow.verticalCenter
                font.pointSize: AppStyle.fontSize
                color: devicePage.connected ? "#d7d7d7" : "black"
                text: qsTr("Подключить")
            }
            BusyIndicator {
                id: connectIndicator
                objectName: "connectIndicator"
                anchors.right: connectRow.right
                anchors.rightMargin: 16
                anchors.verticalCenter: connectRow.verticalCenter
                width: 30
                height: 30
                running: !!devicePage.btDevice && devicePage.btDevice.socketConnectState === MPrintDevice.Connecting
                visible: running
            }
            MouseArea {
                id: connectArea
                objectName: "connectArea"
                anchors.fill: parent
                onClicked: {
                    if (devicePage.btManager && devicePage.btDevice && !devicePage.connected)
                        devicePage.btManager.currentDevice = devicePage.btDevice;
                }
            }
        }
        Rectangle {
            id: testRow
            objectName: "testRow"
            width: pageColumn.width
            height: 50
            color: "white"
            Text {
                id: testText
                objectName: "testText"
                anchors.left: testRow.left
                anchors.leftMargin: 16
                anchors.verticalCenter: testRow.verticalCenter
                font.pointSize: AppStyle.fontSize
                color: devicePage.connected ? "black" : "#d7d7d7"
                text: qsTr("распечатать тест")
            }
            MouseArea {
                id: testArea
                objectName: "testArea"
                anchors.fill: parent
                onClicked: {
                    if (devicePage.btManager && devicePage.connected)
                        devicePage.btManager.printTest();
                }
            }
        }
        Button {
            id: closePageButton
            objectName: "closePageButton"
            anchors.horizontalCenter: pageColumn.horizontalCenter
            font.pointSize: AppStyle.fontSize
            text: qsTr("Закрыть")
            onClicked: devicePage.exitPage()
        }
    }
}
