import QtQuick 2.15
import QtTest 1.15
import "qrc:/timingrules.js" as TimingRules

// The timing page's decisions as plain functions.
TestCase {
    id: testCase
    name: "TimingRules"

    function initTestCase() {
        mivaroHarness.arm();
    }

    function full(leftFinish, rightFinish) {
        var document = {isFull: true};
        if (leftFinish !== undefined)
            document.left = {finLaneTimestamp: leftFinish};
        if (rightFinish !== undefined)
            document.right = {finLaneTimestamp: rightFinish};
        return document;
    }

    function test_ticketCopies_data() {
        return [
            {tag: "3 copies, one lane unfinished", document: full(1700000000123, 0), count: 3, copies: 2},
            {tag: "1 copy, one lane unfinished", document: full(0, 1700000000123), count: 1, copies: 1},
            {tag: "both finished", document: full(1700000000123, 1700000000456), count: 3, copies: 3},
            {tag: "neither finished", document: full(0, 0), count: 3, copies: 0},
            {tag: "a missing lane is unfinished", document: full(1700000000123), count: 2, copies: 1},
            {tag: "no full document yet", document: ({}), count: 5, copies: 0},
            {tag: "a short document carries no finish", document: {left: {et: "9.123"}, right: {et: "9.5"}}, count: 2, copies: 0},
            {tag: "a finish time as text is no finish", document: full("1700000000123", 0), count: 2, copies: 0},
            {tag: "null document", document: null, count: 1, copies: 0}
        ];
    }
    function test_ticketCopies(data) {
        compare(TimingRules.ticketCopies(data.document, data.count), data.copies);
    }

    function test_closeInterval_data() {
        return [
            {tag: "default text", text: "5000", interval: 5000, warns: false},
            {tag: "300", text: "300", interval: 300, warns: false},
            {tag: "1", text: "1", interval: 1, warns: false},
            {tag: "600000", text: "600000", interval: 600000, warns: false},
            {tag: "a number", text: 300, interval: 300, warns: false},
            {tag: "leading zeros", text: "0300", interval: 300, warns: false},
            {tag: "empty", text: "", interval: 5000, warns: true},
            {tag: "undefined", text: undefined, interval: 5000, warns: true},
            {tag: "letters", text: "5s", interval: 5000, warns: true},
            {tag: "plus sign", text: "+300", interval: 5000, warns: true},
            {tag: "minus sign", text: "-300", interval: 5000, warns: true},
            {tag: "zero", text: "0", interval: 5000, warns: true},
            {tag: "over 600000", text: "600001", interval: 5000, warns: true},
            {tag: "far over", text: "99999999999", interval: 5000, warns: true},
            {tag: "fraction", text: "300.5", interval: 5000, warns: true},
            {tag: "spaces", text: " 300", interval: 5000, warns: true},
            {tag: "non-ASCII digits", text: "３００", interval: 5000, warns: true}
        ];
    }
    function test_closeInterval(data) {
        var result = TimingRules.closeInterval(data.text);
        compare(result.interval, data.interval);
        compare(result.warning !== "", data.warns);
    }

    function finished(runUuid, races) {
        return {isFinished: true, runUuid: runUuid, runUuidsByRaceUuids: races === undefined ? {"race-a": runUuid} : races};
    }

    function test_closeTimerRun_data() {
        return [
            {tag: "turns finished", previous: {isFinished: false, runUuid: "r1"}, document: finished("r1"), on: true, armed: "r1"},
            {tag: "first document finished", previous: ({}), document: finished("r1"), on: true, armed: "r1"},
            {tag: "closeOnFinish off", previous: ({}), document: finished("r1"), on: false, armed: ""},
            {tag: "already finished before", previous: finished("r1"), document: finished("r1"), on: true, armed: ""},
            {tag: "not finished", previous: ({}), document: {isFinished: false, runUuid: "r1", runUuidsByRaceUuids: {a: "r1"}}, on: true, armed: ""},
            {tag: "saved for no race", previous: ({}), document: finished("r1", {}), on: true, armed: ""},
            {tag: "no race map", previous: ({}), document: {isFinished: true, runUuid: "r1"}, on: true, armed: ""},
            {tag: "isFinished as 1 is not finished", previous: ({}), document: {isFinished: 1, runUuid: "r1", runUuidsByRaceUuids: {a: "r1"}}, on: true, armed: ""}
        ];
    }
    function test_closeTimerRun(data) {
        compare(TimingRules.closeTimerRun(data.previous, data.document, data.on), data.armed);
    }

    function test_closeTimerFires_data() {
        return [
            {tag: "same run, still finished", armed: "r1", document: finished("r1"), fires: true},
            {tag: "the next run", armed: "r1", document: {isFinished: false, runUuid: "r2"}, fires: false},
            {tag: "the next run, finished too", armed: "r1", document: finished("r2"), fires: false},
            {tag: "same run, reset", armed: "r1", document: {isFinished: false, runUuid: "r1"}, fires: false},
            {tag: "never armed", armed: "", document: finished(""), fires: false}
        ];
    }
    function test_closeTimerFires(data) {
        compare(TimingRules.closeTimerFires(data.armed, data.document), data.fires);
    }

    function test_viewsFor_data() {
        var all = ["leftResults", "rightResults", "leftResultsSprint", "rightResultsSprint",
                   "leftResultsMotoGymkhana", "rightResultsMotoGymkhana",
                   "_60ftBeams", "_18mBeams", "speedTrapBeams", "finishLimitBeams"];
        return [
            {tag: "drag", competition: 0, distance: 0, shown: ["leftResults", "rightResults", "_60ftBeams", "_18mBeams", "speedTrapBeams"],
             kept: [], left: "leftResults", right: "rightResults", all: all},
            {tag: "drag whatever the distance", competition: 0, distance: 3, shown: ["leftResults", "rightResults", "_60ftBeams", "_18mBeams", "speedTrapBeams"],
             kept: [], left: "leftResults", right: "rightResults", all: all},
            {tag: "moto gymkhana", competition: 1, distance: 3, shown: ["leftResultsMotoGymkhana", "rightResultsMotoGymkhana", "finishLimitBeams"],
             kept: [], left: "leftResultsMotoGymkhana", right: "rightResultsMotoGymkhana", all: all},
            {tag: "sprint", competition: 1, distance: 0, shown: ["leftResultsSprint", "rightResultsSprint"],
             kept: [], left: "leftResultsSprint", right: "rightResultsSprint", all: all},
            {tag: "sprint, start to finish", competition: 2, distance: 2, shown: ["leftResultsSprint"],
             kept: ["rightResultsSprint"], left: "leftResultsSprint", right: "", all: all}
        ];
    }
    function test_viewsFor(data) {
        var views = TimingRules.viewsFor(data.competition, data.distance);
        for (var i = 0; i < data.all.length; ++i) {
            var name = data.all[i];
            if (data.kept.indexOf(name) >= 0)
                compare(views.visible[name], undefined, name);
            else
                compare(views.visible[name], data.shown.indexOf(name) >= 0, name);
        }
        compare(views.leftView, data.left);
        compare(views.rightView, data.right);
    }

    function test_raceTargets() {
        var race = {races: {
            "b-race": {raceName: "Кубок<br>второй этап", competitionKind: 1, distanceKind: 3,
                       raceClasses: [{isHandicap: false}, {isHandicap: true}]},
            "a-race": {raceName: "Спринт", competitionKind: 0, distanceKind: 0, raceClasses: []}
        }};
        var kinds = TimingRules.raceTargets(race, "Все гонки");
        compare(kinds.targets, [{raceName: "Все гонки", raceUuid: null},
                                {raceName: "Спринт", raceUuid: "a-race"},
                                {raceName: "Кубок", raceUuid: "b-race"}]);
        compare(kinds.competitionKind, 1);
        compare(kinds.distanceKind, 3);
        compare(kinds.handicap, true);

        var empty = TimingRules.raceTargets({}, "Все гонки");
        compare(empty.targets.length, 1);
        compare(empty.competitionKind, 0);
        compare(empty.handicap, false);
        compare(TimingRules.raceTargets({races: {x: null}}, "Все").targets[1], {raceName: "", raceUuid: "x"});
    }

    function lanes(leftState, rightState) {
        return {left: leftState, right: rightState};
    }
    function untouched() {
        return {isEmpty: true, isInitialState: true, racerData: {name: ""}};
    }
    function withHits() {
        return {isEmpty: false, isInitialState: true, racerData: {name: ""}};
    }
    function withRacer() {
        return {isEmpty: true, isInitialState: true, racerData: {num: "34", name: "Пётр"}};
    }

    function test_watcherSteps_data() {
        return [
            {tag: "staying, new number", update: {laneId: "left", state: "staying", num: "12"}, last: null, current: lanes(untouched(), untouched()), steps: ["takeNext"]},
            {tag: "staying, same number again", update: {laneId: "left", state: "staying", num: "12"}, last: "12", current: ({}), steps: []},
            {tag: "staying, number as a count", update: {laneId: "right", state: "staying", num: 12}, last: "12", current: ({}), steps: []},
            {tag: "staying, empty number", update: {laneId: "left", state: "staying", num: ""}, last: null, current: ({}), steps: []},
            {tag: "entering forward", update: {laneId: "right", state: "moving", action: "entering", direction: "forward", num: "34"}, last: "34", current: ({}), steps: ["takeNext"]},
            {tag: "entering backward, lane untouched", update: {laneId: "left", state: "moving", action: "entering", direction: "backward", num: "12"}, last: null, current: lanes(untouched(), untouched()), steps: ["takeNext", "resetCurrent"]},
            {tag: "entering backward, lane with hits", update: {laneId: "left", state: "moving", action: "entering", direction: "backward", num: "12"}, last: null, current: lanes(withHits(), untouched()), steps: ["takeNext"]},
            {tag: "entering backward without number", update: {laneId: "left", state: "moving", action: "entering", direction: "backward", num: ""}, last: null, current: lanes(untouched(), untouched()), steps: ["resetCurrent"]},
            {tag: "leaving forward, lane untouched", update: {laneId: "left", state: "moving", action: "leaving", direction: "forward", num: "12"}, last: "12", current: lanes(untouched(), untouched()), steps: ["resetNext", "setCurrent"]},
            {tag: "leaving forward, lane missing", update: {laneId: "right", state: "moving", action: "leaving", direction: "forward", num: "34"}, last: "34", current: ({}), steps: ["resetNext", "setCurrent"]},
            {tag: "leaving forward, lane with hits", update: {laneId: "left", state: "moving", action: "leaving", direction: "forward", num: "12"}, last: "12", current: lanes(withHits(), untouched()), steps: ["resetNext"]},
            {tag: "leaving forward, lane with a light start", update: {laneId: "left", state: "moving", action: "leaving", direction: "forward", num: "12"}, last: "12", current: lanes({isEmpty: true, isInitialState: false}, untouched()), steps: ["resetNext"]},
            {tag: "leaving forward, lane holding a racer", update: {laneId: "right", state: "moving", action: "leaving", direction: "forward", num: "12"}, last: "12", current: lanes(untouched(), withRacer()), steps: ["resetNext"]},
            {tag: "leaving backward", update: {laneId: "left", state: "moving", action: "leaving", direction: "backward", num: "12"}, last: "12", current: lanes(untouched(), untouched()), steps: ["resetNext"]},
            {tag: "leaving without number", update: {laneId: "left", state: "moving", action: "leaving", direction: "forward", num: ""}, last: "12", current: lanes(untouched(), untouched()), steps: ["resetNext"]},
            {tag: "lane 1", update: {laneId: "1", state: "staying", num: "12"}, last: null, current: ({}), steps: []},
            {tag: "no lane", update: {state: "staying", num: "12"}, last: null, current: ({}), steps: []},
            {tag: "other state", update: {laneId: "left", state: "waiting", num: "12"}, last: null, current: ({}), steps: []},
            {tag: "moving, other action", update: {laneId: "left", state: "moving", action: "standing", num: "12"}, last: null, current: ({}), steps: []},
            {tag: "not an object", update: "left:staying:12", last: null, current: ({}), steps: []}
        ];
    }
    function test_watcherSteps(data) {
        compare(TimingRules.watcherSteps(data.update, data.last, data.current), data.steps);
    }

    function test_rssiText_data() {
        return [
            {tag: "both in range", main: -60, local: -70, text: "\n-60/-70"},
            {tag: "local too strong", main: -60, local: -20, text: ""},
            {tag: "-25 is out", main: -25, local: -60, text: ""},
            {tag: "-100 is out", main: -60, local: -100, text: ""},
            {tag: "-99 and -26 are in", main: -99, local: -26, text: "\n-99/-26"},
            {tag: "defaults", main: -1, local: -1, text: ""},
            {tag: "missing as 0", main: 0, local: 0, text: ""}
        ];
    }
    function test_rssiText(data) {
        compare(TimingRules.rssiText(data.main, data.local), data.text);
    }

    function test_startEnabled_data() {
        return [
            {tag: "online XBee", controller: {isOnline: true}, enabled: true},
            {tag: "offline", controller: {isOnline: false}, enabled: false},
            {tag: "online QVTX", controller: {isOnline: true, isQVTX: true}, enabled: false},
            {tag: "QVTX false", controller: {isOnline: true, isQVTX: false}, enabled: true},
            {tag: "empty", controller: ({}), enabled: false},
            {tag: "null", controller: null, enabled: false}
        ];
    }
    function test_startEnabled(data) {
        compare(TimingRules.startEnabled(data.controller), data.enabled);
    }

    function test_laneAccess() {
        compare(TimingRules.lane({}, "left"), {});
        compare(TimingRules.lane(null, "left"), {});
        compare(TimingRules.lane({left: null}, "left"), {});
        compare(TimingRules.laneNum({left: {racerData: {num: 12}}}, "left"), "12");
        compare(TimingRules.laneNum({left: {}}, "left"), "");
        compare(TimingRules.text(undefined), "");
        compare(TimingRules.text(null), "");
    }
}
