#pragma once

#include "apikeys.h"
#include "requesthandlers.h"

#include <QObject>
#include <QThread>

#include <memory>

class RaceStore;

// The store's thread: HTTP requests arrive on the HTTP server's pool threads and
// are queued here one at a time, since a database connection serves only the
// thread that opened it.
class RequestWorker : public QObject
{
    Q_OBJECT

public:
    RequestWorker(const QString &databasePath, const ApiKeys &keys);
    ~RequestWorker() override;

    // Opens the store in the worker thread; false with the reason when it cannot.
    bool start(QString *error);

    // Runs one request in the worker thread and waits for its answer (any other thread).
    RequestHandlers::Reply handle(const QString &path, const QByteArray &formBody);

private:
    QString databasePath;
    ApiKeys keys;
    QThread thread;
    std::unique_ptr<RaceStore> store;
    std::unique_ptr<RequestHandlers> handlers;
};
