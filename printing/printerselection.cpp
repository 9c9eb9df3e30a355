/*
 * Loads and saves the printer choice as an INI file and gives it as one line for the log. Reading
 * starts from a default selection and replaces what the file holds, so a missing file or key
 * leaves the default.
 */
#include "printerselection.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// The part before the slash is the INI section. Reading and writing share these constants, so a
// changed key would lose the values already saved.
const QString printTypeKey = QStringLiteral("Print/PrintType");
const QString receiptsTypeKey = QStringLiteral("Print/ReceiptsType");
const QString bluetoothNameKey = QStringLiteral("Bluetooth/BluetoothName");
const QString bluetoothAddressKey = QStringLiteral("Bluetooth/BluetoothAddress");
const QString bluetoothUuidKey = QStringLiteral("Bluetooth/BluetoothUuid");
const QString ipAddressKey = QStringLiteral("Wifi/IpAddress");
// Three letters, as every settings.ini written so far has it.
const QString portKey = QStringLiteral("Wifi/Por");

// Text that is no number and numbers outside low to high both give the fallback; a port of 70000
// is thus ignored.
int readInt(const QSettings &settings, const QString &key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = settings.value(key, fallback).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

} // namespace

PrinterSelection PrinterSelection::read(const QString &settingsPath)
{
    const QSettings settings(settingsPath, QSettings::IniFormat);
    PrinterSelection selection;
    selection.printType = readInt(settings, printTypeKey, selection.printType, INT_MIN, INT_MAX);
    selection.receiptsType = readInt(settings, receiptsTypeKey, selection.receiptsType, INT_MIN, INT_MAX);
    selection.bluetoothName = settings.value(bluetoothNameKey, selection.bluetoothName).toString();
    selection.bluetoothAddress = settings.value(bluetoothAddressKey, selection.bluetoothAddress).toString();
    selection.bluetoothUuid = settings.value(bluetoothUuidKey, selection.bluetoothUuid).toString();
    selection.ipAddress = settings.value(ipAddressKey, selection.ipAddress).toString();
    // The range is checked before the value is narrowed, as 65536 would otherwise wrap to port 0.
    selection.port = quint16(readInt(settings, portKey, selection.port, 0, 65535));
    return selection;
}

void PrinterSelection::write(const QString &settingsPath) const
{
    // Creates missing folders first, since the file cannot be written without them. The values
    // reach the file at the latest when the QSettings object goes out of scope.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(printTypeKey, printType);
    settings.setValue(receiptsTypeKey, receiptsType);
    settings.setValue(bluetoothNameKey, bluetoothName);
    settings.setValue(bluetoothAddressKey, bluetoothAddress);
    settings.setValue(bluetoothUuidKey, bluetoothUuid);
    settings.setValue(ipAddressKey, ipAddress);
    settings.setValue(portKey, int(port));
}

QString PrinterSelection::describe() const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(printType)
        .arg(receiptsType)
        .arg(bluetoothName, bluetoothAddress, bluetoothUuid, ipAddress)
        .arg(port);
}
