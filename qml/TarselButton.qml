import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0

// The program's standard push button; smaller while the window stands upright.
Button {
    id: tarselBtn
    objectName: "tarselBtn"

    property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    property bool isNarrow: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isNarrow : false

    width: isVertical ? 80 : 140
    height: isVertical ? 50 : 40
    flat: false
    // No insets, so the background covers the whole button.
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    font.pointSize: AppStyle.btnFontSize
}
