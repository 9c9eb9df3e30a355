#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>

// The hits of one lane (the "hitsList" of a full lane result) for the hits log
// window: which sensor gave each hit, when, and whether the lane uses it.
class HitsLogModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QJsonArray srcData READ getSrcData WRITE setSrcData NOTIFY srcDataChanged)
public:
    enum Role {
        SensorRole = Qt::UserRole, // 256
        TimestampRole,
        UseItRole,
    };
    Q_ENUM(Role)

    explicit HitsLogModel(QObject *parent = nullptr);

    Q_INVOKABLE QJsonArray getSrcData() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Name of the sensor behind a hit; empty for a node and signal no sensor has.
    static QString sensorName(int nodeId, int signalId);
    // The hit's controller time as local "dd.MM.yy hh:mm:ss.zzz"; empty when it is no valid date-time.
    static QString timestampText(const QJsonValue &hitTimestamp);

public slots:
    void setSrcData(QJsonArray data);

signals:
    void srcDataChanged(QJsonArray data);

private:
    QHash<int, QByteArray> m_roleNames;
    QJsonArray m_srcData;
};
