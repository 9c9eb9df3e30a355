#pragma once

#include <QString>

// The timing link's keys of settings.ini: the "TimingLink" group and the status
// report's host in "ProcessingSettings". A missing key keeps the behaviour of a
// console on the track network: every IPv4 address bound, the probe sent to the
// controllers' fixed address and to every interface broadcast address, and no
// status report until the operator names its receiver.
struct TimingLinkSettings
{
    // Address the ports 1309 and 1441 are bound to; empty binds every IPv4 address.
    QString bindAddress;
    // Where the probe goes besides the broadcasts; empty sends no unicast probe.
    QString probeAddress = QStringLiteral("192.168.66.1");
    bool probeBroadcast = true;
    // Receiver of the status report (name or address); empty sends no report.
    QString statusReportHost;

    static TimingLinkSettings load(const QString &iniPath);
};
