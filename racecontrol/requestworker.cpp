/*
 * Keeps one store and its request handlers on a single thread and lets other threads use them.
 * Each step is queued to that thread and the caller sleeps until it has run, so the lambdas may
 * capture locals by reference. start() comes before handle(), which uses the handlers made there.
 */
#include "requestworker.h"

#include "racestore.h"

RequestWorker::RequestWorker(const QString &databasePath, const ApiKeys &keys)
    : databasePath(databasePath), keys(keys)
{
    thread.setObjectName(QStringLiteral("racecontrol-store"));
}

RequestWorker::~RequestWorker()
{
    if (thread.isRunning()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handlers hold a reference to the store, so they go first.
                handlers.reset();
                store.reset();
                // Only an object's current thread may move it away.
                moveToThread(thread.thread());
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
}

bool RequestWorker::start(QString *error)
{
    moveToThread(&thread);
    thread.start();
    bool opened = false;
    QMetaObject::invokeMethod(
        this,
        [this, &opened, error] {
            store = std::make_unique<RaceStore>(QStringLiteral("racecontrol-requests"));
            opened = store->open(databasePath);
            if (!opened)
                *error = store->lastError();
            handlers = std::make_unique<RequestHandlers>(*store, keys);
        },
        Qt::BlockingQueuedConnection);
    return opened;
}

RequestHandlers::Reply RequestWorker::handle(const QString &path, const QByteArray &formBody)
{
    RequestHandlers::Reply reply;
    QMetaObject::invokeMethod(
        this, [&] { reply = handlers->handle(path, formBody); }, Qt::BlockingQueuedConnection);
    return reply;
}
