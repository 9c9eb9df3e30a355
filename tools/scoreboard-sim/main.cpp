// scoreboard-sim: plays LED scoreboards on loopback for tests and for running the
// console without them.
//
//   scoreboard-sim --console ADDR --board TYPE:NODE:SERIAL@ADDR[:PORT] [--board …]
//                  [--form full|short|underscore] [--announce-interval MS]
//                  [--script FILE|-] [--log FILE] [--png-dir DIR]
//
// It binds every board, prints "ready" once all are bound, and runs the script (see
// boardscript.h) from FILE or from standard input.
#include "boardscript.h"
#include "scoreboardsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

// Prints the message to stderr and gives back 2, so main can write "return usageError(...)" and
// end with that exit status. Failures to start the boards or open the script leave through here
// too, not only bad options.
int usageError(const QString &message)
{
    std::fprintf(stderr, "scoreboard-sim: %s\n", qPrintable(message));
    return 2;
}

bool parseBoard(const QString &text, ScoreboardSim::BoardSpec *spec)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d+):(\\d+)@([0-9.]+)(?::(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = true;
    // Reads one captured group and folds its result into ok, so a single bad number spoils the
    // whole spec while the remaining fields are still filled. Digits too long for an int fail in
    // toInt; a node of 300 parses but exceeds its limit of 255. The pattern admits digits only, so
    // no lower bound is needed.
    const auto number = [&](int group, int limit) {
        bool good = false;
        const int value = match.captured(group).toInt(&good);
        ok = ok && good && value <= limit;
        return value;
    };
    spec->type = number(1, 65535);
    spec->node = number(2, 255);
    spec->serial = number(3, 65535);
    spec->address = QHostAddress(match.captured(4));
    spec->port = match.captured(5).isEmpty() ? 0 : quint16(number(5, 65535));
    return ok && !spec->address.isNull();
}

bool parsePort(const QString &text, quint16 *port)
{
    bool ok = false;
    // Parsed as uint so that the range can be checked on the full value: 65537 cut down to quint16
    // would be 1 and look like a good port. The port is written even when the result is false, so
    // callers must stop on false.
    const uint value = text.toUInt(&ok);
    *port = quint16(value);
    return ok && value > 0 && value <= 65535;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scoreboard-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays LED scoreboards on loopback."));
    parser.addHelpOption();
    const QCommandLineOption console(QStringLiteral("console"),
                                     QStringLiteral("The console's loopback address."), QStringLiteral("ip"));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("A board: TYPE:NODE:SERIAL@ADDR[:PORT]; may repeat."),
                                   QStringLiteral("board"));
    const QCommandLineOption form(QStringLiteral("form"),
                                  QStringLiteral("Announcements of text boards: full, short or underscore."),
                                  QStringLiteral("form"), QStringLiteral("full"));
    const QCommandLineOption interval(QStringLiteral("announce-interval"),
                                      QStringLiteral("Milliseconds between announcements."),
                                      QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Script file, or - for standard input."),
                                    QStringLiteral("file"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Record of everything sent and received."),
                                 QStringLiteral("file"));
    const QCommandLineOption pngDir(QStringLiteral("png-dir"),
                                    QStringLiteral("Folder for the pictures type-0 boards receive."),
                                    QStringLiteral("dir"));
    const QCommandLineOption textPort(QStringLiteral("console-port"),
                                      QStringLiteral("The console's scoreboard port."),
                                      QStringLiteral("port"), QStringLiteral("4309"));
    const QCommandLineOption radioPort(QStringLiteral("console-radio-port"),
                                       QStringLiteral("The console's port for radio boards."),
                                       QStringLiteral("port"), QStringLiteral("1309"));
    parser.addOptions({console, board, form, interval, script, log, pngDir, textPort, radioPort});
    // For --help, an unknown option or a missing value this call ends the process itself, so the
    // code below runs only with a command line that parsed.
    parser.process(app);

    ScoreboardSim::Options options;
    options.console = QHostAddress(parser.value(console));
    if (!parser.isSet(console) || !ScoreboardSim::isLoopback(options.console))
        return usageError(QStringLiteral("--console must be a loopback address (127.0.0.0/8)"));
    if (!parsePort(parser.value(textPort), &options.consoleTextPort) ||
        !parsePort(parser.value(radioPort), &options.consoleBinaryPort))
        return usageError(QStringLiteral("bad console port"));
    const QStringList boards = parser.values(board);
    if (boards.isEmpty())
        return usageError(QStringLiteral("give at least one --board"));
    for (const QString &text : boards) {
        ScoreboardSim::BoardSpec spec;
        if (!parseBoard(text, &spec))
            return usageError(QStringLiteral("bad --board %1 (TYPE:NODE:SERIAL@ADDR[:PORT])").arg(text));
        // Checked here for each board, before anything is bound, so one wrong address stops the
        // run without leaving some boards already open.
        if (!ScoreboardSim::isLoopback(spec.address))
            return usageError(QStringLiteral("board %1 is not on a loopback address").arg(text));
        options.boards.append(spec);
    }
    const QString formText = parser.value(form);
    if (formText == QLatin1String("full"))
        options.form = ScoreboardSim::Form::Full;
    else if (formText == QLatin1String("short"))
        options.form = ScoreboardSim::Form::Short;
    else if (formText == QLatin1String("underscore"))
        options.form = ScoreboardSim::Form::Underscore;
    else
        return usageError(QStringLiteral("--form is full, short or underscore"));
    // Text that is no number leaves ok false. Zero and negative values are refused as well,
    // because a timer with interval 0 would fire on every pass of the event loop.
    bool ok = false;
    options.announceIntervalMs = parser.value(interval).toInt(&ok);
    if (!ok || options.announceIntervalMs <= 0)
        return usageError(QStringLiteral("bad --announce-interval"));
    // Both options have no default. Left out, they give empty strings, and the simulator then
    // writes no log and no pictures.
    options.logPath = parser.value(log);
    options.pngDir = parser.value(pngDir);

    ScoreboardSim sim(options);
    QString error;
    if (!sim.start(&error))
        return usageError(error);

    // Declared after sim because it holds a pointer to it: locals are destroyed in reverse order,
    // so the runner goes first.
    BoardScript runner(&sim);
    // Queued because a script read from a file is handed over before app.exec(), and an exit()
    // called before the loop runs has no effect. The queued call waits until the loop is running.
    // The value that finished carries becomes the exit status.
    QObject::connect(&runner, &BoardScript::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);

    QFile scriptFile;
    // A file is read whole and its end reported at once; "-" is fed piece by piece from the event
    // loop. Without --script neither branch runs, the runner gets no input, and the boards go on
    // announcing and answering.
    if (parser.isSet(script) && parser.value(script) != QLatin1String("-")) {
        scriptFile.setFileName(parser.value(script));
        if (!scriptFile.open(QIODevice::ReadOnly))
            return usageError(QStringLiteral("cannot read the script %1").arg(parser.value(script)));
        runner.addInput(scriptFile.readAll());
        runner.endOfInput();
    } else if (parser.isSet(script)) {
        // Reading only when the notifier fires keeps the event loop free, so boards still announce
        // and answer while the next script text is awaited.
        auto *stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(stdinNotifier, &QSocketNotifier::activated, &app, [&runner, stdinNotifier] {
            char buffer[4096];
            // One read for each activation is enough: if more than 4096 bytes wait, the notifier
            // fires again. A piece may end in the middle of a script line.
            const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // Zero is the end of input and a negative size an error; both end the script. The
            // notifier must be switched off, since a descriptor at its end stays readable and
            // would fire without pause.
            if (size <= 0) {
                stdinNotifier->setEnabled(false);
                runner.endOfInput();
                return;
            }
            runner.addInput(QByteArray(buffer, int(size)));
        });
    }

    std::printf("ready\n");
    // Into a pipe stdout is buffered in blocks, so without the flush a program waiting for "ready"
    // would not see the line while the simulator runs.
    std::fflush(stdout);
    return app.exec();
}
