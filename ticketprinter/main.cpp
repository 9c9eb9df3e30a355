/*
 * Starts the ticket printer as a single instance: the lock is taken before the application object
 * exists, then the QML window is loaded and the event loop runs until the end.
 */
#include "printerstartup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QLockFile *lockFile = nullptr;
    QString error;
    switch (PrinterStartup::takeLock(&lockFile, &error)) {
    case PrinterStartup::LockResult::OtherInstance:
        return 0;
    case PrinterStartup::LockResult::Failed:
        std::fprintf(stderr, "MivaroTicketPrinter: %s\n", qPrintable(error));
        return 1;
    case PrinterStartup::LockResult::Taken:
        break;
    }
    // Declared before app and startup, so it is destroyed after them and the lock is held until
    // both are gone.
    const std::unique_ptr<QLockFile> lock(lockFile);

    // Qt reads this attribute while the application object is built, so it has to be set earlier.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    PrinterStartup::prepareProcess();
    QGuiApplication app(argc, argv);

    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"));
    PrinterStartup startup(PrinterStartup::Options{QUrl()});
    // Queued, because load runs before exec and an exit called before the event loop starts would
    // have no effect. A null object for mainUrl means that the window failed to load.
    QObject::connect(
        &startup.engine(), &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    startup.engine().load(mainUrl);
    return app.exec();
}
