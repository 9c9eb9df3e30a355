#pragma once

#include <QString>

// The names of the run document: the keys that the run models write and read, the
// store saves and loads, and the run log and the server link pass on, and the
// date-time texts it carries. Functions, so that each costs what a literal costs
// and none depends on the order in which globals are made.
struct RunDocument
{
    // The run as a whole.
    static QString raceUuid() { return QStringLiteral("raceUuid"); }
    static QString runUuid() { return QStringLiteral("runUuid"); }
    static QString runName() { return QStringLiteral("runName"); }
    static QString winner() { return QStringLiteral("winner"); }
    static QString runKindIndex() { return QStringLiteral("runKindIndex"); }
    static QString runStartedTs() { return QStringLiteral("runStartedTs"); }
    static QString startedDt() { return QStringLiteral("startedDt"); }
    static QString startedAt() { return QStringLiteral("startedAt"); }
    static QString finalBracketData() { return QStringLiteral("finalBracketData"); }
    static QString runUuidsByRaceUuids() { return QStringLiteral("runUuidsByRaceUuids"); }

    // One lane's result: its hits, its racer, its times as numbers (…Value, ms or 0.1 km/h) and as texts.
    static QString hitsList() { return QStringLiteral("hitsList"); }
    static QString racerData() { return QStringLiteral("racerData"); }
    static QString resultUuid() { return QStringLiteral("resultUuid"); }
    static QString resultCode() { return QStringLiteral("resultCode"); }
    static QString resultString() { return QStringLiteral("resultString"); }
    static QString dialInTime() { return QStringLiteral("dialInTime"); }
    static QString rtValue() { return QStringLiteral("rtValue"); }
    static QString _60ftValue() { return QStringLiteral("_60ftValue"); }
    static QString spdValue() { return QStringLiteral("spdValue"); }
    static QString etValue() { return QStringLiteral("etValue"); }
    static QString etRtValue() { return QStringLiteral("etRtValue"); }
    static QString _18MileValue() { return QStringLiteral("_18MileValue"); }
    static QString limitSwitchValue() { return QStringLiteral("limitSwitchValue"); }
    static QString partialFinishValue() { return QStringLiteral("partialFinishValue"); }
    static QString rt() { return QStringLiteral("rt"); }
    static QString _60ft() { return QStringLiteral("_60ft"); }
    static QString spd() { return QStringLiteral("spd"); }
    static QString et() { return QStringLiteral("et"); }
    static QString etRt() { return QStringLiteral("etRt"); }
    static QString _18Mile() { return QStringLiteral("_18Mile"); }
    static QString limitSwitch() { return QStringLiteral("limitSwitch"); }
    static QString partialFinish() { return QStringLiteral("partialFinish"); }

    // The racer of a lane ("racerData").
    static QString racerUuid() { return QStringLiteral("racerUuid"); }
    static QString regUuid() { return QStringLiteral("regUuid"); }
    static QString carUuid() { return QStringLiteral("carUuid"); }

    // One timing hit of a lane's "hitsList".
    static QString nodeId() { return QStringLiteral("nodeId"); }
    static QString signalId() { return QStringLiteral("signalId"); }
    static QString isUsed() { return QStringLiteral("isUsed"); }
    static QString hitTimestamp() { return QStringLiteral("hitTimestamp"); }
    static QString dbId() { return QStringLiteral("dbId"); }

    // The final pair of a final run ("finalBracketData").
    static QString classUuid() { return QStringLiteral("classUuid"); }
    static QString roundIndex() { return QStringLiteral("roundIndex"); }
    static QString pairIndex() { return QStringLiteral("pairIndex"); }
    static QString breakOutET() { return QStringLiteral("breakOutET"); }

    // The local date-time in ISO form with milliseconds and no zone ("startedDt").
    static QString localIsoFormat() { return QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"); }
    // The date-time shown to people ("startedAt").
    static QString shownDateTimeFormat() { return QStringLiteral("dd.MM.yyyy hh:mm:ss"); }
};
