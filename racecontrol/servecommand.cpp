/*
 * Turns the command line into one of three commands and runs it to its exit code. Each command
 * parses its own options through the shared parse() and ends at the first failed check by
 * returning refuse(). serve brings its parts up in order, with options, keys, store, relay and
 * HTTP front first and signal handling last, then stays in the event loop until a stop signal.
 * import and add-key do their work in one pass without an event loop.
 */
#include "servecommand.h"

#include "apikeys.h"
#include "httpfront.h"
#include "raceimport.h"
#include "racestore.h"
#include "requestworker.h"
#include "tlsfiles.h"
#include "wsrelay.h"

#include <loopbackguard.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace RaceControlCommands {

namespace {

const char *const usage = "usage:\n"
                          "  racecontrol serve --data DIR [--listen ADDRESS] [--http-port PORT]"
                          " [--tls-cert PEM --tls-key PEM]\n"
                          "  racecontrol import --data DIR FILE\n"
                          "  racecontrol add-key --data DIR   (the key on standard input)\n";

// Hands back the exit code as well as printing, so a failed check can end its command with a plain
// "return refuse(...)". Standard output stays free for "ready" and the import's progress.
int refuse(const QString &reason)
{
    std::fprintf(stderr, "racecontrol: %s\n", qPrintable(reason));
    return 2;
}

// Shared by serve and import, so that an import lands in the very file the server opens.
QString databasePath(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/racecontrol.sqlite");
}

// Parses `arguments` (the command name first); false with the reason on a bad option.
bool parse(QCommandLineParser &parser, const QStringList &arguments, const QList<QCommandLineOption> &options,
           QString *reason)
{
    // Makes "-data DIR" mean the same as "--data DIR"; by default it would be read as the bundled
    // short options d, a, t and a.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);
    // Serves help texts only and enforces nothing, so each command checks the number of positional
    // arguments itself.
    parser.addPositionalArgument(QStringLiteral("file"), QString());
    // Unlike process(), parse() returns on a bad option rather than ending the program, which
    // leaves message and exit code to refuse().
    if (!parser.parse(arguments)) {
        *reason = parser.errorText();
        return false;
    }
    // Empty both when the option is missing and when it is given as "--data=".
    if (parser.value(QStringLiteral("data")).isEmpty()) {
        *reason = QStringLiteral("--data DIR is required");
        return false;
    }
    return true;
}

// The signal handler writes to end 1 and the event loop watches end 0; both are -1 until serve()
// has made the pair.
int selfPipe[2] = {-1, -1};

void onStopSignal(int)
{
    // A signal handler may call only async-signal-safe functions. write() is one,
    // QCoreApplication::quit() is not, so the byte carries the request into the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(selfPipe[1], &byte, 1);
}

int serve(const QStringList &arguments)
{
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption listen(QStringLiteral("listen"), QString(), QStringLiteral("ADDRESS"),
                                    QStringLiteral("127.0.0.1"));
    const QCommandLineOption httpPort(QStringLiteral("http-port"), QString(), QStringLiteral("PORT"),
                                      QStringLiteral("8000"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QString(), QStringLiteral("PEM"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QString(), QStringLiteral("PEM"));
    QCommandLineParser parser;
    QString reason;
    if (!parse(parser, arguments, {data, listen, httpPort, tlsCert, tlsKey}, &reason))
        return refuse(reason + QLatin1Char('\n') + QLatin1String(usage));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("serve takes no file"));

    const QHostAddress address(parser.value(listen));
    if (address.isNull())
        return refuse(QStringLiteral("--listen %1 is not an IP address").arg(parser.value(listen)));
    if (LoopbackGuard::isActive() && !LoopbackGuard::isLoopback(address))
        return refuse(QStringLiteral("--listen %1 is not a loopback address while MIVARO_LOOPBACK_ONLY=1")
                          .arg(address.toString()));
    bool portOk = false;
    const uint port = parser.value(httpPort).toUInt(&portOk);
    // The range is checked on the full uint, before the cast to quint16 below: 70000 would
    // otherwise wrap to 4464. Text that is no number clears portOk, and the relay's own port is
    // excluded because both listen on the same address.
    if (!portOk || port == 0 || port > 65535 || port == uint(WsRelay::port))
        return refuse(QStringLiteral("--http-port %1 is not a free choice of port (1-65535, not %2)")
                          .arg(parser.value(httpPort))
                          .arg(WsRelay::port));
    // True when exactly one of the two is given. With neither, tls keeps its default value and the
    // HTTP front gets two empty paths.
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return refuse(QStringLiteral("--tls-cert and --tls-key go together"));
    QSslConfiguration tls;
    if (parser.isSet(tlsCert) && !TlsFiles::load(parser.value(tlsCert), parser.value(tlsKey), &tls, &reason))
        return refuse(reason);

    const QString dataFolder = parser.value(data);
    if (!QDir().mkpath(dataFolder))
        return refuse(QStringLiteral("cannot make the data folder %1").arg(dataFolder));
    const ApiKeys keys = ApiKeys::load(dataFolder);
    if (keys.isEmpty())
        return refuse(QStringLiteral("no API key: set RACECONTROL_API_KEYS or run racecontrol add-key"));

    // The worker opens the store before anything listens, so a database that fails to open ends
    // the command before a client can connect. Being declared before the HTTP front, it is also
    // destroyed after it.
    RequestWorker worker(databasePath(dataFolder), keys);
    if (!worker.start(&reason))
        return refuse(reason);
    WsRelay relay(keys, databasePath(dataFolder));
    if (!relay.listen(address, tls, &reason))
        return refuse(reason);
    HttpFront http(worker);
    if (!http.listen(address.toString(), quint16(port), parser.value(tlsCert), parser.value(tlsKey), &reason))
        return refuse(reason);

    // The pair must exist before the handlers are installed, since they write to it. A signal that
    // comes before exec() is not lost: its byte waits in the socket and the notifier fires once
    // the loop runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, selfPipe) != 0)
        return refuse(QStringLiteral("cannot prepare the signal handling"));
    QSocketNotifier stopNotifier(selfPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);

    // Printed once both listeners are up, so a parent process can wait for this line. The flush
    // matters because standard output is buffered in blocks when it is a pipe.
    std::printf("ready\n");
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    http.stop();
    relay.close();
    std::fprintf(stderr, "racecontrol: stopped\n");
    return result;
}

int import(const QStringList &arguments)
{
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    QCommandLineParser parser;
    QString reason;
    if (!parse(parser, arguments, {data}, &reason))
        return refuse(reason + QLatin1Char('\n') + QLatin1String(usage));
    if (parser.positionalArguments().size() != 1)
        return refuse(QStringLiteral("import takes one file\n") + QLatin1String(usage));
    const QString path = parser.positionalArguments().constFirst();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The whole file is read and checked before the data folder is touched, so an unreadable or
    // malformed file leaves no new folder or database behind.
    QList<RaceImport::ImportedRace> races;
    if (!RaceImport::read(file.readAll(), &races, &reason))
        return refuse(QStringLiteral("%1: %2; nothing imported").arg(path, reason));
    const QString dataFolder = parser.value(data);
    if (!QDir().mkpath(dataFolder))
        return refuse(QStringLiteral("cannot make the data folder %1").arg(dataFolder));
    RaceStore store(QStringLiteral("racecontrol-import"));
    if (!store.open(databasePath(dataFolder)))
        return refuse(store.lastError());
    std::printf("importing %d race(s)\n", int(races.size()));
    std::fflush(stdout);
    int lines = 0;
    if (!RaceImport::store(store, races, &lines, &reason))
        return refuse(reason + QStringLiteral("; nothing imported"));
    std::printf("imported %d race(s), %d update line(s)\n", int(races.size()), lines);
    return 0;
}

int addKey(const QStringList &arguments)
{
    const QCommandLineOption data(QStringLiteral("data"), QString(), QStringLiteral("DIR"));
    QCommandLineParser parser;
    QString reason;
    if (!parse(parser, arguments, {data}, &reason))
        return refuse(reason + QLatin1Char('\n') + QLatin1String(usage));
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("add-key reads the key from standard input"));
    const QString dataFolder = parser.value(data);
    if (!QDir().mkpath(dataFolder))
        return refuse(QStringLiteral("cannot make the data folder %1").arg(dataFolder));
    QTextStream input(stdin);
    // Takes the first line only; trimming also drops the carriage return of a line ended the
    // Windows way.
    const QString key = input.readLine().trimmed();
    if (!ApiKeys::addKey(dataFolder, key, &reason))
        return refuse(reason);
    std::printf("key added to %s\n", qPrintable(ApiKeys::settingsPath(dataFolder)));
    return 0;
}

} // namespace

int run(const QStringList &arguments)
{
    // value(1) gives an empty string when no command was typed, which ends in the refusal below
    // instead of an out-of-range access.
    const QString command = arguments.value(1);
    // The command name stays in front because the parser skips the first entry as the program
    // name. From "racecontrol import --data d f.json" it gets "import --data d f.json" and finds
    // f.json as the one positional argument.
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("serve"))
        return serve(rest);
    if (command == QLatin1String("import"))
        return import(rest);
    if (command == QLatin1String("add-key"))
        return addKey(rest);
    return refuse(QStringLiteral("unknown command \"%1\"\n").arg(command) + QLatin1String(usage));
}

} // namespace RaceControlCommands
