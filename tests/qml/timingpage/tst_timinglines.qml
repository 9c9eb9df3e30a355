import QtQuick 2.15
import QtTest 1.15

// The timing lines, the start-light tree's lamp columns and the scoreboard icons show what
// is bound into them.
TestCase {
    id: testCase
    name: "TimingLines"
    when: windowShown
    width: 600
    height: 700

    function initTestCase() {
        mivaroHarness.arm();
    }

    function make(url, properties) {
        var component = Qt.createComponent(url);
        compare(component.status, Component.Ready, component.errorString());
        var item = createTemporaryObject(component, testCase, properties || {});
        verify(item !== null, url);
        return item;
    }
    function part(item, name) {
        var found = findChild(item, name);
        verify(found !== null, name);
        return found;
    }
    function colourOf(item, name) {
        return part(item, name).color.toString();
    }

    function test_timingLine_data() {
        return [
            {tag: "offline", values: {isOnline: false, syncOk: true, leftBeam: true, rightBeam: false},
             left: "#808080", centre: "#808080", right: "#808080", textColour: "#ffffff"},
            {tag: "online, unsynchronised", values: {isOnline: true, syncOk: false, leftBeam: true, rightBeam: false},
             left: "#008000", centre: "#ffff00", right: "#ff0000", textColour: "#000000"},
            {tag: "online, synchronised", values: {isOnline: true, syncOk: true, leftBeam: false, rightBeam: true},
             left: "#ff0000", centre: "#008000", right: "#008000", textColour: "#ffffff"}
        ];
    }
    function test_timingLine(data) {
        var line = make("qrc:/tarselsystem/TimingLine.qml", data.values);
        compare(colourOf(line, "leftBeamRect"), data.left);
        compare(colourOf(line, "moduleNameRect"), data.centre);
        compare(colourOf(line, "rightBeamRect"), data.right);
        compare(part(line, "moduleNameText").color.toString(), data.textColour);
        compare(part(line, "moduleNameText").textFormat, Text.PlainText);
    }

    function test_rssiLine_data() {
        return [
            {tag: "both in range", main: -60, local: -70, text: "FIN\n-60/-70"},
            {tag: "local -20", main: -60, local: -20, text: "FIN"},
            {tag: "defaults", main: -1, local: -1, text: "FIN"}
        ];
    }
    function test_rssiLine(data) {
        var line = make("qrc:/tarselsystem/TimingLine.qml", {mainRSSI: data.main, localRSSI: data.local});
        compare(part(line, "moduleNameText").text, data.text);
        var start = make("qrc:/tarselsystem/TimingLineStart.qml", {moduleName: "START", mainRSSI: data.main, localRSSI: data.local});
        compare(part(start, "moduleNameText").text, data.text.replace("FIN", "START"));
    }

    function test_controllerLine() {
        // Missing keys read as false and 0; a QVTX sends beams as 0/1.
        var line = make("qrc:/tarselsystem/ControllerLine.qml", {controller: {}});
        compare(line.isOnline, false);
        compare(line.mainRSSI, 0);
        line.controller = {isOnline: true, syncState: true, leftBeam: 1, rightBeam: 0, mainRSSI: -60, localRSSI: -70};
        compare(line.leftBeam, true);
        compare(line.rightBeam, false);
        compare(part(line, "moduleNameText").text, "FIN\n-60/-70");
        line.leftBeamKey = "leftStageBeam";
        compare(line.leftBeam, false);
        line.controller = null;
        compare(line.isOnline, false);
    }

    function test_timingLineStart_data() {
        return [
            {tag: "left unsynchronised, beam on", values: {isOnlineLeft: true, syncOkLeft: false, leftBeam: true},
             left: "#ffff00", leftText: "#000000"},
            {tag: "left unsynchronised, beam off", values: {isOnlineLeft: true, syncOkLeft: false, leftBeam: false},
             left: "#ffff00", leftText: "#000000"},
            {tag: "left synchronised, beam on", values: {isOnlineLeft: true, syncOkLeft: true, leftBeam: true},
             left: "#008000", leftText: "#ffffff"},
            {tag: "left synchronised, beam off", values: {isOnlineLeft: true, syncOkLeft: true, leftBeam: false},
             left: "#ff0000", leftText: "#ffffff"},
            {tag: "left offline", values: {isOnlineLeft: false, syncOkLeft: true, leftBeam: true},
             left: "#808080", leftText: "#ffffff"}
        ];
    }
    function test_timingLineStart(data) {
        var line = make("qrc:/tarselsystem/TimingLineStart.qml", data.values);
        compare(colourOf(line, "leftBeamRect"), data.left);
        compare(part(line, "leftBeamText").color.toString(), data.leftText);
        // The right and centre links are offline.
        compare(colourOf(line, "rightBeamRect"), "#808080");
        compare(colourOf(line, "moduleNameRect"), "#808080");
        line.isOnlineCenter = true;
        compare(colourOf(line, "moduleNameRect"), "#ffff00");
        line.syncOkCenter = true;
        compare(colourOf(line, "moduleNameRect"), "#008000");
    }

    function test_lightsPanel_data() {
        return [
            {tag: "bools", lights: [true, true, false, false, false, true, false]},
            {tag: "QVTX numbers", lights: [1, 1, 0, 0, 0, 1, 0]}
        ];
    }
    function test_lightsPanel(data) {
        var panel = make("qrc:/xmastree/LightsPanel.qml", {ledLights: data.lights});
        // Both bulbs of pre-stage and stage white, the green lamp lit, the rest unlit.
        compare(part(panel, "bulbRow0").lampColour.toString(), "#ffffff");
        compare(part(panel, "bulbRow1").lampColour.toString(), "#ffffff");
        compare(colourOf(panel, "lamp2"), "#101010");
        compare(colourOf(panel, "lamp3"), "#101010");
        compare(colourOf(panel, "lamp4"), "#101010");
        compare(colourOf(panel, "lamp5"), "#008000");
        compare(colourOf(panel, "lamp6"), "#101010");
        panel.ledLights = [0, 0, 1, 1, 1, 0, 1];
        compare(part(panel, "bulbRow0").lampColour.toString(), "#101010");
        compare(colourOf(panel, "lamp2"), "#ffff00");
        compare(colourOf(panel, "lamp4"), "#ffff00");
        compare(colourOf(panel, "lamp6"), "#ff0000");
        // A short or missing array leaves the lamps unlit.
        panel.ledLights = [true];
        compare(colourOf(panel, "lamp6"), "#101010");
        panel.ledLights = undefined;
        compare(part(panel, "bulbRow0").lampColour.toString(), "#101010");
    }

    function test_scoreboardStateIcon() {
        var icon = make("qrc:/ScoreboardStateIcon.qml", {scoreboardState: {scoreboardType: 152, connected: false}});
        compare(icon.caption, "Табло 152");
        compare(icon.color.toString(), "#808080");
        compare(part(icon, "captionText").textFormat, Text.PlainText);
        icon.scoreboardState = {scoreboardType: 0, connected: true};
        compare(icon.caption, "Табло 0");
        compare(icon.color.toString(), "#008000");
        // No state at all: offline, no throw.
        icon.scoreboardState = null;
        compare(icon.isOnline, false);
        compare(icon.caption, "Табло ");
        var named = make("qrc:/ScoreboardStateIcon.qml", {caption: "Принтер"});
        compare(named.caption, "Принтер");
    }
}
