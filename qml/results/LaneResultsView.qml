import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// One lane of a run: the rows of its race kind (the kind's view fills `gridData`) above
// the lane's result state.
GroupBox {
    id: grResults
    objectName: "grResults"

    property var dataModel: null
    property string resId: ""
    property var titleAlign: Qt.AlignLeft
    property bool reversed: false
    property var runDataModel: null
    property int rowSpacing: 5
    property alias gridData: gridData
    property alias racerStatus: racerStatus
    default property alias rows: gridData.data

    // The shown text of a lane result member; "- - -" when there is none.
    function valueText(member) {
        if (!dataModel)
            return "- - -";
        var v = dataModel[member];
        if (v === undefined || v === null || String(v) === "")
            return "- - -";
        return String(v);
    }
    function cellId(valueId) {
        return resId + ":" + valueId;
    }
    function reset() {
        racerStatus.applyCode(0);
    }

    font.pointSize: AppStyle.fontSize
    Component.onCompleted: titleLabel.horizontalAlignment = titleAlign
    label: Label {
        id: titleLabel
        objectName: "titleLabel"
        width: grResults.availableWidth
        textFormat: Text.PlainText
        text: grResults.title
        horizontalAlignment: grResults.reversed ? Text.AlignRight : Text.AlignLeft
        font: grResults.font
    }

    ColumnLayout {
        id: laneColumn
        objectName: "laneColumn"
        anchors.fill: parent
        spacing: grResults.rowSpacing

        GridLayout {
            id: gridData
            objectName: "gridData"
            Layout.fillWidth: true
            columns: 2
            rowSpacing: grResults.rowSpacing
            columnSpacing: grResults.rowSpacing
            layoutDirection: grResults.reversed ? Qt.RightToLeft : Qt.LeftToRight
        }
        RowLayout {
            id: statusRow
            objectName: "statusRow"
            Layout.fillWidth: true
            spacing: grResults.rowSpacing
            layoutDirection: grResults.reversed ? Qt.RightToLeft : Qt.LeftToRight

            ResultText {
                id: statusCaption
                objectName: "statusCaption"
                reversed: grResults.reversed
                text: qsTr("Статус")
            }
            AttemptStatus {
                id: racerStatus
                objectName: "racerStatus"
                Layout.fillWidth: true
                mId: grResults.resId
                runDataModel: grResults.runDataModel
                resultCode: grResults.dataModel && grResults.dataModel.resultCode !== undefined
                            ? grResults.dataModel.resultCode : 0
            }
        }
        Item {
            id: laneFiller
            objectName: "laneFiller"
            Layout.fillHeight: true
        }
    }
}
