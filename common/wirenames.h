#pragma once

#include <QtGlobal>

// The numbers of the controller protocol that the timing link and the run engine both
// speak: node ids, command numbers and the signal ids of a timed hit. Kept here so that
// the two, which never include each other, name them alike.

// Node ids: the source and destination of a controller payload and the nodeId of a hit.
namespace ControllerNode {
enum Id : quint8 {
    Console = 0,
    Main = 1, // start line and start-light tree
    Finish = 2,
    StartCentre = 3,
    SpeedTrap = 4,
    SixtyFeet = 5,
    StartLeft = 6,
    StartRight = 7,
    FirstScoreboard = 10,
    SecondScoreboard = 11,
    EighthMile = 12,
};
} // namespace ControllerNode

// Command numbers of a controller payload.
namespace ControllerCommand {
enum Id : quint8 {
    Status = 3,             // node to console
    Hit = 4,                // node to console, echoed back
    BeamParameters = 10,    // console to the sensor nodes
    StartConfirmation = 11, // node 1 to console, awaited after StartByLights
    TimeSync = 15,
    LampStates = 23, // node 1 to console
    StartByLights = 24,
    TreeBrightness = 25,
    DisplayWinner = 27,
    SignalStrengths = 30, // node to console
    StopRace = 37,        // echoed back
    PrepareStart = 38,
    AutoStart = 45,
    DisableStart = 50,
    AutoStartParameters = 51,
};
} // namespace ControllerCommand

// Signal ids of a timed hit (p1 of a Hit command). The beam signals mean the start line
// on node 1 and that node's sensor elsewhere; node 2 gives 1/3 and 4/5 meanings of its own.
namespace HitSignal {
enum Id : int {
    LeftBeam = 0,
    LeftStage = 1,
    RightBeam = 2,
    RightStage = 3,
    LeftPrestage = 4,
    RightPrestage = 5,
    BothLightsStart = 6,
    LeftLightsStart = 7,
    RightLightsStart = 8,
    YellowLight = 9,
    LeftCombinedStart = 10,
    RightCombinedStart = 11,
    LeftStageOpen = 12,
    RightStageOpen = 13,
    Unlock = 15,
    ResetRequest = 22,
    LeftStartViolation = 30,
    RightStartViolation = 31,

    // Node 2, the finish line.
    LeftLimitSwitch = 1,
    RightLimitSwitch = 3,
    LeftPartialFinish = 4,
    RightPartialFinish = 5,
};
} // namespace HitSignal
