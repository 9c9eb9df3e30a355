pragma Singleton
import QtQml 2.15
import QtQuick 2.15
import QtQuick.Window 2.15

// Font and widget sizes of every screen, one column per kind of screen.
QtObject {
    id: appStyle
    objectName: "appStyle"

    enum ScreenKind {
        Desktop = 0,
        Phone = 1,
        TabletPortrait = 2,
        TabletLandscape = 3
    }

    // TabletPortrait keeps its column, but no platform rule produces it. The unit
    // cannot name its own enum, so the numbers stand here: 0 Desktop, 1 Phone, 3 TabletLandscape.
    property int screenKind: {
        if (Qt.platform.os === "android") {
            if (Screen.width < 480 || Screen.height < 480)
                return 1;
            if (Screen.height > Screen.width)
                return 1;
            return 3;
        }
        return 0;
    }
    onScreenKindChanged: console.log("screenKind", screenKind)

    //                                      Desktop Phone TabletPortrait TabletLandscape
    property var cfgFontSize:              [11,     11,   18,            9]
    property var cfgBtnFontSize:           [9,      9,    14,            9]
    property var cfgSmallTimingLineFont:   [6,      5,    18,            9]
    property var cfgSmallTimingLineWidth:  [90,     90,   140,           90]
    property var cfgSmallTimingLineHeight: [20,     20,   30,            16]
    property var cfgBigTimingLineWidth:    [140,    140,  140,           70]
    property var cfgBigTimingLineHeight:   [30,     30,   30,            15]
    property var cfgSmallXmasTreeWidth:    [94,     94,   140,           75]
    property var cfgSmallXmasTreeHeight:   [140,    140,  210,           112]
    property var cfgBigXmasTreeWidth:      [140,    140,  140,           70]
    property var cfgBigXmasTreeHeight:     [210,    210,  210,           105]

    property real fontSize: cfgFontSize[screenKind]
    property real btnFontSize: cfgBtnFontSize[screenKind]
    property real timingLineFontSize: cfgBtnFontSize[screenKind]
    property real timingLineFontSizeSmall: cfgSmallTimingLineFont[screenKind]
    property real smallTimingLineWidth: cfgSmallTimingLineWidth[screenKind]
    property real smallTimingLineHeight: cfgSmallTimingLineHeight[screenKind]
    property real bigTimingLineWidth: cfgBigTimingLineWidth[screenKind]
    property real bigTimingLineHeight: cfgBigTimingLineHeight[screenKind]
    property real smallXmasTreeWidth: cfgSmallXmasTreeWidth[screenKind]
    property real smallXmasTreeHeight: cfgSmallXmasTreeHeight[screenKind]
    property real bigXmasTreeWidth: cfgBigXmasTreeWidth[screenKind]
    property real bigXmasTreeHeight: cfgBigXmasTreeHeight[screenKind]
    property real iconButtonFontSize: 14
    property real mobileEditFontSize: 33

    // Button colours of the system control panel.
    property color lightGreen: "#90ee90"
    property color amber: "#ffbf00"
    property color lightBlue: "#add8e6"
}
