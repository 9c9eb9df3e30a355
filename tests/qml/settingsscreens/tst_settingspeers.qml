import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15

// Each setting changed on the page reaches its peer (scoreboard-sim's boards,
// controller-sim's main controller) and the settings file.
TestCase {
    id: testCase
    name: "SettingsPeers"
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
    function boardsKnown() {
        tryVerify(function () {
            return scoreboardSim.count("117:1:0 text SCOREBOARD:CLEAR") > 0
                && scoreboardSim.count("0:1:0 text SCOREBOARD:CLEAR") > 0;
        }, 15000, "both boards known");
    }
    function controllersKnown() {
        tryVerify(function () { return controllerSim.count("frame xbee node=1 command=15 ") > 0; }, 15000,
                  "the main controller known");
    }

    // The stored values equal the defaults: the page sends the controllers nothing for
    // them. The tree brightness the timing link repeats with its probes is its own 20;
    // the auto-start values go out only with a prepared start (its two frames of
    // command 38), and then as the timing link's own defaults.
    function test_aNothingForTheDefaults() {
        controllersKnown();
        wait(500);
        compare(controllerSim.count("command=25 p1=(?!20 )"), 0);
        tryVerify(function () { return controllerSim.count("command=38 ") === 2 * controllerSim.count("command=51 "); },
                  5000, controllerSim.count("command=38 ") + " start frames, " + controllerSim.count("command=51 "));
        compare(controllerSim.count("command=51 p1=600 p2=11000 p3=1100$"), controllerSim.count("command=51 "));
    }

    function test_boardBrightness_data() {
        return [{tag: "7", value: 7}, {tag: "1", value: 1}];
    }
    // Each value of the slider goes to every board and into the file; 16 again at the end.
    function test_boardBrightness(data) {
        boardsKnown();
        var slider = part("scoreboardBrightness");
        var pattern = "text SCOREBOARD:BRIGHT:" + data.value + "$";
        var before = scoreboardSim.count(pattern);
        slider.value = data.value;
        tryVerify(function () { return scoreboardSim.count(pattern) >= before + 2; }, 10000, "both boards");
        tryVerify(function () { return screens.savedGroup("ScoreboardSettings").scoreboardBrightness == data.value; },
                  5000, "stored");
        slider.value = 16;
        tryVerify(function () { return screens.savedGroup("ScoreboardSettings").scoreboardBrightness == 16; }, 5000);
    }

    // The reversed board shows the right lane's racer where the left one's was.
    function test_reversedBoards() {
        boardsKnown();
        var run = {left: {racerData: {num: "12", name: "Левый"}, rtValue: 512, etValue: 7123},
                   right: {racerData: {num: "7", name: "Правый"}, rtValue: 620, etValue: 8100}};
        var texts = "117:1:0 text SCOREBOARD:(?!BRIGHT|CLEAR)";
        var box = part("cbReverseScoreboard");
        var before = scoreboardSim.count(texts);
        scoreboardController.showResults(run);
        tryVerify(function () { return scoreboardSim.count(texts) > before; }, 10000, "the page");
        var page = scoreboardSim.last(texts);
        box.checked = true;
        tryVerify(function () { return screens.savedGroup("ScoreboardSettings").reverseScoreboard == 2; }, 5000,
                  "stored as 2");
        before = scoreboardSim.count(texts);
        scoreboardController.showResults(run);
        tryVerify(function () { return scoreboardSim.count(texts) > before; }, 10000, "the reversed page");
        verify(scoreboardSim.last(texts) !== page, page);
        box.checked = false;
        tryVerify(function () { return screens.savedGroup("ScoreboardSettings").reverseScoreboard == 0; }, 5000);
        compare(scoreboardSim.count("fail"), 0);
    }

    function test_controllerCommands_data() {
        return [
            {tag: "tree brightness", control: "xmasTreeBrightness", value: 9, restore: 20,
             frame: "command=25 p1=9 ", group: "XmasTreeSettings", key: "xmasTreeBrightness"},
            {tag: "minimum", control: "minimumTime", value: "700", restore: "600",
             frame: "command=51 p1=700 p2=11000 p3=1100$", group: "AutoStartSettings", key: "minimumTime"},
            {tag: "stage to start", control: "stageToStartTime", value: "1200", restore: "1100",
             frame: "command=51 p1=600 p2=11000 p3=1200$", group: "AutoStartSettings", key: "stageToStartTime"},
            {tag: "total timeout", control: "totalTimeoutTime", value: "12000", restore: "11000",
             frame: "command=51 p1=600 p2=12000 p3=1100$", group: "AutoStartSettings", key: "totalTimeoutTime"}
        ];
    }
    // Each change sends its command to the main controller once and is stored.
    function test_controllerCommands(data) {
        controllersKnown();
        var control = part(data.control);
        var property = typeof data.value === "number" ? "value" : "text";
        var before = controllerSim.count(data.frame);
        control[property] = data.value;
        // The tree brightness also comes again with the link's probes.
        tryVerify(function () { return controllerSim.count(data.frame) >= before + 1; }, 10000, data.frame);
        if (data.control !== "xmasTreeBrightness") {
            wait(300);
            compare(controllerSim.count(data.frame), before + 1);
        }
        tryVerify(function () { return String(screens.savedGroup(data.group)[data.key]) === String(data.value); },
                  5000, "stored");
        control[property] = data.restore;
        tryVerify(function () { return String(screens.savedGroup(data.group)[data.key]) === String(data.restore); },
                  5000, "stored again");
    }
}
