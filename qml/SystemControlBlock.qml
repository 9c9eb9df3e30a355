import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import AppStyle 1.0
import "tarselsystem"
import "xmastree"
import "timingrules.js" as TimingRules

// The start strip of the timing page: start, cancel, close and restart buttons, every
// timing controller's line, the start-light tree, the scoreboard and printer icons and
// the close-and-print options.
Rectangle {
    id: systemControlBlock
    objectName: "systemControlBlock"

    property var applicationSettings: null
    property bool isVertical: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isVertical : false
    property bool isNarrow: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.isNarrow : false
    property alias startButton: startButton
    property alias clearRunButton: clearRunButton
    property alias disableStartButton: disableStartButton
    property alias stopButton: stopButton
    property alias systemState: systemState
    property alias xmasTree: xmasTree
    property alias scoreboardsInfoBlock: scoreboardsInfoBlock

    readonly property bool startEnabled: TimingRules.startEnabled(tarselSystem.mainController)
    readonly property var ticketPrint: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.ticketPrint : null
    readonly property var scoreboards: typeof scoreboardController !== "undefined" ? scoreboardController : null
    readonly property var timingPage: typeof tarselForm !== "undefined" ? tarselForm : null

    color: "transparent"
    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    height: layout.implicitHeight

    RowLayout {
        id: layout
        objectName: "layout"
        spacing: 0
        width: systemControlBlock.isVertical ? systemControlBlock.width : implicitWidth

        Column {
            id: startColumn
            objectName: "startColumn"
            padding: 4
            leftPadding: systemControlBlock.isVertical ? 4 : padding
            spacing: systemControlBlock.isVertical ? 12 : 4

            TarselButton {
                id: startButton
                objectName: "startButton"
                text: systemControlBlock.isVertical ? qsTr("СТАРТ") : qsTr("СТАРТ (F4)")
                Material.background: AppStyle.lightGreen
                enabled: systemControlBlock.startEnabled
                onClicked: {
                    if (systemControlBlock.timingPage)
                        systemControlBlock.timingPage.closeTimer.stop();
                    var document = currentRunModel.runResults;
                    if (TimingRules.lane(document, "left").isEmpty === false
                            || TimingRules.lane(document, "right").isEmpty === false)
                        currentRunModel.close();
                    currentRunModel.reset(true);
                    currentRunModel.unlock();
                    if (xmasTree.treePro !== 2)
                        tarselSystem.doStartByLights(xmasTree.treePro === 0, false, currentRunModel.runResults);
                }
            }
            TarselButton {
                id: disableStartButton
                objectName: "disableStartButton"
                text: systemControlBlock.isVertical ? qsTr("ОТМЕНА") : qsTr("ОТМЕНА СТАРТА (F8)")
                Material.background: "yellow"
                enabled: systemControlBlock.startEnabled
                onClicked: {
                    currentRunModel.lock();
                    tarselSystem.disableStart();
                }
            }
            TarselButton {
                id: stopButton
                objectName: "stopButton"
                text: systemControlBlock.isVertical ? qsTr("ЗАКРЫТЬ") : qsTr("ЗАКРЫТЬ (F6)")
                Material.background: "red"
                Material.foreground: "white"
                onClicked: {
                    if (systemControlBlock.timingPage)
                        systemControlBlock.timingPage.closeTimer.stop();
                    if (ticketControl.cbPrintTicketOnClose.checked && systemControlBlock.ticketPrint) {
                        systemControlBlock.ticketPrint.runData = currentRunModel.runResults;
                        var copies = TimingRules.ticketCopies(currentRunModel.lastFullRunResults, ticketControl.sbPrintCount.value);
                        if (copies > 0)
                            systemControlBlock.ticketPrint.doPrintTicket(copies);
                    }
                    tarselSystem.stopRace();
                    if (systemControlBlock.timingPage)
                        systemControlBlock.timingPage.closeRun();
                    if (systemControlBlock.scoreboards)
                        systemControlBlock.scoreboards.clearScoreboardQueue();
                }
            }
        }

        Row {
            id: systemState
            objectName: "systemState"
            spacing: 4

            property alias _60ftBeams: timingLines._60ftBeams
            property alias _18mBeams: timingLines._18mBeams
            property alias speedTrapBeams: timingLines.speedTrapBeams
            property alias finishBeams: timingLines.finishBeams
            property alias finishLimitBeams: timingLines.finishLimitBeams
            property alias scoreboardsInfoBlock: scoreboardsInfoBlock

            TimingLines {
                id: timingLines
                objectName: "timingLines"
            }

            XmasTree {
                id: xmasTree
                objectName: "xmasTree"
                readonly property bool small: systemControlBlock.isVertical || systemControlBlock.isNarrow
                width: small ? AppStyle.smallXmasTreeWidth : AppStyle.bigXmasTreeWidth
                height: small ? AppStyle.smallXmasTreeHeight : AppStyle.bigXmasTreeHeight
            }
        }

        Column {
            id: col2Block
            objectName: "col2Block"
            padding: 4
            spacing: systemControlBlock.isVertical ? 12 : 4

            TarselButton {
                id: clearRunButton
                objectName: "clearRunButton"
                text: systemControlBlock.isVertical ? qsTr("РЕСТАРТ") : qsTr("РЕСТАРТ (F10)")
                Material.background: AppStyle.amber
                enabled: systemControlBlock.startEnabled
                onClicked: {
                    if (systemControlBlock.timingPage)
                        systemControlBlock.timingPage.closeTimer.stop();
                    currentRunModel.reset(true);
                    currentRunModel.lock();
                    tarselSystem.stopRace();
                    tarselSystem.prepareStart(currentRunModel.runResults);
                }
            }
            TarselButton {
                id: clearScoreboardButton
                objectName: "clearScoreboardButton"
                text: systemControlBlock.isVertical ? qsTr("СБРОС ТБЛ") : qsTr("СБРОС ТАБЛО")
                Material.background: AppStyle.amber
                enabled: scoreboardsInfoBlock.isScoreboardPresent
                opacity: enabled ? 1 : 0
                onClicked: {
                    if (systemControlBlock.scoreboards)
                        systemControlBlock.scoreboards.videoControl({});
                }
            }
            TarselButton {
                id: activateAutoStartButton
                objectName: "activateAutoStartButton"
                text: systemControlBlock.isVertical ? qsTr("АВТОСТ.") : qsTr("АВТОСТАРТ")
                Material.background: AppStyle.lightBlue
                enabled: systemControlBlock.startEnabled
                onClicked: {
                    if (systemControlBlock.timingPage)
                        systemControlBlock.timingPage.closeTimer.stop();
                    tarselSystem.doStartByLights(xmasTree.treePro === 0, true, currentRunModel.runResults);
                }
            }

            ScoreboardsInfo {
                id: scoreboardsInfoBlock
                objectName: "scoreboardsInfoBlock"
                applicationSettings: systemControlBlock.applicationSettings
            }
        }

        CloseAndPrintOptions {
            id: ticketControl
            objectName: "ticketControl"
            applicationSettings: systemControlBlock.applicationSettings
            visible: !systemControlBlock.isVertical && !systemControlBlock.isNarrow
        }
    }
}
