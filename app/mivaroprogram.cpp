#include "mivaroprogram.h"

#include "applog.h"
#include "datafolder.h"
#include "terminationsignals.h"

#include <QDir>
#include <QGuiApplication>
#include <QLockFile>

namespace MivaroProgram {

int run(int argc, char **argv, const Options &options)
{
    TerminationSignals terminationSignals;
    // A new account may have no documents folder yet: make it with its parents.
    const QString dataFolder = DataFolder::path();
    if (!QDir().mkpath(dataFolder)) {
        qCCritical(lcApp).noquote() << "start-up: cannot create the data folder" << dataFolder;
        return 1;
    }
    QLockFile lock(DataFolder::filePath(QLatin1String(DataFolder::lockFile)));
    if (!lock.tryLock(0)) {
        // Another instance runs: leave at once, silently.
        if (lock.error() == QLockFile::LockFailedError)
            return 0;
        qCCritical(lcApp).noquote() << "start-up: cannot take the lock file"
                                    << DataFolder::filePath(QLatin1String(DataFolder::lockFile));
        return 1;
    }

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    Startup::prepareProcess();

    QGuiApplication app(argc, argv);
    terminationSignals.listen();
    int exitCode = 0;
    {
        Startup startup(options.startup);
        // A signal while start-up waited for the key store ended only that wait.
        if (options.runEventLoop && !TerminationSignals::requested())
            exitCode = QGuiApplication::exec();
    }
    return exitCode;
}

} // namespace MivaroProgram
