#pragma once

#include "datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>

// What every fuzz target shares: one application object for the process, a
// data folder in the temporary home scripts/fuzz gives it, and quiet logs.
namespace FuzzSupport {

inline void startApplication(int *argc, char ***argv)
{
    // The product logs every odd input; a fuzz run would drown in it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    new QCoreApplication(*argc, *argv);
    QDir().mkpath(DataFolder::filePath(QLatin1String(DataFolder::logsFolder)));
}

inline QString dataFolder()
{
    return DataFolder::path();
}

// Returns once the worker's thread has handled everything queued for it so far.
inline void waitFor(QObject *worker)
{
    QMetaObject::invokeMethod(
        worker, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace FuzzSupport
