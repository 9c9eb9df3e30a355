.pragma library

// The timing page's decisions, kept apart from the screens so that they are tested
// as plain functions: what a close prints, when the run closes by itself, which
// results views a race kind shows and what a start-watcher event does.

var defaultCloseInterval = 5000;
var longestCloseInterval = 600000;

// A lane of a run document; a missing lane (the facades start with {}) is an empty object.
function lane(document, laneId) {
    if (!document || typeof document !== "object")
        return ({});
    var value = document[laneId];
    return value && typeof value === "object" ? value : ({});
}

// A member as text: missing, null or undefined give the empty text.
function text(value) {
    return value === undefined || value === null ? "" : String(value);
}

// The start number of a lane's racer, "" without one.
function laneNum(document, laneId) {
    var racer = lane(document, laneId).racerData;
    return racer && typeof racer === "object" ? text(racer.num) : "";
}

// The automatic close interval from the settings text: a count of milliseconds from 1
// to 600000 in ASCII digits. Anything else gives the default and a warning to log; the
// stored text itself is left as it is.
function closeInterval(value) {
    var t = text(value);
    if (/^[0-9]{1,6}$/.test(t)) {
        var ms = parseInt(t, 10);
        if (ms >= 1 && ms <= longestCloseInterval)
            return {interval: ms, warning: ""};
    }
    return {
        interval: defaultCloseInterval,
        warning: "closeOnFinishTimeout \"" + t + "\" is not a count of milliseconds from 1 to "
                 + longestCloseInterval + "; the run closes " + defaultCloseInterval + " ms after its finish"
    };
}

// A lane counts as finished when its full form holds a finish time.
function laneFinished(fullDocument, laneId) {
    var finish = lane(fullDocument, laneId).finLaneTimestamp;
    return typeof finish === "number" && finish > 0;
}

// Tickets printed when the run closes: one copy less per unfinished lane, at least one
// while any lane finished, none when neither did. Read from the run's last full document,
// the only one that carries the lanes' finish times.
function ticketCopies(fullDocument, printCount) {
    var copies = Number(printCount);
    if (!isFinite(copies))
        copies = 1;
    var finished = 2;
    var lanes = ["left", "right"];
    for (var i = 0; i < lanes.length; ++i) {
        if (!laneFinished(fullDocument, lanes[i])) {
            --copies;
            --finished;
        }
    }
    if (finished <= 0)
        return 0;
    return copies <= 0 ? 1 : copies;
}

function savedForAnyRace(document) {
    var races = document ? document.runUuidsByRaceUuids : null;
    return !!races && typeof races === "object" && Object.keys(races).length > 0;
}

// The automatic close is armed only by the document that turns the run finished, and
// only for a run that is saved somewhere; it returns the run UUID to close, or "".
function closeTimerRun(previousDocument, document, closeOnFinish) {
    if (!closeOnFinish || !document || document.isFinished !== true)
        return "";
    if (previousDocument && previousDocument.isFinished === true)
        return "";
    if (!savedForAnyRace(document))
        return "";
    return text(document.runUuid);
}

// When the timer fires it closes the run it was armed for, and only while that run is
// still the current one and still finished.
function closeTimerFires(armedRunUuid, document) {
    return armedRunUuid !== "" && !!document && document.isFinished === true
           && text(document.runUuid) === armedRunUuid;
}

