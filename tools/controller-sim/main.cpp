// controller-sim: plays the timing controllers on loopback for tests and for
// running the console without hardware.
//
//   controller-sim --address 127.0.0.2 --console 127.0.0.1 [--family xbee|qvtx]
//                  [--script FILE|-] [--log FILE] [--status-interval MS]
//                  [--resend-interval MS] [--max-resends N] [--time-scale F]
//                  [--watcher-port PORT]
//
// It binds ADDRESS on ports 1309 and 9309, prints "ready" once bound, and runs the
// script (see simscript.h) from FILE or from standard input.
#include "controllersim.h"
#include "simscript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

bool isLoopback(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 && (v4 >> 24) == 127;
}

// Returns 2 for main to pass on, which keeps a bad command line apart from the 0 and 1 a script's
// quit line yields. The text goes to stderr because stdout carries "ready".
int usageError(const QString &message)
{
    std::fprintf(stderr, "controller-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the parser's process() and before anything that
    // uses timers or sockets.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("controller-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays the timing controllers on loopback."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Loopback address to bind."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption console(QStringLiteral("console"),
                                     QStringLiteral("The console's loopback address."), QStringLiteral("ip"),
                                     QStringLiteral("127.0.0.1"));
    const QCommandLineOption consolePort(QStringLiteral("console-port"),
                                         QStringLiteral("The console's port."), QStringLiteral("port"),
                                         QStringLiteral("1309"));
    const QCommandLineOption family(QStringLiteral("family"), QStringLiteral("xbee or qvtx."),
                                    QStringLiteral("family"), QStringLiteral("xbee"));
    // This option has no default value, so isSet() below can tell a simulator without a script
    // from one that reads a script.
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Script file, or - for standard input."),
                                    QStringLiteral("file"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Record of everything sent and received."),
                                 QStringLiteral("file"));
    const QCommandLineOption statusInterval(QStringLiteral("status-interval"),
                                            QStringLiteral("Milliseconds between statuses."),
                                            QStringLiteral("ms"), QStringLiteral("1000"));
    const QCommandLineOption resendInterval(
        QStringLiteral("resend-interval"), QStringLiteral("Milliseconds before an unanswered hit is resent."),
        QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption maxResends(QStringLiteral("max-resends"),
                                        QStringLiteral("Resends of a hit before it counts as lost."),
                                        QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption timeScale(
        QStringLiteral("time-scale"),
        QStringLiteral("Real time per run time in drag runs and start lights; 0 sends at once."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption watcherPort(QStringLiteral("watcher-port"),
                                         QStringLiteral("The console's start-watcher port."),
                                         QStringLiteral("port"), QStringLiteral("1441"));
    parser.addOptions({address, console, consolePort, family, script, log, statusInterval, resendInterval,
                       maxResends, timeScale, watcherPort});
    // For --help or an unknown option process() ends the program itself. After it returns, the
    // options are known to exist but their values are still unchecked text.
    parser.process(app);

    ControllerSim::Options options;
    // QHostAddress reads literal addresses and resolves no names, so "localhost" gives a null
    // address and fails the check below.
    options.address = QHostAddress(parser.value(address));
    options.console = QHostAddress(parser.value(console));
    // Checked before the simulator is created and started, so nothing has been bound when an
    // address outside loopback is refused.
    if (!isLoopback(options.address) || !isLoopback(options.console))
        return usageError(QStringLiteral("--address and --console must be loopback addresses (127.0.0.0/8)"));
    // Each conversion below overwrites this flag, so it has to be tested before the next value is
    // read. Text that is not a number gives 0 with the flag false.
    bool ok = false;
    options.consolePort = quint16(parser.value(consolePort).toUInt(&ok));
    if (!ok || options.consolePort == 0)
        return usageError(QStringLiteral("bad --console-port"));
    // The match is exact: "XBee" is an error and does not fall back to the default.
    if (parser.value(family) == QLatin1String("xbee"))
        options.family = ControllerSim::Xbee;
    else if (parser.value(family) == QLatin1String("qvtx"))
        options.family = ControllerSim::Qvtx;
    else
        return usageError(QStringLiteral("--family is xbee or qvtx"));
    options.statusIntervalMs = parser.value(statusInterval).toInt(&ok);
    if (!ok || options.statusIntervalMs <= 0)
        return usageError(QStringLiteral("bad --status-interval"));
    options.resendIntervalMs = parser.value(resendInterval).toInt(&ok);
    if (!ok || options.resendIntervalMs <= 0)
        return usageError(QStringLiteral("bad --resend-interval"));
    options.maxResends = parser.value(maxResends).toInt(&ok);
    // Zero is allowed here, unlike for the two intervals, which must be at least 1 ms.
    if (!ok || options.maxResends < 0)
        return usageError(QStringLiteral("bad --max-resends"));
    // The factor goes both to the simulator and to the script runner, so that start lights and
    // drag runs are stretched alike. With 0.1, a run time of 9000 ms takes 900 ms.
    const double scale = parser.value(timeScale).toDouble(&ok);
    if (!ok || scale < 0)
        return usageError(QStringLiteral("bad --time-scale"));
    options.timeScale = scale;
    options.watcherPort = quint16(parser.value(watcherPort).toUInt(&ok));
    if (!ok || options.watcherPort == 0)
        return usageError(QStringLiteral("bad --watcher-port"));
    options.logPath = parser.value(log);

    ControllerSim sim(options);
    QString error;
    // A failed start fills in the error and leaves through the same exit code 2, before "ready" is
    // printed.
    if (!sim.start(&error))
        return usageError(error);

    // Declared after sim, so it is destroyed first and its pointer to the simulator stays valid
    // for its whole life.
    SimScript runner(&sim, scale);
    // QCoreApplication::exit has no effect until an event loop runs. The queued connection
    // delivers the call from within exec(), and the signal's argument becomes the exit code.
    QObject::connect(&runner, &SimScript::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);

    QFile scriptFile;
    QSocketNotifier *stdinNotifier = nullptr;
    // Without --script neither branch runs, and the simulator plays on until it is stopped from
    // outside.
    if (parser.isSet(script) && parser.value(script) != QLatin1String("-")) {
        scriptFile.setFileName(parser.value(script));
        if (!scriptFile.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("cannot read the script %1").arg(parser.value(script)));
        // This queues the lines and posts the first step with a zero timer, so the script starts
        // once the event loop runs.
        runner.addInput(scriptFile.readAll());
        runner.endOfInput();
    } else if (parser.isSet(script)) {
        // Standard input is read from the event loop, so a script can be fed line by line while
        // the simulator keeps working between the chunks.
        stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&runner, stdinNotifier] {
            char buffer[4096];
            // One read per activation is enough: the notifier fires again while data remains. A
            // chunk may end in the middle of a line, which addInput() keeps for the next one.
            const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // Zero is the end of the input and a negative size an error. The notifier must be
            // switched off, because a descriptor at its end stays readable and would fire without
            // pause. The program itself runs on unless a quit line was read.
            if (size <= 0) {
                stdinNotifier->setEnabled(false);
                runner.endOfInput();
                return;
            }
            runner.addInput(QByteArray(buffer, int(size)));
        });
    }

    std::printf("ready\n");
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for "ready"
    // would not see it.
    std::fflush(stdout);
    return app.exec();
}
