import QtQuick 2.15

// One state icon per LED scoreboard, in the order they were first reported, and the
// ticket printer's icon.
Column {
    id: scoreboardsInfoBlock
    objectName: "scoreboardsInfoBlock"

    property var applicationSettings: null
    property var scoreboards: ({})
    property bool isScoreboardPresent: false

    readonly property var ticketPrint: typeof mainWindow !== "undefined" && mainWindow ? mainWindow.ticketPrint : null
    readonly property bool printerConnected: {
        var manager = applicationSettings ? applicationSettings.bt : null;
        var device = manager ? manager.currentDevice : null;
        return !!device && !!device.isConnected;
    }

    spacing: 4

    ScoreboardStateIcon {
        id: remotePrinter
        objectName: "remotePrinter"
        caption: qsTr("Принтер")
        isOnline: scoreboardsInfoBlock.printerConnected
        visible: scoreboardsInfoBlock.printerConnected
    }

    Connections {
        id: ticketPrinterPresence
        objectName: "ticketPrinterPresence"
        target: typeof hostDataExchanger !== "undefined" ? hostDataExchanger : null
        ignoreUnknownSignals: true
        // From the first presence event on, the icon follows the events alone.
        function onOnlineTicketPrinter(data) {
            var online = !!data && !!data.isOnline;
            if (scoreboardsInfoBlock.ticketPrint)
                scoreboardsInfoBlock.ticketPrint.remotePrinterOnline = online;
            remotePrinter.isOnline = online;
            remotePrinter.visible = true;
        }
    }

    Connections {
        id: scoreboardPresence
        objectName: "scoreboardPresence"
        target: typeof scoreboardController !== "undefined" ? scoreboardController : null
        ignoreUnknownSignals: true
        function onScoreboardState(data) {
            scoreboardsInfoBlock.showScoreboardState(data);
        }
    }

    // Creates the icon of a scoreboard on its first state (online from then on) and
    // updates its caption on the later ones.
    function showScoreboardState(data) {
        if (!data || typeof data !== "object" || data.scoreboardId === undefined) {
            console.warn("scoreboard state without a scoreboard id ignored");
            return;
        }
        var icon = scoreboards[data.scoreboardId];
        if (!icon) {
            var component = Qt.createComponent("ScoreboardStateIcon.qml");
            icon = component.createObject(scoreboardsInfoBlock, {scoreboardState: data, isOnline: true});
            if (!icon) {
                console.warn("scoreboard icon of", data.scoreboardId, "could not be made:", component.errorString());
                return;
            }
            scoreboards[data.scoreboardId] = icon;
        } else {
            icon.scoreboardState = data;
        }
        if (data.connected === true)
            isScoreboardPresent = true;
    }
}
