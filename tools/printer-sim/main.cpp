// printer-sim: plays one network receipt printer on loopback for tests and for
// running the console without a printer.
//
//   printer-sim --address ADDR [--port 8266] [--log FILE] [--png-dir DIR]
//               [--bytes-per-second N]
//
// It prints "ready" once listening and takes "close", "refuse on|off" and "quit"
// on standard input. Exit status: 0 when every stream parsed cleanly, 1 after a
// parse error, 2 for bad options or a port that cannot be bound.
#include "printersim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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

int usageError(const QString &message)
{
    std::fprintf(stderr, "printer-sim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("printer-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays one network receipt printer on loopback."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Loopback address to listen on."), QStringLiteral("ip"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("port"),
                                  QStringLiteral("8266"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Log of connections and commands."),
                                 QStringLiteral("file"));
    const QCommandLineOption pngDir(QStringLiteral("png-dir"),
                                    QStringLiteral("Folder for a PNG of every raster image."),
                                    QStringLiteral("dir"));
    const QCommandLineOption bytesPerSecond(QStringLiteral("bytes-per-second"),
                                            QStringLiteral("Read at most this many bytes a second."),
                                            QStringLiteral("n"));
    parser.addOptions({address, port, log, pngDir, bytesPerSecond});
    // parse() only reports an error, where process() would print it and exit with status 1 by
    // itself. Errors and --help are therefore handled here, and a bad option can return 2.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    PrinterSim::Options options;
    options.address = QHostAddress(parser.value(address));
    if (!parser.isSet(address) || !isLoopback(options.address))
        return usageError(QStringLiteral("--address must be a loopback address (127.0.0.0/8)"));
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // The range is checked on the wider uint before the cast to quint16, which would turn 65537
    // into 1. Zero is refused because the kernel would then pick a port that the caller does not
    // know.
    if (!ok || portValue == 0 || portValue > 65535)
        return usageError(QStringLiteral("bad --port"));
    options.port = quint16(portValue);
    if (parser.isSet(bytesPerSecond)) {
        options.bytesPerSecond = parser.value(bytesPerSecond).toLongLong(&ok);
        if (!ok || options.bytesPerSecond <= 0)
            return usageError(QStringLiteral("bad --bytes-per-second"));
    }
    options.logPath = parser.value(log);
    options.pngDir = parser.value(pngDir);

    PrinterSim sim(options);
    QString error;
    // Every failure in start() ends with status 2, a log file that cannot be opened as well as a
    // port that cannot be bound.
    if (!sim.start(&error))
        return usageError(error);

    QByteArray input;
    auto *stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // exit() only asks the event loop to stop. Lines that came in the same read after "quit" are
    // still carried out before exec() returns.
    const auto quit = [&sim] { QCoreApplication::exit(sim.parsedCleanly() ? 0 : 1); };
    QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // At end of input the descriptor stays readable, so a notifier left on would fire again
        // and again. A closed standard input ends the run just as "quit" does.
        if (size <= 0) {
            stdinNotifier->setEnabled(false);
            quit();
            return;
        }
        input.append(buffer, int(size));
        int end;
        // One read can hold several lines or only part of one. The part after the last newline
        // stays in input until the next read completes it, and only whole lines are decoded from
        // UTF-8.
        while ((end = input.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(input.left(end)).trimmed();
            input.remove(0, end + 1);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("quit")) {
                quit();
            } else if (line == QLatin1String("close")) {
                sim.closeConnections();
            } else if (line == QLatin1String("refuse on") || line == QLatin1String("refuse off")) {
                if (!sim.setRefusing(line.endsWith(QLatin1String("on")), &error))
                    sim.log(QStringLiteral("cannot listen again: %1").arg(error));
            } else {
                sim.log(QStringLiteral("unknown input line: %1").arg(line));
            }
        }
    });

    // The sockets already listen here, so whoever waits for this line can connect at once. The
    // flush matters when standard output is a pipe, which would otherwise hold the line back in
    // its buffer.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
