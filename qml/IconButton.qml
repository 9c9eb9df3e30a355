import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0

// A button showing one pictogram of the icon font.
Button {
    id: iconButton
    objectName: "iconButton"
    flat: true
    font.family: "MivaroIcons"
    font.pointSize: AppStyle.iconButtonFontSize
}
