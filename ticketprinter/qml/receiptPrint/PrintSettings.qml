import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Qt.labs.settings 1.1

Item {
    id: printPage
    objectName: "printPage"

    property var runData: ({
        "currentRaceNames": [qsTr("Чемпионат и кубок водокачки<br>2 этап")],
        "startedAt": Qt.formatDateTime(new Date(), "dd.MM.yyyy hh:mm:ss"),
        "runName": qsTr("Заезд 123"),
        "winner": "left",
        "left": { "resultCode": 3, "racerData": { "num": "12", "name": "Иван Петров", "carModel": "ВАЗ 2107" },
                  "dialInQueryTime": "7.000", "rt": "0.512", "_60ft": "1.912", "et": "7.045",
                  "dialInDelta": "0.045", "etRt": "7.557", "spd": "152.30" },
        "right": { "resultCode": 4, "racerData": { "num": "7", "name": "Пётр Сидоров", "carModel": "Лада Веста" },
                   "dialInQueryTime": "7.200", "rt": "0.601", "_60ft": "2.004", "et": "7.321",
                   "dialInDelta": "0.121", "etRt": "7.922", "spd": "148.11" }
    })

    property alias ticket: ticketRect
    readonly property int fontSize: 40
    readonly property int numFontSize: 80
    readonly property int resultFontSize: 80
    readonly property int resultLabelFontSize: 50

    // Requests print one at a time: each is laid out and rendered before the next.
    property var pending: []
    property bool rendering: false
    property int renderCount: 1

    function laneText(side, key) {
        var lane = runData ? runData[side] : undefined
        var value = lane ? lane[key] : undefined
        return value === undefined || value === null ? "" : String(value)
    }
    function racerText(side, key) {
        var lane = runData ? runData[side] : undefined
        var racer = lane ? lane.racerData : undefined
        var value = racer ? racer[key] : undefined
        return value === undefined || value === null ? "" : String(value)
    }
    function raceNames() {
        var names = runData ? runData.currentRaceNames : undefined
        if (!Array.isArray(names))
            return ""
        return names.map(function (name) { return String(name).split("<br>").join("\n") }).join("\n")
    }
    function bothLanesNotStarted(data) {
        return data && data.left && data.right && data.left.resultCode === 0 && data.right.resultCode === 0
    }

    function doPrintTicket(printCount) {
        enqueue(runData, printCount === undefined ? 1 : printCount)
    }
    function enqueue(data, printCount) {
        pending.push({ "runData": data, "printCount": printCount })
        startNext()
    }
    function startNext() {
        if (rendering || pending.length === 0)
            return
        var request = pending.shift()
        if (bothLanesNotStarted(request.runData)) {
            startNext()
            return
        }
        rendering = true
        renderCount = request.printCount
        runData = request.runData
        // The new run reaches the layout at the next polish; its size is known after that frame.
        frameWait.enabled = true
        if (ticketRect.Window.window)
            ticketRect.Window.window.update()
    }
    function grabTicket() {
        var height = Math.round(2000 / ticketRect.width * ticketRect.height)
        var count = renderCount
        var started = ticketRect.grabToImage(function (result) {
            ticketPrinter.doPrintTicket(result.image, count)
            rendering = false
            startNext()
        }, Qt.size(2000, height))
        if (!started) {
            console.warn("ticket page: the ticket could not be rendered")
            rendering = false
            startNext()
        }
    }

    Connections {
        id: frameWait
        objectName: "frameWait"
        target: ticketRect.Window.window
        enabled: false
        function onFrameSwapped() {
            frameWait.enabled = false
            printPage.grabTicket()
        }
    }

    Connections {
        target: hostDataExchanger
        function onPrintTicket(data) {
            printPage.enqueue(data.runData, data.printCount)
        }
    }

    Rectangle {
        id: ticketRect
        objectName: "ticketRect"
        width: 800
        height: ticketLayout.implicitHeight + 20 + 40
        color: "white"
        border.color: "white"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        transformOrigin: Item.Top
        scale: printPage.height > 0 && printPage.width / printPage.height > width / height
               ? printPage.height / height : printPage.width / width

        ColumnLayout {
            id: ticketLayout
            objectName: "ticketLayout"
            anchors.fill: parent
            anchors.margins: 20
            anchors.bottomMargin: 40
            spacing: 0

            Settings {
                fileName: dataLocation + "/" + "settings.ini"
                category: "PrintReceipt"
                property alias printLogoFileName: printLogoImage.source
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: printLogoImage.status === Image.Ready ? printLogoImage.paintedHeight : 40
                Image {
                    id: printLogoImage
                    objectName: "printLogoImage"
                    width: parent.width
                    source: "qrc:///defaultPrintLogo"
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: width
                }
                Rectangle {
                    objectName: "logoPlaceholder"
                    anchors.fill: parent
                    color: "#f0f0f0"
                    visible: printLogoImage.status !== Image.Ready
                }
                MouseArea {
                    anchors.fill: parent
                    onDoubleClicked: logoDialog.open()
                }
            }

            Text {
                objectName: "raceNames"
                Layout.fillWidth: true
                text: printPage.raceNames()
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: printPage.fontSize
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                objectName: "runName"
                Layout.fillWidth: true
                text: runData && runData.runName !== undefined ? String(runData.runName) : ""
                textFormat: Text.PlainText
                font.pixelSize: printPage.fontSize
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                objectName: "startedAt"
                Layout.fillWidth: true
                text: runData && runData.startedAt !== undefined ? String(runData.startedAt) : ""
                textFormat: Text.PlainText
                font.pixelSize: printPage.fontSize
                horizontalAlignment: Text.AlignHCenter
            }
            Item { Layout.preferredHeight: 40 }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "leftNum"
                    text: printPage.racerText("left", "num")
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: printPage.numFontSize
                }
                Text {
                    Layout.fillWidth: true
                    text: qsTr("Ст. номер")
                    font.pixelSize: printPage.fontSize
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    objectName: "rightNum"
                    text: printPage.racerText("right", "num")
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: printPage.numFontSize
                }
            }

            Repeater {
                model: ["name", "carModel"]
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "left_" + modelData
                        Layout.preferredWidth: ticketLayout.width / 2
                        text: printPage.racerText("left", modelData)
                        textFormat: Text.PlainText
                        font.bold: true
                        font.pixelSize: printPage.fontSize
                        wrapMode: Text.WordWrap
                        clip: true
                    }
                    Text {
                        objectName: "right_" + modelData
                        Layout.preferredWidth: ticketLayout.width / 2
                        text: printPage.racerText("right", modelData)
                        textFormat: Text.PlainText
                        font.bold: true
                        font.pixelSize: printPage.fontSize
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignRight
                        clip: true
                    }
                }
            }
            Item { Layout.preferredHeight: 40 }

            Repeater {
                model: [["DIAL-IN", "dialInQueryTime"], ["RT", "rt"], ["60FT", "_60ft"], ["ET", "et"],
                        ["DELTA", "dialInDelta"], ["ET+RT", "etRt"], ["SPD", "spd"]]
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "left_" + modelData[1]
                        text: printPage.laneText("left", modelData[1])
                        textFormat: Text.PlainText
                        font.pixelSize: printPage.resultFontSize
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData[0]
                        font.pixelSize: printPage.resultLabelFontSize
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Text {
                        objectName: "right_" + modelData[1]
                        text: printPage.laneText("right", modelData[1])
                        textFormat: Text.PlainText
                        font.pixelSize: printPage.resultFontSize
                    }
                }
            }

            Text {
                objectName: "winner"
                Layout.fillWidth: true
                visible: !!runData && runData.winner !== undefined && runData.winner !== null
                         && runData.winner !== "none"
                text: "WINNER"
                font.pixelSize: printPage.fontSize
                leftPadding: 40
                rightPadding: 40
                horizontalAlignment: runData && runData.winner === "left" ? Text.AlignLeft : Text.AlignRight
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: footer.implicitHeight * 2
                Text {
                    id: footer
                    objectName: "footer"
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "mivaro.invalid"
                    font.pixelSize: printPage.fontSize
                }
            }
        }
    }

    FileDialog {
        id: logoDialog
        objectName: "logoDialog"
        title: qsTr("Выбрать лого для печати")
        selectMultiple: false
        onAccepted: printLogoImage.source = logoDialog.fileUrl
    }
}
