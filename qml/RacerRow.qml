import QtQuick 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0

// One racer as the racer selector shows it: the start number in a 40-pixel cell, the
// name above the car model (blue). Every value is the server's text, shown as it is.
RowLayout {
    id: racerRow
    objectName: "racerRow"

    property var item: null

    function text(key) {
        var value = item ? item[key] : undefined;
        return value === undefined || value === null ? "" : String(value);
    }

    spacing: 4

    Text {
        id: numText
        objectName: "numText"
        Layout.preferredWidth: 40
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        font.pointSize: AppStyle.fontSize
        font.bold: true
        text: racerRow.text("num")
    }
    ColumnLayout {
        id: nameColumn
        objectName: "nameColumn"
        Layout.fillWidth: true
        spacing: 0

        Text {
            id: nameText
            objectName: "nameText"
            Layout.fillWidth: true
            horizontalAlignment: racerRow.layoutDirection === Qt.RightToLeft ? Text.AlignRight : Text.AlignLeft
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            text: racerRow.text("name")
        }
        Text {
            id: carText
            objectName: "carText"
            Layout.fillWidth: true
            horizontalAlignment: nameText.horizontalAlignment
            elide: Text.ElideRight
            color: "blue"
            textFormat: Text.PlainText
            font.pointSize: AppStyle.fontSize
            text: racerRow.text("carModel")
        }
    }
}
