import QtQuick 2.15
import QtTest 1.15

// The key store on a secret service of the test's own: an old clear-text key moves
// into it and leaves the file, a typed key reaches it and the server but never the
// file, writes land in the order given, and a restart connects with the stored key.
TestCase {
    id: testCase
    name: "PrinterKeychain"
    when: windowShown

    property var window: null

    function openWindow() {
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        tryVerify(function () { return apiKeyStore.loaded }, 10000)
    }
    function closeWindow() {
        var old = window
        window = null
        old.destroy()
        // Deleted before the program's objects go.
        wait(0)
    }
    function findApp() {
        return findChildWithProperty(window.contentItem, "apiKeyField")
    }
    function findChildWithProperty(item, property) {
        if (item[property] !== undefined)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findChildWithProperty(item.children[i], property)
            if (found)
                return found
        }
        return null
    }
    function lastHelloKey() {
        var text = testKit.lastFrame("")
        return text === "" ? "" : JSON.parse(text).apiKey
    }

    function initTestCase() {
        mivaroHarness.arm()
        testKit.writeSetting("ProcessingSettings/processingServerAddress", testKit.serverAddress())
        testKit.writeSetting("ProcessingSettings/processingServerApiKey", "file-key")
        openWindow()
    }

    function cleanupTestCase() {
        if (window)
            closeWindow()
    }

    function test_1_fileKeyMovesToTheSecretService() {
        compare(findApp().apiKeyField.text, "file-key")
        tryVerify(function () { return lastHelloKey() === "file-key" }, 10000)
        tryVerify(function () { return !testKit.settingsFileHolds("file-key") }, 10000)
        compare(testKit.storedKey(), "file-key")
    }

    function test_2_typedKeyReachesServerAndSecretServiceNotFile() {
        var field = findApp().apiKeyField
        field.text = "typed-Ж1"
        field.apply()
        tryVerify(function () { return lastHelloKey() === "typed-Ж1" }, 10000)
        tryVerify(function () { return testKit.storedKey() === "typed-Ж1" }, 10000)
        verify(!testKit.settingsFileHolds("typed-"))
        verify(testKit.settingsFileHolds(testKit.serverAddress()))
    }

    SignalSpy {
        id: stored
        signalName: "apiKeyStored"
    }

    function test_3_writesLandInTheOrderGiven() {
        stored.target = apiKeyStore
        stored.clear()
        apiKeyStore.setApiKey("k-1")
        apiKeyStore.setApiKey("k-2")
        apiKeyStore.setApiKey("k-3")
        tryCompare(stored, "count", 3, 10000)
        compare(testKit.storedKey(), "k-3")
        stored.target = null
    }

    function test_4_restartConnectsWithTheStoredKey() {
        var connections = testKit.webSocketConnections()
        closeWindow()
        testKit.restart()
        openWindow()
        compare(findApp().apiKeyField.text, "k-3")
        tryVerify(function () { return testKit.webSocketConnections() > connections }, 10000)
        tryVerify(function () { return lastHelloKey() === "k-3" }, 10000)
        verify(!testKit.settingsFileHolds("k-3"))
    }
}
