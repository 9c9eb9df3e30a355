/*
 * Reads the ScoreboardLink group of an INI file, falling back to the struct's default for a
 * missing key and trimming blanks around the address.
 */
#include "scoreboardlinksettings.h"

#include <QSettings>

ScoreboardLinkSettings ScoreboardLinkSettings::load(const QString &iniPath)
{
    const ScoreboardLinkSettings defaults;
    ScoreboardLinkSettings settings;
    QSettings file(iniPath, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("ScoreboardLink"));
    settings.bindAddress =
        file.value(QStringLiteral("bindAddress"), defaults.bindAddress).toString().trimmed();
    file.endGroup();
    return settings;
}
