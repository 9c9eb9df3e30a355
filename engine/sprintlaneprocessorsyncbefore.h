#pragma once

#include "draglaneprocessor.h"

#include <functional>

// A lap lane of a sprint run: the car passes one timing line several times, and the
// lane's start and finish are the times of passages (signal 0 left, 2 right, of any
// node). In this variant the lane's own passages start and finish it: the first
// passage of a lane with a racer starts it, the second after it finishes the lap when
// the partner lane has a racer too, the first after it when it has none.
class SprintLaneProcessorSyncBefore : public DragLaneProcessor
{
public:
    bool processHit(int nodeId, int signalId, qint64 timestamp, bool force) override;
    void calculate() override;
    // The lap times stand on the finishing passage, the reaction time on the start passage
    // and so on the whole lap: those passages lose their mark and the lane's timestamps
    // follow its passages, as the next hit and a stored run read them.
    bool removeValue(const QString &name) override;

    static bool isPassageSignal(int signalId) { return signalId == 0 || signalId == 2; }

protected:
    // Applies the variant's rules to the filed passage at index; gets the number of
    // used passages the lane had before the hit came.
    using PassageRules = std::function<void(int index, int usedPassagesBefore)>;
    // The steps both lap variants share: files the hit, applies light starts and
    // unlocks, takes back a forced used hit, leaves a locked lane's hits unused; then
    // the variant's passage rules and timestamps, and calculate when a mark changed.
    bool processLapHit(int nodeId, int signalId, qint64 timestamp, bool force,
                       const PassageRules &passageRules);
    // Sets the lane timestamps the variant takes from the used passages.
    virtual void updateLapTimestamps();
    // Takes the mark off the used passages from the given position (0 first) on.
    void unmarkUsedPassagesFrom(int position);

    // A racer in the lane ("num" set) that has not retired with a technical failure.
    static bool hasActiveRacer(const DragLaneProcessor &lane);
    // Indices of the used passages, in time order.
    QVector<int> usedPassages() const;
    // Time of the used passage at position (0 first); 0 when there is none.
    qint64 usedPassageTimestamp(int position) const;
    QVector<bool> usedMarks() const;
    // Whether a used mark was set or removed since marksBefore, taken before the hit at index was filed.
    bool marksChanged(const QVector<bool> &marksBefore, int index) const;

    // The sprint lanes' timestamps come from their passages, not from the drag
    // meaning of the nodes, so a restored lane puts them back itself.
    void restoredFromJson(const QJsonObject &json) override;
    // Start and finish from the lane result's keys, or from the given passage times
    // when the lane result has no timestamps (a stored run).
    void restoreTimestamps(const QJsonObject &json, qint64 passageStart, qint64 passageFinish);

private:
    // The passage that finishes the lap, when the filed passage at index completes it; -1 otherwise.
    int lapFinishingPassage(int index) const;
};
