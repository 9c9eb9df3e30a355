import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0

// The result state of a lane: shown as the run document has it, forced by the operator.
ComboBox {
    id: cbStatus
    objectName: "cbStatus"

    property string mId: ""
    property int resultCode: 0
    property var runDataModel: null
    property color shownColor: "red"
    readonly property var fullModel: [
        { statusText: qsTr("Не стартовал"), statusCode: 0, color: "red" },
        { statusText: qsTr("Не финишировал"), statusCode: 1, color: "orange" },
        { statusText: qsTr("Финишировал"), statusCode: 2, color: "green" },
        { statusText: qsTr("Победа"), statusCode: 3, color: "green" },
        { statusText: qsTr("Поражение"), statusCode: 4, color: "orange" },
        { statusText: qsTr("Фальстарт"), statusCode: 5, color: "red" },
        { statusText: qsTr("Брейк-аут"), statusCode: 6, color: "red" },
        { statusText: qsTr("Нарушение процедуры старта"), statusCode: 7, color: "red" },
        { statusText: qsTr("Дисквалификация"), statusCode: 8, color: "red" },
        { statusText: qsTr("Технический сход"), statusCode: 9, color: "red" }
    ]
    readonly property var shortModel: [
        { statusText: qsTr("НС"), statusCode: 0, color: "red" },
        { statusText: qsTr("НФ"), statusCode: 1, color: "orange" },
        { statusText: qsTr("Ф"), statusCode: 2, color: "green" },
        { statusText: qsTr("WIN"), statusCode: 3, color: "green" },
        { statusText: qsTr("LOOSE"), statusCode: 4, color: "orange" },
        { statusText: qsTr("ФС"), statusCode: 5, color: "red" },
        { statusText: qsTr("BR"), statusCode: 6, color: "red" },
        { statusText: qsTr("НПС"), statusCode: 7, color: "red" },
        { statusText: qsTr("ДИС."), statusCode: 8, color: "red" },
        { statusText: qsTr("ТЕХ.СХОД"), statusCode: 9, color: "red" }
    ]
    readonly property bool narrow: width < 200
    // The state shown, kept here so that a new model (the short or the full texts) does not
    // lose it; a code outside the table shows no state.
    property int shownIndex: 0

    function applyCode(code) {
        if (code >= 0 && code < fullModel.length) {
            shownIndex = code;
            shownColor = fullModel[code].color;
        } else {
            shownIndex = -1;
        }
        currentIndex = shownIndex;
    }

    textRole: "statusText"
    flat: true
    height: 32
    implicitHeight: 32
    indicator: null
    font.pointSize: AppStyle.fontSize
    model: narrow ? shortModel : fullModel
    onModelChanged: currentIndex = shownIndex
    onResultCodeChanged: applyCode(resultCode)
    Component.onCompleted: applyCode(resultCode)
    onActivated: {
        shownIndex = currentIndex;
        shownColor = fullModel[currentIndex].color;
        if (runDataModel)
            runDataModel.forceResultState(mId, currentIndex);
    }

    contentItem: Text {
        id: statusText
        objectName: "statusText"
        text: cbStatus.displayText
        textFormat: Text.PlainText
        font.pointSize: AppStyle.fontSize
        color: cbStatus.shownColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    popup.font.pointSize: AppStyle.fontSize
}
