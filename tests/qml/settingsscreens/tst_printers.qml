import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The receipt printer pages and the receipt printer route, with the real printer manager:
// devices fed to it as the discovery reports them, pairing answered through its seam, and
// printer-sim on this process's own loopback address playing the network printer.
TestCase {
    id: testCase
    name: "Printers"
    when: windowShown

    property var window: null
    property var list: null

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
        if (list)
            list.exitPage();
        list = null;
        window = null;
        seamManager.forgetSavedPrinters();
    }

    // The list page over the window, as "Выбрать" makes it, with the seam's manager.
    function openList() {
        // Earlier tests' devices go ("Обновить" empties both lists).
        seamManager.startDiscoverDevice();
        var component = Qt.createComponent("qrc:/settings/MBluetoothList.qml");
        compare(component.status, Component.Ready, component.errorString());
        list = component.createObject(window, {bt: seamManager});
        verify(list !== null);
        // The first window of the process takes the focus a moment after it shows.
        tryVerify(function () { window.requestActivate(); list.forceActiveFocus(); return list.activeFocus; }, 3000,
                  "list focused");
        waitForRendering(list);
        return list;
    }
    function lines(repeaterName) {
        var repeater = findChild(list, repeaterName);
        var found = [];
        for (var i = 0; i < repeater.count; ++i)
            found.push(repeater.itemAt(i));
        return found;
    }
    function lineOf(repeaterName, address) {
        var all = lines(repeaterName);
        for (var i = 0; i < all.length; ++i) {
            if (all[i].device && all[i].device.address === address)
                return all[i];
        }
        return null;
    }

    function test_discoveredDevices_data() {
        return [
            {tag: "printer, any minor", name: "POS-58", address: "00:11:22:33:44:01", major: 6, minor: 32,
             picture: "qrc:/bluetooth/printer.png"},
            {tag: "keyboard, minor 16", name: "Keys", address: "00:11:22:33:44:02", major: 5, minor: 16,
             picture: "qrc:/bluetooth/keyborder.png"},
            {tag: "mouse", name: "Mouse", address: "00:11:22:33:44:03", major: 5, minor: 32,
             picture: "qrc:/bluetooth/mouse.png"},
            {tag: "phone", name: "Телефон", address: "00:11:22:33:44:04", major: 2, minor: 3,
             picture: "qrc:/bluetooth/mobilephone.png"},
            {tag: "audio, other minor", name: "Hi-Fi", address: "00:11:22:33:44:05", major: 4, minor: 7,
             picture: "qrc:/bluetooth/buletoth.png"},
            {tag: "markup in a name", name: "<img src=http://127.0.0.1:9/x>", address: "00:11:22:33:44:06",
             major: 6, minor: 0, picture: "qrc:/bluetooth/printer.png"}
        ];
    }
    // What discovery reports shows under "Устройства поблизости" with its picture and text;
    // a device the adapter knows as paired shows among the paired ones.
    function test_discoveredDevices(data) {
        openList();
        for (var paired = 0; paired < 2; ++paired) {
            var address = data.address.substring(0, 15) + (paired ? "A" : "0") + data.address.substring(16);
            if (paired)
                seamManager.knowPaired(address);
            seamManager.discover(data.name, address, data.major, data.minor);
            var line = lineOf(paired ? "pairedDevices" : "nearbyDevices", address);
            verify(line !== null, address);
            compare(findChild(line, "devicePicture").source, data.picture);
            var text = findChild(line, "deviceText");
            compare(text.text, data.name + "(" + address + ")(Major " + data.major + ",Minor " + data.minor + ")");
            compare(text.textFormat, Text.PlainText);
            compare(lineOf(paired ? "nearbyDevices" : "pairedDevices", address), null);
        }
    }

    // A click on a nearby device asks the adapter to pair it; once paired it moves to the
    // paired list. A device reported twice is listed once.
    function test_pairingMovesTheRow() {
        openList();
        var address = "00:11:22:33:55:01";
        seamManager.discover("POS-80", address, 6, 0);
        seamManager.discover("POS-80", address, 6, 0);
        var line = lineOf("nearbyDevices", address);
        verify(line !== null);
        compare(lines("nearbyDevices").filter(function (l) { return l.device.address === address; }).length, 1);
        mouseClick(line);
        tryVerify(function () { return lineOf("pairedDevices", address) !== null; }, 3000);
        compare(lineOf("nearbyDevices", address), null);
        verify(seamManager.pairingRequests.indexOf(address) >= 0);
    }

    // "Обновить" empties both lists and restarts the discovery; with no adapter it ends at
    // once. Escape stops it and takes the page down.
    function test_refreshAndEscape() {
        openList();
        seamManager.discover("POS-58", "00:11:22:33:66:01", 6, 0);
        seamManager.knowPaired("00:11:22:33:66:02");
        seamManager.discover("POS-80", "00:11:22:33:66:02", 6, 0);
        compare(lines("nearbyDevices").length > 0, true);
        mouseClick(findChild(list, "refreshText"));
        compare(lines("nearbyDevices").length, 0);
        compare(lines("pairedDevices").length, 0);
        tryCompare(seamManager, "discoverIsActive", false, 3000);
        var page = list;
        verify(list.activeFocus);
        keyClick(Qt.Key_Escape);
        list = null;
        tryVerify(function () { return findChild(window, "bluetoothList") === null; }, 3000);
        compare(seamManager.discoverIsActive, false);
        verify(page !== undefined);
    }

    // "Подключить" on a Bluetooth device saves it as the printer; with no adapter it never
    // connects, so "распечатать тест" does nothing.
    function test_connectSavesTheBluetoothPrinter() {
        openList();
        var address = "00:11:22:33:77:01";
        seamManager.knowPaired(address);
        seamManager.discover("MPT-II", address, 6, 0);
        mouseClick(lineOf("pairedDevices", address));
        var page = findChild(list, "devicePage");
        verify(page !== null);
        verify(page.activeFocus);
        waitForRendering(page);
        compare(findChild(page, "deviceText").text, "MPT-II(" + address + ")");
        mouseClick(findChild(page, "connectArea"));
        compare(seamManager.savedBluetoothName, "MPT-II");
        var saved = screens.savedGroup("Bluetooth");
        compare(saved.BluetoothName, "MPT-II");
        compare(seamManager.currentDevice.address, address);
        verify(findChild(lineOf("pairedDevices", address), "currentMark").visible);
        var before = printerSim.count("raster");
        mouseClick(findChild(page, "testArea"));
        wait(100);
        compare(printerSim.count("raster"), before);
        mouseClick(findChild(page, "closePageButton"));
        tryVerify(function () { return findChild(list, "devicePage") === null; }, 3000);
        verify(list.activeFocus);
    }

    Component {
        id: currentSpy
        SignalSpy {
            signalName: "currentDeviceChanged"
        }
    }
    // Points the manager at printer-sim and waits for a connection that has just been
    // made: the manager rebuilds it every 5 s, and a print during a rebuild is not sent.
    function connectToPrinterSim(manager) {
        var spy = createTemporaryObject(currentSpy, testCase, {target: manager});
        manager.ipAddress = printerSim.address;
        manager.port = printerSim.port;
        manager.printType = 2;
        spy.clear();
        spy.wait(8000);
        tryVerify(function () { return !!manager.currentDevice && manager.currentDevice.isConnected; }, 5000,
                  "printer-sim connected");
    }

    // "распечатать тест" on the network printer prints the logo.
    function test_testPrintOnTheNetworkPrinter() {
        connectToPrinterSim(seamManager);
        openList();
        var page = list.showDevicePage(seamManager.currentDevice);
        verify(page !== null);
        waitForRendering(page);
        var before = printerSim.count("raster");
        mouseClick(findChild(page, "connectArea"));
        mouseClick(findChild(page, "testArea"));
        tryVerify(function () { return printerSim.count("raster") > before; }, 10000);
        compare(printerSim.count("error"), 0);
    }

    function test_receiptPrinterSlips_data() {
        return [
            {tag: "80 mm", paper: "paper80", dots: 576, copies: 2},
            {tag: "58 mm", paper: "paper58", dots: 384, copies: 1}
        ];
    }
    // With a connected receipt printer the 2000-wide grab is printed at the paper's dots,
    // one slip per copy, in the layout's proportions.
    function test_receiptPrinterSlips(data) {
        var ticket = window.ticketPrint;
        findChild(window, data.paper).clicked();
        connectToPrinterSim(window.applicationSettings.bt);
        var before = printerSim.pngSizes().length;
        var rasters = printerSim.count("raster " + (data.dots / 8) + "x");
        ticket.runData = {runUuid: "slip", runName: "Заезд 3", currentRaceNames: ["Кубок"],
                          left: {resultCode: 2, racerData: {num: "12", name: "Иван"}, et: "9.876"},
                          right: {resultCode: 3, racerData: {num: "7", name: "Пётр"}, et: "9.500"},
                          winner: "right"};
        var layout = findChild(window, "ticketLayout");
        ticket.doPrintTicket(data.copies);
        tryVerify(function () { return printerSim.count("raster " + (data.dots / 8) + "x") === rasters + data.copies; },
                  10000);
        compare(printerSim.pngSizes().length, before + data.copies);
        compare(printerSim.count("error"), 0);
        var sizes = printerSim.pngSizes();
        var grabHeight = Math.round(2000 / layout.width * layout.height);
        for (var i = before; i < sizes.length; ++i) {
            compare(sizes[i].width, data.dots);
            // The raster's rows are a whole number of 24-dot bands, the picture's rows padded white.
            var rows = Math.round(grabHeight * data.dots / 2000);
            verify(sizes[i].height % 24 === 0 && sizes[i].height >= rows - 1 && sizes[i].height < rows + 24,
                   sizes[i].height + " rows for " + rows);
        }
        findChild(window, "paper80").clicked();
    }

    // A receipt printer that is chosen but not connected: the ticket goes to the system
    // printer, one job per copy on the "POS" queue, the 2000-wide picture.
    function test_selectedPrinterNotConnected() {
        var manager = window.applicationSettings.bt;
        manager.ipAddress = printerSim.silentAddress;
        manager.port = printerSim.port;
        manager.printType = 2;
        verify(!!manager.currentDevice);
        var before = cups.jobCount();
        var ticket = window.ticketPrint;
        ticket.runData = {runUuid: "system", runName: "Заезд 4", currentRaceNames: ["Кубок"],
                          left: {resultCode: 2, racerData: {num: "3", name: "Ян"}}, right: {resultCode: 0}};
        compare(manager.currentDevice.isConnected, false);
        ticket.doPrintTicket(3);
        tryVerify(function () { return cups.jobCount() === before + 3; }, 20000, "three jobs");
        var layout = findChild(window, "ticketLayout");
        var height = Math.round(2000 / layout.width * layout.height);
        for (var i = before; i < before + 3; ++i) {
            compare(cups.jobQueue(i), "B-POS");
            compare(cups.jobImageSize(i), Qt.size(2000, height));
        }
    }
}

