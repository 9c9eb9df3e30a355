import QtQuick 2.15
import AppStyle 1.0
import "settingsrules.js" as SettingsRules

// One device row of the printer pages: its picture and its line text, a thin line under it.
Item {
    id: deviceLine
    objectName: "deviceLine"

    property var device: null
    // The lists add the device classes to the line; the device page does not.
    property bool withClasses: true
    property alias trailing: trailingSlot.data

    signal clicked()

    function lineText() {
        if (!device)
            return "";
        var where = Qt.platform.os === "ios" ? device.uuid : device.address;
        if (!withClasses)
            return qsTr("%1(%2)").arg(device.deviceName).arg(where);
        return qsTr("%1(%2)(Major %3,Minor %4)").arg(device.deviceName).arg(where)
                .arg(device.majorDeviceClass).arg(device.minorDeviceClass);
    }

    height: 50

    Image {
        id: devicePicture
        objectName: "devicePicture"
        anchors.left: deviceLine.left
        anchors.leftMargin: 16
        anchors.verticalCenter: deviceLine.verticalCenter
        width: 30
        height: 30
        fillMode: Image.PreserveAspectFit
        source: deviceLine.device ? SettingsRules.deviceIcon(deviceLine.device.majorDeviceClass,
                                                             deviceLine.device.minorDeviceClass) : ""
    }
    Text {
        id: deviceText
        objectName: "deviceText"
        anchors.left: devicePicture.right
        anchors.leftMargin: 8
        anchors.right: trailingSlot.left
        anchors.verticalCenter: deviceLine.verticalCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: AppStyle.fontSize
        text: deviceLine.lineText()
    }
    Item {
        id: trailingSlot
        objectName: "trailingSlot"
        anchors.right: deviceLine.right
        anchors.rightMargin: 16
        anchors.verticalCenter: deviceLine.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Rectangle {
        id: underline
        objectName: "underline"
        anchors.bottom: deviceLine.bottom
        anchors.left: deviceLine.left
        anchors.leftMargin: 16
        anchors.right: deviceLine.right
        height: 1
        color: "#d7d7d7"
    }
    MouseArea {
        id: deviceMouseArea
        objectName: "deviceMouseArea"
        anchors.fill: parent
        onClicked: deviceLine.clicked()
    }
}