// What one race kind shows: the results views and beam rows to show (true) or hide
// (false) (a view left out keeps its state), and the ids of the views that become the
// lane results ("" keeps the one in force).
function viewsFor(competitionKind, distanceKind) {
    if (competitionKind === 0) {
        return {
            visible: {
                leftResults: true, rightResults: true,
                leftResultsSprint: false, rightResultsSprint: false,
                leftResultsMotoGymkhana: false, rightResultsMotoGymkhana: false,
                _60ftBeams: true, _18mBeams: true, speedTrapBeams: true, finishLimitBeams: false
            },
            leftView: "leftResults", rightView: "rightResults"
        };
    }
    if (distanceKind === 3) {
        return {
            visible: {
                leftResults: false, rightResults: false,
                leftResultsSprint: false, rightResultsSprint: false,
                leftResultsMotoGymkhana: true, rightResultsMotoGymkhana: true,
                _60ftBeams: false, _18mBeams: false, speedTrapBeams: false, finishLimitBeams: true
            },
            leftView: "leftResultsMotoGymkhana", rightView: "rightResultsMotoGymkhana"
        };
    }
    var sprint = {
        visible: {
            leftResults: false, rightResults: false,
            leftResultsSprint: true,
            leftResultsMotoGymkhana: false, rightResultsMotoGymkhana: false,
            _60ftBeams: false, _18mBeams: false, speedTrapBeams: false, finishLimitBeams: false
        },
        leftView: "leftResultsSprint", rightView: ""
    };
    // Start to finish runs one lane: the right view and reference stay as they were.
    if (distanceKind !== 2) {
        sprint.visible.rightResultsSprint = true;
        sprint.rightView = "rightResultsSprint";
    }
    return sprint;
}

// A race name as the server sends it, up to its first "<br>".
function firstLine(name) {
    var t = text(name);
    var cut = t.indexOf("<br>");
    return cut < 0 ? t : t.substring(0, cut);
}

// The target race list and the kind of a loaded race: "Все гонки" first, then every
// race in key order; the last race's kinds win; a handicap class anywhere counts.
function raceTargets(race, allRacesText) {
    var result = {
        targets: [{raceName: allRacesText, raceUuid: null}],
        competitionKind: 0, distanceKind: 0, handicap: false
    };
    var races = race && race.races && typeof race.races === "object" ? race.races : ({});
    var keys = Object.keys(races).sort();
    for (var i = 0; i < keys.length; ++i) {
        var item = races[keys[i]];
        if (!item || typeof item !== "object")
            item = ({});
        result.targets.push({raceName: firstLine(item.raceName), raceUuid: keys[i]});
        result.competitionKind = Number(item.competitionKind) || 0;
        result.distanceKind = Number(item.distanceKind) || 0;
        var classes = Array.isArray(item.raceClasses) ? item.raceClasses : [];
        for (var c = 0; c < classes.length; ++c) {
            if (classes[c] && classes[c].isHandicap === true)
                result.handicap = true;
        }
    }
    return result;
}

// A lane of the current run that has neither times nor a light start since its reset.
function laneUntouched(document, laneId) {
    if (!document || !document[laneId] || typeof document[laneId] !== "object")
        return true;
    var l = document[laneId];
    return l.isEmpty === true && l.isInitialState === true;
}

// The steps of one start-watcher event, in order, for its lane of the next pair and of
// the current run: "takeNext" (the number becomes the next racer), "resetNext",
// "resetCurrent" and "setCurrent" (the number becomes the current racer). Lanes other
// than "left" and "right" do nothing, and a current lane with a racer keeps it.
function watcherSteps(update, nextLastNum, currentDocument) {
    if (!update || typeof update !== "object")
        return [];
    var laneId = update.laneId;
    if (laneId !== "left" && laneId !== "right")
        return [];
    var num = text(update.num);
    var untouched = laneUntouched(currentDocument, laneId);
    if (update.state === "staying")
        return num !== "" && num !== text(nextLastNum) ? ["takeNext"] : [];
    if (update.state !== "moving")
        return [];
    if (update.action === "entering") {
        var steps = num !== "" ? ["takeNext"] : [];
        if (update.direction === "backward" && untouched)
            steps.push("resetCurrent");
        return steps;
    }
    if (update.action === "leaving") {
        if (num !== "" && update.direction === "forward" && untouched && laneNum(currentDocument, laneId) === "")
            return ["resetNext", "setCurrent"];
        return ["resetNext"];
    }
    return [];
}

// The radio signal strengths of a timing line as a second line, when both are in range.
function rssiText(mainRSSI, localRSSI) {
    if (mainRSSI > -100 && mainRSSI < -25 && localRSSI > -100 && localRSSI < -25)
        return "\n" + mainRSSI + "/" + localRSSI;
    return "";
}

// The start buttons work while the main controller is online and is not a QVTX.
function startEnabled(mainController) {
    return !!mainController && !!mainController.isOnline && !mainController.isQVTX;
}
