#pragma once

#include "hit.h"
#include "resulttext.h"
#include "wirenames.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

// Timing state of one lane of a run: its hits, the lane timestamps they set, the
// values derived from them, the racer and the result state. Lives in (and is only
// touched from) its run model's thread. The moto gymkhana and sprint lanes derive
// from it and replace processHit and calculate.
class DragLaneProcessor
{
public:
    DragLaneProcessor();
    virtual ~DragLaneProcessor();

    DragLaneProcessor(const DragLaneProcessor &) = delete;
    DragLaneProcessor &operator=(const DragLaneProcessor &) = delete;

    // Files a hit and applies it; false only for a repeat of a stored hit without force.
    virtual bool processHit(int nodeId, int signalId, qint64 timestamp, bool force);
    // Derives the values, flags and provisional result state from the timestamps.
    virtual void calculate();

    QJsonObject toJson(bool full) const;
    // Restores the lane from a lane result; does not recalculate.
    void fromJson(const QJsonObject &json);

    // Forgets the timestamp behind one value ("etValue", "rtValue", ...); false for an unknown name.
    bool clearValue(const QString &name);
    // Takes the used mark off the hits behind the timestamp clearValue(name) forgets, so
    // that the value stays gone when the lane is read back from its hits.
    void unmarkHitsOfValue(const QString &name);
    // Removes one value at the operator's request: the hits behind it lose their mark and
    // its timestamp is forgotten; false for an unknown name. Lanes whose timestamps come
    // from their hits otherwise than the drag lane's replace it.
    virtual bool removeValue(const QString &name);
    void reset(bool onlyResults);
    void clearResultState();
    void clearValues();
    // Copies the known keys of a registration update into the racer data.
    void setRacerData(const QJsonObject &update);

    const QJsonObject &racerData() const { return m_racerData; }
    void replaceRacerData(const QJsonObject &racerData) { m_racerData = racerData; }
    // Start number text of the racer; empty when the lane has no racer.
    QString racerNum() const;
    QString resultUuid() const { return m_resultUuid; }
    // Gives the lane result a new identity, as after a reset, without touching its data.
    void renewResultUuid();

    const QVector<Hit> &hits() const { return m_hits; }

    qint32 breakOutET() const { return m_breakOutET; }
    void setBreakOutET(qint32 ms) { m_breakOutET = ms; }
    qint32 dialIn() const { return m_dialIn; }
    void setDialIn(qint32 ms) { m_dialIn = ms; }

    int resultState() const { return m_resultState; }
    void setResultState(int state) { m_resultState = state; }
    bool isForceResultState() const { return m_forceResultState; }
    void setForceResultState(bool forced) { m_forceResultState = forced; }
    bool isLocked() const { return m_isLocked; }
    void setLocked(bool locked) { m_isLocked = locked; }
    bool isEmpty() const { return m_isEmpty; }
    bool isInitialState() const { return m_isInitialState; }
    bool isFoulStart() const { return m_foulStart; }
    bool isBreakOut() const { return m_breakOut; }

    qint64 lightStartTimestamp() const { return m_lightStartTimestamp; }
    void setLightStartTimestamp(qint64 ms) { m_lightStartTimestamp = ms; }
    qint64 startTimestamp() const { return m_startTimestamp; }
    void setStartTimestamp(qint64 ms) { m_startTimestamp = ms; }
    qint64 sixtyFeetTimestamp() const { return m_60ftTimestamp; }
    void setSixtyFeetTimestamp(qint64 ms) { m_60ftTimestamp = ms; }
    qint64 speedTimestamp() const { return m_speedTimestamp; }
    void setSpeedTimestamp(qint64 ms) { m_speedTimestamp = ms; }
    qint64 finishTimestamp() const { return m_finishTimestamp; }
    void setFinishTimestamp(qint64 ms) { m_finishTimestamp = ms; }
    qint64 limitSwitchTimestamp() const { return m_limitSwitchTimestamp; }
    void setLimitSwitchTimestamp(qint64 ms) { m_limitSwitchTimestamp = ms; }
    qint64 partialFinishTimestamp() const { return m_partialFinishTimestamp; }
    void setPartialFinishTimestamp(qint64 ms) { m_partialFinishTimestamp = ms; }
    qint64 eighthMileTimestamp() const { return m_18MileTimestamp; }
    void setEighthMileTimestamp(qint64 ms) { m_18MileTimestamp = ms; }

    qint32 rt() const { return m_rt; }
    qint32 sixtyFeet() const { return m_60ft; }
    qint32 eighthMile() const { return m_18Mile; }
    qint32 et() const { return m_et; }
    qint32 speed() const { return m_speed; }
    qint32 dialInDelta() const { return m_dialInDelta; }
    qint32 limitSwitch() const { return m_limitSwitch; }
    qint32 partialFinish() const { return m_partialFinish; }

