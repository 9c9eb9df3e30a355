#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class RaceStore;

// `racecontrol import`: a file shaped as a race load's "races" and "regItems",
// checked whole before anything is written, each race then replacing its stored
// object and registrations, and what changed becoming update lines of its log.
namespace RaceImport {

struct ImportedRace
{
    QString raceUuid;
    QJsonObject race;
    QJsonObject regItems;
    QString startDate;
    int raceState = 0;
};

// 8-4-4-4-12 hexadecimal digits, without braces.
bool isUuid(const QString &text);

// Checks the file; on a fault returns false with `fault` naming where and what.
bool read(const QByteArray &bytes, QList<ImportedRace> *races, QString *fault);

// Replaces the races in one transaction; on failure nothing is written.
bool store(RaceStore &store, const QList<ImportedRace> &races, int *updateLineCount, QString *error);

} // namespace RaceImport
