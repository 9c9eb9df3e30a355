#pragma once

#include "draglaneprocessor.h"

// A moto gymkhana lane: timed like a drag lane from the start lights to the finish
// line, with two more finish-line events, the limit switch (the rider touched the
// stop zone) and the partial finish. The 60 ft, 1/8 mile and speed values stay missing.
class MotoGymkhanaLaneProcessor : public DragLaneProcessor
{
public:
    // A limit switch this long after the finish or less still counts.
    static constexpr qint64 LimitSwitchWindowMs = 3000;
    // A partial finish counts when it comes less than this long after the finish.
    static constexpr qint64 PartialFinishWindowMs = 5000;

    bool processHit(int nodeId, int signalId, qint64 timestamp, bool force) override;
    void calculate() override;

    // "OK", "EF" (limit switch) or "IE" (partial finish, wins over "EF"); empty without an elapsed time.
    static QString finishStatus(qint32 et, qint32 limitSwitch, qint32 partialFinish);
    QString finishStatus() const { return finishStatus(m_et, m_limitSwitch, m_partialFinish); }

private:
    // Applies a finish-line hit (node 2) to the filed hit at index; true when applied.
    bool applyFinishLineHit(int index, bool force);
};
