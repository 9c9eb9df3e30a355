import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Window 2.15
import "../"

// The window in which a stored run is edited; it acts on the run log's own run model only.
Window {
    id: editRunWindow
    objectName: "editRunWindow"

    property var raceFilterValue: ""
    property alias runControl: archiveRunControl

    title: qsTr("Редактирование заезда")
    modality: Qt.ApplicationModal
    width: 800
    height: 480

    RunControl {
        id: archiveRunControl
        objectName: "archiveRunControl"
        anchors.left: editRunWindow.contentItem.left
        anchors.right: editRunWindow.contentItem.right
        anchors.top: editRunWindow.contentItem.top
        runDataModel: null
        raceFilter: editRunWindow.raceFilterValue
        Component.onCompleted: {
            leftRacer.model = typeof leftArchiveRacersListModel !== "undefined" ? leftArchiveRacersListModel : null;
            rightRacer.model = typeof rightArchiveRacersListModel !== "undefined" ? rightArchiveRacersListModel : null;
        }
    }

    Row {
        id: editButtons
        objectName: "editButtons"
        anchors.horizontalCenter: editRunWindow.contentItem.horizontalCenter
        anchors.top: archiveRunControl.bottom
        anchors.topMargin: 10
        spacing: 20
        TarselButton {
            id: saveRunButton
            objectName: "saveRunButton"
            text: qsTr("Сохранить")
            Material.background: Material.LightGreen
            onClicked: {
                if (archiveRunControl.runDataModel)
                    archiveRunControl.runDataModel.updateRunToDb(editRunWindow.raceFilterValue);
                editRunWindow.close();
            }
        }
        TarselButton {
            id: cancelEditButton
            objectName: "cancelEditButton"
            text: qsTr("Отмена")
            Material.background: Material.Red
            Material.foreground: "white"
            onClicked: editRunWindow.close()
        }
    }
}
