#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <initializer_list>

namespace RunLogTest {

constexpr int missing = -2147483648;

// A lane as the store loads it: values, its row, its racer.
QJsonObject storedLane(const QString &resultUuid, const QString &num, const QString &regUuid = QString(),
                       int etValue = missing);
// A run as the store loads it ("runLogLoaded").
QJsonObject storedRun(const QString &runUuid, const QString &raceUuid, const QString &startedDt,
                      int runKindIndex = 0, const QString &runName = QString(), int isDeleted = 0);
// The registration list's update object for registrations {num, raceUuid, regUuid, name}.
struct Registration
{
    QString num;
    QString raceUuid;
    QString regUuid;
    QString name;
};
QJsonObject regListOf(std::initializer_list<Registration> registrations);

} // namespace RunLogTest
