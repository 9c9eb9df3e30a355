#pragma once

#include <QString>

#include <optional>

// The server link's keys of settings.ini: [hostExchanger] "sessionId" and
// [ProcessingSettings] "processingServerAddress" (also written by the settings
// screen, which keeps its other keys in that group).
struct HostExchangerSettings
{
    QString sessionId;
    // Unset when the file names no address; the default address then applies.
    std::optional<QString> serverAddress;

    // Reads the keys; a missing "sessionId" is written as `newSessionId` (and returned).
    static HostExchangerSettings load(const QString &iniPath, const QString &newSessionId);
};
