import QtQuick 2.15

// The ticket layout and printing page. For now it holds only what other screens use:
// the run to print, the ticket printer's presence and the print call, which hands the
// run to the ticket printing program.
Item {
    id: printSettings
    objectName: "printSettings"

    property bool remotePrinterOnline: false
    property var runData: ({})

    function doPrintTicket(printCount) {
        var copies = printCount === undefined ? 1 : printCount;
        if (typeof hostDataExchanger !== "undefined" && hostDataExchanger)
            hostDataExchanger.printRemoteTicket(runData, copies);
        else
            console.warn("ticket printing: no race-control server link in this build; " + copies
                         + " ticket(s) of run " + (runData ? runData.runUuid : "") + " not printed");
    }
}
