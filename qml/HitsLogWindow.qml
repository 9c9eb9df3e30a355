import QtQuick 2.15

// The hits log of a run. For now only the members its run control panel uses.
Item {
    id: hitsLogWindow
    objectName: "hitsLogWindow"

    property var runModel: null
    property var srcRunData: null

    function show() {
        visible = true;
    }
    visible: false
}
