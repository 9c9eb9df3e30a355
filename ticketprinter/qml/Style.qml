pragma Singleton
import QtQuick 2.15

QtObject {
    readonly property int fontSize: 11
    readonly property int iconButtonFontSize: 14
    readonly property int btnFontSize: 9
    readonly property int timingLineFontSize: 9
    readonly property int timingLineFontSizeSmall: 5
    readonly property int mobileEditFontSize: 33
}
