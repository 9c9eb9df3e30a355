#pragma once

#include <QJsonObject>
#include <QtGlobal>

// One sensor hit as a lane received it.
struct Hit
{
    qint32 dbId = -1; // row id in the store; -1 while not stored
    qint32 nodeId = 0;
    qint32 signalId = 0;
    qint64 hitTimestamp = 0; // controller time, ms since the epoch
    bool isUsed = false;     // behind one of the lane's timestamps (or a start violation)

    bool matches(int node, int signal, qint64 timestamp) const
    {
        return nodeId == node && signalId == signal && hitTimestamp == timestamp;
    }

    QJsonObject toJson() const;
    static Hit fromJson(const QJsonObject &json);
};
