#include "timinglinksettings.h"

#include <QSettings>
#include <QStandardPaths>

TimingLinkSettings TimingLinkSettings::load(const QString &iniPath)
{
    const TimingLinkSettings defaults;
    TimingLinkSettings settings;
    QSettings file(iniPath, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("TimingLink"));
    settings.bindAddress =
        file.value(QStringLiteral("bindAddress"), defaults.bindAddress).toString().trimmed();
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

namespace TimingLink {

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Mivaro");
}

QString settingsPath()
{
    return dataFolder() + QStringLiteral("/settings.ini");
}

} // namespace TimingLink
