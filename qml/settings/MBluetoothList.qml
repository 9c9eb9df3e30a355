import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0
import com.pelnar.bluetooth 1.0
import "settingsrules.js" as SettingsRules

// The receipt printer list over the whole window: the adapter, the paired devices and the
// devices nearby; a paired device opens its own page.
Rectangle {
    id: bluetoothList
    objectName: "bluetoothList"

    property var bt: null

    function deviceIcon(majorDeviceClass, minorDeviceClass) {
        return SettingsRules.deviceIcon(majorDeviceClass, minorDeviceClass);
    }

    function exitPage() {
        if (bt) {
            bt.stopDiscoverDevice();
            bt.resetBluetoothPrint();
        }
        focus = false;
        visible = false;
        destroy();
    }

    function showDevicePage(deviceObj) {
        if (bt)
            bt.stopDiscoverDevice();
        var component = Qt.createComponent("DevicePage.qml");
        if (component.status !== Component.Ready) {
            console.warn("Bluetooth device page: " + component.errorString());
            return null;
        }
        var page = component.createObject(bluetoothList, {btManager: bt, btDevice: deviceObj});
        if (page)
            page.forceActiveFocus();
        return page;
    }

    anchors.fill: parent
    color: "#d7d7d7"
    z: 100

    Keys.onReleased: {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            event.accepted = true;
            exitPage();
        }
    }

    Component.onCompleted: {
        if (bt && !bt.discoverIsActive)
            bt.startDiscoverDevice();
    }

    // Nothing under the page reacts while it is open.
    MouseArea {
        id: blocker
        objectName: "blocker"
        anchors.fill: parent
        onWheel: wheel.accepted = true
    }

    Flickable {
        id: listFlickable
        objectName: "listFlickable"
        anchors.fill: parent
        contentHeight: listColumn.height
        flickableDirection: Flickable.VerticalFlick
        clip: true

        Column {
            id: listColumn
            objectName: "listColumn"
            width: listFlickable.width

            Rectangle {
                id: adapterRow
                objectName: "adapterRow"
                width: listColumn.width
                height: 50
                color: "white"
                Text {
                    id: adapterText
                    objectName: "adapterText"
                    anchors.left: adapterRow.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: adapterRow.verticalCenter
                    font.pointSize: AppStyle.fontSize
                    text: qsTr("Bluetooth включен, для подключения нового принтера\nвключите определение местоположения в системе")
                }
                Rectangle {
                    id: adapterSwitch
                    objectName: "adapterSwitch"
                    readonly property bool on: !!bluetoothList.bt && bluetoothList.bt.localDeviceStatus !== 0
                    anchors.right: adapterRow.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: adapterRow.verticalCenter
                    width: 40
                    height: 20
                    radius: 10
                    color: on ? "#3080d9" : "#d7d7d7"
                    Rectangle {
                        id: adapterKnob
                        objectName: "adapterKnob"
                        width: 15
                        height: 15
                        radius: 7.5
                        anchors.verticalCenter: adapterSwitch.verticalCenter
                        x: adapterSwitch.on ? adapterSwitch.width - width - 2.5 : 2.5
                        color: "white"
                        Behavior on x {
                            NumberAnimation {
                                duration: 250
                            }
                        }
                    }
                    MouseArea {
                        id: adapterSwitchArea
                        objectName: "adapterSwitchArea"
                        anchors.fill: parent
                        onClicked: {
                            if (bluetoothList.bt)
                                bluetoothList.bt.switchLocalDeviceHostmodel();
                        }
                    }
                }
            }
            Rectangle {
                id: nameRow
                objectName: "nameRow"
                width: listColumn.width
                height: 50
                color: "white"
                Text {
                    id: nameLabel
                    objectName: "nameLabel"
                    anchors.left: nameRow.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: nameRow.verticalCenter
                    font.pointSize: AppStyle.fontSize
                    text: qsTr("Название устройства")
                }
                Text {
                    id: localDeviceName
                    objectName: "localDeviceName"
                    anchors.right: nameRow.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: nameRow.verticalCenter
                    color: "#d7d7d7"
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    text: qsTr("%1 >").arg(bluetoothList.bt ? bluetoothList.bt.localDevice : "")
                }
            }
            Item {
                id: closeGapTop
                objectName: "closeGapTop"
                width: 1
                height: 20
            }
            Button {
                id: closeListButton
                objectName: "closeListButton"
                anchors.horizontalCenter: listColumn.horizontalCenter
                font.pointSize: AppStyle.fontSize
                text: qsTr("Закрыть")
                onClicked: bluetoothList.exitPage()
            }
            Item {
                id: closeGapBottom
                objectName: "closeGapBottom"
                width: 1
                height: 20
            }
            Text {
                id: pairedHeader
                objectName: "pairedHeader"
                leftPadding: 16
                height: 50
                verticalAlignment: Text.AlignVCenter
                color: "#d7d7d7"
                font.pointSize: AppStyle.fontSize
                text: qsTr("Сопряженные устройства")
            }
            Repeater {
                id: pairedDevices
                objectName: "pairedDevices"
                model: bluetoothList.bt ? bluetoothList.bt.pairedDevice() : null
                delegate: DeviceLine {
                    id: pairedLine
                    objectName: "pairedLine"
                    width: listColumn.width
                    device: modelData
                    trailing: Image {
                        id: currentMark
                        objectName: "currentMark"
                        width: 20
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:/correct.png"
                        visible: !!pairedLine.device && pairedLine.device.isCurrentDevice
                    }
                    onClicked: bluetoothList.showDevicePage(modelData)
                }
            }
            Item {
                id: nearbyGap
                objectName: "nearbyGap"
                width: 1
                height: 20
            }
            Item {
                id: nearbyHeader
                objectName: "nearbyHeader"
                width: listColumn.width
                height: 50
                Text {
                    id: nearbyTitle
                    objectName: "nearbyTitle"
                    anchors.left: nearbyHeader.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: nearbyHeader.verticalCenter
                    color: "#d7d7d7"
                    font.pointSize: AppStyle.fontSize
                    text: qsTr("Устройства поблизости")
                }
                Row {
                    id: nearbyTools
                    objectName: "nearbyTools"
                    anchors.right: nearbyHeader.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: nearbyHeader.verticalCenter
                    spacing: 8
                    BusyIndicator {
                        id: discoveryIndicator
                        objectName: "discoveryIndicator"
                        width: 30
                        height: 30
                        running: !!bluetoothList.bt && bluetoothList.bt.discoverIsActive
                        visible: running
                    }
                    Text {
                        id: refreshText
                        objectName: "refreshText"
                        anchors.verticalCenter: nearbyTools.verticalCenter
                        font.pointSize: AppStyle.fontSize
                        text: qsTr("Обновить")
                        MouseArea {
                            id: refreshArea
                            objectName: "refreshArea"
                            anchors.fill: parent
                            onClicked: {
                                if (bluetoothList.bt)
                                    bluetoothList.bt.startDiscoverDevice();
                            }
                        }
                    }
                }
            }
            Repeater {
                id: nearbyDevices
                objectName: "nearbyDevices"
                model: bluetoothList.bt ? bluetoothList.bt.remoteDevice() : null
                delegate: DeviceLine {
                    id: nearbyLine
                    objectName: "nearbyLine"
                    width: listColumn.width
                    device: modelData
                    onClicked: {
                        if (bluetoothList.bt)
                            bluetoothList.bt.pairingToRemote(modelData);
                    }
                }
            }
        }
    }
}
