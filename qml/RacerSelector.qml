import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// The picker of one lane's racer. For now only its number field, its DIAL-IN field and
// the members other screens use; a number is handed to the holder's run model as it is.
ColumnLayout {
    id: selectorLayout
    objectName: "selectorLayout"

    property string mId: ""
    property var model: null
    property Item nextTabItem: null
    property Item nextDialInItem: null
    property var extOnActivated: null
    property var otherRacerSelector: null
    property var lastNum: null
    property var raceFilter: ""
    property var currentItem: null
    property int layoutDirection: Qt.LeftToRight
    property alias searchText: searchText
    property alias dialInText: dialInText

    onRaceFilterChanged: {
        if (model && typeof model.setRaceFilter === "function")
            model.setRaceFilter(raceFilter);
    }

    function reset() {
        currentItem = null;
        searchText.text = "";
        dialInText.wide = false;
        dialInText.text = "00.000";
    }
    function setCurrentUuid(val, skipPairRequest) {
        currentItem = val && val.racerData && val.racerData.regUuid ? val.racerData : null;
    }
    // `v` in milliseconds. A dial-in of 100 s or more does not fit the mask: it is shown
    // whole without one, so that it is never written back cut.
    function setDialInTime(v) {
        var ms = Number(v);
        if (!(ms > 0)) {
            dialInText.wide = false;
            dialInText.text = "00.000";
            return;
        }
        var seconds = (ms / 1000).toFixed(3);
        dialInText.wide = ms >= 100000;
        dialInText.text = ms < 10000 ? "0" + seconds : seconds;
    }

    TextField {
        id: searchText
        objectName: "searchText"
        placeholderText: qsTr("№")
        horizontalAlignment: TextInput.AlignHCenter
        font.pointSize: AppStyle.fontSize
        Layout.preferredWidth: 80
        validator: RegExpValidator {
            regExp: /[0-9a-zA-Z]+/
        }
        function updateRacerCommon(forced) {
            runDataModel.updateRacerNum(selectorLayout.mId, text, true);
        }
        onTextEdited: updateRacerCommon(false)
    }
    TextField {
        id: dialInText
        objectName: "dialInText"

        property bool wide: false
        property RegExpValidator wideDigits: RegExpValidator {
            regExp: /[0-9]*[.]?[0-9]*/
        }
        readonly property var runModel: typeof runDataModel !== "undefined" ? runDataModel : null

        function store() {
            if (runModel)
                runModel.setDialIn(selectorLayout.mId, text);
        }
        function advance() {
            store();
            if (selectorLayout.mId === "left" || selectorLayout.mId === "nextLeft") {
                if (selectorLayout.nextDialInItem)
                    selectorLayout.nextDialInItem.forceActiveFocus();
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
        visible: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isHandicapUsed : false
        Layout.preferredWidth: 80
        KeyNavigation.tab: selectorLayout.nextDialInItem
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
}
