import QtQuick 2.15

// The application settings page; screens read and write the settings values through it.
Item {
    id: applicationSettingsPage
    objectName: "applicationSettingsPage"
}
