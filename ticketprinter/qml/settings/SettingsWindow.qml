import QtQuick 2.15
import QtQuick.Controls 2.15
import "qrc:/receiptPrint"

Item {
    anchors.fill: parent
    clip: true

    property alias printSettingsPage: printSettingsPage
    property alias applicationSettings: applicationSettings

    TabBar {
        id: settingsTabBar
        objectName: "settingsTabBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        currentIndex: settingsSwipeView.currentIndex
        onCurrentIndexChanged: settingsSwipeView.currentIndex = currentIndex
        TabButton {
            text: qsTr("Печать чека")
        }
        TabButton {
            text: qsTr("Настройки программы")
        }
    }

    SwipeView {
        id: settingsSwipeView
        objectName: "settingsSwipeView"
        anchors.top: settingsTabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: 0
        interactive: false

        Item {
            PrintSettings {
                id: printSettingsPage
                objectName: "printSettingsPage"
                anchors.fill: parent
            }
        }
        Item {
            ApplicationSettings {
                id: applicationSettings
                objectName: "applicationSettings"
                anchors.fill: parent
            }
        }
    }
}
