import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The settings, ticket, printer and run log screens in the main window over the real
// start-up objects.
TestCase {
    id: testCase
    name: "SettingsScreens"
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
        // Keys go to the active window; the earlier tests' windows and dialogs may have been.
        window.requestActivate();
        tryCompare(window, "active", true);
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        window = null;
    }
    function part(name) {
        var found = findChild(window, name);
        verify(found !== null, name);
        return found;
    }

    Component {
        id: printedSpy
        SignalSpy {
            signalName: "ticketPrinted"
        }
    }

    // Typing hands the key on once, whole, after the pause; the secret store keeps it
    // for the run even without a session bus.
    function test_apiKeyAfterThePause() {
        var page = window.applicationSettings;
        var field = part("apiKeyField");
        compare(field.echoMode, TextInput.Password);
        // Keystrokes as the field reports them (the settings tab is not the one shown).
        var typed = ["s", "se", "sec"];
        for (var i = 0; i < typed.length; ++i) {
            field.text = typed[i];
            field.textEdited();
        }
        verify(part("apiKeyIdleTimer").running);
        compare(page.appliedApiKey, "");
        tryCompare(page, "appliedApiKey", "sec", 3000);
        compare(apiKeyStore.apiKey, "sec");
        // Leaving the field applies at once; the same key again changes nothing.
        field.text = "secr";
        field.textEdited();
        field.editingFinished();
        compare(page.appliedApiKey, "secr");
        compare(part("apiKeyIdleTimer").running, false);
        field.text = "";
        field.editingFinished();
        compare(apiKeyStore.apiKey, "");
    }

    // The field shows the server link's own default and sends nothing for it; each typed
    // text goes out, and going back to the default sends it again.
    function test_serverAddress() {
        var page = window.applicationSettings;
        var field = part("processingServerAddress");
        compare(field.text, hostDataExchanger.defaultServerAddress);
        compare(hostDataExchanger.defaultServerAddress, "http://127.0.0.1:8000");
        compare(page.sentServerAddress, null);
        var typed = ["http://127.0.0.1:800", "http://127.0.0.1:80"];
        for (var i = 0; i < typed.length; ++i) {
            field.text = typed[i];
            compare(page.sentServerAddress, typed[i]);
        }
        field.text = hostDataExchanger.defaultServerAddress;
        compare(page.sentServerAddress, hostDataExchanger.defaultServerAddress);
    }

    // The page's own names, which the control panel's boxes share.
    function test_namesOfTheBoxes() {
        var page = window.applicationSettings;
        var names = ["cbPrintTicketOnClose", "sbPrintCount", "cbCloseOnFinish", "sbCloseOnFinishTimeout"];
        for (var i = 0; i < names.length; ++i)
            verify(findChild(page, names[i]) !== null, names[i]);
        compare(findChild(page, "cbPrintTicketOnClose").text, "Печатать чек\nпри закрытии");
        compare(findChild(page, "cbCloseOnFinish").text, "Закрывать заезд\nпосле финиша");
    }

    function test_fieldRanges() {
        var delay = part("sbCloseOnFinishTimeout");
        compare(delay.validator.bottom, 1);
        compare(delay.validator.top, 600000);
        var names = ["minimumTime", "stageToStartTime", "totalTimeoutTime"];
        for (var i = 0; i < names.length; ++i) {
            compare(part(names[i]).validator.bottom, 0, names[i]);
            compare(part(names[i]).validator.top, 65535, names[i]);
        }
    }

    function test_printCountFollowsTheCheckBox() {
        var page = window.applicationSettings;
        page.printTicketOnClose = false;
        page.printCount = 3;
        compare(findChild(page, "sbPrintCount").enabled, false);
        compare(page.printCount, 3);
        page.printTicketOnClose = true;
        compare(findChild(page, "sbPrintCount").enabled, true);
        page.printTicketOnClose = false;
        page.printCount = 1;
    }

    function run(uuid, code) {
        return {runUuid: uuid, runName: "Заезд " + uuid, currentRaceNames: ["Кубок<br>Этап"],
                left: {resultCode: code, racerData: {num: "12", name: "<b>A</b>"}}, right: {resultCode: code}};
    }

    // The grab is ready a frame later: a second request waits for it, each prints its own run.
    function test_printsOneAtATime() {
        var ticket = window.ticketPrint;
        var spy = createTemporaryObject(printedSpy, testCase, {target: ticket});
        ticket.runData = run("first", 1);
        ticket.doPrintTicket(2);
        ticket.runData = run("second", 1);
        ticket.doPrintTicket();
        tryCompare(spy, "count", 2, 5000);
        compare(spy.signalArguments[0][0], "system");
        compare(spy.signalArguments[0][1], 2);
        compare(spy.signalArguments[0][2].runUuid, "first");
        compare(spy.signalArguments[1][1], 1);
        compare(spy.signalArguments[1][2].runUuid, "second");
        compare(ticket.grabbing, false);
        compare(part("raceNames").text, "Кубок\nЭтап");
        compare(part("raceNames").textFormat, Text.PlainText);
    }

    function test_unstartedRunPrintsNothing() {
        var ticket = window.ticketPrint;
        var spy = createTemporaryObject(printedSpy, testCase, {target: ticket});
        ticket.remotePrinterOnline = true;
        ticket.runData = run("idle", 0);
        ticket.doPrintTicket(3);
        ticket.remotePrinterOnline = false;
        ticket.doPrintTicket(3);
        wait(50);
        compare(spy.count, 0);
        compare(ticket.grabbing, false);
    }

    function test_paperWidth() {
        var ticket = window.ticketPrint;
        compare(ticket.printWidth, 576);
        part("paper58").clicked();
        compare(ticket.layoutWidth, 580);
        compare(ticket.printWidth, 384);
        part("paper80").clicked();
        compare(ticket.printWidth, 576);
    }

    // The real manager on a machine without an adapter: the list opens over the window and
    // Escape takes it down.
    function test_bluetoothListOpensAndCloses() {
        window.applicationSettings.parent.parent.currentIndex = 1;
        var button = part("chooseBluetoothPrinter");
        button.clicked();
        var list = part("bluetoothList");
        verify(list.activeFocus);
        compare(list.deviceIcon(6, 3), "qrc:/bluetooth/printer.png");
        keyClick(Qt.Key_Escape);
        tryVerify(function () { return findChild(window, "bluetoothList") === null; }, 3000);
    }

    function shot(item, name) {
        verify(screens.saveShot(item, name), name);
    }
    // Shows page `index` of a swipe view and waits until it has slid into place.
    function showPage(view, index) {
        view.currentIndex = index;
        tryVerify(function () { return Math.abs(view.contentItem.contentX - index * view.width) < 1; }, 5000,
                  "page " + index + " in place");
        waitForRendering(window.contentItem);
    }

    // Screenshots of the settings window's two pages and the printer pages, kept with the build.
    function test_screenshots() {
        showPage(part("swipeView"), 2);
        var tabs = part("settingsSwipeView");
        showPage(tabs, 0);
        shot(part("settingsWindow"), "settings-ticket");
        showPage(tabs, 1);
        shot(part("settingsWindow"), "settings-application");
        part("chooseBluetoothPrinter").clicked();
        var list = part("bluetoothList");
        waitForRendering(list);
        shot(list, "bluetooth-list");
        var page = list.showDevicePage(window.applicationSettings.bt.bluetoothDevice);
        waitForRendering(page);
        shot(page, "device-page");
        list.exitPage();
    }
}
