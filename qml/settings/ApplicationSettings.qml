import QtQuick 2.15
import Qt.labs.settings 1.1

// The application settings page; screens read and write the settings values through it.
// For now it holds only the close-and-print values, kept under their groups of the
// program's INI file with their defaults.
Item {
    id: applicationSettingsPage
    objectName: "applicationSettingsPage"

    property bool printTicketOnClose: false
    property int printCount: 1
    property bool closeOnFinish: false
    // A text of milliseconds, as the settings field holds it.
    property string closeOnFinishTimeout: "5000"
    // The receipt printer manager; none yet.
    property var bt: null

    Settings {
        id: printTicketSettings
        objectName: "printTicketSettings"
        category: "ScoreboardSettings"
        fileName: dataLocation + "/settings.ini"
        property alias printTicketOnClose: applicationSettingsPage.printTicketOnClose
        property alias printTicketCount: applicationSettingsPage.printCount
    }
    Settings {
        id: timingSettings
        objectName: "timingSettings"
        category: "TimingSettings"
        fileName: dataLocation + "/settings.ini"
        property alias closeOnFinish: applicationSettingsPage.closeOnFinish
        property alias closeOnFinishTimeout: applicationSettingsPage.closeOnFinishTimeout
    }
}
