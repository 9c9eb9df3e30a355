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
        dialInText.text = "00.000";
    }
    function setCurrentUuid(val, skipPairRequest) {
        currentItem = val && val.racerData && val.racerData.regUuid ? val.racerData : null;
    }
    function setDialInTime(v) {
        dialInText.text = v ? String(v) : "00.000";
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
        text: "00.000"
        visible: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isHandicapUsed : false
        Layout.preferredWidth: 80
    }
}
