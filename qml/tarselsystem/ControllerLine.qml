import QtQuick 2.15

// A timing line bound to one controller state object; missing keys read as false or 0.
TimingLine {
    id: controllerLine
    objectName: "controllerLine"

    property var controller: ({})
    property string leftBeamKey: "leftBeam"
    property string rightBeamKey: "rightBeam"

    function value(key) {
        return !!controller && !!controller[key];
    }
    function strength(key) {
        return controller && typeof controller[key] === "number" ? controller[key] : 0;
    }

    isOnline: value("isOnline")
    syncOk: value("syncState")
    leftBeam: value(leftBeamKey)
    rightBeam: value(rightBeamKey)
    mainRSSI: strength("mainRSSI")
    localRSSI: strength("localRSSI")
}
