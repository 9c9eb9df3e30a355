import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0
import "timingrules.js" as TimingRules

// The run row of a run control panel: name, kind, final class or target race, and the
// ticket, scoreboard and hits buttons. Red while a final has no class.
Rectangle {
    id: runRow
    objectName: "runRow"

    property var runDataModel: null
    property alias runName: runName
    property alias cbRunKind: cbRunKind
    property alias cbFinalBracketClass: cbFinalBracketClass
    property alias cbTargetRace: cbTargetRace
    property alias printCurrentRun: printCurrentRun
    property alias showToScoreboard: showToScoreboard
    property alias editRunHits: editRunHits
    signal hitsRequested

    readonly property var document: runDataModel ? runDataModel.runResults : ({})
    readonly property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    readonly property bool isCurrentRun: typeof currentRunModel !== "undefined" && runDataModel === currentRunModel

    color: cbFinalBracketClass.wrong ? "red" : "transparent"
    implicitHeight: rowLayout.implicitHeight

    RowLayout {
        id: rowLayout
        objectName: "rowLayout"
        anchors.fill: parent

        TextField {
            id: runName
            objectName: "runName"
            Layout.minimumWidth: 120
            Layout.fillWidth: true
            font.pointSize: AppStyle.fontSize
            text: TimingRules.text(runRow.document.runName)
            onTextEdited: runRow.runDataModel.setRunName(text)
        }
        ComboBox {
            id: cbRunKind
            objectName: "cbRunKind"
            flat: true
            Layout.preferredWidth: 200
            font.pointSize: AppStyle.fontSize
            model: [qsTr("Тренировка"), qsTr("Квалификация"), qsTr("Финал")]
            currentIndex: typeof runRow.document.runKindIndex === "number" ? runRow.document.runKindIndex : 0
            contentItem: Text {
                text: cbRunKind.displayText
                font: cbRunKind.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            delegate: ItemDelegate {
                width: cbRunKind.width
                text: modelData
                font.pointSize: AppStyle.fontSize
                font.weight: index === cbRunKind.currentIndex ? Font.DemiBold : Font.Normal
            }
            onActivated: {
                runRow.runDataModel.runKind = currentIndex;
                if (runRow.isCurrentRun)
                    nextRunModel.runKind = currentIndex;
                if (currentIndex !== 2)
                    cbFinalBracketClass.wrong = false;
            }
            onCurrentIndexChanged: {
                if (runRow.isCurrentRun && typeof runRow.document.runKindIndex === "number")
                    nextRunModel.runKind = runRow.document.runKindIndex;
            }
        }
        ComboBox {
            id: cbFinalBracketClass
            objectName: "cbFinalBracketClass"
            flat: true
            visible: cbRunKind.currentIndex === 2
            Layout.minimumWidth: runRow.isVertical ? 100 : 200
            font.pointSize: AppStyle.fontSize
            model: []

            property bool wrong: false
            readonly property var cv: model && currentIndex >= 0 && currentIndex < count ? model[currentIndex] : null

            displayText: cv ? TimingRules.text(cv.className) + " - " + TimingRules.text(cv.roundCaption) : ""
            contentItem: Text {
                text: cbFinalBracketClass.displayText
                textFormat: Text.PlainText
                font: cbFinalBracketClass.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            delegate: ItemDelegate {
                width: cbFinalBracketClass.width
                contentItem: Text {
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    text: TimingRules.text(modelData.className) + " - " + TimingRules.text(modelData.roundCaption)
                          + "(" + TimingRules.text(modelData.raceName) + ")"
                }
            }
            onActivated: {
                runRow.runDataModel.setFinalBracketData(model[currentIndex]);
                wrong = false;
            }
        }
        ComboBox {
            id: cbTargetRace
            objectName: "cbTargetRace"
            flat: true
            // Shown once there is a race to choose: "Все гонки" and two races or more.
            visible: cbRunKind.currentIndex !== 2 && !!model && model.length > 2
            Layout.minimumWidth: runRow.isVertical ? 100 : 200
            font.pointSize: AppStyle.fontSize
            model: [{raceName: qsTr("Все гонки"), raceUuid: null}]
            displayText: model && currentIndex >= 0 && currentIndex < model.length ? TimingRules.text(model[currentIndex].raceName) : ""
            contentItem: Text {
                text: cbTargetRace.displayText
                textFormat: Text.PlainText
                font: cbTargetRace.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            delegate: ItemDelegate {
                width: cbTargetRace.width
                contentItem: Text {
                    textFormat: Text.PlainText
                    font.pointSize: AppStyle.fontSize
                    font.weight: index === cbTargetRace.currentIndex ? Font.DemiBold : Font.Normal
                    text: TimingRules.text(modelData.raceName)
                }
            }
            onActivated: runRow.runDataModel.setTargetRace(model[currentIndex].raceUuid)
        }
        IconButton {
            id: printCurrentRun
            objectName: "printCurrentRun"
            text: "1"
            onClicked: {
                if (typeof mainWindow === "undefined" || !mainWindow || !mainWindow.ticketPrint)
                    return;
                mainWindow.ticketPrint.runData = runRow.document;
                mainWindow.ticketPrint.doPrintTicket();
            }
        }
        IconButton {
            id: showToScoreboard
            objectName: "showToScoreboard"
            text: "2"
            onClicked: {
                if (typeof scoreboardController !== "undefined" && scoreboardController)
                    scoreboardController.showResults(runRow.document);
            }
        }
        IconButton {
            id: editRunHits
            objectName: "editRunHits"
            text: "4"
            onClicked: runRow.hitsRequested()
        }
    }
}
