import QtQuick 2.15
import QtTest 1.15
import "qrc:/settings/settingsrules.js" as SettingsRules
import "qrc:/timingrules.js" as TimingRules

// The settings, ticket, printer and run log screens' decisions as plain functions.
TestCase {
    id: testCase
    name: "ScreenRules"

    function initTestCase() {
        mivaroHarness.arm();
    }

    function test_deviceIcon_data() {
        return [
            {tag: "computer", major: 1, minor: 12, picture: "computer"},
            {tag: "phone", major: 2, minor: 0, picture: "mobilephone"},
            {tag: "microphone", major: 4, minor: 4, picture: "micphone"},
            {tag: "speaker", major: 4, minor: 5, picture: "speaker"},
            {tag: "headphones", major: 4, minor: 6, picture: "headmusic"},
            {tag: "car audio", major: 4, minor: 8, picture: "car"},
            {tag: "other audio", major: 4, minor: 7, picture: "buletoth"},
            {tag: "mouse", major: 5, minor: 32, picture: "mouse"},
            {tag: "keyboard 16", major: 5, minor: 16, picture: "keyborder"},
            {tag: "keyboard 48", major: 5, minor: 48, picture: "keyborder"},
            {tag: "printer, any minor", major: 6, minor: 200, picture: "printer"},
            {tag: "wearable", major: 7, minor: 1, picture: "wathch"},
            {tag: "miscellaneous", major: 0, minor: 0, picture: "buletoth"},
            {tag: "network", major: 3, minor: 0, picture: "buletoth"},
            {tag: "uncategorised", major: 31, minor: 0, picture: "buletoth"}
        ];
    }
    function test_deviceIcon(data) {
        compare(SettingsRules.deviceIcon(data.major, data.minor), "qrc:/bluetooth/" + data.picture + ".png");
    }

    function test_ticketRoute_data() {
        var started = {left: {resultCode: 1}, right: {resultCode: 0}};
        return [
            {tag: "neither lane started", run: {left: {resultCode: 0}, right: {resultCode: 0}}, remote: true, receipt: true, route: "none"},
            {tag: "ticket printer online", run: started, remote: true, receipt: true, route: "remote"},
            {tag: "receipt printer connected", run: started, remote: false, receipt: true, route: "receipt"},
            {tag: "system printer", run: started, remote: false, receipt: false, route: "system"},
            {tag: "lanes without a result code", run: {left: {}, right: {}}, remote: false, receipt: false, route: "system"}
        ];
    }
    function test_ticketRoute(data) {
        compare(SettingsRules.ticketRoute(data.run, data.remote, data.receipt), data.route);
    }

    function test_raceNamesText_data() {
        return [
            {tag: "two races", names: ["Кубок", "Этап 2"], text: "Кубок\nЭтап 2"},
            {tag: "a line break inside a name", names: ["Кубок<br>города", "B"], text: "Кубок\nгорода\nB"},
            {tag: "markup stays text", names: ["<img src=\"http://127.0.0.1/x.png\">"], text: "<img src=\"http://127.0.0.1/x.png\">"},
            {tag: "none", names: undefined, text: ""},
            {tag: "a missing name", names: [null, "A"], text: "\nA"}
        ];
    }
    function test_raceNamesText(data) {
        compare(SettingsRules.raceNamesText(data.names), data.text);
    }

    function test_resultRows_data() {
        return [
            {tag: "drag", raceKind: 0, distanceKind: 0, rows: ["RT", "60FT", "1/8 Mile", "ET", "DELTA", "ET+RT", "SPD"]},
            {tag: "sprint", raceKind: 1, distanceKind: 1, rows: ["RT", "ET", "ET+RT"]},
            {tag: "moto gymkhana", raceKind: 1, distanceKind: 3, rows: ["RT", "ET", "LIM SW", "PART FIN", "FINISH"]}
        ];
    }
    function test_resultRows(data) {
        var all = ["RT", "60FT", "1/8 Mile", "ET", "DELTA", "ET+RT", "SPD", "LIM SW", "PART FIN", "FINISH"];
        var shown = all.filter(function (row) {
            return SettingsRules.resultRowVisible(row, data.raceKind, data.distanceKind);
        });
        compare(shown, data.rows);
    }

    function test_runLogRows() {
        compare([0, 1, 2, 3, 4].map(SettingsRules.runKindFilter), [-1, 0, 1, 2, 3]);
        compare(SettingsRules.runColor({isDeleted: 1, runKindIndex: 2}), "grey");
        compare(SettingsRules.runColor({runKindIndex: 1}), "aqua");
        compare(SettingsRules.runColor({runKindIndex: 2}), "deepskyblue");
        compare(SettingsRules.runColor({runKindIndex: 0}), "transparent");
        compare(SettingsRules.isDeleted({isDeleted: 0}), false);
        compare(SettingsRules.isDeleted({}), false);
        compare(SettingsRules.isDeleted({isDeleted: 1}), true);
    }

    // The close delay field takes exactly what the close timer accepts.
    function test_closeDelayRange() {
        compare(SettingsRules.closeDelayTop, TimingRules.longestCloseInterval);
        compare(TimingRules.closeInterval(String(SettingsRules.closeDelayTop)).interval, SettingsRules.closeDelayTop);
        compare(TimingRules.closeInterval(String(SettingsRules.closeDelayBottom)).interval, SettingsRules.closeDelayBottom);
    }
}
