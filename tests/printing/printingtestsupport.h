#pragma once

// What the printing tests share: messages that may come any number of times
// (the platform's Bluetooth warnings, the printers' state lines), printer-sim as
// a separate process, the printer settings and a device that records writes.
#include "testharness.h"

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

// Swallows the messages that match one of its patterns while it lives, counting
// them; everything else goes on to the harness, which fails on strays.
class ToleratedMessages
{
public:
    explicit ToleratedMessages(const QStringList &patterns)
    {
        for (const QString &pattern : patterns)
            m_patterns.append(QRegularExpression(pattern));
        m_counts.fill(0, m_patterns.size());
        m_previousInstance = s_instance;
        s_instance = this;
        m_previousHandler = qInstallMessageHandler(&ToleratedMessages::handle);
    }
    ~ToleratedMessages()
    {
        qInstallMessageHandler(m_previousHandler);
        s_instance = m_previousInstance;
    }
    ToleratedMessages(const ToleratedMessages &) = delete;
    ToleratedMessages &operator=(const ToleratedMessages &) = delete;

    // How many messages matched the pattern at `index` so far.
    int count(int index) const { return m_counts.at(index); }

    // The platform's warnings on a machine without a Bluetooth adapter or BlueZ.
    static QStringList noAdapterWarnings()
    {
        return {QStringLiteral("^Cannot find a running Bluez"), QStringLiteral("^Cannot open HCI socket"),
                QStringLiteral("^Cannot determine bluetoothd version"),
                QStringLiteral("^Disabling Qt Bluetooth LE feature")};
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ToleratedMessages *self = s_instance;
        for (int k = 0; self && k < self->m_patterns.size(); ++k) {
            if (self->m_patterns.at(k).match(message).hasMatch()) {
                ++self->m_counts[k];
                return;
            }
        }
        if (self && self->m_previousHandler)
            self->m_previousHandler(type, context, message);
    }

    static inline ToleratedMessages *s_instance = nullptr;
    QVector<QRegularExpression> m_patterns;
    QVector<int> m_counts;
    ToleratedMessages *m_previousInstance = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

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

// printer-sim as a separate process, its output lines kept; killed however the test ends.
class PrinterSimProcess
{
public:
    QProcess process;
    QStringList lines;
    QTemporaryDir dir;

    QString pngDir() const { return dir.filePath(QStringLiteral("png")); }

    bool start(const QHostAddress &address, const QStringList &more = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PRINTER_SIM),
                      QStringList{"--address", address.toString(), "--png-dir", pngDir()} + more);
        if (!process.waitForStarted(5000))
            return false;
        if (!waitForLine(QStringLiteral("^ready$"), 5000))
            return false;
        return true;
    }

    // Takes in what the simulator has printed so far.
    void poll()
    {
        while (process.canReadLine())
            lines.append(QString::fromUtf8(process.readLine()).trimmed());
    }

    int count(const QString &pattern)
    {
        poll();
        return lines.filter(QRegularExpression(pattern)).size();
    }

    bool waitForLine(const QString &pattern, int timeoutMs, int atLeast = 1)
    {
        QElapsedTimer clock;
        clock.start();
        while (count(pattern) < atLeast) {
            if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return true;
    }

    void send(const QByteArray &line) { process.write(line + '\n'); }

    // Sends "quit" and returns the exit status, or -1.
    int quit()
    {
        send("quit");
        if (!process.waitForFinished(5000))
            return -1;
        poll();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    ~PrinterSimProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace PrintingTest
