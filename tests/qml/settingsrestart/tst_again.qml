import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// The start after tst_first.qml, a new process on its data folder and keyring: every
// setting it changed is shown, the key masked, and each peer gets each value once; the
// first request already carries the key.
TestCase {
    id: testCase
    name: "StartedAgain"
    when: windowShown

    readonly property string key: "restart-key-42"
    property var window: null

    function initTestCase() {
        mivaroHarness.arm();
        verify(keyring.active, "run under the keyring wrapper");
        var component = Qt.createComponent("qrc:/main.qml");
        compare(component.status, Component.Ready, component.errorString());
        window = component.createObject(null);
        verify(window !== null);
        // The race list the server offers would open its dialog over the page.
        findChild(window, "serverEvents").enabled = false;
        findChild(window, "tarselForm").startup = false;
        window.visibility = Window.Windowed;
        waitForRendering(window.contentItem);
    }
    function cleanupTestCase() {
        window.destroy();
    }
    function part(name) {
        var found = findChild(window.applicationSettings, name);
        verify(found !== null, name);
        return found;
    }

    function test_aEverySettingShown() {
        compare(part("cbReverseScoreboard").checkState, Qt.Checked);
        compare(part("scoreboardBrightness").value, 9);
        compare(part("cbPrintTicketOnClose").checked, true);
        compare(part("sbPrintCount").value, 3);
        compare(part("sbPrintCount").enabled, true);
        compare(part("xmasTreeBrightness").value, 11);
        compare(part("cbCloseOnFinish").checked, true);
        compare(part("sbCloseOnFinishTimeout").text, "7000");
        compare(part("processingServerAddress").text, keyServer.httpAddress);
        compare(part("minimumTime").text, "700");
        compare(part("stageToStartTime").text, "1200");
        compare(part("totalTimeoutTime").text, "12000");
        compare(part("apiKeyField").text, key);
        compare(part("apiKeyField").echoMode, TextInput.Password);
        compare(window.ticketPrint.layoutWidth, 580);
        compare(window.ticketPrint.printWidth, 384);
        verify(findChild(window, "paper58").checked);
        // The control panel's boxes show the page's values.
        var panel = findChild(window, "ticketControl");
        compare(findChild(panel, "cbCloseOnFinish").checked, true);
        compare(findChild(panel, "cbPrintTicketOnClose").checked, true);
        compare(findChild(panel, "sbPrintCount").value, 3);
        // The timing page closes a finished run after the kept delay.
        compare(findChild(window, "tarselForm").settingsPage.closeOnFinishTimeout, "7000");
    }

    // The first request and every hello carry the kept key.
    function test_bKeyFromTheFirstRequest() {
        tryVerify(function () { return keyServer.requests().length >= 1; }, 15000, "no request at the server");
        var first = keyServer.requests()[0];
        compare(first.path, "/racecontrol/getraceslist.php");
        compare(first.apiKey, key);
        tryVerify(function () { return keyServer.hellos().length >= 1; }, 15000, "no hello at the server");
        var hellos = keyServer.hellos();
        for (var i = 0; i < hellos.length; ++i)
            compare(hellos[i].apiKey, key, JSON.stringify(hellos));
        compare(keyServer.connections(), 1);
        verify(!keyring.filesHold(key));
    }

    function boardsKnown() {
        tryVerify(function () {
            return scoreboardSim.count("117:1:0 text SCOREBOARD:CLEAR") > 0
                && scoreboardSim.count("0:1:0 text SCOREBOARD:CLEAR") > 0;
        }, 15000, "both boards known");
    }

    // Whether `lines` reach `wanted` and stay there: the links hold their own defaults
    // until the page has read the file, and a peer met that early may get those first.
    function settlesOn(lines, wanted) {
        var first = -1;
        for (var i = 0; i < lines.length; ++i) {
            if (first < 0 && wanted.test(lines[i]))
                first = i;
            if (first >= 0 && !wanted.test(lines[i]))
                return false;
        }
        return first >= 0;
    }

    // Each board gets the kept brightness and, once it has, never another (the boards
    // are given it again every few rounds). The main controller gets the tree's (its
    // link repeats it with the probes) and, with each prepared start, the auto-start
    // values. A page comes reversed.
    function test_cEachPeerGetsItsValue() {
        boardsKnown();
        tryVerify(function () { return controllerSim.count("frame xbee node=1 command=15 ") > 0; }, 15000,
                  "the main controller known");
        tryVerify(function () {
            return scoreboardSim.count("117:1:0 text SCOREBOARD:BRIGHT:9$") >= 1
                && scoreboardSim.count("0:1:0 text SCOREBOARD:BRIGHT:9$") >= 1;
        }, 10000, "the brightness on both boards");
        tryVerify(function () { return controllerSim.count("command=25 p1=11 ") >= 1; }, 10000, "the tree's brightness");
        // Two more announcements of each board and probes of the controller.
        wait(2500);
        var boards = ["117:1:0", "0:1:0"];
        for (var b = 0; b < boards.length; ++b) {
            var brightness = scoreboardSim.matching(boards[b] + " text SCOREBOARD:BRIGHT:");
            verify(settlesOn(brightness, /BRIGHT:9$/), boards[b] + ": " + brightness.join(" | "));
        }
        var tree = controllerSim.matching("command=25 ");
        verify(settlesOn(tree, /command=25 p1=11 /), tree.join(" | "));
        var run = {left: {racerData: {num: "12", name: "Левый"}, rtValue: 512, etValue: 7123},
                   right: {racerData: {num: "7", name: "Правый"}, rtValue: 620, etValue: 8100}};
        // Reversed: the right lane's racer and times stand where the left one's would.
        var reversed = "117:1:0 text SCOREBOARD:TEXTOUT,0,0,3,16,7 +<05>N<05> +12<0D><0A>0\\.620 <06>  RT  <06> 0\\.512";
        scoreboardController.showResults(run);
        tryVerify(function () { return scoreboardSim.count(reversed) === 1; }, 10000,
                  scoreboardSim.last("117:1:0 text SCOREBOARD:(?!BRIGHT|CLEAR)"));
        // The main controller met prepares a start, and with it the auto-start values (a
        // start prepared before the page has read the file gets each field's value after).
        tryVerify(function () { return controllerSim.count("command=51 ") >= 1; }, 10000, "no prepared start");
        var autoStart = controllerSim.matching("command=51 ");
        verify(settlesOn(autoStart, /command=51 p1=700 p2=12000 p3=1200$/), autoStart.join(" | "));
    }
}
