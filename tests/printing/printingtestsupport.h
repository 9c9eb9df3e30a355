#pragma once

// What the printing tests share: printer-sim from the build, the printer
// settings and a device that records writes.
#include "printersimprocess.h"
#include "testharness.h"
#include "toleratedmessages.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace PrintingTest {

// Writes "settings.ini" with the given keys ("Group/Key" -> value), nothing else.
inline void writeSettings(const QVariantMap &values)
{
    QDir().mkpath(MivaroTest::dataFolder());
    const QString path = MivaroTest::dataFolder() + QStringLiteral("/settings.ini");
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

inline QString settingsPath()
{
    return MivaroTest::dataFolder() + QStringLiteral("/settings.ini");
}

// A device that keeps every write apart, to show one write per command.
class RecordingDevice : public QIODevice
{
public:
    RecordingDevice() { open(QIODevice::WriteOnly); }
    QVector<QByteArray> writes;
    QByteArray all() const
    {
        QByteArray bytes;
        for (const QByteArray &write : writes)
            bytes += write;
        return bytes;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        writes.append(QByteArray(data, int(size)));
        return size;
    }
};

// printer-sim from the build, started for one test.
class PrinterSimProcess : public MivaroTest::PrinterSimProcess
{
public:
    bool start(const QHostAddress &address, const QStringList &more = {})
    {
        return MivaroTest::PrinterSimProcess::start(QStringLiteral(PRINTER_SIM), address, more);
    }
};

using MivaroTest::ToleratedMessages;

} // namespace PrintingTest
