import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "qrc:/settings"

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    width: 1024
    height: 568
    visible: true
    visibility: Window.Maximized
    title: qsTr("Mivaro Ticket Printer")

    property bool isVertical: width < height
    property bool isNarrow: width < 1200

    header: TabBar {
        id: tabBar
        objectName: "tabBar"
        currentIndex: swipeView.currentIndex
        onCurrentIndexChanged: swipeView.currentIndex = currentIndex
        TabButton {
            id: settingsTab
            objectName: "settingsTab"
            text: qsTr("Настройки")
        }
    }

    SwipeView {
        id: swipeView
        objectName: "swipeView"
        anchors.fill: parent
        interactive: false

        Item {
            id: settingsContainer
            objectName: "settingsContainer"
            SettingsWindow {
                id: settingsWindow
                objectName: "settingsWindow"
            }
        }
    }
}
