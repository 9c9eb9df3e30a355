import QtQuick 2.15
import QtQuick.Layouts 1.15

// The next pair of racers, prepared in the next run's model. One racer cannot stand in
// both lanes: choosing him on one side clears the other.
RowLayout {
    id: nextRacers
    objectName: "nextRacers"

    property var runDataModel: typeof nextRunModel !== "undefined" ? nextRunModel : null
    property alias nextLeftRacer: nextLeftRacer
    property alias nextRightRacer: nextRightRacer

    readonly property bool isVertical: typeof mainWindow !== "undefined" && !!mainWindow && !!mainWindow.isVertical

    function regUuidOf(selector) {
        var item = selector.currentItem;
        return item && item.regUuid !== undefined && item.regUuid !== null ? item.regUuid : "";
    }
    function focusStart() {
        if (typeof startButton !== "undefined" && startButton)
            startButton.forceActiveFocus();
    }
    // After a pick in `selector`, the other selector holding the same racer is cleared.
    function picked(selector, other) {
        var uuid = regUuidOf(selector);
        if (uuid !== "" && uuid === regUuidOf(other))
            other.reset();
    }
    // Enter in `selector`'s number field: the same number typed on the other side goes.
    function entered(typed, selector, other) {
        if (typed !== "" && other.searchText.text === typed)
            other.searchText.text = "";
        picked(selector, other);
    }
    function swap() {
        var item = nextLeftRacer.currentItem;
        nextLeftRacer.currentItem = nextRightRacer.currentItem;
        nextRightRacer.currentItem = item;
        var num = nextLeftRacer.searchText.text;
        nextLeftRacer.searchText.text = nextRightRacer.searchText.text;
        nextRightRacer.searchText.text = num;
        var dialIn = nextLeftRacer.dialInText.text;
        nextLeftRacer.dialInText.text = nextRightRacer.dialInText.text;
        nextRightRacer.dialInText.text = dialIn;
    }

    RacerSelector {
        id: nextLeftRacer
        objectName: "nextLeftRacer"
        mId: "nextLeft"
        model: typeof leftNextRacersListModel !== "undefined" ? leftNextRacersListModel : null
        otherRacerSelector: nextRightRacer
        nextTabItem: nextRightRacer.searchText
        nextDialInItem: nextRightRacer.dialInText
        extOnActivated: function () {
            nextRightRacer.searchText.forceActiveFocus();
            nextRacers.picked(nextLeftRacer, nextRightRacer);
        }
        // Equal halves of the row beside the swap button.
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }
    IconButton {
        id: switchNextRacers
        objectName: "switchNextRacers"
        text: "0"
        Layout.preferredWidth: nextRacers.isVertical ? 32 : 64
        onClicked: nextRacers.swap()
    }
    RacerSelector {
        id: nextRightRacer
        objectName: "nextRightRacer"
        mId: "nextRight"
        layoutDirection: Qt.RightToLeft
        model: typeof rightNextRacersListModel !== "undefined" ? rightNextRacersListModel : null
        otherRacerSelector: nextLeftRacer
        nextTabItem: nextLeftRacer.searchText
        nextDialInItem: nextLeftRacer.dialInText
        extOnActivated: function () {
            nextRacers.focusStart();
            nextRacers.picked(nextRightRacer, nextLeftRacer);
        }
        Layout.fillWidth: true
        Layout.preferredWidth: 1
    }

    // Enter in a number field: the selector takes the number, the focus moves on and a
    // racer doubled on the other side goes.
    Connections {
        id: leftNumberEntered
        objectName: "leftNumberEntered"
        target: nextLeftRacer.searchText
        function onAccepted() {
            var typed = nextLeftRacer.searchText.text;
            nextLeftRacer.searchText.confirmNumber();
            nextRightRacer.searchText.forceActiveFocus();
            nextRacers.entered(typed, nextLeftRacer, nextRightRacer);
        }
    }
    Connections {
        id: rightNumberEntered
        objectName: "rightNumberEntered"
        target: nextRightRacer.searchText
        function onAccepted() {
            var typed = nextRightRacer.searchText.text;
            nextRightRacer.searchText.confirmNumber();
            nextRacers.focusStart();
            nextRacers.entered(typed, nextRightRacer, nextLeftRacer);
        }
    }
}
