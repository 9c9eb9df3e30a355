#pragma once

#include <QtGlobal>

// A controller hit as the engine tests feed it to a run model.
struct TimedHit
{
    int nodeId;
    int signalId;
    qint64 timestamp;
};

// 13.06.2026 12:00:00.000 in Moscow, the light start of the runs the tests play.
constexpr qint64 T0 = 1781341200000;
