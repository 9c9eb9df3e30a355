import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/"

// A stand-in main window for TarselButton: the button reads mainWindow by id.
Window {
    id: mainWindow
    objectName: "mainWindow"
    property bool isVertical: width < height
    property bool isNarrow: width <= 1280
    property alias button: tarselButton
    width: 400
    height: 300
    visible: true

    TarselButton {
        id: tarselButton
        objectName: "tarselButton"
        text: "Старт"
    }
}
