/*
 * Presents a JSON array of hit records to views as a flat list. setSrcData() swaps the whole array
 * inside a model reset, and data() then reads the row's record on demand and turns it into a
 * sensor name, a time text or the used flag. The texts are worked out anew on each call, so
 * nothing derived has to be refreshed when the array changes.
 */
#include "hitslogmodel.h"

#include "resulttext.h"
#include "rundocumentkeys.h"
#include "wirenames.h"

#include <QDateTime>
#include <QJsonObject>
#include <limits>

// Delegates refer to the roles by these byte strings, so renaming one breaks the delegates that
// use it.
HitsLogModel::HitsLogModel(QObject *parent)
    : QAbstractListModel(parent), m_roleNames{{SensorRole, QByteArrayLiteral("sensor")},
                                              {TimestampRole, QByteArrayLiteral("timestamp")},
                                              {UseItRole, QByteArrayLiteral("use_it")}}
{
}

QJsonArray HitsLogModel::getSrcData() const
{
    return m_srcData;
}

void HitsLogModel::setSrcData(QJsonArray data)
{
    // A new hits list may be shorter or longer than the old one, which a layout
    // change cannot express (views and proxies would keep rows that are gone).
    beginResetModel();
    // Assigned between the two reset calls, so views drop their old rows before the count changes.
    // The signal follows the reset, and its receivers already find the new rows.
    m_srcData = data;
    endResetModel();
    emit srcDataChanged(m_srcData);
}

int HitsLogModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    if (parent.isValid())
        return 0;
    return m_srcData.size();
}

QHash<int, QByteArray> HitsLogModel::roleNames() const
{
    return m_roleNames;
}

QVariant HitsLogModel::data(const QModelIndex &index, int role) const
{
    // With three hits, rows 0 to 2 pass; a stale or foreign index gives an empty value instead of
    // reading past the array.
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0 ||
        index.row() >= m_srcData.size())
        return QVariant();
    const QJsonObject hit = m_srcData.at(index.row()).toObject();
    switch (role) {
    case SensorRole:
        // A record without ids passes -1 for both.
        return sensorName(hit.value(RunDocument::nodeId()).toInt(-1),
                          hit.value(RunDocument::signalId()).toInt(-1));
    case TimestampRole:
        return timestampText(hit.value(RunDocument::hitTimestamp()));
    case UseItRole:
        return hit.value(RunDocument::isUsed()).toBool();
    default:
        return QVariant();
    }
}

// The node is looked at first because signal numbers repeat between nodes: LeftBeam is the start
// at Main but the finish at Finish. Left and right signals share a text, and an unknown pair gives
// an empty one.
QString HitsLogModel::sensorName(int nodeId, int signalId)
{
    switch (nodeId) {
    case ControllerNode::Main:
        switch (signalId) {
        case HitSignal::LeftBeam:
        case HitSignal::RightBeam:
            return tr("Старт");
        case HitSignal::LeftStage:
        case HitSignal::RightStage:
            return tr("Stage");
        case HitSignal::LeftPrestage:
        case HitSignal::RightPrestage:
            return tr("Prestage");
        case HitSignal::BothLightsStart:
        case HitSignal::LeftLightsStart:
        case HitSignal::RightLightsStart:
            return tr("Светофор");
        case HitSignal::YellowLight:
            return tr("Желт. сигн.");
        case HitSignal::LeftCombinedStart:
        case HitSignal::RightCombinedStart:
            return tr("КомбСтарт");
        case HitSignal::LeftStageOpen:
        case HitSignal::RightStageOpen:
            return tr("Stage Open");
        case HitSignal::Unlock:
            return tr("Unlock");
        case HitSignal::LeftStartViolation:
        case HitSignal::RightStartViolation:
            return tr("Наруш. ст.");
        default:
            return QString();
        }
    case ControllerNode::Finish:
        switch (signalId) {
        case HitSignal::LeftBeam:
        case HitSignal::RightBeam:
            return tr("Финиш");
        case HitSignal::LeftLimitSwitch:
        case HitSignal::RightLimitSwitch:
            return tr("Финиш/Зона");
        case HitSignal::LeftPartialFinish:
        case HitSignal::RightPartialFinish:
            return tr("Финиш/неполн.");
        default:
            return QString();
        }
    // From here on the node alone decides, whatever the signal.
    case ControllerNode::SpeedTrap:
        return tr("Скорость");
    case ControllerNode::SixtyFeet:
        return tr("60 футов");
    case ControllerNode::EighthMile:
        return tr("1/8 Мили");
    default:
        return QString();
    }
}

QString HitsLogModel::timestampText(const QJsonValue &hitTimestamp)
{
    // A record without a number for its time counts as 0 (the epoch); a number
    // beyond the 64-bit range gives no date-time instead of an undefined conversion.
    const qint64 outOfRange = std::numeric_limits<qint64>::max();
    const qint64 ms = ResultText::jsonInt64(hitTimestamp, hitTimestamp.isDouble() ? outOfRange : 0);
    // The largest qint64 serves as the mark for a number that did not fit, so it is never
    // formatted as a time.
    if (ms == outOfRange)
        return QString();
    // The date-time is in local time, so a record without a time shows the epoch shifted by the
    // local offset.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
    if (!time.isValid())
        return QString();
    return time.toString(QStringLiteral("dd.MM.yy hh:mm:ss.zzz"));
}
