#pragma once

#include <QString>

// The registry's keys of settings.ini, group "ScoreboardLink". A missing key keeps
// the behaviour of a console on the track network: port 4309 on every IPv4 address.
struct ScoreboardLinkSettings
{
    // Address port 4309 is bound to; empty binds every IPv4 address.
    QString bindAddress;

    static ScoreboardLinkSettings load(const QString &iniPath);
};