    DragLaneProcessor *partner() const { return m_partner; }
    void setPartner(DragLaneProcessor *partner) { m_partner = partner; }

    // Node-1 signals that start a lane (left 0 and 10, right 2 and 11).
    static bool isStartSignal(int signalId)
    {
        return signalId == HitSignal::LeftBeam || signalId == HitSignal::RightBeam ||
               signalId == HitSignal::LeftCombinedStart || signalId == HitSignal::RightCombinedStart;
    }
    static bool isLightStartSignal(int signalId)
    {
        return signalId >= HitSignal::BothLightsStart && signalId <= HitSignal::RightLightsStart;
    }
    static bool isStartViolationSignal(int signalId)
    {
        return signalId == HitSignal::LeftStartViolation || signalId == HitSignal::RightStartViolation;
    }
    // Length of the speed trap between the speed sensor and the finish line, in metres.
    static constexpr double SpeedTrapMetres = 20.0;

protected:
    // Steps shared by every lane kind: finds a stored hit with the same node, signal
    // and timestamp, or inserts a new one in time order. Returns its index, or -1 for
    // a repeat without force.
    int fileHit(int nodeId, int signalId, qint64 timestamp, bool force);
    // Removes the used mark of every hit for which the predicate holds.
    template <typename Predicate>
    void unmarkHits(Predicate predicate)
    {
        for (Hit &hit : m_hits) {
            if (predicate(hit))
                hit.isUsed = false;
        }
    }
    bool hasUsedStartViolation() const;
    // Steps 1-3 of calculate: values missing, flags cleared, isEmpty and isInitialState
    // from the timestamps; returns the provisional state ("notStarted" or "notFinished").
    int beginCalculation();
    // With a finish: et := finish - start and "finished", or "wrongStart" without a start.
    int timeFinish(int provisionalState);
    // The provisional state, unless the operator forced one (foulStart and breakOut then follow it).
    void applyForcedState(int provisionalState);
    // Steps of calculate that every lane kind shares once et and rt are known:
    // break-out, dial-in delta, foul start, start violations and forced states.
    void finishCalculation(int provisionalState);
    // Sets the timestamp a used hit stands for, as fromJson reads it back.
    void restoreTimestampFromHit(const Hit &hit);

    // Step 3 of the drag lane's processHit for the filed hit at index: applies it by
    // node and signal; true when it was applied (the caller marks it and recalculates).
    // Lets other lane kinds keep the drag handling of the nodes they do not replace.
    bool applyDragHit(int index, bool force);
    // Run at the end of fromJson. Lanes whose used hits do not map onto the lane
    // timestamps as the drag lane's do put their own timestamps back here.
    virtual void restoredFromJson(const QJsonObject &json) { Q_UNUSED(json) }

    QVector<Hit> m_hits; // ascending by hitTimestamp
    // False once a document brought hits out of time order: repeats are then looked for one by one.
    bool m_hitsInOrder = true;
    QString m_resultUuid;
    QJsonObject m_racerData;
    qint32 m_breakOutET = 0; // break-out index of a final; 0 = none
    qint32 m_dialIn = 0;     // 0 or less = none

    // Lane timestamps, ms since the epoch; 0 = not set.
    qint64 m_lightStartTimestamp = 0;
    qint64 m_startTimestamp = 0;
    qint64 m_60ftTimestamp = 0;
    qint64 m_speedTimestamp = 0;
    qint64 m_finishTimestamp = 0;
    qint64 m_limitSwitchTimestamp = 0;
    qint64 m_partialFinishTimestamp = 0;
    qint64 m_18MileTimestamp = 0;

    // Derived values; MissingValue until measured.
    qint32 m_rt = ResultText::MissingValue;
    qint32 m_60ft = ResultText::MissingValue;
    qint32 m_et = ResultText::MissingValue;
    qint32 m_18Mile = ResultText::MissingValue;
    qint32 m_speed = ResultText::MissingValue; // tenths of km/h
    qint32 m_dialInDelta = ResultText::MissingValue;
    qint32 m_limitSwitch = ResultText::MissingValue;
    qint32 m_partialFinish = ResultText::MissingValue;

    int m_resultState = 0;
    bool m_isInitialState = true;
    bool m_forceResultState = false;
    bool m_isLocked = true;
    bool m_isEmpty = true;
    bool m_foulStart = false;
    bool m_breakOut = false;

    DragLaneProcessor *m_partner = nullptr; // not owned

private:
    // The timestamp field a used hit stands for (as fromJson reads it back), or null.
    qint64 *timestampOfHit(const Hit &hit);
    // The timestamp field behind a value name of clearValue, or null.
    qint64 *timestampOfValue(const QString &name);
    // Applies a sensor hit of node 2, 4, 5 or 12: signals 0 and 2 set the timestamp.
    bool applySensorHit(int index, qint64 &laneTimestamp, bool force);
};
