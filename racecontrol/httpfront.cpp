/*
 * Takes POST requests over http or https, passes path and body to the RequestWorker and sends its
 * reply back as JSON. listen() sets up the server and binds the port on the caller's thread, then
 * leaves accepting to the listener thread; the library runs the handlers on its pool threads.
 * stop() undoes this in the order the listener thread needs, and the destructor calls it. Requests
 * that fail before a handler answers get a JSON body from the error handler.
 */
#include "httpfront.h"

#include "requesthandlers.h"
#include "requestworker.h"

#include <httplib.h>

#include <sys/socket.h>

namespace {

const char *const jsonType = "application/json; charset=utf-8";

void setReply(httplib::Response &response, const RequestHandlers::Reply &reply)
{
    // set_content() copies the bytes, so the reply may be a temporary.
    response.status = reply.status;
    response.set_content(reply.body.constData(), size_t(reply.body.size()), jsonType);
}

} // namespace

// The worker is kept by reference and must outlive this object, since handlers use it until stop()
// returns.
HttpFront::HttpFront(RequestWorker &worker) : worker(worker) {}

HttpFront::~HttpFront()
{
    // Destroying a std::thread that is still joinable would end the program.
    stop();
}

bool HttpFront::listen(const QString &address, quint16 port, const QString &certPath, const QString &keyPath,
                       QString *error)
{
    if (certPath.isEmpty()) {
        server = std::make_unique<httplib::Server>();
    } else {
        server = std::make_unique<httplib::SSLServer>(certPath.toLocal8Bit().constData(),
                                                      keyPath.toLocal8Bit().constData());
    }
    // An https server is invalid when its certificate or key cannot be loaded; asking here turns
    // that into an error message before anything is bound.
    if (!server->is_valid()) {
        *error = QStringLiteral("cannot use the certificate %1 with the key %2").arg(certPath, keyPath);
        server.reset();
        return false;
    }
    // Without SO_REUSEPORT, which would let a second server share a busy port unnoticed.
    server->set_socket_options([](socket_t sock) {
        // SO_REUSEADDR lets a restarted server bind while old connections on the port are still in
        // TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_payload_max_length(size_t(RequestHandlers::maxBodySize));
    // Headers and body go out in two writes; with Nagle's rule the body would wait
    // for the client's delayed acknowledgement, 40 ms an answer.
    server->set_tcp_nodelay(true);
    // An idle keep-alive connection holds a pool thread until it times out, and so
    // delays the stop by as much.
    server->set_keep_alive_timeout(1);
    server->Post(".*", [this](const httplib::Request &request, httplib::Response &response,
                              const httplib::ContentReader &reader) {
        QByteArray body;
        const bool complete = reader([&body](const char *data, size_t length) {
            // The bytes are counted as they arrive, so the limit does not depend on the length a
            // request declares. The sum is taken in 64 bits, and the check comes before the
            // append, which keeps the int cast in range.
            if (body.size() + qint64(length) > RequestHandlers::maxBodySize)
                return false;
            body.append(data, int(length));
            return true;
        });
        // An incomplete body is answered here and does not reach the worker.
        if (!complete) {
            setReply(response, RequestHandlers::error(413, "bodyTooLarge",
                                                      QStringLiteral("the request body is over 4 MiB")));
            return;
        }
        setReply(response, worker.handle(QString::fromStdString(request.path), body));
    });
    server->set_error_handler([](const httplib::Request &, httplib::Response &response) {
        // The library also calls this for error replies set by the POST handler; their body is
        // kept.
        if (!response.body.empty())
            return;
        const RequestHandlers::Reply reply =
            response.status == 413
                ? RequestHandlers::error(413, "bodyTooLarge",
                                         QStringLiteral("the request body is over 4 MiB"))
                : RequestHandlers::error(response.status, "unknownPath", QStringLiteral("no such request"));
        response.set_content(reply.body.constData(), size_t(reply.body.size()), jsonType);
    });
    // Binding before the thread starts lets a busy port be reported through the return value.
    if (!server->bind_to_port(address.toStdString(), port)) {
        *error = QStringLiteral("cannot listen on %1 port %2 (busy or not this machine's address)")
                     .arg(address)
                     .arg(port);
        server.reset();
        return false;
    }
    listener = std::thread([this] { server->listen_after_bind(); });
    return true;
}

void HttpFront::stop()
{
    // stop() tells the accept loop to end, join() waits until the thread has left it, and only
    // then may the server it uses be destroyed. A second call finds neither server nor thread and
    // does nothing.
    if (server)
        server->stop();
    if (listener.joinable())
        listener.join();
    server.reset();
}
