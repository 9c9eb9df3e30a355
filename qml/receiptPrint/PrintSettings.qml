import QtQuick 2.15

// The ticket layout and printing page.
Item {
    id: printSettings
    objectName: "printSettings"
}
