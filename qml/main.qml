import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import AppStyle 1.0
import "settings"

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    property bool isHandicapUsed: false
    property bool isVertical: width < height
    property bool isNarrow: width <= 1280
    property alias ticketPrint: settingsWindow.printSettingsPage
    property alias applicationSettings: settingsWindow.applicationSettings

    width: 1280
    height: 800
    visible: true
    visibility: Window.Maximized
    title: qsTr("Mivaro")

    header: TabBar {
        id: tabBar
        objectName: "tabBar"
        font.pointSize: AppStyle.fontSize
        currentIndex: swipeView.currentIndex
        onCurrentIndexChanged: swipeView.currentIndex = currentIndex

        TabButton {
            id: timingTab
            objectName: "timingTab"
            text: qsTr("Хронометраж")
        }
        TabButton {
            id: runsLogTab
            objectName: "runsLogTab"
            text: qsTr("Заезды")
        }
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

        TarselForm {
            id: tarselForm
            objectName: "tarselForm"
            visible: swipeView.currentIndex === 0
        }
        Item {
            id: runsLogContainer
            objectName: "runsLogContainer"
            width: 0
        }
        Item {
            id: settingsContainer
            objectName: "settingsContainer"

            SettingsWindow {
                id: settingsWindow
                objectName: "settingsWindow"
                anchors.fill: parent
            }
        }
    }

    // Wide: the run log sits in the timing page. Narrow: it is page 1, behind the tab "Заезды".
    StateGroup {
        id: mainWindowStates
        objectName: "mainWindowStates"

        states: [
            State {
                name: "wide"
                when: mainWindow.width > 800

                StateChangeScript {
                    script: swipeView.currentIndex = 0
                }
                ParentChange {
                    target: tarselForm.runsLog
                    parent: tarselForm.runsLogContainer
                }
                PropertyChanges {
                    target: runsLogTab
                    width: 0
                    visible: false
                }
                PropertyChanges {
                    target: runsLogContainer
                    width: 0
                    visible: false
                }
            },
            State {
                name: "narrow"
                when: mainWindow.width <= 800

                // undefined hands the tab's width back to the tab bar.
                PropertyChanges {
                    target: runsLogTab
                    width: undefined
                    visible: true
                }
                PropertyChanges {
                    target: runsLogContainer
                    width: swipeView.width
                    visible: true
                }
                PropertyChanges {
                    target: tarselForm.runsLogBox
                    visible: false
                }
                ParentChange {
                    target: tarselForm.runsLog
                    parent: runsLogContainer
                }
            }
        ]
    }
}
