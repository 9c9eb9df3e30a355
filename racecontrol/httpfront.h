#pragma once

#include <QString>

#include <memory>
#include <thread>

namespace httplib {
class Server;
}
class RequestWorker;

// The HTTP side: cpp-httplib (https with a certificate and key) on its own
// threads, every POST body read through a content reader (its form reader stops
// at 8 KiB) up to 4 MiB and handed to the store's thread.
class HttpFront
{
public:
    explicit HttpFront(RequestWorker &worker);
    ~HttpFront();

    // Empty certificate and key paths give plain http.
    bool listen(const QString &address, quint16 port, const QString &certPath, const QString &keyPath,
                QString *error);
    void stop();

private:
    RequestWorker &worker;
    std::unique_ptr<httplib::Server> server;
    std::thread listener;
};
