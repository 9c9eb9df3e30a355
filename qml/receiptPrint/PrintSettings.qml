import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import Qt.labs.settings 1.1
import AppStyle 1.0
import "../settings/settingsrules.js" as SettingsRules

// The ticket of a run: its layout with a preview, the paper width and the logo, and the
// print call that sends it to the ticket printing program, the receipt printer or the
// system printer.
Item {
    id: printSettings
    objectName: "printSettings"

    property bool remotePrinterOnline: false
    property string invalidResultValue: "- - -"
    // The ticket layout's width: 800 for 80 mm paper, 580 for 58 mm.
    property int layoutWidth: 800
    // Printer dots across the receipt printer's paper.
    property int printWidth: layoutWidth === 800 ? 576 : 384
    property var runData: sampleRun()
    property string footerText: "www.mivaro-racing.ru"

    readonly property int baseFontSize: 40
    readonly property int bigFontSize: layoutWidth === 800 ? 80 : 58
    readonly property int nameFontSize: layoutWidth === 800 ? 40 : 29
    readonly property int labelFontSize: 50

    readonly property var serverLink: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null
    readonly property var printerManager: typeof applicationSettings !== "undefined" && applicationSettings
                                          ? applicationSettings.bt : null
    readonly property var runsLogScreen: typeof tarselForm !== "undefined" && tarselForm ? tarselForm.runsLog : null
    readonly property int raceKind: runsLogScreen ? runsLogScreen.raceKind : 0
    readonly property int distanceKind: runsLogScreen ? runsLogScreen.distanceKind : 0

    // The prints waiting for the grab: the grab is ready a frame later and the layout
    // shows one run at a time, so requests wait here in order.
    property var pendingPrints: []
    property bool grabbing: false

    // A ticket handed to a route: "remote", "receipt" or "system".
    signal ticketPrinted(string route, int printCount, var document)

    function sampleRun() {
        var lane = function(name, car) {
            return {racerData: {num: "333", name: name, carModel: car}, resultCode: 1,
                    dialInQueryTime: "- - -", rt: "0.512", _60ft: "1.845", _18Mile: "6.321",
                    et: "9.876", dialInDelta: "- - -", etRt: "10.388", spd: "231.45", finishStatus: ""};
        };
        return {currentRaceNames: [qsTr("Название гонки")],
                startedAt: Qt.formatDateTime(new Date(), "dd.MM.yyyy hh:mm:ss"),
                runName: qsTr("Заезд 1"), winner: "left",
                left: lane(qsTr("Иван Иванов"), "Lada 2107"), right: lane(qsTr("Пётр Петров"), "BMW M3")};
    }

    function laneValue(laneId, key) {
        var lane = runData && runData[laneId] ? runData[laneId] : null;
        var value = lane ? lane[key] : undefined;
        return value === undefined || value === null ? invalidResultValue : String(value);
    }
    function racerValue(laneId, key) {
        var lane = runData && runData[laneId] ? runData[laneId] : null;
        var racer = lane && lane.racerData ? lane.racerData : null;
        return racer ? SettingsRules.plainText(racer[key]) : "";
    }

    function doPrintTicket(printCount) {
        var copies = printCount === undefined ? 1 : printCount;
        var connected = !!printerManager && !!printerManager.currentDevice && printerManager.currentDevice.isConnected;
        var route = SettingsRules.ticketRoute(runData, remotePrinterOnline, connected);
        if (route === "none")
            return;
        if (route === "remote") {
            if (serverLink)
                serverLink.printRemoteTicket(runData, copies);
            else
                console.warn("ticket printing: no race-control server link in this build; " + copies
                             + " ticket(s) of run " + (runData ? runData.runUuid : "") + " not printed");
            ticketPrinted(route, copies, runData);
            return;
        }
        var queue = pendingPrints;
        queue.push({runData: runData, copies: copies});
        pendingPrints = queue;
        if (!grabbing)
            printNext();
    }

    function printNext() {
        if (pendingPrints.length === 0) {
            grabbing = false;
            return;
        }
        grabbing = true;
        var job = pendingPrints[0];
        runData = job.runData;
        // The column places the new run's rows at its next polish, which an unshown window
        // never runs; placed now, the ticket's height is the new run's, and the grab is
        // not stretched to the previous run's height.
        ticketColumn.forceLayout();
        grabTicket();
    }

    function grabTicket() {
        var job = pendingPrints[0];
        var width = 2000;
        var height = Math.round(width / ticketLayout.width * ticketLayout.height);
        var started = ticketLayout.grabToImage(function(result) {
            var queue = printSettings.pendingPrints;
            queue.shift();
            printSettings.pendingPrints = queue;
            var manager = printSettings.printerManager;
            if (manager && manager.currentDevice && manager.currentDevice.isConnected) {
                manager.printSlip(result.image, job.copies, printSettings.printWidth);
                printSettings.ticketPrinted("receipt", job.copies, job.runData);
            } else if (typeof currentRunModel !== "undefined" && currentRunModel) {
                currentRunModel.doPrintTicket(result.image, job.copies);
                printSettings.ticketPrinted("system", job.copies, job.runData);
            }
            printSettings.printNext();
        }, Qt.size(width, height));
        if (!started) {
            console.warn("ticket printing: the ticket could not be drawn; " + job.copies + " ticket(s) not printed");
            var queue = pendingPrints;
            queue.shift();
            pendingPrints = queue;
            printNext();
        }
    }

    Settings {
        id: printReceiptSettings
        objectName: "printReceiptSettings"
        category: "PrintReceipt"
        fileName: dataLocation + "/" + "settings.ini"
        property alias printLogoFileName: logo.source
        property alias printWidth: printSettings.layoutWidth
        property alias footerText: printSettings.footerText
    }

    // The desktop's fallback dialog is heavy and tears down noisily; it is made on first use.
    Loader {
        id: logoDialogLoader
        objectName: "logoDialogLoader"
        active: false
        sourceComponent: FileDialog {
            id: logoDialog
            objectName: "logoDialog"
            title: qsTr("Выбрать лого для печати")
            selectMultiple: false
            onAccepted: logo.source = fileUrl
        }
    }

    Rectangle {
        id: previewArea
        objectName: "previewArea"
        anchors.left: printSettings.left
        anchors.right: printOptions.left
        anchors.top: printSettings.top
        anchors.bottom: printSettings.bottom
        anchors.margins: 10
        color: "lightgrey"
        clip: true

        Rectangle {
            id: ticketLayout
            objectName: "ticketLayout"
            width: printSettings.layoutWidth
            height: ticketColumn.height + 20 + 40
            color: "white"
            scale: Math.min(1, previewArea.width / width, previewArea.height / height)
            transformOrigin: Item.Top
            anchors.top: previewArea.top
            anchors.horizontalCenter: previewArea.horizontalCenter

            Column {
                id: ticketColumn
                objectName: "ticketColumn"
                x: 20
                y: 20
                width: ticketLayout.width - 40

                Item {
                    id: logoBox
                    objectName: "logoBox"
                    width: ticketColumn.width
                    height: logo.status === Image.Ready ? logo.paintedHeight : Math.max(40, logo.paintedHeight)
                    Rectangle {
                        id: logoPlaceholder
                        objectName: "logoPlaceholder"
                        anchors.fill: parent
                        color: "#f0f0f0"
                        visible: logo.status !== Image.Ready
                    }
                    Image {
                        id: logo
                        objectName: "logo"
                        width: logoBox.width
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:///defaultPrintLogo"
                    }
                    MouseArea {
                        id: logoMouseArea
                        objectName: "logoMouseArea"
                        anchors.fill: parent
                        onDoubleClicked: {
                            logoDialogLoader.active = true;
                            logoDialogLoader.item.open();
                        }
                    }
                }
                Text {
                    id: raceNames
                    objectName: "raceNames"
                    width: ticketColumn.width
                    textFormat: Text.PlainText
                    text: SettingsRules.raceNamesText(printSettings.runData ? printSettings.runData.currentRaceNames : null)
                    font.pixelSize: printSettings.baseFontSize
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    id: runName
                    objectName: "runName"
                    width: ticketColumn.width
                    textFormat: Text.PlainText
                    text: SettingsRules.plainText(printSettings.runData ? printSettings.runData.runName : "")
                    font.pixelSize: printSettings.baseFontSize
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Text {
                    id: startedAt
                    objectName: "startedAt"
                    width: ticketColumn.width
                    textFormat: Text.PlainText
                    text: SettingsRules.plainText(printSettings.runData ? printSettings.runData.startedAt : "")
                    font.pixelSize: printSettings.baseFontSize
                    horizontalAlignment: Text.AlignHCenter
                }
                Item {
                    id: gapBeforeNumbers
                    objectName: "gapBeforeNumbers"
                    width: 1
                    height: 40
                }
                TicketRow {
                    id: numbersRow
                    objectName: "numbersRow"
                    width: ticketColumn.width
                    leftText: printSettings.racerValue("left", "num")
                    label: qsTr("Ст. номер")
                    rightText: printSettings.racerValue("right", "num")
                    valueFontSize: printSettings.bigFontSize
                    labelFontSize: printSettings.baseFontSize
                }
                TicketRow {
                    id: namesRow
                    objectName: "namesRow"
                    width: ticketColumn.width
                    leftText: printSettings.racerValue("left", "name")
                    rightText: printSettings.racerValue("right", "name")
                    valueFontSize: printSettings.nameFontSize
                    halves: true
                    visible: leftText !== "" || rightText !== ""
                }
                TicketRow {
                    id: carsRow
                    objectName: "carsRow"
                    width: ticketColumn.width
                    leftText: printSettings.racerValue("left", "carModel")
                    rightText: printSettings.racerValue("right", "carModel")
                    valueFontSize: printSettings.nameFontSize
                    halves: true
                    visible: leftText !== "" || rightText !== ""
                }
                Item {
                    id: gapBeforeResults
                    objectName: "gapBeforeResults"
                    width: 1
                    height: 40
                }
                Repeater {
                    id: resultRows
                    objectName: "resultRows"
                    model: [
                        {label: "DIAL-IN", key: "dialInQueryTime", row: ""},
                        {label: "RT", key: "rt", row: ""},
                        {label: "60FT", key: "_60ft", row: ""},
                        {label: "1/8 M", key: "_18Mile", row: ""},
                        {label: "ET", key: "et", row: ""},
                        {label: "DELTA", key: "dialInDelta", row: ""},
                        {label: "ET+RT", key: "etRt", row: "ET+RT"},
                        {label: "SPD", key: "spd", row: ""},
                        {label: "FINISH", key: "finishStatus", row: "FINISH"}
                    ]
                    delegate: TicketRow {
                        objectName: "resultRow_" + modelData.label
                        width: ticketColumn.width
                        label: modelData.label
                        leftText: printSettings.laneValue("left", modelData.key)
                        rightText: printSettings.laneValue("right", modelData.key)
                        valueFontSize: printSettings.bigFontSize
                        labelFontSize: printSettings.labelFontSize
                        visible: {
                            if (modelData.row === "FINISH")
                                return SettingsRules.resultRowVisible("FINISH", printSettings.raceKind, printSettings.distanceKind)
                                        && !!((printSettings.runData && printSettings.runData.left && printSettings.runData.left.finishStatus)
                                              || (printSettings.runData && printSettings.runData.right && printSettings.runData.right.finishStatus));
                            if (modelData.row !== "" && !SettingsRules.resultRowVisible(modelData.row, printSettings.raceKind,
                                                                                         printSettings.distanceKind))
                                return false;
                            return leftText !== printSettings.invalidResultValue || rightText !== printSettings.invalidResultValue;
                        }
                    }
                }
                Text {
                    id: winnerText
                    objectName: "winnerText"
                    width: ticketColumn.width
                    padding: printSettings.baseFontSize
                    text: "WINNER"
                    font.pixelSize: printSettings.baseFontSize
                    font.bold: true
                    horizontalAlignment: printSettings.runData && printSettings.runData.winner === "left" ? Text.AlignLeft : Text.AlignRight
                    visible: !!printSettings.runData && printSettings.runData.winner !== undefined
                             && printSettings.runData.winner !== null && printSettings.runData.winner !== "none"
                }
                Text {
                    id: footer
                    objectName: "footer"
                    width: ticketColumn.width
                    textFormat: Text.PlainText
                    text: printSettings.footerText
                    font.pixelSize: printSettings.baseFontSize
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

    GroupBox {
        id: printOptions
        objectName: "printOptions"
        anchors.right: printSettings.right
        anchors.top: printSettings.top
        anchors.margins: 10
        title: qsTr("Параметры печати")
        font.pointSize: AppStyle.fontSize
        Column {
            id: printOptionsColumn
            objectName: "printOptionsColumn"
            RadioButton {
                id: paper80
                objectName: "paper80"
                text: qsTr("80 мм")
                checked: printSettings.layoutWidth === 800
                onClicked: printSettings.layoutWidth = 800
            }
            RadioButton {
                id: paper58
                objectName: "paper58"
                text: qsTr("58 мм")
                checked: printSettings.layoutWidth !== 800
                onClicked: printSettings.layoutWidth = 580
            }
        }
    }
}
