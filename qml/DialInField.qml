import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A racer selector's DIAL-IN field: mask "00.000", the run model given the text when it
// is finished, Escape back to "00.000", Enter on to the next field or the start button.
TextField {
    id: dialInField
    objectName: "dialInField"

    property string mId: ""
    property var runModel: null
    property Item nextDialInItem: null
    property bool wide: false
    property RegExpValidator wideDigits: RegExpValidator {
        regExp: /[0-9]*[.]?[0-9]*/
    }

    function store() {
        if (runModel)
            runModel.setDialIn(mId, text);
    }
    function advance() {
        store();
        if (mId === "left" || mId === "nextLeft") {
            if (nextDialInItem)
                nextDialInItem.forceActiveFocus();
        } else if (typeof startButton !== "undefined" && startButton) {
            startButton.forceActiveFocus();
        }
    }

    text: "00.000"
    placeholderText: "00.000"
    inputMask: wide ? "" : "00.000"
    // Without the mask (a dial-in of 100 s or more) only digits and one point.
    validator: wide ? wideDigits : null
    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
    Layout.preferredWidth: 80
    KeyNavigation.tab: nextDialInItem
    onActiveFocusChanged: {
        if (activeFocus)
            selectAll();
    }
    onEditingFinished: store()
    Keys.onPressed: {
        if (event.key === Qt.Key_Comma) {
            // The Russian layout's decimal key: to the fraction, as "." does.
            event.accepted = true;
            if (wide)
                insert(cursorPosition, ".");
            else
                select(displayText.indexOf(".") + 1, displayText.indexOf(".") + 1);
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true;
            wide = false;
            text = "00.000";
            store();
            selectAll();
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true;
            advance();
        }
    }
}
