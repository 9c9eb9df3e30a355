#pragma once

// tools/printer-sim as a separate process on one of the test's loopback addresses,
// its output lines kept.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace MivaroTest {

// printer-sim as a separate process, its output lines kept; killed however the test ends.
class PrinterSimProcess
{
public:
    QProcess process;
    QStringList lines;
    QTemporaryDir dir;

    QString pngDir() const { return dir.filePath(QStringLiteral("png")); }

    // Starts `program` (tools/printer-sim) at `address` and waits for its "ready".
    bool start(const QString &program, const QHostAddress &address, const QStringList &more = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{"--address", address.toString(), "--png-dir", pngDir()} + more);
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

} // namespace MivaroTest
