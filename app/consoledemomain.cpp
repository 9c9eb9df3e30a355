// console-demo: the console's timing job on loopback. It prepares a data folder of its
// own (a temporary HOME unless --home names one), points the timing link at loopback in
// that folder's settings.ini and times a few drag runs that controller-sim plays; with
// --screens through the main window on the offscreen platform, as the operator would,
// against the race-control server its settings.ini names; see ConsoleDemo.
#include "consoledemo.h"
#include "datafolder.h"
#include "loopbackguard.h"
#include "terminationsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int usageError(const QString &message)
{
    std::fprintf(stderr, "console-demo: %s\n", qPrintable(message));
    return 2;
}

// The data folder under `home`, and its settings for a console on loopback.
QString prepareDataFolder(const QString &home, const ConsoleDemo::Options &options)
{
    qputenv("HOME", QFile::encodeName(home));
    // The documents folder follows HOME only while no user-dirs file elsewhere names one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QDir(documents) != QDir(home + QStringLiteral("/Documents")))
        return QString();
    const QString dataFolder = DataFolder::path();
    if (!QDir().mkpath(DataFolder::filePath(QLatin1String(DataFolder::logsFolder))))
        return QString();
    QSettings ini(DataFolder::filePath(QLatin1String(DataFolder::settingsFile)), QSettings::IniFormat);
    ini.setValue(QStringLiteral("TimingLink/bindAddress"), options.consoleAddress.toString());
    ini.setValue(QStringLiteral("ScoreboardLink/bindAddress"), options.consoleAddress.toString());
    ini.setValue(QStringLiteral("TimingLink/probeAddress"), options.simAddress.toString());
    ini.setValue(QStringLiteral("TimingLink/probeBroadcast"), false);
    ini.sync();
    return ini.status() == QSettings::NoError ? dataFolder : QString();
}

} // namespace

int main(int argc, char **argv)
{
    TerminationSignals terminationSignals;
    // Before anything reads it, and inherited by the simulator.
    qputenv("MIVARO_LOOPBACK_ONLY", "1");
    // The demo's key stays in memory: it never reaches the user's secret service.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    bool screens = false;
    for (int i = 1; i < argc; ++i)
        screens |= qstrcmp(argv[i], "--screens") == 0;
    std::unique_ptr<QCoreApplication> application;
    if (screens) {
        // The window is not shown anywhere: the offscreen platform and the software renderer.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        Startup::prepareProcess();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("console-demo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times drag runs played by controller-sim on loopback."));
    parser.addHelpOption();
    const QCommandLineOption homeOption("home", "HOME for the data folder (default: a new temporary folder).",
                                        "dir");
    const QCommandLineOption runsOption("runs", "Number of drag runs (default 2).", "n", "2");
    const QCommandLineOption familyOption("family", "Controller family: xbee or qvtx (default xbee).",
                                          "family", "xbee");
    const QCommandLineOption fastOption("fast", "Play the runs at once instead of in real time.");
    const QCommandLineOption consoleOption("console-address", "Loopback address of the console.", "address",
                                           "127.0.0.1");
    const QCommandLineOption simOption("sim-address", "Loopback address of the simulator.", "address",
                                       "127.0.0.2");
    const QCommandLineOption programOption("sim", "The controller-sim program.", "path", CONTROLLER_SIM);
    const QCommandLineOption screensOption(
        "screens", "Through the main window (offscreen), as the operator, against the race-control server "
                   "that the data folder's settings.ini names.");
    const QCommandLineOption raceOption("race",
                                        "With --screens: the UUID of the listed race to load "
                                        "(default: the first one not finished).",
                                        "uuid");
    const QCommandLineOption boardsOption(
        "boards", "The number of scoreboards to wait for before the first run (default 0).", "n", "0");
    parser.addOptions({homeOption, runsOption, familyOption, fastOption, consoleOption, simOption,
                       programOption, screensOption, raceOption, boardsOption});
    parser.process(app);

    ConsoleDemo::Options options;
    bool runsOk = false;
    options.runs = parser.value(runsOption).toInt(&runsOk);
    options.family = parser.value(familyOption);
    options.timeScale = parser.isSet(fastOption) ? 0 : 1;
    options.consoleAddress = QHostAddress(parser.value(consoleOption));
    options.simAddress = QHostAddress(parser.value(simOption));
    options.simProgram = parser.value(programOption);
    options.screens = parser.isSet(screensOption);
    options.raceUuid = parser.value(raceOption);
    bool boardsOk = false;
    options.boards = parser.value(boardsOption).toInt(&boardsOk);
    if (!boardsOk || options.boards < 0 || options.boards > 16)
        return usageError(QStringLiteral("--boards takes a number from 0 to 16"));
    if (!runsOk || options.runs < 1 || options.runs > 100)
        return usageError(QStringLiteral("--runs takes a number from 1 to 100"));
    if (options.family != QLatin1String("xbee") && options.family != QLatin1String("qvtx"))
        return usageError(QStringLiteral("--family is xbee or qvtx"));
    if (!LoopbackGuard::isLoopback(options.consoleAddress) ||
        !LoopbackGuard::isLoopback(options.simAddress) ||
        options.consoleAddress.protocol() != QAbstractSocket::IPv4Protocol ||
        options.simAddress.protocol() != QAbstractSocket::IPv4Protocol)
        return usageError(QStringLiteral("both addresses must be IPv4 loopback addresses (127.x.y.z)"));

    QString home;
    if (parser.isSet(homeOption)) {
        home = QDir(parser.value(homeOption)).absolutePath();
    } else {
        QTemporaryDir temporaryHome(QDir::tempPath() + QStringLiteral("/mivaro-demo-XXXXXX"));
        if (!temporaryHome.isValid())
            return usageError(QStringLiteral("no temporary folder: ") + temporaryHome.errorString());
        // Kept afterwards, so that the stored runs and the logs can be looked at.
        temporaryHome.setAutoRemove(false);
        home = temporaryHome.path();
    }
    const QString dataFolder = prepareDataFolder(home, options);
    if (dataFolder.isEmpty())
        return usageError(QStringLiteral("cannot prepare the data folder under ") + home);
    std::printf("data folder: %s\n", qPrintable(dataFolder));
    std::fflush(stdout);

    ConsoleDemo demo(options);
    QObject::connect(&demo, &ConsoleDemo::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    terminationSignals.listen([&demo] { demo.stop(); });
    QMetaObject::invokeMethod(&demo, &ConsoleDemo::start, Qt::QueuedConnection);
    return app.exec();
}
