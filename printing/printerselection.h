#pragma once

#include <QString>

// The chosen receipt printer as "settings.ini" keeps it: the groups "Print",
// "Bluetooth" and "Wifi", their seven keys and defaults in one place.
struct PrinterSelection
{
    static constexpr int bluetoothPrint = 1;
    static constexpr int networkPrint = 2;

    int printType = bluetoothPrint;
    int receiptsType = 0;
    QString bluetoothName;
    QString bluetoothAddress;
    QString bluetoothUuid;
    QString ipAddress = QStringLiteral("192.168.31.157");
    quint16 port = 8266;

    // Missing or unreadable values read as their defaults.
    static PrinterSelection read(const QString &settingsPath);
    // Writes all seven keys.
    void write(const QString &settingsPath) const;
    // The seven values for the log.
    QString describe() const;
};
