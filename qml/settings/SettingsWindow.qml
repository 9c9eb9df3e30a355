import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0
import "../receiptPrint"

// The settings tab: the ticket page and the application settings page.
Item {
    id: settingsPage
    objectName: "settingsPage"
    clip: true

    property alias printSettingsPage: printSettingsPage
    property alias applicationSettings: applicationSettings

    TabBar {
        id: settingsTabBar
        objectName: "settingsTabBar"
        anchors.left: settingsPage.left
        anchors.right: settingsPage.right
        anchors.top: settingsPage.top
        font.pointSize: AppStyle.fontSize
        currentIndex: settingsSwipeView.currentIndex
        onCurrentIndexChanged: settingsSwipeView.currentIndex = currentIndex

        TabButton {
            id: printTab
            objectName: "printTab"
            text: qsTr("Печать чека")
        }
        TabButton {
            id: appSettingsTab
            objectName: "appSettingsTab"
            text: qsTr("Настройки программы")
        }
    }

    SwipeView {
        id: settingsSwipeView
        objectName: "settingsSwipeView"
        anchors.left: settingsPage.left
        anchors.right: settingsPage.right
        anchors.top: settingsTabBar.bottom
        anchors.bottom: settingsPage.bottom
        interactive: false
        currentIndex: 0
        clip: true

        PrintSettings {
            id: printSettingsPage
            objectName: "printSettingsPage"
        }
        ApplicationSettings {
            id: applicationSettings
            objectName: "applicationSettings"
        }
    }
}
