import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// Tickets through the race-control server program to the ticket printing program, which
// the test plays at the server; the console reaches the server through its settings page.
TestCase {
    id: testCase
    name: "RemoteTicket"
    when: windowShown

    property var window: null

    function initTestCase() {
        mivaroHarness.arm();
    }
    function init() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        window = createTemporaryObject(component, null);
        verify(window !== null);
        // No server answers here: its errors would open the timing page's message and race
        // dialogs over these screens, which take the keys and the focus.
        findChild(window, "serverEvents").enabled = false;
        findChild(window, "tarselForm").startup = false;
        window.visibility = Window.Windowed;
        window.width = 1400;
        window.height = 800;
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        raceControl.disconnectPrinter();
        findChild(window, "processingServerAddress").text = hostDataExchanger.defaultServerAddress;
        var key = findChild(window, "apiKeyField");
        key.text = "";
        key.editingFinished();
        window = null;
    }

    Component {
        id: printedSpy
        SignalSpy {
            signalName: "ticketPrinted"
        }
    }

    // The printer online: "1" hands the run and its count to the server, with no grab;
    // the console repeats it until the printer's "ticketPrinted".
    function test_ticketToTheTicketPrinter() {
        findChild(window, "processingServerAddress").text = raceControl.httpAddress;
        var key = findChild(window, "apiKeyField");
        key.text = raceControl.key;
        key.editingFinished();
        verify(raceControl.connectPrinter());
        var ticket = window.ticketPrint;
        tryCompare(ticket, "remotePrinterOnline", true, 20000);

        var spy = createTemporaryObject(printedSpy, testCase, {target: ticket});
        ticket.runData = {runUuid: "remote-run", runName: "Заезд 7", currentRaceNames: ["Кубок"],
                          left: {resultCode: 2, racerData: {num: "5", name: "Ян"}}, right: {resultCode: 3}};
        ticket.doPrintTicket(2);
        compare(ticket.grabbing, false);
        compare(spy.count, 1);
        compare(spy.signalArguments[0][0], "remote");
        tryVerify(function () { return raceControl.framesHeard("printTicket").length >= 1; }, 10000,
                  "printTicket at the printer");
        var frame = raceControl.framesHeard("printTicket")[0];
        compare(frame.data.runUuid, "remote-run");
        compare(frame.printCount, 2);
        compare(frame.apiKey, undefined);
        // Unanswered, it comes again about 3 s later; answered, no more.
        tryVerify(function () { return raceControl.framesHeard("printTicket").length >= 2; }, 10000, "a re-send");
        raceControl.acknowledge();
        var heard = raceControl.framesHeard("printTicket").length;
        wait(7000);
        verify(raceControl.framesHeard("printTicket").length <= heard + 1,
               raceControl.framesHeard("printTicket").length + " after " + heard);
        var settled = raceControl.framesHeard("printTicket").length;
        wait(4000);
        compare(raceControl.framesHeard("printTicket").length, settled);
    }
}
