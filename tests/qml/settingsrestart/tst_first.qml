import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The first start on an empty data folder and keyring: every setting is changed on its
// page and kept, the key typed as an operator types it. The next start (tst_again.qml,
// a new process on the same folder and keyring) shows them and sends each out.
TestCase {
    id: testCase
    name: "FirstStart"
    when: windowShown

    readonly property string key: "restart-key-42"
    property var window: null

    function initTestCase() {
        mivaroHarness.arm();
        verify(keyring.active, "run under the keyring wrapper");
    }
    function init() {
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        window = createTemporaryObject(component, null);
        verify(window !== null);
        // The race list the server offers would open its dialog over the page.
        findChild(window, "serverEvents").enabled = false;
        findChild(window, "tarselForm").startup = false;
        window.visibility = Window.Windowed;
        window.requestActivate();
        tryCompare(window, "active", true);
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        window = null;
    }
    function part(name) {
        var found = findChild(window.applicationSettings, name);
        verify(found !== null, name);
        return found;
    }

    // Typed key by key, the key goes out once it is whole: one new connection, whose
    // hello carries it, and no hello with a part of it. Without a key there is none.
    function test_aTypedKeyMakesOneConnection() {
        var page = window.applicationSettings;
        tryCompare(apiKeyStore, "loaded", true, 10000);
        compare(apiKeyStore.apiKey, "");
        part("processingServerAddress").text = keyServer.httpAddress;
        // Longer than the link's reconnection pause.
        wait(3500);
        var connections = keyServer.connections();
        var hellos = keyServer.hellos().length;
        compare(connections, 0);

        var field = part("apiKeyField");
        tryVerify(function () { field.forceActiveFocus(); return field.activeFocus; }, 3000, "field focused");
        for (var i = 0; i < key.length; ++i)
            keyClick(key.charAt(i));
        compare(field.text, key);
        tryCompare(page, "appliedApiKey", key, 5000);
        tryVerify(function () { return keyServer.hellos().length > hellos; }, 10000, "no hello with the key");
        // Long enough for a second reconnection to show.
        wait(1500);
        compare(keyServer.connections(), connections + 1);
        var heard = keyServer.hellos().slice(hellos);
        compare(heard.length, 1, JSON.stringify(heard));
        compare(heard[0].apiKey, key);
        tryVerify(function () { return keyring.lookup() === key; }, 10000, keyring.lookup());
    }

    // Every other setting away from its default, kept in the file.
    function test_bEverySettingChanged() {
        part("cbReverseScoreboard").checked = true;
        part("scoreboardBrightness").value = 9;
        part("cbPrintTicketOnClose").checked = true;
        part("sbPrintCount").value = 3;
        part("xmasTreeBrightness").value = 11;
        part("cbCloseOnFinish").checked = true;
        part("sbCloseOnFinishTimeout").text = "7000";
        part("minimumTime").text = "700";
        part("stageToStartTime").text = "1200";
        part("totalTimeoutTime").text = "12000";
        findChild(window, "paper58").clicked();
        compare(window.ticketPrint.layoutWidth, 580);
        var expected = {
            ScoreboardSettings: {reverseScoreboard: "2", scoreboardBrightness: "9", printTicketOnClose: "true",
                                 printTicketCount: "3"},
            XmasTreeSettings: {xmasTreeBrightness: "11"},
            TimingSettings: {closeOnFinish: "true", closeOnFinishTimeout: "7000"},
            ProcessingSettings: {processingServerAddress: keyServer.httpAddress},
            AutoStartSettings: {minimumTime: "700", stageToStartTime: "1200", totalTimeoutTime: "12000"},
            PrintReceipt: {printWidth: "580"}
        };
        tryVerify(function () {
            for (var group in expected) {
                var saved = screens.savedGroup(group);
                for (var name in expected[group]) {
                    if (String(saved[name]) !== expected[group][name])
                        return false;
                }
            }
            return true;
        }, 10000, "the file holds every setting");
        verify(!keyring.filesHold(key));
    }
}
