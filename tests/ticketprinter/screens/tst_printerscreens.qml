import QtQuick 2.15
import QtTest 1.15

TestCase {
    id: testCase
    name: "PrinterScreens"
    when: windowShown

    property var window: null

    function lane(code, racer) {
        var result = { "resultCode": code, "dialInQueryTime": "7.000", "rt": "0.500", "_60ft": "1.900",
                       "et": "7.100", "dialInDelta": "0.100", "etRt": "7.600", "spd": "150.00" }
        if (racer)
            result.racerData = racer
        return result
    }
    function printFrame(runData, count) {
        var frame = { "action": "printTicket", "data": runData }
        if (count !== undefined)
            frame.printCount = count
        return JSON.stringify(frame)
    }
    function part(name) {
        var found = findChild(window, name)
        verify(found !== null, name)
        return found
    }

    function initTestCase() {
        mivaroHarness.arm()
        // Without a session bus the key store keeps the key for this run, and says so once.
        ignoreWarning(/API key store: no secret service/)
        var component = Qt.createComponent("qrc:/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        // The address kept in settings.ini, the key typed.
        var app = findApp()
        tryVerify(function () { return apiKeyStore.loaded }, 5000)
        // A first start shows the link's own default and sends nothing for it.
        compare(app.serverAddressField.text, "http://127.0.0.1:8000")
        compare(app.sentServerAddress, null)
        app.serverAddressField.text = testKit.serverAddress()
        app.apiKeyField.text = "key-1"
        app.apiKeyField.apply()
        tryVerify(function () { return testKit.frameCount("") >= 1 }, 10000)
    }

    function cleanupTestCase() {
        window.destroy()
        window = null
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

    function test_1_helloAndKey() {
        var hello = JSON.parse(testKit.lastFrame(""))
        compare(hello.apiKey, "key-1")
        compare(hello.appKind, "tarselTicketPrinter")
        verify(!testKit.settingsFileHolds("key-1"))
        // The address is kept by the settings screen; the key is not.
        tryVerify(function () { return testKit.settingsFileHolds(testKit.serverAddress()) }, 5000)
    }

    function test_2_printCountAndRows() {
        var page = findChildWithProperty(window.contentItem, "runData")
        var jobs = testKit.jobCount()
        var acks = testKit.frameCount("ticketPrinted")
        var run = { "runName": "Заезд 7", "startedAt": "01.06.2026 12:00:00", "winner": "right",
                    "currentRaceNames": ["Кубок<br>1 этап", "<img src=\"http://127.0.0.1/x.png\">"],
                    "left": lane(3), "right": lane(4, { "num": "12", "name": "Иван", "carModel": "ВАЗ" }) }
        testKit.push(printFrame(run, 3))
        tryVerify(function () { return testKit.jobCount() === jobs + 3 }, 20000)
        compare(testKit.frameCount("ticketPrinted"), acks + 1)
        compare(testKit.jobQueue(jobs), "B-POS")
        var size = testKit.jobImageSize(jobs)
        compare(size.width, 2000)
        compare(size.height, Math.round(2000 / page.ticket.width * page.ticket.height))
        compare(findChild(page, "leftNum").text, "")
        compare(findChild(page, "rightNum").text, "12")
        compare(findChild(page, "raceNames").text, "Кубок\n1 этап\n<img src=\"http://127.0.0.1/x.png\">")
        compare(findChild(page, "raceNames").textFormat, Text.PlainText)
        var winner = findChild(page, "winner")
        verify(winner.visible)
        compare(winner.horizontalAlignment, Text.AlignRight)
        verify(testKit.saveShot(page, "ticket-page"))
    }

    function test_3_missingCountPrintsOnceBothZeroNone() {
        var page = findChildWithProperty(window.contentItem, "runData")
        var jobs = testKit.jobCount()
        var acks = testKit.frameCount("ticketPrinted")
        testKit.push(printFrame({ "runName": "A", "winner": "none", "left": lane(0), "right": lane(0) }, 2))
        testKit.push(printFrame({ "runName": "B", "winner": "none", "left": lane(3), "right": lane(3) }))
        tryVerify(function () { return testKit.jobCount() === jobs + 1 }, 20000)
        tryVerify(function () { return testKit.frameCount("ticketPrinted") === acks + 2 }, 5000)
        compare(findChild(page, "runName").text, "B")
        verify(!findChild(page, "winner").visible)
    }

    function test_4_burstEachItsOwnRun() {
        var page = findChildWithProperty(window.contentItem, "runData")
        var jobs = testKit.jobCount()
        var tall = { "runName": "Tall", "currentRaceNames": ["1", "2", "3", "4", "5"], "winner": "left",
                     "left": lane(3), "right": lane(3) }
        var brief = { "runName": "Short", "winner": "left", "left": lane(3), "right": lane(3) }
        testKit.push(printFrame(tall, 1))
        testKit.push(printFrame(brief, 1))
        tryVerify(function () { return testKit.jobCount() === jobs + 2 }, 20000)
        var first = testKit.jobImageSize(jobs)
        var second = testKit.jobImageSize(jobs + 1)
        verify(first.height > second.height, first.height + " > " + second.height)
        compare(second.height, Math.round(2000 / page.ticket.width * page.ticket.height))
    }

    function test_5_logoPlaceholder() {
        var page = findChildWithProperty(window.contentItem, "runData")
        var image = findChild(page, "printLogoImage")
        ignoreWarning(/Cannot open: file:\/\/\/nonexistent\/logo.png/)
        image.source = "file:///nonexistent/logo.png"
        tryCompare(image, "status", Image.Error)
        var placeholder = findChild(page, "logoPlaceholder")
        verify(placeholder.visible)
        tryCompare(placeholder, "height", 40)
        compare(String(placeholder.color), "#f0f0f0")
        image.source = "qrc:///defaultPrintLogo"
        tryCompare(image, "status", Image.Ready)
    }

    // Every screen as the crew sees it, kept beside the build as a test artifact.
    function test_6_everyScreenShot() {
        var tabs = part("settingsTabBar")
        var names = ["screen-ticket", "screen-settings"]
        // The window's root item with its tab bar and the page; a grab shows the
        // window's colour only where an item draws it.
        var root = window.contentItem.parent
        var backdrop = Qt.createQmlObject("import QtQuick 2.15; Rectangle { anchors.fill: parent; z: -1 }", root)
        backdrop.color = window.color
        for (var i = 0; i < names.length; ++i) {
            tabs.currentIndex = i
            // Taken once the page and the tab's underline have slid into place.
            var swipe = part("settingsSwipeView")
            tryCompare(swipe.contentItem, "contentX", i * swipe.width, 5000)
            tryVerify(function () { return tabs.contentItem.highlightItem.x === tabs.currentItem.x }, 5000)
            waitForRendering(root)
            verify(testKit.saveShot(root, names[i]), names[i])
        }
        backdrop.destroy()
        tabs.currentIndex = 0
    }
}
