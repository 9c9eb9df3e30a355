import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The API key with a secret service: a private session bus and an unlocked keyring
// (this file runs only under the keyring wrapper). The key found in clear in the file
// moves into the keyring; a typed key is kept there and nowhere in clear; a new start
// reads it back.
TestCase {
    id: testCase
    name: "Keyring"
    when: windowShown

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
        // No server answers here: its errors would open the timing page's message and race
        // dialogs over these screens, which take the keys and the focus.
        findChild(window, "serverEvents").enabled = false;
        findChild(window, "tarselForm").startup = false;
        window.visibility = Window.Windowed;
        waitForRendering(window.contentItem);
    }
    function cleanup() {
        window = null;
    }
    function field() {
        var found = findChild(window, "apiKeyField");
        verify(found !== null);
        return found;
    }

    function test_aLegacyKeyMoves() {
        tryCompare(apiKeyStore, "loaded", true, 10000);
        compare(apiKeyStore.secretServiceAvailable, true);
        compare(apiKeyStore.apiKey, keyring.legacy());
        tryVerify(function () { return keyring.lookup() === keyring.legacy(); }, 10000, keyring.lookup());
        tryVerify(function () { return !keyring.settingsFileHolds(keyring.legacy()); }, 10000);
        compare(field().text, keyring.legacy());
        compare(field().echoMode, TextInput.Password);
        compare(window.applicationSettings.appliedApiKey, keyring.legacy());
    }

    function test_bTypedKeyKeptInTheKeyring() {
        var typed = ["n", "ne", "new-key-0815"];
        for (var i = 0; i < typed.length; ++i) {
            field().text = typed[i];
            field().textEdited();
        }
        tryCompare(window.applicationSettings, "appliedApiKey", "new-key-0815", 5000);
        tryVerify(function () { return keyring.lookup() === "new-key-0815"; }, 10000, keyring.lookup());
        verify(keyring.filesHold("bindAddress"), "the scan reads the settings file");
        verify(!keyring.filesHold("new-key-0815"));
        verify(!keyring.filesHold(keyring.legacy()));
        compare(keyring.keyAfterRestart(), "new-key-0815");
    }

    // A new window of the same start shows the kept key, masked.
    function test_cShownAgain() {
        compare(field().text, "new-key-0815");
        compare(field().echoMode, TextInput.Password);
    }

    // An emptied field deletes the entry.
    function test_dEmptiedFieldDeletes() {
        field().text = "";
        field().editingFinished();
        tryVerify(function () { return keyring.lookup() === ""; }, 10000, keyring.lookup());
        compare(keyring.keyAfterRestart(), "");
    }
}
