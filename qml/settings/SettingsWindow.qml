import QtQuick 2.15
import QtQuick.Controls 2.15
import "../receiptPrint"

// The settings page; other screens reach its pages through the main window's aliases.
Item {
    id: settingsPage
    objectName: "settingsPage"

    property alias printSettingsPage: printSettingsPage
    property alias applicationSettings: applicationSettings

    ApplicationSettings {
        id: applicationSettings
        objectName: "applicationSettings"
    }

    PrintSettings {
        id: printSettingsPage
        objectName: "printSettingsPage"
    }
}
