import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/"

// A stand-in main window for a racer selector's DIAL-IN field: handicap races on, a run
// model that records the dial-ins it is given, and a start button to take the focus.
Window {
    id: mainWindow
    objectName: "mainWindow"

    property bool isHandicapUsed: true
    property var runDataModel: fakeRunModel
    property var dialIns: []
    property alias selector: selector
    property alias startButton: startButton

    width: 400
    height: 300
    visible: true

    QtObject {
        id: fakeRunModel
        objectName: "fakeRunModel"
        function setDialIn(id, text) {
            mainWindow.dialIns.push(id + " " + text);
        }
        function updateRacerNum(id, num, doUpdate) {
        }
    }
    Column {
        id: hostColumn
        objectName: "hostColumn"
        RacerSelector {
            id: selector
            objectName: "selector"
            mId: "right"
        }
        Rectangle {
            id: startButton
            objectName: "startButton"
            width: 20
            height: 20
            activeFocusOnTab: true
        }
    }
}
