/*
 * Reads the link's settings from an INI file, with a default-constructed struct as the fallback
 * for each key, so the defaults stand in one place.
 */
#include "timinglinksettings.h"

#include <QSettings>

TimingLinkSettings TimingLinkSettings::load(const QString &iniPath)
{
    const TimingLinkSettings defaults;
    TimingLinkSettings settings;
    QSettings file(iniPath, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("TimingLink"));
    settings.bindAddress =
        file.value(QStringLiteral("bindAddress"), defaults.bindAddress).toString().trimmed();
    // A key that is present but blank gives an empty string, not the default, so `probeAddress=`
    // switches the unicast probe off.
    settings.probeAddress =
        file.value(QStringLiteral("probeAddress"), defaults.probeAddress).toString().trimmed();
    settings.probeBroadcast = file.value(QStringLiteral("probeBroadcast"), defaults.probeBroadcast).toBool();
    file.endGroup();
    file.beginGroup(QStringLiteral("ProcessingSettings"));
    settings.statusReportHost =
        file.value(QStringLiteral("statusReportHost"), defaults.statusReportHost).toString().trimmed();
    file.endGroup();
    return settings;
}
