import QtQuick 2.15
import QtQuick.Controls 2.15
import AppStyle 1.0

// Close after the finish and print on close: two-way with the application settings.
Column {
    id: closeAndPrintOptions
    objectName: "closeAndPrintOptions"

    property var applicationSettings: null
    property alias cbCloseOnFinish: cbCloseOnFinish
    property alias cbPrintTicketOnClose: cbPrintTicketOnClose
    property alias sbPrintCount: sbPrintCount

    readonly property bool printOnClose: !!applicationSettings && !!applicationSettings.printTicketOnClose
    readonly property int printCount: applicationSettings ? applicationSettings.printCount : 1
    readonly property bool closeOnFinish: !!applicationSettings && !!applicationSettings.closeOnFinish

    CheckBox {
        id: cbCloseOnFinish
        objectName: "cbCloseOnFinish"
        text: qsTr("Закрывать заезд\n после финиша")
        font.pointSize: AppStyle.fontSize
        checked: closeAndPrintOptions.closeOnFinish
        onCheckedChanged: {
            if (closeAndPrintOptions.applicationSettings && closeAndPrintOptions.applicationSettings.closeOnFinish !== checked)
                closeAndPrintOptions.applicationSettings.closeOnFinish = checked;
        }
    }
    CheckBox {
        id: cbPrintTicketOnClose
        objectName: "cbPrintTicketOnClose"
        text: qsTr("Печатать чек\nпри закрытии")
        font.pointSize: AppStyle.fontSize
        checked: closeAndPrintOptions.printOnClose
        onCheckedChanged: {
            if (closeAndPrintOptions.applicationSettings
                    && closeAndPrintOptions.applicationSettings.printTicketOnClose !== checked)
                closeAndPrintOptions.applicationSettings.printTicketOnClose = checked;
        }
    }
    SpinBox {
        id: sbPrintCount
        objectName: "sbPrintCount"
        from: 1
        to: 10
        width: 120
        enabled: cbPrintTicketOnClose.checked
        value: closeAndPrintOptions.printCount
        onValueChanged: {
            if (closeAndPrintOptions.applicationSettings && closeAndPrintOptions.applicationSettings.printCount !== value)
                closeAndPrintOptions.applicationSettings.printCount = value;
        }
    }
}
