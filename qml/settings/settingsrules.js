.pragma library

// Decisions of the settings, ticket, printer and run log screens, kept apart from the
// screens so that they are tested as plain functions.

// Ranges of the settings fields; the close delay's upper bound is the timing page's.
var closeDelayBottom = 1;
var closeDelayTop = 600000;
// The auto-start times travel as 16-bit numbers to the controllers.
var autoStartBottom = 0;
var autoStartTop = 65535;
// The key is handed to the server link after this long without typing.
var apiKeyIdleMs = 1000;

// The picture of a Bluetooth device by its major and minor device class.
function deviceIcon(majorDeviceClass, minorDeviceClass) {
    var major = Number(majorDeviceClass);
    var minor = Number(minorDeviceClass);
    switch (major) {
    case 1:
        return "qrc:/bluetooth/computer.png";
    case 2:
        return "qrc:/bluetooth/mobilephone.png";
    case 4:
        if (minor === 4)
            return "qrc:/bluetooth/micphone.png";
        if (minor === 5)
            return "qrc:/bluetooth/speaker.png";
        if (minor === 6)
            return "qrc:/bluetooth/headmusic.png";
        if (minor === 8)
            return "qrc:/bluetooth/car.png";
        break;
    case 5:
        return minor === 32 ? "qrc:/bluetooth/mouse.png" : "qrc:/bluetooth/keyborder.png";
    case 6:
        return "qrc:/bluetooth/printer.png";
    case 7:
        return "qrc:/bluetooth/wathch.png";
    }
    return "qrc:/bluetooth/buletoth.png";
}

// A text shown as plain text: missing, null or undefined give the empty text; the
// server's "<br>" becomes a line break.
function plainText(value) {
    if (value === undefined || value === null)
        return "";
    return String(value).replace(/<br\s*\/?>/gi, "\n");
}

// The ticket's race names, one a line.
function raceNamesText(names) {
    if (!names || typeof names.length !== "number")
        return "";
    var lines = [];
    for (var i = 0; i < names.length; ++i)
        lines.push(plainText(names[i]));
    return lines.join("\n");
}

function laneResultCode(runData, laneId) {
    var lane = runData && typeof runData === "object" ? runData[laneId] : null;
    return lane && typeof lane === "object" ? lane.resultCode : undefined;
}

// Where a ticket goes: "none" when neither lane started, "remote" to the ticket
// printing program, "receipt" to the connected receipt printer, else "system".
function ticketRoute(runData, remotePrinterOnline, receiptPrinterConnected) {
    if (laneResultCode(runData, "left") === 0 && laneResultCode(runData, "right") === 0)
        return "none";
    if (remotePrinterOnline)
        return "remote";
    return receiptPrinterConnected ? "receipt" : "system";
}

// Which result rows of a lane a race kind shows (the run log and the ticket).
function resultRowVisible(row, raceKind, distanceKind) {
    var gymkhana = raceKind === 1 && distanceKind === 3;
    switch (row) {
    case "60FT":
    case "1/8 Mile":
    case "DELTA":
    case "SPD":
        return raceKind === 0;
    case "ET+RT":
        return raceKind === 0 || (raceKind === 1 && distanceKind !== 3);
    case "LIM SW":
    case "PART FIN":
    case "FINISH":
        return gymkhana;
    }
    return true;
}

// The filter code of the run log's kind combo box entry.
function runKindFilter(index) {
    return index - 1;
}

// The row colour of a run in the log.
function runColor(runItem) {
    if (runItem && runItem.isDeleted === 1)
        return "grey";
    var kind = runItem ? runItem.runKindIndex : undefined;
    if (kind === 1)
        return "aqua";
    if (kind === 2)
        return "deepskyblue";
    return "transparent";
}

function isDeleted(runItem) {
    return !!runItem && runItem.isDeleted !== undefined && runItem.isDeleted !== null && Number(runItem.isDeleted) !== 0;
}
