#pragma once

// What the loopback tests share: a loopback address pair of this test process's
// own, the console's settings for it, and controller-sim as a separate process.
#include "firstline.h"
#include "testharness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace LoopbackSim {

// One of this test process's own loopback addresses, so that parallel test
// processes never share a port 1309.
inline QHostAddress ownLoopbackAddress(quint32 index)
{
    return MivaroTest::loopbackAddress(index);
}

inline QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QStringList matchingLines(const QString &path, const QString &pattern)
{
    return readLines(path).filter(QRegularExpression(pattern));
}

inline int countLines(const QString &path, const QString &pattern)
{
    return matchingLines(path, pattern).size();
}

// The console bound to `bindAddress`, probing `probeAddress` only.
inline void writeSettings(const QHostAddress &bindAddress, const QString &probeAddress)
{
    QDir().mkpath(MivaroTest::dataFolder());
    const QString path = MivaroTest::dataFolder() + QStringLiteral("/settings.ini");
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(QStringLiteral("TimingLink/bindAddress"), bindAddress.toString());
    ini.setValue(QStringLiteral("ScoreboardLink/bindAddress"), bindAddress.toString());
    ini.setValue(QStringLiteral("TimingLink/probeAddress"), probeAddress);
    // No test sends to an interface broadcast address, not even loopback's.
    ini.setValue(QStringLiteral("TimingLink/probeBroadcast"), false);
}

// controller-sim with its script on standard input; stopped however the test ends.
struct SimProcess
{
    QProcess process;

    // Starts it at `address` for the console at `console` and waits for its "ready".
    bool start(const QString &program, const QHostAddress &address, const QHostAddress &console,
               const QString &family, const QString &logPath, const QStringList &more = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{"--address", address.toString(), "--console", console.toString(),
                                           "--family", family, "--script", "-", "--log", logPath} +
                                   more);
        return MivaroTest::startedAndSaid(process, "ready", 5000, 5000);
    }

    ~SimProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// controller-sim on this process's own address pair, playing its runs at once, with
// its log; the console's side binds `consoleAddress`.
struct SimulatedTrack
{
    QHostAddress consoleAddress = ownLoopbackAddress(1);
    QHostAddress simAddress = ownLoopbackAddress(2);
    QTemporaryDir logDir;
    QString logPath = logDir.filePath(QStringLiteral("sim.log"));
    SimProcess sim;

    bool startSim(const QString &program, const QString &family)
    {
        return sim.start(program, simAddress, consoleAddress, family, logPath, {"--time-scale", "0"});
    }
    void script(const QByteArray &lines) { sim.process.write(lines); }
    int logged(const QString &pattern) const { return countLines(logPath, pattern); }
    QString log() const { return readLines(logPath).join(QLatin1Char('\n')); }
};

} // namespace LoopbackSim
